/*
 * Describes a token by using its type number as an index into a fixed list of names and adding the
 * range.
 */
#include "HTMLParserStringType.h"

#include <QStringList>

const QStringList& HTMLParserStringType::typeNames()
{
    static const QStringList names{"HTMLParsingStateUnknown", "HTMLParsingStateMarkup", "HTMLParsingStateElementName", "HTMLParsingStateElementValue", "HTMLParsingStateAttributeName", "HTMLParsingStateAttributeValue", "HTMLParsingStateComment", "HTMLParsingStateJavascript", "HTMLParsingStateCSS"};
    return names;
}

QString HTMLParserStringType::description() const
{
    const QStringList& names = typeNames();
    // The list has 9 names, so a type of 9 or more gives "Unknown".
    const QString name = type() < quint64(names.size()) ? names.at(qsizetype(type())) : QStringLiteral("Unknown");
    return name + QLatin1Char(' ') + rangeString(range());
}
