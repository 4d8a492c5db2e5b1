/*
 * Sets the shared markup tokenizer to HTML and returns its tokens HTML-typed.
 */
#include "HTMLPreParser.h"

HTMLPreParser::HTMLPreParser()
    : VTMarkupTokenizer(Dialect::HTML)
{
}

QList<HTMLParserStringType> HTMLPreParser::parseString(const QString& text) const
{
    return allTokens<HTMLParserStringType>(text);
}
