#pragma once
// For application tests only: the content of SQLite databases as comparable texts, and
// SQLite 2 files read back through our own reader.

#include "SQLite2Format.h"
#include "SQLite2Reader.h"
#include "SQLite2SchemaRewriter.h"
#include "TestSupport.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cctype>
#include <QStringList>

namespace SQLite2TestFiles {

// The rows a cursor has left, each as its values' texts joined by a unit separator.
inline QStringList remainingRows(SQLiteResultCursor& cursor)
{
    QStringList rows;
    while (cursor.next()) {
        QStringList values;
        for (int i = 0; i < cursor.columnCount(); ++i)
            values << cursor.value(i).toString();
        rows << values.join(QChar(0x1f));
    }
    return rows;
}

// The names of the files in `folder` (hidden ones too) but the one at `path`.
inline QStringList filesBeside(const QString& folder, const QString& path)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(path).fileName());
    return names;
}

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
    return cursor ? remainingRows(*cursor) : rows;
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
    return QDir(TestSupport::testDataFolder()).filePath(name);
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

// The name as the SQLite 2.8 shell writes it after INSERT INTO: in single quotes unless
// it is a plain word.
inline QString shellTableName(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    bool quote = bytes.isEmpty() || !(std::isalpha(quint8(bytes[0])) || bytes[0] == '_');
    for (const char c : bytes)
        quote = quote || !(std::isalnum(quint8(c)) || c == '_');
    if (!quote)
        return name;
    QString escaped = name;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// What the SQLite 2.8 shell's ".dump" prints for the SQLite 2 file at `path`, read through
// our reader: the schema texts by kind (tables, views, indexes, triggers) in rowid order,
// each table followed by its rows as INSERT statements (numbers bare, other texts quoted).
inline QString sqlite2Dump(const QString& path, QString* problem)
{
    SQLite2Reader reader;
    VTError error;
    QList<SQLite2Reader::MasterEntry> master;
    if (!reader.open(path, &error) || !reader.readMaster(&master, &error)) {
        *problem = error.localizedDescription();
        return {};
    }
    std::stable_sort(master.begin(), master.end(), [](const auto& a, const auto& b) { return a.type.mid(1, 1) < b.type.mid(1, 1); });
    QString dump = QStringLiteral("BEGIN TRANSACTION;\n");
    for (const SQLite2Reader::MasterEntry& entry : std::as_const(master)) {
        if (!entry.sql)
            continue;
        dump += *entry.sql + QStringLiteral(";\n");
        if (entry.type != QLatin1String("table"))
            continue;
        SQLite2SchemaRewriter::Table table;
        if (!SQLite2SchemaRewriter::rewriteTable(*entry.sql, entry.name, &table, problem))
            return {};
        const QString prefix = QStringLiteral("INSERT INTO %1 VALUES(").arg(shellTableName(entry.name));
        const bool read = reader.forEachRow(
            quint32(entry.rootPage),
            [&](qint32 rowid, const SQLite2Format::Fields& fields) {
                QStringList values;
                for (qsizetype i = 0; i < table.columns.size(); ++i) {
                    if (i == table.rowidColumn) {
                        values << QString::number(rowid);
                    } else if (size_t(i) >= fields.size() || !fields[size_t(i)]) {
                        values << QStringLiteral("NULL");
                    } else {
                        const QString text = SQLite2Format::textFromBytes(*fields[size_t(i)]);
                        if (SQLite2Format::isNumber(*fields[size_t(i)])) {
                            values << text;
                        } else {
                            QString quoted = text;
                            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
                            values << QLatin1Char('\'') + quoted + QLatin1Char('\'');
                        }
                    }
                }
                dump += prefix + values.join(QLatin1Char(',')) + QStringLiteral(");\n");
                return true;
            },
            &error);
        if (!read) {
            *problem = error.localizedDescription();
            return {};
        }
    }
    return dump + QStringLiteral("COMMIT;\n");
}

} // namespace SQLite2TestFiles
