#pragma once

#include "VTMarkupParserStringType.h"

#include <QStringList>

// A token of a XML text. The type names describe the token; the type string stays
// the base's empty text.
class XMLParserStringType : public VTMarkupParserStringType
{
public:
    using VTMarkupParserStringType::VTMarkupParserStringType;

    [[nodiscard]] QString description() const override;

    [[nodiscard]] static const QStringList& typeNames();
};
