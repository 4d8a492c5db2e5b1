#pragma once

#include "VTMarkupParserStringType.h"

#include <QStringList>

// A token of a HTML text. The type names describe the token; the type string stays
// the base's empty text.
class HTMLParserStringType : public VTMarkupParserStringType
{
public:
    using VTMarkupParserStringType::VTMarkupParserStringType;

    [[nodiscard]] QString description() const override;

    [[nodiscard]] static const QStringList& typeNames();
};
