/*
 * Describes a token as its type name followed by its range. The type is the index into
 * typeNames(), so the order of that list matters; 7 or more gives "Unknown".
 */
#include "XMLParserStringType.h"

#include <QStringList>

const QStringList& XMLParserStringType::typeNames()
{
    static const QStringList names{"XMLParsingStateUnknown", "XMLParsingStateMarkup", "XMLParsingStateElementName", "XMLParsingStateElementValue", "XMLParsingStateAttributeName", "XMLParsingStateAttributeValue", "XMLParsingStateComment"};
    return names;
}

QString XMLParserStringType::description() const
{
    const QStringList& names = typeNames();
    const QString name = type() < quint64(names.size()) ? names.at(qsizetype(type())) : QStringLiteral("Unknown");
    return name + QLatin1Char(' ') + rangeString(range());
}
