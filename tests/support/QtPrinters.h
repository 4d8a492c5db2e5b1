/*
 * Overloads that GoogleTest picks up by argument type when it prints a value in a failed
 * assertion.
 */
#pragma once
// Included into every test file: readable GoogleTest output for Qt values.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

// Hex shows unprintable bytes too: "ab" prints as QByteArray(6162).
inline void PrintTo(const QByteArray& value, std::ostream* os)
{
    *os << "QByteArray(" << value.toHex().toStdString() << ")";
}

inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < value.size(); ++i)
        *os << (i ? ", " : "") << '"' << value[i].toStdString() << '"';
    *os << ']';
}

inline void PrintTo(const QVariant& value, std::ostream* os)
{
    // An invalid variant has no type name to stream, so it is handled first. A type without a text
    // form shows its name and nothing after the comma.
    if (!value.isValid())
        *os << "QVariant(invalid)";
    else
        *os << "QVariant(" << value.typeName() << ", " << value.toString().toStdString() << ")";
}
