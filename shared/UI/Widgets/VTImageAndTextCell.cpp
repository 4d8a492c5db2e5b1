/*
 * Draws a tree cell as an icon followed by a name, with one icon shared by all the cells the
 * delegate paints. Painting lets the style draw the background from an option emptied of text and
 * icon, then adds both by hand. The title rectangle places the drawn name and the inline editor
 * alike, so the two line up. The icon is read and written under a mutex, and each user works on
 * its own copy.
 */
#include "VTImageAndTextCell.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>

VTImageAndTextCell::VTImageAndTextCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QPixmap VTImageAndTextCell::myImage() const
{
    QMutexLocker lock(&m_mutex);
    return m_myImage;
}

void VTImageAndTextCell::setMyImage(const QPixmap& image)
{
    QMutexLocker lock(&m_mutex);
    m_myImage = image;
}

void VTImageAndTextCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base fills the option first, because it may set a font from the model that would
    // otherwise replace the small one.
    QStyledItemDelegate::initStyleOption(option, index);
    // Names in trees are set in the small system font.
    option->font.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).pointSizeF());
    // The metrics do not follow the font by themselves, and eliding and the size hint measure with
    // them.
    option->fontMetrics = QFontMetrics(option->font);
}

QRect VTImageAndTextCell::titleRectForBounds(const QRect& bounds) const
{
    const QPixmap image = myImage();
    // Width in points, not pixels: a 32 pixel image at ratio 2 counts as 16, giving a slice of 19.
    // Without an icon the gap alone remains.
    const int slice = (image.isNull() ? 0 : int(image.deviceIndependentSize().width())) + ImageGap;
    QRect rest = bounds.adjusted(slice, 0, 0, 0);
    // With a 16 point icon, bounds of 200 by 20 at (0, 0) give a name rectangle at (21, 2), 181
    // wide and 16 high.
    rest.translate(2, 2);
    rest.setHeight(rest.height() - 4);
    return rest;
}

void VTImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& baseOption,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem option = baseOption;
    initStyleOption(&option, index);
    const QPixmap image = myImage();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // Row background and selection first, across the whole cell, icon slice included.
    const QString text = option.text;
    // The text is saved above before it is cleared; left in place, the style would draw the name a
    // second time under ours.
    option.text.clear();
    option.icon = QIcon();
    option.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);

    if (!image.isNull()) {
        // Top-down coordinates: the image hangs 10 points below the slice's top.
        const QPoint origin(option.rect.x(), option.rect.y() + 10);
        painter->drawPixmap(origin, image);
    }

    const QRect textRect = titleRectForBounds(option.rect);
    painter->save();
    painter->setFont(option.font);
    const QPalette::ColorRole role = (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->setPen(option.palette.color(role));
    const QString elided = option.fontMetrics.elidedText(text, option.textElideMode, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter->restore();
}

QSize VTImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPixmap image = myImage();
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The same slice that titleRectForBounds() takes off the left, so a column sized by this hint
    // leaves room for the icon.
    size.rwidth() += (image.isNull() ? 0 : int(image.deviceIndependentSize().width())) + ImageGap;
    return size;
}

void VTImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    editor->setGeometry(titleRectForBounds(option.rect));
}
