#pragma once

#include "VTTokenizerToken.h"

#include <QStringList>

// A token of a XML text. The type names describe the token; the type string stays
// the base's empty text.
class XMLParserStringType : public VTTokenizerToken
{
public:
    using VTTokenizerToken::VTTokenizerToken;

    [[nodiscard]] QString description() const override;

    [[nodiscard]] bool isClosingElement() const { return m_isClosingElement; }
    void setIsClosingElement(bool value) { m_isClosingElement = value; }
    [[nodiscard]] bool isCData() const { return m_isCData; }
    void setIsCData(bool value) { m_isCData = value; }

    [[nodiscard]] static const QStringList& typeNames();

private:
    bool m_isClosingElement = false;
    bool m_isCData = false;
};
