/*
 * Forwards frame and font height to the base cell and adds no icon.
 */
#include "VTTextViewCompletionsDetailCellView.h"

VTTextViewCompletionsDetailCellView::VTTextViewCompletionsDetailCellView(const QRectF& frame, qreal fontHeight)
    : VTTextViewAutocompleteTableCellView(frame, fontHeight, false)
{
}
