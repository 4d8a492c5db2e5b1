#pragma once

#include <QString>

namespace CharacterCounting {

// Number of UTF-16 units of `string` equal to `character`.
[[nodiscard]] inline qsizetype instancesOfCharacter(QStringView string, char16_t character)
{
    return string.count(QChar(character));
}

} // namespace CharacterCounting
