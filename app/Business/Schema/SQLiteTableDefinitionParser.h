#pragma once

#include "SQLiteTableClauses.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Reads a table's CREATE TABLE text, as SQLite stores it, for what the table model does
// not hold (SQLiteTableClauses): its CHECK constraints and generated columns' AS clauses
// as written, the CONSTRAINT names and trailing words of the other constraints, and the
// STRICT option. Whatever it cannot read or a rebuild cannot keep is named among the
// clauses' uncarried(). A virtual table, whose module holds its definition, gives none.
class SQLiteTableDefinitionParser
{
public:
    SQLiteTableDefinitionParser() = delete;

    [[nodiscard]] static SQLiteTableClauses clausesOfCreateStatement(const QString& sql);

    // A UNIQUE constraint of a CREATE TABLE text: on one column's definition, or a table
    // constraint over its columns, each with the sort order written after it, if any.
    struct UniqueConstraint
    {
        bool onColumn = false;
        QList<QPair<QString, std::optional<QString>>> columns;
    };
    // The UNIQUE constraints of the text, in its order, read as SQLite reads the text
    // (names without their quotes; nothing in a string or a comment); those after a
    // clause that cannot be read are not found.
    [[nodiscard]] static QList<UniqueConstraint> uniqueConstraints(const QString& sql);
};
