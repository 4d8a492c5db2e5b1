#pragma once

#include "HTMLParserStringType.h"
#include "VTMarkupTokenizer.h"

#include <QList>
#include <QString>

// The HTML tokenizer: the tokens of XML without CDATA sections, and the bodies of
// script and style elements as tokens of their own, up to their end tags. The tokens of
// an end tag are flagged as closing. See VTMarkupTokenizer for how a text is cut.
class HTMLPreParser : public VTMarkupTokenizer
{
public:
    HTMLPreParser();

    // All tokens of `text`, in text order.
    [[nodiscard]] QList<HTMLParserStringType> parseString(const QString& text) const;
};
