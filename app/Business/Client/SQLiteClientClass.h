#pragma once

#include "VTDatabaseClientClass.h"

// SQLite's quoting rules, as engine-neutral code reaches them through the connection
// details. Stateless; any thread may call them.
class SQLiteClientClass : public VTDatabaseClientClass
{
public:
    // Bare when the name is one or more word characters (letters, digits, marks and
    // connector punctuation of any script) that SQLite reads as one identifier: not
    // starting with an ASCII digit and not an SQLite keyword. Otherwise the name goes
    // into double quotes with each inner double quote doubled.
    [[nodiscard]] QString escapeTableNameIfRequired(const QString& identifier) const override;
    // The inverse of escapeTableNameIfRequired: a text of two or more characters that
    // begins and ends with a double quote loses them, and its doubled inner quotes
    // become single; any other text comes back unchanged.
    [[nodiscard]] QString unescapeTableNameIfRequired(const QString& identifier) const override;
    // NULL for an invalid value, text in single quotes with inner single quotes doubled
    // (one holding U+0000 as pieces joined with char(0)), data as X'hex', numbers as
    // SQLite reads them back (SQLiteValueLiteral), anything else as it displays.
    [[nodiscard]] QString escapeColumnValue(const QVariant& value) const override;
    // SQLite's rule (SQLiteLexer::foldedName): ASCII letters in lower case, nothing else.
    [[nodiscard]] QString foldedIdentifier(const QString& identifier) const override;
};
