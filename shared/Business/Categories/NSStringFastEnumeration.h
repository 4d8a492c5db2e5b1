#pragma once

#include <QStringView>

namespace FastEnumeration {

// Calls `block(previous, current, next, index, stop)` once per UTF-16 unit of
// `string`, in order; `previous` of the first call and `next` of the last are 0.
// Setting `stop` (a bool&) ends the walk after the current call. A template so that
// the tokenizers' per-character callbacks inline over whole editor texts.
template<typename Block>
void enumerateCharactersWithBlock(QStringView string, Block&& block)
{
    const char16_t* units = string.utf16();
    const qsizetype count = string.size();
    bool stop = false;
    char16_t previous = 0;
    for (qsizetype i = 0; i < count && !stop; ++i) {
        const char16_t current = units[i];
        const char16_t next = i + 1 < count ? units[i + 1] : char16_t(0);
        block(previous, current, next, i, stop);
        previous = current;
    }
}

} // namespace FastEnumeration
