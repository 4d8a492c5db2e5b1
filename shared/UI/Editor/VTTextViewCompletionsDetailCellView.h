#pragma once

#include "VTTextViewAutocompleteTableCellView.h"

// The text column's cell: the entry's text.
class VTTextViewCompletionsDetailCellView : public VTTextViewAutocompleteTableCellView
{
public:
    VTTextViewCompletionsDetailCellView(const QRectF& frame, qreal fontHeight);
};
