/*
 * Renders a token as one line of text from its range, type word and raw text. Field and table
 * tokens put this line in front of their own name and alias.
 */
#include "VTSelectToken.h"

#include "VTFormat.h"

VTSelectToken::~VTSelectToken() = default;

QString VTSelectToken::typeDisplay() const
{
    switch (m_tokenType) {
    case TypeUnknown:
        return QStringLiteral("UNKNOWN");
    case TypeKeyword:
        return QStringLiteral("KEYWORD");
    case TypeField:
        return QStringLiteral("FIELD");
    case TypeTable:
        return QStringLiteral("TABLE");
    default:
        return QString();
    }
}

QString VTSelectToken::description() const
{
    const QString range = QStringLiteral("{%1, %2}").arg(m_tokenRange.location).arg(m_tokenRange.length);
    return vtFormat(QStringLiteral("%@ (%@) - RAW (%@)"), range, typeDisplay(), m_token);
}
