#pragma once

#include <QIcon>
#include <QMutex>
#include <QPixmap>
#include <QStyledItemDelegate>

// An icon followed by a name, as in the database trees. Two layouts:
// - NaturalSize: the image at its own size at the cell's left, hanging 10 points below
//   the top; the name right of it (plus 3 points), moved in by 2 points and 4 points
//   lower in height, in the small system font.
// - FixedArea (the database tree drawn cell by cell): the image area is always 16 by 16,
//   3 in from the left and centred, whatever the image's own size; the name follows it
//   in the row's own font and is cut at its tail.
class VTImageAndTextCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class ImageLayout { NaturalSize, FixedArea };
    // What a point of a cell hits.
    enum HitResult { HitNone = 0, HitContentArea = 1 };

    explicit VTImageAndTextCell(QObject* parent = nullptr);
    explicit VTImageAndTextCell(ImageLayout layout, QObject* parent = nullptr);

    [[nodiscard]] ImageLayout imageLayout() const { return m_layout; }
    // A new cell of the same layout with its own copy of the image.
    [[nodiscard]] VTImageAndTextCell* copy(QObject* parent = nullptr) const;

    // The image; safe to read and set from any thread while the view paints.
    [[nodiscard]] QPixmap myImage() const;
    void setMyImage(const QPixmap& image);
    [[nodiscard]] QIcon image() const;
    void setImage(const QIcon& image);

    // FixedArea: with an image, 3 in from the left, centred, 16 by 16; without, an empty
    // rectangle. NaturalSize: where the image is drawn.
    [[nodiscard]] QRect imageRectForBounds(const QRect& bounds) const;
    // The name's rectangle within `bounds` (see the layouts above; FixedArea without an
    // image: the whole cell).
    [[nodiscard]] QRect titleRectForBounds(const QRect& bounds) const;
    // FixedArea: the left edge of the text once the image is drawn in `frame`.
    [[nodiscard]] QRect textFrameForFrame(const QRect& frame) const;
    // FixedArea: whether `point` (in the cell's view) hits the image area, which lies at
    // the top of the 19-point slice at the cell's left, or else the rest of the cell.
    [[nodiscard]] int hitTest(const QPoint& point, const QRect& frame) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The plain text cell's size widened by the image (its width, or 16 for FixedArea)
    // and always by 3 more.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Editing and selecting happen in the title rectangle.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // Space between the image and the name.
    static constexpr int ImageGap = 3;
    static constexpr int AreaSize = 16;

    void paintNaturalSize(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    [[nodiscard]] bool hasImage() const;
    // The width the image takes at the cell's left.
    [[nodiscard]] int imageWidth() const;

    ImageLayout m_layout = ImageLayout::NaturalSize;
    mutable QMutex m_mutex;
    QIcon m_image;
    QPixmap m_myImage;
};
