/*
 * Runs SQL over one SQLite connection and turns a file's contents into values that can be compared
 * and described. Opening leaves either a handle or an error text, and run() and execute() test the
 * handle first, so a failed open comes back as a failed call. snapshot() is built on run() and
 * puts rows into a fixed order, which lets equality ignore the order SQLite returned them in;
 * differenceFrom() then words what differs. copy() is static and opens two connections of its own.
 */
#include "GridUserDatabase.h"

#include <algorithm>
#include <sqlite3.h>

namespace GridUserModel {

bool Snapshot::operator==(const Snapshot& other) const
{
    return schema == other.schema && tables == other.tables;
}

QString Snapshot::differenceFrom(const Snapshot& expected) const
{
    QStringList lines;
    if (schema != expected.schema)
        lines << QStringLiteral("the schema differs:\n    file:     %1\n    expected: %2")
                     .arg(schema.join(QStringLiteral("\n              ")),
                          expected.schema.join(QStringLiteral("\n              ")));
    // Names from both sides are needed: a table that one file lacks reads as an empty list there.
    // If such a table holds no rows, the difference shows in the schema lines alone.
    QStringList names = tables.keys() + expected.tables.keys();
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        const QList<StoredRow> mine = tables.value(name);
        const QList<StoredRow> theirs = expected.tables.value(name);
        if (mine == theirs)
            continue;
        QStringList onlyMine, onlyTheirs;
        // Rows may repeat, so counts are compared as well. With two equal rows here and one in
        // `expected`, 2 > 1 lists the row twice, and removeDuplicates() below leaves one mention.
        for (const StoredRow& row : mine)
            if (!theirs.contains(row) || mine.count(row) > theirs.count(row))
                onlyMine << rowLiteral(row);
        for (const StoredRow& row : theirs)
            if (!mine.contains(row) || theirs.count(row) > mine.count(row))
                onlyTheirs << rowLiteral(row);
        onlyMine.removeDuplicates();
        onlyTheirs.removeDuplicates();
        lines << QStringLiteral("table %1: the file holds %2 where plain SQL holds %3")
                     .arg(name,
                          onlyMine.isEmpty() ? QStringLiteral("nothing more") : onlyMine.join(QStringLiteral(", ")),
                          onlyTheirs.isEmpty() ? QStringLiteral("nothing more") : onlyTheirs.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n'));
}

Database::Database(const QString& path, bool readOnly, bool foreignKeys)
    : m_path(path)
{
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // SQLite normally gives back a handle even when opening fails, and the message belongs to
        // it, so the text is read before close(). A null handle means it could not be allocated.
        m_openError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        close();
        return;
    }
    // A statement that meets another connection's lock retries for up to 5 seconds before it fails
    // as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // The model's files are scratch files: no waiting for the disk.
    if (!readOnly)
        execute(QStringLiteral("PRAGMA synchronous = OFF"));
    // Foreign key enforcement belongs to the connection, not to the file, so it must be asked for
    // on each open.
    if (foreignKeys)
        execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

Database::~Database()
{
    close();
}

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_path(std::move(other.m_path))
    , m_openError(std::move(other.m_openError))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    // Without this test a self-assignment would close the handle it is about to keep.
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_openError = std::move(other.m_openError);
    }
    return *this;
}

void Database::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    // The null makes a second close() harmless and is what isOpen() reads after a failed open.
    m_db = nullptr;
}

// Rows read before an error stay in the result, so callers must look at `ok` and not at the rows
// alone.
Database::Result Database::run(const QString& sql, const StoredRow& binds) const
{
    Result result;
    if (!m_db) {
        result.ok = false;
        result.error = m_openError.isEmpty() ? QStringLiteral("not open") : m_openError;
        return result;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        result.ok = false;
        result.error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return result;
    }
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < binds.size(); ++i)
        binds[i].bind(statement, i + 1);
    const int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i)
        result.columns << QString::fromUtf8(sqlite3_column_name(statement, i));
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        StoredRow row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << StoredValue::fromColumn(statement, i);
        result.rows << row;
    }
    if (rc != SQLITE_DONE) {
        result.ok = false;
        result.error = QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    // This counts direct changes of the latest INSERT, UPDATE or DELETE on the connection: a
    // SELECT leaves the earlier number standing, and rows changed by triggers are not in it.
    result.changes = sqlite3_changes(m_db);
    sqlite3_finalize(statement);
    return result;
}

bool Database::execute(const QString& script, QString* error) const
{
    if (!m_db) {
        if (error)
            *error = m_openError;
        return false;
    }
    char* message = nullptr;
    if (sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        // SQLite allocated the message, so SQLite must free it; a null is allowed here.
        sqlite3_free(message);
        return false;
    }
    return true;
}

Snapshot Database::snapshot() const
{
    Snapshot snapshot;
    const Result objects = run(QStringLiteral(
        "SELECT type, name, sql FROM sqlite_schema WHERE name NOT LIKE 'sqlite_autoindex%' "
        "AND name NOT LIKE 'sqlite_stat%' ORDER BY type, name"));
    for (const StoredRow& object : objects.rows) {
        const QString type = QString::fromUtf8(object[0].bytes());
        const QString name = QString::fromUtf8(object[1].bytes());
        snapshot.schema << QStringLiteral("%1 %2: %3").arg(type, name, QString::fromUtf8(object[2].bytes()));
        // Views, indexes and triggers count through their SQL text. A table such as
        // sqlite_sequence passes the filter above, so AUTOINCREMENT counters are compared too.
        if (type != QLatin1String("table"))
            continue;
        QList<StoredRow> rows = run(QStringLiteral("SELECT * FROM %1").arg(quoted(name))).rows;
        std::sort(rows.begin(), rows.end(), [](const StoredRow& a, const StoredRow& b) {
            for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
                const QByteArray ka = a[i].sortKey(), kb = b[i].sortKey();
                if (ka != kb)
                    return ka < kb;
            }
            return a.size() < b.size();
        });
        snapshot.tables.insert(name, rows);
    }
    return snapshot;
}

bool Database::copy(const QString& from, const QString& to, QString* error)
{
    Database source(from, true);
    Database target(to, false);
    if (!source.isOpen() || !target.isOpen()) {
        if (error)
            *error = source.isOpen() ? target.openError() : source.openError();
        return false;
    }
    sqlite3_backup* backup = sqlite3_backup_init(target.m_db, "main", source.m_db, "main");
    if (!backup) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(target.m_db));
        return false;
    }
    // -1 copies all remaining pages in one step. The finish call must follow whatever the result,
    // so `rc` is kept for the answer.
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE && error)
        *error = QString::fromUtf8(sqlite3_errstr(rc));
    return rc == SQLITE_DONE;
}

QString Database::quoted(const QString& name)
{
    QString inner = name;
    // The name a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace GridUserModel
