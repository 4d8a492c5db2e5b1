#pragma once

#include "SQLiteTableClauses.h"

#include <QString>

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
};
