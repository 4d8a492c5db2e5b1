#include "NSVerticalCenteredCell.h"

#include <QApplication>
#include <QPainter>

NSVerticalCenteredCell::NSVerticalCenteredCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QRect NSVerticalCenteredCell::inheritedTitleRect(const QStyleOptionViewItem& option)
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The row less the item views' usual text margin, at full height: the style's own
    // text rectangle is already shrunk to the text, which would leave nothing to centre.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return option.rect.adjusted(margin, 0, -margin, 0);
}

QRect NSVerticalCenteredCell::titleRect(const QStyleOptionViewItem& baseOption, const QModelIndex& index) const
{
    QStyleOptionViewItem option = baseOption;
    initStyleOption(&option, index);
    QRect rect = inheritedTitleRect(option);
    const QRect measured = option.fontMetrics.boundingRect(QRect(QPoint(0, 0), rect.size()), TextFlags, option.text);
    const int textHeight = measured.height();
    if (textHeight < rect.height()) {
        rect.setHeight(textHeight);
        rect.moveTop(option.rect.y() + (option.rect.height() - textHeight) / 2);
    }
    return rect;
}

void NSVerticalCenteredCell::paint(QPainter* painter, const QStyleOptionViewItem& baseOption,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem option = baseOption;
    initStyleOption(&option, index);
    const QString text = option.text;
    const QRect textRect = titleRect(baseOption, index);

    // Background, selection and focus as usual; the text is ours.
    option.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);

    painter->save();
    painter->setClipRect(textRect);
    painter->setFont(option.font);
    // A selected row's dark highlight needs light text.
    const bool highlighted = option.state & QStyle::State_Selected;
    painter->setPen(highlighted ? QColor(Qt::white) : option.palette.color(QPalette::Text));
    painter->drawText(textRect, TextFlags, text);
    painter->restore();
}
