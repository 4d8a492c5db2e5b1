#pragma once

#include "VTRange.h"

#include <QList>
#include <QString>

// Cuts a text into words for colouring and for the SELECT parser: a pure text
// operation with no state, safe on any thread.
class SQLWordSplitter
{
public:
    // The words of `text` as ranges, in text order. With `byWhiteSpace`, white space
    // (ASCII only, so the result does not depend on the locale) ends a word and is left
    // out; with `andSymbols`, each of ( ) * + , - . / : ; = [ \ ] ends a word and is a
    // one-unit word of its own.
    [[nodiscard]] static QList<VTRange> splitString(const QString& text, bool byWhiteSpace, bool andSymbols);
    [[nodiscard]] static QList<VTRange> splitStringByWhiteSpace(const QString& text)
    {
        return splitString(text, true, false);
    }
    [[nodiscard]] static QList<VTRange> splitStringByWhiteSpaceAndSymbols(const QString& text)
    {
        return splitString(text, true, true);
    }
};
