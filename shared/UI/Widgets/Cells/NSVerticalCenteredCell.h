#pragma once

#include <QStyledItemDelegate>

// Draws an item's text centred vertically in its row; text taller than the row starts
// at the top of the usual text rectangle and is cut off at the bottom.
class NSVerticalCenteredCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit NSVerticalCenteredCell(QObject* parent = nullptr);

    // The rectangle the text is drawn into for `option.rect`.
    [[nodiscard]] QRect titleRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    [[nodiscard]] static QRect inheritedTitleRect(const QStyleOptionViewItem& option);
    static constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
};
