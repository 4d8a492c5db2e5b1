#pragma once

#include <QString>

#include <ostream>

// Readable failure messages for Qt strings (and lists of them) in this program.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
