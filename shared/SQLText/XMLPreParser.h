#pragma once

#include "VTMarkupTokenizer.h"
#include "XMLParserStringType.h"

#include <QList>
#include <QString>

// The XML tokenizer: markup, element names, character data (CDATA sections flagged),
// attribute names and values and comments; the tokens of an end tag are flagged as
// closing. See VTMarkupTokenizer for how a text is cut.
class XMLPreParser : public VTMarkupTokenizer
{
public:
    XMLPreParser();

    // All tokens of `text`, in text order.
    [[nodiscard]] QList<XMLParserStringType> parseString(const QString& text) const;
};
