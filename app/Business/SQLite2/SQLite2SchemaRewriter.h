#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Turns the schema texts of an SQLite 3 database into texts that the SQLite 2.8 library
// parses, or says why it cannot: SQLite 2's grammar is narrower, and a file whose schema
// the library cannot parse cannot be opened at all.
//
// CREATE TABLE and CREATE INDEX are walked against SQLite 2's grammar; views and triggers
// only have their quoting adjusted and a few SQLite 3 constructs refused. What changes in
// the text keeps its meaning: names quoted with brackets or backquotes get double quotes
// (SQLite 2 knows neither), and "ON DELETE NO ACTION" and "ON UPDATE NO ACTION", which
// SQLite 2 cannot parse and which say what no clause says, are left out.
class SQLite2SchemaRewriter
{
public:
    SQLite2SchemaRewriter() = delete;

    struct Table
    {
        QString sql;
        QString name;
        QStringList columns;
        // Each column's type as SQLite 2 keeps it: the type's words without blanks.
        QStringList types;
        // The INTEGER PRIMARY KEY column, which SQLite 2 stores as the row's key; -1.
        int rowidColumn = -1;
        // The columns of each PRIMARY KEY and UNIQUE constraint that SQLite 2 makes an
        // index for, in the order it makes them ("(table autoindex 1)", 2...).
        QList<QStringList> automaticIndexes;

        // The position of the column with that name (names are not case-sensitive), or -1.
        [[nodiscard]] int columnIndex(const QString& column) const;
    };
    struct Index
    {
        QString sql;
        QString name;
        QString table;
        QStringList columns;
    };

    // NO with `problem` set when SQLite 2 cannot hold the table; `name` (the name in the
    // schema table) names it there.
    static bool rewriteTable(const QString& sql, const QString& name, Table* table, QString* problem);
    static bool rewriteIndex(const QString& sql, const QString& name, Index* index, QString* problem);
    // Views and triggers (`name` names the object in the problem).
    static bool rewriteOther(const QString& sql, const QString& name, QString* rewritten, QString* problem);
};
