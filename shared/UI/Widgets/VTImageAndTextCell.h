#pragma once

#include <QMutex>
#include <QPixmap>
#include <QStyledItemDelegate>

// An icon followed by a name, as in the database trees. The icon is the delegate's
// `myImage`; the name is the item's text.
class VTImageAndTextCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit VTImageAndTextCell(QObject* parent = nullptr);

    // Safe to set from any thread while the view paints.
    [[nodiscard]] QPixmap myImage() const;
    void setMyImage(const QPixmap& image);

    // The name's rectangle within `bounds`: right of the icon plus 3 points, moved in by
    // 2 points and 4 points lower in height.
    [[nodiscard]] QRect titleRectForBounds(const QRect& bounds) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // Space between the icon and the name.
    static constexpr int ImageGap = 3;

    mutable QMutex m_mutex;
    QPixmap m_myImage;
};
