#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// What SQLite says about a prepared statement that has not run: where each result
// column comes from and how the statement is put together. Empty texts stand for
// "not a column of a table" (an expression, a literal, an aggregate).
struct SQLiteStatementDescription
{
    struct Column
    {
        // The result column's name as the grid shows it.
        QString name;
        // "main", "temp" or an attached database's name.
        QString databaseName;
        // The table the value is read from and its column there, as declared.
        QString tableName;
        QString originName;
        // A table of "main" whose bare name a temporary table or view of the same name
        // (or a failure to tell) would take for itself.
        bool shadowedByTemporary = false;
    };

    QList<Column> columns;
    // One for a plain SELECT; compound parts and every subquery add one.
    int selectCount = 0;
    // Whether some column is read through a view, a common table expression or a
    // trigger: their text is not in the statement, so nothing can be said about how
    // it combines rows.
    bool readsThroughNamedSource = false;
    // Every table and view the statement reads or writes, through views and the triggers
    // it fires too, as SQLite resolved them, with their ASCII letters in lower case. A
    // table read for no column (count(*)) counts as read.
    QSet<QString> touchedTables;
    // The same by who touched them: the innermost trigger or view whose code did (its
    // name in lower case), or an empty name for the statement itself.
    QHash<QString, QSet<QString>> touchedBy;
};
