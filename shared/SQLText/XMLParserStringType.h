#pragma once

#include "VTMarkupParserStringType.h"

#include <QStringList>

// Type codes of XML tokens.
enum XMLParsingState : quint64 {
    XMLParsingStateUnknown = 0,
    XMLParsingStateMarkup = 1,
    XMLParsingStateElementName = 2,
    XMLParsingStateElementValue = 3,
    XMLParsingStateAttributeName = 4,
    XMLParsingStateAttributeValue = 5,
    XMLParsingStateComment = 6,
};

// A token of a XML text. The type names describe the token; the type string stays
// the base's empty text.
class XMLParserStringType : public VTMarkupParserStringType
{
public:
    using VTMarkupParserStringType::VTMarkupParserStringType;

    [[nodiscard]] QString description() const override;

    [[nodiscard]] static const QStringList& typeNames();
};
