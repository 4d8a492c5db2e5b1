#pragma once

#include "VTRange.h"

class VTSyntaxHighlighter;

// Told by a highlighter after every pass over its token list, with the range that was
// processed (the edited range, or the whole text). Not owned by the highlighter; the
// owner clears the highlighter's delegate before the delegate goes away.
class HighligherDelegate
{
public:
    virtual ~HighligherDelegate() = default;

    virtual void highlighterFinishedHighlighting(VTSyntaxHighlighter* highlighter, VTRange range)
    {
        Q_UNUSED(highlighter)
        Q_UNUSED(range)
    }
};
