/*
 * Supplies the HTML type names that a token's description is built from; they are listed in the
 * order of the HTMLParsingState codes and must stay so.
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
    return describeWithTypeNames(typeNames());
}
