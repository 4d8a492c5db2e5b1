/*
 * Sets the shared markup tokenizer to XML and its token type.
 */
#include "XMLPreParser.h"

XMLPreParser::XMLPreParser()
    : VTMarkupTokenizer(Dialect::XML)
{
}

QList<XMLParserStringType> XMLPreParser::parseString(const QString& text) const
{
    return allTokens<XMLParserStringType>(text);
}
