#pragma once

#include "VTGapVector.h"
#include "VTRange.h"
#include "VTTokenizerToken.h"

#include <QList>

// The token list of a highlighter: tokens in text order, each with its type, its range
// and whether it has been coloured on screen. An edit moves every token after it;
// instead of rewriting them all, the move is kept pending from one index on and
// settled only where later edits reach, and tokens are inserted and removed at a gap
// that follows the edits. Editing near the last edit costs the same however long the
// text is. A token replaced by a new one, even over the same range, is a new entry and
// not yet coloured.
class VTSyntaxTokenList
{
public:
    [[nodiscard]] qsizetype size() const { return m_entries.size(); }
    [[nodiscard]] bool isEmpty() const { return m_entries.isEmpty(); }
    void clear();

    [[nodiscard]] qsizetype location(qsizetype index) const
    {
        const Entry& entry = m_entries.at(index);
        return index >= m_stepIndex ? entry.location + m_stepDelta : entry.location;
    }
    [[nodiscard]] qsizetype length(qsizetype index) const { return m_entries.at(index).length; }
    [[nodiscard]] qsizetype end(qsizetype index) const { return location(index) + length(index); }
    [[nodiscard]] VTRange range(qsizetype index) const { return VTRange(location(index), length(index)); }
    [[nodiscard]] quint64 type(qsizetype index) const { return m_entries.at(index).type; }
    // A copy with the range as it stands now.
    [[nodiscard]] VTTokenizerToken token(qsizetype index) const { return VTTokenizerToken(type(index), range(index)); }
    [[nodiscard]] QList<VTTokenizerToken> tokens() const;

    [[nodiscard]] bool isRendered(qsizetype index) const { return m_entries.at(index).rendered; }
    void setRendered(qsizetype index, bool rendered) { m_entries[index].rendered = rendered; }
    [[nodiscard]] qsizetype renderedCount() const;
    // Forgets that any token was coloured.
    void clearRendered();

    void setRange(qsizetype index, VTRange range);
    void assign(const QList<VTTokenizerToken>& tokens);
    void insert(qsizetype index, const QList<VTTokenizerToken>& tokens);
    void remove(qsizetype index, qsizetype count);
    // Moves every token from `index` on by `delta`.
    void shift(qsizetype index, qsizetype delta);

    // The first token that ends at or after `position` (size() when none does): the
    // token holding the position, or touching it, or the first one after it.
    [[nodiscard]] qsizetype firstEndingAtOrAfter(qsizetype position) const;

private:
    struct Entry
    {
        qsizetype location;
        qsizetype length;
        quint64 type;
        bool rendered;
    };

    void moveStep(qsizetype index);
    [[nodiscard]] static Entry entryFor(const VTTokenizerToken& token)
    {
        return Entry{token.range().location, token.range().length, token.type(), false};
    }

    VTGapVector<Entry> m_entries;
    // Entries from this index on have m_stepDelta still to be added to their location.
    qsizetype m_stepIndex = 0;
    qsizetype m_stepDelta = 0;
};
