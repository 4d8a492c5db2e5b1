/*
 * Describes XML tokens by name. The list is indexed by type code, so its order must follow the
 * XMLParsingState values 0 to 6.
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
    return describeWithTypeNames(typeNames());
}
