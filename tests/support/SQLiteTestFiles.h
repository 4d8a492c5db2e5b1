#pragma once
// For application tests only: database files made for a test through a connection of
// their own, closed again before the test opens them.

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "VTError.h"

#include <QString>
#include <QVariant>

namespace SQLiteTestFiles {

// Runs `script` on the database at `path`, made when it is not there yet; answers whether
// all of it ran. `error` gets what stopped it.
inline bool runScript(const QString& path, const QString& script, VTError* error = nullptr)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return false;
    VTError own;
    const bool ok = db->executeBatch(script, error ? error : &own);
    db->close();
    return ok;
}

// A database at `path` in the given journal mode with a table t(a) holding the numbers
// 1 to `rows`.
inline bool makeDatabase(const QString& path, const QString& journalMode = QStringLiteral("delete"), int rows = 1)
{
    return runScript(path, QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE t(a); "
                                          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %2) "
                                          "INSERT INTO t SELECT x FROM c;")
                               .arg(journalMode)
                               .arg(rows));
}

// The first value of `sql` read by a read-only connection of its own on `path`; none when
// the file cannot be opened or the statement gives no row.
inline QVariant valueAt(const QString& path, const QString& sql)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->openReadOnly())
        return {};
    auto cursor = db->executeQuery(sql);
    const QVariant value = cursor && cursor->next() ? cursor->value(0) : QVariant();
    cursor.reset();
    db->close();
    return value;
}

} // namespace SQLiteTestFiles
