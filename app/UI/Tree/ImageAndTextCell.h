#pragma once

#include <QIcon>
#include <QMutex>
#include <QStyledItemDelegate>

// A text cell with an image at its left, for a database tree drawn cell by cell. The
// image area is always 16 by 16 whatever the image's own size; the text follows it
// and is cut at its tail.
class ImageAndTextCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // What a point of a cell hits.
    enum HitResult { HitNone = 0, HitContentArea = 1 };

    explicit ImageAndTextCell(QObject* parent = nullptr);

    // A new cell with its own copy of the image.
    [[nodiscard]] ImageAndTextCell* copy(QObject* parent = nullptr) const;

    // Safe to read and set from any thread.
    [[nodiscard]] QIcon image() const;
    void setImage(const QIcon& image);

    // With an image: 3 in from the left, centred, 16 by 16; without: an empty rectangle.
    [[nodiscard]] QRect imageRectForBounds(const QRect& bounds) const;
    // With an image: right of the image area; without: the whole cell.
    [[nodiscard]] QRect titleRectForBounds(const QRect& bounds) const;
    // The left edge of the text once the image is drawn in `frame`.
    [[nodiscard]] QRect textFrameForFrame(const QRect& frame) const;
    // Whether `point` (in the cell's view) hits the image area, which lies at the top
    // of the 19-point slice at the cell's left, or else the rest of the cell.
    [[nodiscard]] int hitTest(const QPoint& point, const QRect& frame) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The plain text cell's size, 16 wider with an image, and always 3 more.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Editing and selecting happen in the title rectangle.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    static constexpr int ImageSize = 16;
    static constexpr int ImageInset = 3;

    mutable QMutex m_mutex;
    QIcon m_image;
};
