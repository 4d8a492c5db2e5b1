/*
 * Gives the neutral answers of a token whose type codes have no meaning yet. A subclass gets
 * readable descriptions by passing its own names to describeWithTypeNames().
 */
#include "VTTokenizerToken.h"

VTTokenizerToken::~VTTokenizerToken() = default;

QString VTTokenizerToken::typeString() const
{
    return QString();
}

QString VTTokenizerToken::description() const
{
    return QStringLiteral("Unknown ") + rangeString(m_range);
}

bool VTTokenizerToken::isComment() const
{
    return false;
}

QString VTTokenizerToken::rangeString(VTRange range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

QString VTTokenizerToken::describeWithTypeNames(const QStringList& typeNames) const
{
    // Compared unsigned, before the cast, so a huge type code also gives Unknown.
    const QString name = m_type < quint64(typeNames.size()) ? typeNames.at(qsizetype(m_type)) : QStringLiteral("Unknown");
    return name + QLatin1Char(' ') + rangeString(m_range);
}
