#pragma once

#include "VTMutableAttributedString.h"

#include <QStyledItemDelegate>

// The one-line cell of the database tree: the item's image (mainImageView) and its main
// text (mainTextField, the model's MainTextRole with its own fonts and colours). Section
// headers use it without an image. It only shows what the tree put into the row.
class TableDetailsCellView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TableDetailsCellView(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the image goes in a cell `bounds` (none without an image), and where the
    // text starts.
    [[nodiscard]] static QRect mainImageRect(const QRect& bounds, bool hasImage);
    [[nodiscard]] static QRect mainTextRect(const QRect& bounds, bool hasImage);

    // One line of `text` (up to its first line break) in its runs' fonts and colours,
    // from the left of `rect`, vertically centred in it; what does not fit is cut with
    // an ellipsis. `font` and `color` stand in where a run has none.
    static void drawLine(QPainter* painter, const QRect& rect, const VTMutableAttributedString& text, qsizetype from,
                         const QFont& font, const QColor& color);
    // The width and height of one line of `text` from `from`.
    [[nodiscard]] static QSize lineSize(const VTMutableAttributedString& text, qsizetype from, const QFont& font);

protected:
    [[nodiscard]] static VTMutableAttributedString mainText(const QModelIndex& index);

    static constexpr int ImageInset = 3;
    static constexpr int ImageSize = 16;
    static constexpr int TextGap = 5;
};
