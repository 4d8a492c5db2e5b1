#pragma once

#include "VTRange.h"

#include <QString>

// One statement of an editor text: its text, its characters in the text that was
// split, and the number of line feeds from the start of that text through the end
// of the statement's piece. Callers that split part of a larger text move the range
// and the line offset themselves.
class VTQueryDetails
{
public:
    [[nodiscard]] const QString& targetQuery() const { return m_targetQuery; }
    void setTargetQuery(const QString& query) { m_targetQuery = query; }

    [[nodiscard]] VTRange queryRange() const { return m_queryRange; }
    void setQueryRange(VTRange range) { m_queryRange = range; }

    [[nodiscard]] qsizetype lineNumberOffset() const { return m_lineNumberOffset; }
    void setLineNumberOffset(qsizetype offset) { m_lineNumberOffset = offset; }

    // The range as "{location, length}".
    [[nodiscard]] QString description() const;

    friend bool operator==(const VTQueryDetails&, const VTQueryDetails&) = default;

private:
    QString m_targetQuery;
    VTRange m_queryRange;
    qsizetype m_lineNumberOffset = 0;
};

Q_DECLARE_TYPEINFO(VTQueryDetails, Q_RELOCATABLE_TYPE);
