#pragma once

#include <QChar>

// Characters that SQLite's tokenizer reads as part of a bare word: letters, digits, '_', '$'
// and every character beyond ASCII.
namespace SQLiteWordCharacter {

inline bool isWordCharacter(QChar c)
{
    return c.unicode() >= 0x80 || c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace SQLiteWordCharacter
