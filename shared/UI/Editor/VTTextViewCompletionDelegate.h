#pragma once

#include "VTRange.h"

#include <QList>

#include <optional>

class VTAutocompleteEntry;
class VTTextView;

// Where an editor gets the names it offers while the user types.
class VTTextViewCompletionDelegate
{
public:
    virtual ~VTTextViewCompletionDelegate() = default;

    // The entries for the word `charRange` around the caret of `textView`, or none.
    // `index` is set to the entry to preselect; `partialRange` arrives holding the word
    // range and may be narrowed to the part of the text the entries continue.
    [[nodiscard]] virtual std::optional<QList<VTAutocompleteEntry>>
    completionsForPartialWordRange(VTTextView* textView, VTRange charRange, qsizetype* index,
                                   VTRange* partialRange) = 0;
};
