/*
 * Draws a tree cell as an icon followed by elided text. The rectangle methods work out where the
 * icon, text and editor go, and painting, editing and hit testing each use their own geometry.
 * Without an image the cell falls back to the plain text layout. The mutex guards just the stored
 * icon: image() and setImage() hold it for the copy alone, so code that calls image() must not
 * already hold it.
 */
#include "ImageAndTextCell.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

ImageAndTextCell::ImageAndTextCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

ImageAndTextCell* ImageAndTextCell::copy(QObject* parent) const
{
    auto* cell = new ImageAndTextCell(parent);
    cell->setImage(image());
    return cell;
}

QIcon ImageAndTextCell::image() const
{
    QMutexLocker locker(&m_mutex);
    return m_image;
}

void ImageAndTextCell::setImage(const QIcon& image)
{
    QMutexLocker locker(&m_mutex);
    m_image = image;
}

QRect ImageAndTextCell::imageRectForBounds(const QRect& bounds) const
{
    if (image().isNull())
        return {};
    // Rounding up puts the odd pixel above the image: a height of 22 gives an offset of 3, and 21
    // gives 2.5, rounded to 3. In a cell lower than 16 the offset is negative or zero.
    const int y = bounds.y() + int(std::ceil((bounds.height() - ImageSize) / 2.0));
    return {bounds.x() + ImageInset, y, ImageSize, ImageSize};
}

QRect ImageAndTextCell::titleRectForBounds(const QRect& bounds) const
{
    if (image().isNull())
        return bounds;
    // The editor starts right after the 19-wide slice: a cell at x 0 and 100 wide gives x 19 and
    // width 81.
    return {bounds.x() + ImageSize + ImageInset, bounds.y(), bounds.width() - (ImageSize + ImageInset),
            bounds.height()};
}

QRect ImageAndTextCell::textFrameForFrame(const QRect& frame) const
{
    if (image().isNull())
        return frame;
    const QRect imageRect = imageRectForBounds(frame);
    const int left = imageRect.x() + imageRect.width() + ImageInset;
    QRect text = frame;
    // setLeft moves the left edge and keeps the right one, so the text narrows. In a cell at x 0
    // the text starts at 3 + 16 + 3 = 22, 3 further in than the title rectangle.
    text.setLeft(left);
    return text;
}

int ImageAndTextCell::hitTest(const QPoint& point, const QRect& frame) const
{
    QRect rest = frame;
    if (!image().isNull()) {
        const int slice = ImageSize + ImageInset;
        const QRect imageArea(frame.x() + ImageInset, frame.y(), ImageSize, ImageSize);
        if (imageArea.contains(point))
            return HitContentArea;
        // What is left of the slice hits nothing: the 3 points before the image and the part below
        // its 16 rows.
        rest.setLeft(frame.x() + slice);
    }
    return rest.contains(point) ? HitContentArea : HitNone;
}

void ImageAndTextCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideRight;
    // The cell draws its own image.
    option->icon = QIcon();
    // Without this flag the base class reserves no room for a decoration, which would shift the
    // text a second time.
    option->features &= ~QStyleOptionViewItem::HasDecoration;
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem text = option;
    const QIcon icon = image();
    if (!icon.isNull()) {
        icon.paint(painter, imageRectForBounds(option.rect));
        text.rect = textFrameForFrame(option.rect);
    }
    // The base class paints a copy of the option with the narrowed rectangle, and calls
    // initStyleOption on the way.
    QStyledItemDelegate::paint(painter, text, index);
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!image().isNull())
        size.rwidth() += ImageSize;
    size.rwidth() += ImageInset;
    return size;
}

void ImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    if (editor)
        editor->setGeometry(titleRectForBounds(option.rect));
}
