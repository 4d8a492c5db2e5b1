#pragma once

#include "VTRange.h"

#include <QString>
#include <QVariant>

// The surface a highlighter colours. The colouring code is written once against this
// class; a concrete target decides whether colours land on screen only or in a text.
// Attributes are QTextFormat property ids (QTextFormat::ForegroundBrush, ...). Callers
// bracket their changes with beginEditing/endEditing and ask length() before colouring,
// so that nothing beyond the end of the text is touched. Every operation of the base
// class raises: a concrete target overrides all six.
class VTHighlightable
{
public:
    VTHighlightable() = default;
    virtual ~VTHighlightable() = default;
    VTHighlightable(const VTHighlightable&) = delete;
    VTHighlightable& operator=(const VTHighlightable&) = delete;

    virtual void beginEditing();
    virtual void endEditing();
    [[nodiscard]] virtual qsizetype length() const;
    virtual void addAttribute(int attribute, const QVariant& value, VTRange range);
    virtual void removeAttribute(int attribute, VTRange range);
    [[nodiscard]] virtual QString substringWithRange(VTRange range) const;

protected:
    // Raises the invalid-argument exception "<operation> must be overridden in a
    // subclass/category".
    [[noreturn]] static void mustOverride(const char* operation);
};
