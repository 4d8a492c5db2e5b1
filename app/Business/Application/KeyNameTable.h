#pragma once

#include <QString>

#include <optional>

// Key names and the virtual key codes of the keyboard layout the stored shortcuts were
// first written for (the ANSI layout's codes), so that a stored Execute shortcut keeps
// meaning the same key: single characters ("a", "7", ".", "`"), "*" and "+" of the
// keypad, and named keys ("RETURN", "TAB", "F1" to "F15", ...). Names are compared
// exactly, case included.
class KeyNameTable
{
public:
    KeyNameTable() = delete;

    // nullopt for a name the table does not hold.
    [[nodiscard]] static std::optional<int> keyCodeForName(const QString& name);
};
