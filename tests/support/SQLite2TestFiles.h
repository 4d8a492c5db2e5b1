#pragma once
// For application tests only: the content of SQLite databases as comparable texts, and
// SQLite 2 files read back through our own reader.

#include "SQLite2Format.h"
#include "SQLite2Reader.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

namespace SQLite2TestFiles {

// One line per value of a query's rows, each value as quote() renders it, so that an
// integer, a real and a text of the same digits differ.
inline QStringList quotedRows(SQLiteConnection& db, const QString& table, const QString& order = QStringLiteral("rowid"))
{
    QStringList columns;
    auto info = db.executeQuery(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), QVariantList{table});
    while (info && info->next())
        columns << QStringLiteral("quote(%1)").arg(SQLiteTable::escapeTableNamed(info->value(0).toString()));
    QStringList rows;
    if (columns.isEmpty())
        return rows;
    auto cursor = db.executeQuery(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                      .arg(columns.join(QLatin1Char(',')), SQLiteTable::escapeTableNamed(table), order));
    while (cursor && cursor->next()) {
        QStringList values;
        for (int i = 0; i < cursor->columnCount(); ++i)
            values << cursor->value(i).toString();
        rows << values.join(QChar(0x1f));
    }
    return rows;
}

// The schema rows (type, name, table, text) by name, and every table's rows in rowid
// order, of the SQLite 3 database at `path`.
struct Content
{
    QMap<QString, QString> schema;
    QMap<QString, QStringList> rows;
};

inline Content sqlite3Content(const QString& path)
{
    Content content;
    SQLiteConnection db(path);
    if (!db.open())
        return content;
    auto cursor = db.executeQuery(
        QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    QStringList tables;
    while (cursor && cursor->next()) {
        content.schema.insert(cursor->value(1).toString(), QStringList{cursor->value(0).toString(),
                                                                       cursor->value(2).toString(),
                                                                       cursor->value(3).toString()}
                                                               .join(QChar(0x1f)));
        if (cursor->value(0).toString() == QLatin1String("table"))
            tables << cursor->value(1).toString();
    }
    cursor.reset();
    for (const QString& table : std::as_const(tables))
        content.rows.insert(table, quotedRows(db, table));
    db.close();
    return content;
}

// An SQLite 3 database at `path` made by running the script at `scriptPath`.
inline bool databaseFromScript(const QString& scriptPath, const QString& path, VTError* error = nullptr)
{
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly))
        return false;
    SQLiteConnection db(path);
    if (!db.open())
        return false;
    VTError own;
    const bool ok = db.executeBatch(QString::fromUtf8(script.readAll()), error ? error : &own);
    db.close();
    return ok;
}

// The path of a shared test data file (tests copy it before they change it).
inline QString testDataFile(const QString& name)
{
    return QDir(qEnvironmentVariable("TABULO_TESTDATA", QStringLiteral(TABULO_TESTDATA_DIR))).filePath(name);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace SQLite2TestFiles
