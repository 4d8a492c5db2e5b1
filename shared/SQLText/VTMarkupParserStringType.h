#pragma once

#include "VTTokenizerToken.h"

// A token of a markup text (XML or HTML): besides its type it knows whether it belongs
// to a closing element and whether it lies in a CDATA section.
class VTMarkupParserStringType : public VTTokenizerToken
{
public:
    using VTTokenizerToken::VTTokenizerToken;

    [[nodiscard]] bool isClosingElement() const { return m_isClosingElement; }
    void setIsClosingElement(bool value) { m_isClosingElement = value; }
    [[nodiscard]] bool isCData() const { return m_isCData; }
    void setIsCData(bool value) { m_isCData = value; }

private:
    bool m_isClosingElement = false;
    bool m_isCData = false;
};
