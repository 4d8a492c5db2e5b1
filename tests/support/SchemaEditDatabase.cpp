/*
 * Wraps one SQLite connection and turns what it returns into text that can be compared as strings.
 * The constructor opens or creates the file; statements then go through exec, which discards rows,
 * or through query, which collects them. firstColumn and value are narrowing layers over query and
 * drop its error text. Failures come back as strings, with no exceptions, so callers must look at
 * the returned text. The connection lasts as long as the object, and TEMP objects made on it
 * vanish with it.
 */
#include "SchemaEditDatabase.h"

#include <QFile>

#include <sqlite3.h>

namespace SchemaEditOracle {

SchemaEditDatabase::SchemaEditDatabase(const QString& path)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so the message is read from
        // it before it is closed. Setting m_db to null afterwards is what makes exec, query and
        // compileError answer with m_openError.
        m_openError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // The oracle's files are scratch files: no waits for the disk.
    exec(QStringLiteral("PRAGMA synchronous = OFF"));
    // A name in double quotes that names nothing is an error, never a string, as when SQLite's
    // own ALTER TABLE checks the schema.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
}

SchemaEditDatabase::~SchemaEditDatabase()
{
    // Closing a null handle does nothing, so a failed open needs no check here.
    sqlite3_close_v2(m_db);
}

QString SchemaEditDatabase::exec(const QString& sql)
{
    if (!m_db)
        return m_openError;
    char* error = nullptr;
    // Execution stops at the first statement that fails; the ones before it keep their effect
    // unless a transaction is open.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    const QString text = error ? QString::fromUtf8(error) : QStringLiteral("error");
    // The message belongs to SQLite's allocator, so it is copied into a QString first and then
    // released with sqlite3_free.
    sqlite3_free(error);
    return text;
}

static QString renderSqliteValue(sqlite3_stmt* stmt, int column, bool typed)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return typed ? QStringLiteral("null") : QString();
    case SQLITE_INTEGER: {
        const QString v = QString::number(sqlite3_column_int64(stmt, column));
        return typed ? "integer " + v : v;
    }
    case SQLITE_FLOAT: {
        // Seventeen significant digits tell any two doubles apart, so 0.1 reads as
        // 0.10000000000000001.
        const QString v = QString::number(sqlite3_column_double(stmt, column), 'g', 17);
        return typed ? "real " + v : v;
    }
    case SQLITE_BLOB: {
        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                               sqlite3_column_bytes(stmt, column));
        // Blobs carry their label in plain mode too: the bytes 00 FF read as blob x'00ff' either
        // way.
        return "blob x'" + QString::fromLatin1(bytes.toHex()) + u'\'';
    }
    default: {
        const QString v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                            sqlite3_column_bytes(stmt, column));
        return typed ? "text '" + v + u'\'' : v;
    }
    }
}

SchemaEditDatabase::Rows SchemaEditDatabase::query(const QString& sql, const QStringList& bindings, bool typed)
{
    Rows out;
    if (!m_db) {
        out.error = m_openError;
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        out.error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return out;
    }
    // SQLITE_STATIC tells SQLite not to copy the bound bytes, so this list must keep them alive
    // until the statement is finalized.
    QList<QByteArray> kept;
    for (int i = 0; i < bindings.size(); ++i) {
        kept << bindings[i].toUtf8();
        sqlite3_bind_text(stmt, i + 1, kept.last().constData(), int(kept.last().size()), SQLITE_STATIC);
    }
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c)
        out.columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << renderSqliteValue(stmt, c, typed);
        out.rows << row;
    }
    // Rows read before the failure stay in the result beside the error.
    if (rc != SQLITE_DONE)
        out.error = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    return out;
}

QStringList SchemaEditDatabase::firstColumn(const QString& sql, const QStringList& bindings)
{
    QStringList out;
    for (const QStringList& row : query(sql, bindings).rows)
        out << row.value(0);
    return out;
}

QString SchemaEditDatabase::value(const QString& sql, const QStringList& bindings)
{
    // No row, a NULL, an empty text and a failed query all come back as an empty string.
    return firstColumn(sql, bindings).value(0);
}

QString SchemaEditDatabase::compileError(const QString& sql)
{
    if (!m_db)
        return m_openError;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr);
    const QString error = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    return error;
}

QString SchemaEditDatabase::columnMetadata(const QString& schema, const QString& table, const QString& column)
{
    const char* type = nullptr;
    const char* collation = nullptr;
    int notNull = 0, primaryKey = 0, autoincrement = 0;
    if (sqlite3_table_column_metadata(m_db, schema.toUtf8().constData(), table.toUtf8().constData(),
                                      column.toUtf8().constData(), &type, &collation, &notNull, &primaryKey,
                                      &autoincrement)
        != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(m_db));
    return QStringLiteral("collate %1%2").arg(QString::fromUtf8(collation), autoincrement ? " autoincrement" : "");
}

bool SchemaEditDatabase::copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so a file left by an earlier run has to go first.
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace SchemaEditOracle
