#pragma once

#include "VTRange.h"

#include <QString>
#include <QStringView>

// One statement of an editor text: its text, its characters in the text that was
// split, and the number of line feeds from the start of that text through the end
// of the statement's piece. Callers that split part of a larger text move the range
// and the line offset themselves.
//
// The statement's text may be kept as a range of the text it was split from: that
// text is shared, not copied, so a split makes no text of its own for each statement,
// and copying or dropping details costs no allocation.
class VTQueryDetails
{
public:
    VTQueryDetails() = default;
    // The statement `target` of `text`, shared rather than copied. Defined here: a split
    // makes one for each statement, and a call each would cost more than the record.
    VTQueryDetails(const QString& text, VTRange target, VTRange queryRange, qsizetype lineNumberOffset)
        : m_source(text)
        , m_targetRange(target)
        , m_queryRange(queryRange)
        , m_lineNumberOffset(lineNumberOffset)
    {
        if (target.location < 0 || target.length < 0 || target.end() > text.size())
            failOutside(target);
    }

    // The statement's text; cut from the shared text each time it is asked for.
    [[nodiscard]] QString targetQuery() const;
    void setTargetQuery(const QString& query);
    // The statement is the characters of `range` in `text`.
    void setTargetQuery(const QString& text, VTRange range);

    [[nodiscard]] VTRange queryRange() const { return m_queryRange; }
    void setQueryRange(VTRange range) { m_queryRange = range; }

    [[nodiscard]] qsizetype lineNumberOffset() const { return m_lineNumberOffset; }
    void setLineNumberOffset(qsizetype offset) { m_lineNumberOffset = offset; }

    // The range as "{location, length}".
    [[nodiscard]] QString description() const;

    // Equal texts, ranges and offsets, wherever the texts are kept.
    friend bool operator==(const VTQueryDetails& a, const VTQueryDetails& b);

private:
    [[noreturn]] static void failOutside(VTRange range);

    [[nodiscard]] QStringView targetView() const
    {
        return QStringView(m_source).sliced(m_targetRange.location, m_targetRange.length);
    }

    QString m_source;
    VTRange m_targetRange;
    VTRange m_queryRange;
    qsizetype m_lineNumberOffset = 0;
};

Q_DECLARE_TYPEINFO(VTQueryDetails, Q_RELOCATABLE_TYPE);
