#pragma once
// Database files with a schema of any size, for the tests and benchmarks that look at how
// the program scales with the number of tables: `tables` tables t00000, t00001, ... of six
// columns (four names shared by every table, two of their own), one index and five rows
// each, and `views` views v0000, v0001, ... over every tenth table.

#include "SQLiteConnection.h"
#include "VTError.h"

#include <QString>

namespace GeneratedSchemaFiles {

[[nodiscard]] inline QString tableName(int table)
{
    return QStringLiteral("t%1").arg(table, 5, 10, QLatin1Char('0'));
}

[[nodiscard]] inline QString viewName(int view)
{
    return QStringLiteral("v%1").arg(view, 4, 10, QLatin1Char('0'));
}

// The whole schema as one script inside one transaction (a transaction per table would
// take minutes for ten thousand tables).
[[nodiscard]] inline QString script(int tables, int views)
{
    QString text = QStringLiteral("BEGIN;\n");
    for (int i = 0; i < tables; ++i) {
        const QString name = tableName(i);
        text += QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT NOT NULL, amount REAL, "
                               "created TEXT, %1_code TEXT, %1_ref INTEGER);\n"
                               "CREATE INDEX %1_name ON %1 (name);\n"
                               "INSERT INTO %1 VALUES (1, 'one', 1.5, '2024-01-01', 'a', 1), "
                               "(2, 'two', 2.5, '2024-01-02', 'b', 2), (3, 'three', 3.5, '2024-01-03', 'c', 3), "
                               "(4, 'four', 4.5, '2024-01-04', 'd', 4), (5, 'five', 5.5, '2024-01-05', 'e', 5);\n")
                    .arg(name);
    }
    for (int i = 0; i < views; ++i)
        text += QStringLiteral("CREATE VIEW %1 AS SELECT id, name FROM %2;\n")
                    .arg(viewName(i), tableName(tables > 0 ? (i * 10) % tables : 0));
    text += QStringLiteral("COMMIT;\n");
    return text;
}

// Makes the database at `path` (which must not exist yet); answers whether it could.
inline bool makeDatabase(const QString& path, int tables, int views, VTError* error = nullptr)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return false;
    VTError own;
    const bool ok = db->executeBatch(script(tables, views), error ? error : &own);
    db->close();
    return ok;
}

} // namespace GeneratedSchemaFiles
