#pragma once

#include "VTHighlightable.h"
#include "VTMutableAttributedString.h"

// Colours a text's own attributes: the off-screen path, for coloured copies of text.
// The string is not owned; its creator keeps it alive while the target is in use.
class VTHighlightableAttributedString : public VTHighlightable
{
public:
    explicit VTHighlightableAttributedString(VTMutableAttributedString* string) : m_internalString(string) {}

    void beginEditing() override { m_internalString->beginEditing(); }
    void endEditing() override { m_internalString->endEditing(); }
    [[nodiscard]] qsizetype length() const override { return m_internalString->length(); }
    void addAttribute(int attribute, const QVariant& value, VTRange range) override
    {
        m_internalString->addAttribute(attribute, value, range);
    }
    void removeAttribute(int attribute, VTRange range) override { m_internalString->removeAttribute(attribute, range); }
    [[nodiscard]] QString substringWithRange(VTRange range) const override
    {
        return m_internalString->string().mid(range.location, range.length);
    }

    [[nodiscard]] VTMutableAttributedString* internalString() const { return m_internalString; }
    void setInternalString(VTMutableAttributedString* string) { m_internalString = string; }

private:
    VTMutableAttributedString* m_internalString;
};
