#pragma once
// The oracle's own door to SQLite: one connection to a file through SQLite's C interface,
// statements run as written and rows read back as text. Nothing of the program is used.

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace SchemaEditOracle {

class SchemaEditDatabase
{
public:
    explicit SchemaEditDatabase(const QString& path);
    ~SchemaEditDatabase();
    SchemaEditDatabase(const SchemaEditDatabase&) = delete;
    SchemaEditDatabase& operator=(const SchemaEditDatabase&) = delete;

    QString openError() const { return m_openError; }

    // Runs every statement of `sql`; the error text, or empty.
    QString exec(const QString& sql);

    struct Rows
    {
        QStringList columns;
        QList<QStringList> rows;
        QString error;
    };
    // `typed` renders each value with its storage class ("integer 3", "text 'a'", "null"),
    // else as plain text (NULL as an empty string).
    Rows query(const QString& sql, const QStringList& bindings = {}, bool typed = false);
    QStringList firstColumn(const QString& sql, const QStringList& bindings = {});
    QString value(const QString& sql, const QStringList& bindings = {});

    // Compiles the statement without running it: the error text, or empty.
    QString compileError(const QString& sql);

    // A column's declared collation and whether it is AUTOINCREMENT, as SQLite reads them.
    QString columnMetadata(const QString& schema, const QString& table, const QString& column);

    static bool copyFile(const QString& from, const QString& to);

private:
    sqlite3* m_db = nullptr;
    QString m_openError;
};

} // namespace SchemaEditOracle
