#pragma once
// A plain SQLite connection for the user-side grid model: statements with bound stored
// values, whole-file snapshots to compare, and file copies through SQLite's backup. Nothing
// of the program is used: this is what "plain SQL on a second file" means.

#include "GridUserStoredValue.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace GridUserModel {

// Every base table of a file, rows sorted, with its schema: two snapshots are equal when the
// files hold the same values with the same storage classes. SQLite's statistics tables
// (sqlite_stat1 and its kin, which ANALYZE and PRAGMA optimize write) are left out.
struct Snapshot
{
    QStringList schema;
    QMap<QString, QList<StoredRow>> tables;

    bool operator==(const Snapshot& other) const;
    // What this file holds that `expected` does not, and the other way round; empty when equal.
    QString differenceFrom(const Snapshot& expected) const;
};

class Database
{
public:
    struct Result
    {
        bool ok = true;
        QString error;
        QStringList columns;
        QList<StoredRow> rows;
        int changes = 0;
    };

    Database() = default;
    Database(const QString& path, bool readOnly, bool foreignKeys = false);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    bool isOpen() const { return m_db != nullptr; }
    QString openError() const { return m_openError; }
    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // One statement, every row read; `changes` is SQLite's count of the rows it changed.
    Result run(const QString& sql, const StoredRow& binds = {}) const;
    // Statements without rows, run in order; stops at the first error.
    bool execute(const QString& script, QString* error = nullptr) const;
    Snapshot snapshot() const;

    // Copies the whole database `from` onto `to` (created when missing) with SQLite's backup.
    static bool copy(const QString& from, const QString& to, QString* error = nullptr);
    // Double quotes around a name, inner quotes doubled.
    static QString quoted(const QString& name);

private:
    void close();

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_openError;
};

} // namespace GridUserModel
