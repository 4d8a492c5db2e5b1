#pragma once

#include "VTAutocompleteEntry.h"
#include "VTRange.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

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

    // What completionsForPartialWordRange answers, in one value.
    struct Completions
    {
        std::optional<QList<VTAutocompleteEntry>> entries;
        qsizetype index = 0;
        VTRange partialRange;
    };
    // Where gathering the names takes longer than a key may wait (a schema of thousands
    // of tables), the delegate gathers them off the GUI thread from the view's `text` and
    // `caret` as they were asked for, and calls `done` with the answer on that other
    // thread; it answers false when it answers on the GUI thread only, as it does by default.
    virtual bool requestCompletionsInBackground(const QString& text, qsizetype caret, VTRange charRange,
                                                std::function<void(Completions)> done)
    {
        (void)text;
        (void)caret;
        (void)charRange;
        (void)done;
        return false;
    }
};
