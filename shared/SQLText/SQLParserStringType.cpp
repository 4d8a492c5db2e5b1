/*
 * Gives SQL token codes their names and builds a token's printable description. The name list is
 * indexed by code, and SQLMetadataTokenizer::typeFromString() searches it the other way, so its
 * order must match SQLParsingState.
 */
#include "SQLParserStringType.h"

#include <QStringList>

const QStringList& SQLParserStringType::typeNames()
{
    static const QStringList names{
        QStringLiteral("SQLParsingStateUnknown"),
        QStringLiteral("SQLParsingStateSingleLineComment"),
        QStringLiteral("SQLParsingStateMultiLineComment"),
        QStringLiteral("SQLParsingStateSingleQuoteString"),
        QStringLiteral("SQLParsingStateDoubleQuoteString"),
        QStringLiteral("SQLParsingStateVariable"),
        QStringLiteral("SQLParsingStateNumeric"),
        QStringLiteral("SQLParsingStateQuotedIdentifier"),
    };
    return names;
}

QString SQLParserStringType::typeString() const
{
    const QStringList& names = typeNames();
    // The bound is checked before indexing, so a code above 7 yields "Unknown" instead of reading
    // past the list.
    return type() < quint64(names.size()) ? names.at(qsizetype(type())) : QStringLiteral("Unknown");
}

QString SQLParserStringType::description() const
{
    return typeString() + QLatin1Char(' ') + rangeString(range());
}

bool SQLParserStringType::isComment() const
{
    return type() == SQLParsingStateSingleLineComment || type() == SQLParsingStateMultiLineComment;
}
