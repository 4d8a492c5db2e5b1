#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Values written into SQLite statements as literals that SQLite reads back as the same
// value of the same storage class.
class SQLiteValueLiteral
{
public:
    SQLiteValueLiteral() = delete;

    // The literal of a number (integers of any width, booleans, reals); none for any other
    // value. Integers are written in decimal; an unsigned one above the largest signed
    // 64-bit integer, which SQLite can only hold as a REAL that loses digits, is written
    // as a text of its exact digits. Reals: see realLiteral.
    [[nodiscard]] static std::optional<QString> numberLiteral(const QVariant& value);

    // A REAL literal of `value`: the shortest decimal that SQLite reads back as exactly
    // `value`, always with a decimal point or an exponent so that it stays a REAL (3.0,
    // -0.0, 1e+308). Where SQLite's conversion misreads every short decimal, a longer one,
    // or as a last resort a quotient by a power of two that is exact in IEEE arithmetic,
    // in parentheses. Infinities are 9e999 and -9e999, which overflow to them; NaN is
    // NULL, which SQLite stores for a NaN itself.
    [[nodiscard]] static QString realLiteral(double value);

    // A text literal: the text in single quotes with each single quote written twice.
    // SQLite ends a literal at U+0000, so a text holding one is written as the
    // concatenation of its pieces and char(0) for each U+0000, in parentheses; that reads
    // back as the same text in any database encoding.
    [[nodiscard]] static QString textLiteral(const QString& text);
};
