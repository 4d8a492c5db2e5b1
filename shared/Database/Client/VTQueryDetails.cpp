/*
 * Reads, replaces and compares a statement's text, kept as a range of a shared source string. The
 * setters leave queryRange and the line offset alone, so a caller that moves the statement must
 * update those too.
 */
#include "VTQueryDetails.h"

#include "VTAssert.h"

void VTQueryDetails::failOutside(VTRange range)
{
    VT_ASSERT(false, QStringLiteral("The statement {%1, %2} lies outside its text").arg(range.location).arg(range.length));
    Q_UNREACHABLE();
}

QString VTQueryDetails::targetQuery() const
{
    // A range covering the whole source returns the shared string itself; in "a; b" the range {3,
    // 1} makes a new string "b".
    if (m_targetRange.location == 0 && m_targetRange.length == m_source.size())
        return m_source;
    return targetView().toString();
}

void VTQueryDetails::setTargetQuery(const QString& query)
{
    m_source = query;
    m_targetRange = VTRange(0, query.size());
}

void VTQueryDetails::setTargetQuery(const QString& text, VTRange range)
{
    VT_ASSERT(range.location >= 0 && range.length >= 0 && range.end() <= text.size(),
              QStringLiteral("The statement {%1, %2} lies outside its text").arg(range.location).arg(range.length));
    m_source = text;
    m_targetRange = range;
}

QString VTQueryDetails::description() const
{
    return QStringLiteral("{%1, %2}").arg(m_queryRange.location).arg(m_queryRange.length);
}

bool operator==(const VTQueryDetails& a, const VTQueryDetails& b)
{
    // Numbers are compared first, and the texts as views, so no string is built.
    return a.m_queryRange == b.m_queryRange && a.m_lineNumberOffset == b.m_lineNumberOffset
        && a.targetView() == b.targetView();
}
