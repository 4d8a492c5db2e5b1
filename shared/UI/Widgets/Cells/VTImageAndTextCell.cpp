/*
 * Draws a cell as an image followed by a name and works out the rectangles for both. The layout
 * given at construction chooses the path: FixedArea draws the icon and leaves the rest to the base
 * delegate in a narrowed rectangle, while NaturalSize draws background, image and text in
 * paintNaturalSize. The image is kept as an icon and a pixmap under one mutex; painting and
 * measuring read it through getters that each take the lock for themselves.
 */
#include "VTImageAndTextCell.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>

#include <cmath>

VTImageAndTextCell::VTImageAndTextCell(QObject* parent)
    : VTImageAndTextCell(ImageLayout::NaturalSize, parent)
{
}

VTImageAndTextCell::VTImageAndTextCell(ImageLayout layout, QObject* parent)
    : QStyledItemDelegate(parent), m_layout(layout)
{
}

VTImageAndTextCell* VTImageAndTextCell::copy(QObject* parent) const
{
    auto* cell = new VTImageAndTextCell(m_layout, parent);
    // Only this cell's mutex is needed: no other thread knows the new cell yet.
    QMutexLocker lock(&m_mutex);
    cell->m_image = m_image;
    cell->m_myImage = m_myImage;
    return cell;
}

QPixmap VTImageAndTextCell::myImage() const
{
    QMutexLocker lock(&m_mutex);
    // A pixmap that was set is returned as it is. With only an icon, one is made on each call,
    // asked for within 16 by 16.
    if (!m_myImage.isNull() || m_image.isNull())
        return m_myImage;
    return m_image.pixmap(m_image.actualSize(QSize(AreaSize, AreaSize)));
}

void VTImageAndTextCell::setMyImage(const QPixmap& image)
{
    QMutexLocker lock(&m_mutex);
    m_myImage = image;
    // The icon is kept in step because hasImage looks at nothing else; a null pixmap clears both.
    m_image = image.isNull() ? QIcon() : QIcon(image);
}

QIcon VTImageAndTextCell::image() const
{
    QMutexLocker lock(&m_mutex);
    return m_image;
}

void VTImageAndTextCell::setImage(const QIcon& image)
{
    QMutexLocker lock(&m_mutex);
    m_image = image;
    // Drawn from the icon when a pixmap is asked for.
    m_myImage = QPixmap();
}

// The mutex is not recursive, so calling this or another locking getter while holding it would
// deadlock.
bool VTImageAndTextCell::hasImage() const
{
    QMutexLocker lock(&m_mutex);
    return !m_image.isNull();
}

int VTImageAndTextCell::imageWidth() const
{
    if (m_layout == ImageLayout::FixedArea)
        return hasImage() ? AreaSize : 0;
    const QPixmap image = myImage();
    // Counted in device-independent units: a pixmap 32 pixels wide with a device pixel ratio of 2
    // takes 16.
    return image.isNull() ? 0 : int(image.deviceIndependentSize().width());
}

void VTImageAndTextCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_layout == ImageLayout::FixedArea) {
        // The base class calls this method from its own paint and sizeHint, so these settings take
        // effect there as well.
        option->textElideMode = Qt::ElideRight;
        // The cell draws its own image.
        option->icon = QIcon();
        option->features &= ~QStyleOptionViewItem::HasDecoration;
        return;
    }
    // Names in trees are set in the small system font.
    option->font.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).pointSizeF());
    // The metrics do not follow the font by themselves; without this, the name would be elided by
    // the widths of the old font.
    option->fontMetrics = QFontMetrics(option->font);
}

QRect VTImageAndTextCell::imageRectForBounds(const QRect& bounds) const
{
    if (!hasImage())
        return {};
    if (m_layout == ImageLayout::NaturalSize) {
        const QPixmap image = myImage();
        return {QPoint(bounds.x(), bounds.y() + 10), image.deviceIndependentSize().toSize()};
    }
    // An odd remainder is rounded up: in a row 19 high, 1.5 becomes 2.
    const int y = bounds.y() + int(std::ceil((bounds.height() - AreaSize) / 2.0));
    return {bounds.x() + ImageGap, y, AreaSize, AreaSize};
}

QRect VTImageAndTextCell::titleRectForBounds(const QRect& bounds) const
{
    if (m_layout == ImageLayout::FixedArea) {
        if (!hasImage())
            return bounds;
        return {bounds.x() + AreaSize + ImageGap, bounds.y(), bounds.width() - (AreaSize + ImageGap), bounds.height()};
    }
    // Without an image the slice is still 3 wide. With an image 16 wide, a cell at (0, 0) that is
    // 20 high gives a title starting at (21, 2) and 16 high.
    const int slice = imageWidth() + ImageGap;
    QRect rest = bounds.adjusted(slice, 0, 0, 0);
    rest.translate(2, 2);
    rest.setHeight(rest.height() - 4);
    return rest;
}

QRect VTImageAndTextCell::textFrameForFrame(const QRect& frame) const
{
    if (m_layout == ImageLayout::NaturalSize)
        return titleRectForBounds(frame);
    if (!hasImage())
        return frame;
    const QRect imageRect = imageRectForBounds(frame);
    QRect text = frame;
    // Moves only the left edge and keeps the right one. For a frame at x 0 the text starts at 3 +
    // 16 + 3 = 22, while titleRectForBounds, which places the editor, starts at 19.
    text.setLeft(imageRect.x() + imageRect.width() + ImageGap);
    return text;
}

int VTImageAndTextCell::hitTest(const QPoint& point, const QRect& frame) const
{
    QRect rest = frame;
    if (hasImage()) {
        const int slice = imageWidth() + ImageGap;
        const QRect imageArea(frame.x() + ImageGap, frame.y(), imageWidth(), imageWidth());
        if (imageArea.contains(point))
            return HitContentArea;
        // The strip left of the image and the part of the slice below the image area count as
        // neither. In a FixedArea cell at (0, 0) that is 22 high, the point (10, 18) gives
        // HitNone.
        rest.setLeft(frame.x() + slice);
    }
    return rest.contains(point) ? HitContentArea : HitNone;
}

void VTImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_layout == ImageLayout::NaturalSize) {
        paintNaturalSize(painter, option, index);
        return;
    }
    QStyleOptionViewItem text = option;
    const QIcon icon = image();
    if (!icon.isNull()) {
        icon.paint(painter, imageRectForBounds(option.rect));
        text.rect = textFrameForFrame(option.rect);
    }
    // The base class draws the cell's background and selection in this rectangle too, so with an
    // image the highlight begins to the right of it.
    QStyledItemDelegate::paint(painter, text, index);
}

void VTImageAndTextCell::paintNaturalSize(QPainter* painter, const QStyleOptionViewItem& baseOption,
                                          const QModelIndex& index) const
{
    QStyleOptionViewItem option = baseOption;
    initStyleOption(&option, index);
    const QPixmap image = myImage();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // Row background and selection first, across the whole cell, icon slice included.
    const QString text = option.text;
    // The name is set aside and the icon removed so that the style draws only the background;
    // otherwise both would appear twice.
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
    // drawText does not shorten text, so the name is cut to the title's width first, in the view's
    // elide mode.
    const QString elided = option.fontMetrics.elidedText(text, option.textElideMode, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter->restore();
}

QSize VTImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += imageWidth() + ImageGap;
    return size;
}

void VTImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    if (editor)
        editor->setGeometry(titleRectForBounds(option.rect));
}
