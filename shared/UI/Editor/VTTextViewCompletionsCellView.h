#pragma once

#include "VTTextViewAutocompleteTableCellView.h"

// The kind column's cell: the entry's icon and, aligned right, its kind or owner.
class VTTextViewCompletionsCellView : public VTTextViewAutocompleteTableCellView
{
public:
    VTTextViewCompletionsCellView(const QRectF& frame, qreal fontHeight);
};
