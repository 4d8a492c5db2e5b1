/*
 * Builds a cell with a 15-pixel icon box near its left edge, centred vertically.
 */
#include "VTTextViewCompletionsCellView.h"

VTTextViewCompletionsCellView::VTTextViewCompletionsCellView(const QRectF& frame, qreal fontHeight)
    : VTTextViewAutocompleteTableCellView(frame, fontHeight, true)
{
    m_imageView = ImageView{QIcon(), QRectF(3, frame.height() / 2 - 7.5, 15, 15)};
}
