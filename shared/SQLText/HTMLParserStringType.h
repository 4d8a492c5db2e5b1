#pragma once

#include "VTMarkupParserStringType.h"

#include <QStringList>

// Type codes of HTML tokens: those of XML, and the bodies of script and style elements.
enum HTMLParsingState : quint64 {
    HTMLParsingStateUnknown = 0,
    HTMLParsingStateMarkup = 1,
    HTMLParsingStateElementName = 2,
    HTMLParsingStateElementValue = 3,
    HTMLParsingStateAttributeName = 4,
    HTMLParsingStateAttributeValue = 5,
    HTMLParsingStateComment = 6,
    HTMLParsingStateJavascript = 7,
    HTMLParsingStateCSS = 8,
};

// A token of a HTML text. The type names describe the token; the type string stays
// the base's empty text.
class HTMLParserStringType : public VTMarkupParserStringType
{
public:
    using VTMarkupParserStringType::VTMarkupParserStringType;

    [[nodiscard]] QString description() const override;

    [[nodiscard]] static const QStringList& typeNames();
};
