#pragma once

#include "VTError.h"

#include <QString>
#include <QStringList>

#include <memory>

class SQLiteConnection;
class SQLiteTable;

// The code generator: writes a model class per table, "<Class>.h" and "<Class>.m", from
// the two templates of the resources, with a property per column and finder methods for
// the primary key and the indexes. A generator script of the resources, when there is
// one and PHP is installed, is run afterwards with a JSON description of the table.
class ObjectiveCExporter
{
public:
    ObjectiveCExporter() = default;

    [[nodiscard]] const std::shared_ptr<SQLiteConnection>& database() const { return m_database; }
    void setDatabase(std::shared_ptr<SQLiteConnection> database) { m_database = std::move(database); }
    // The folder the class files are written to.
    [[nodiscard]] const QString& rootURL() const { return m_rootURL; }
    void setRootURL(const QString& folder) { m_rootURL = folder; }
    // The text encoding of the written files, numbered as CSVWriter numbers them
    // (UTF-8, 4, by default).
    [[nodiscard]] quint64 encoding() const { return m_encoding; }
    void setEncoding(quint64 encoding) { m_encoding = encoding; }

    // Writes the class files of `table`; `written` (optional) gets their paths. NO with
    // the reason when a template cannot be read or a file cannot be written.
    bool genereateHeaderForTable(const SQLiteTable& table, QStringList* written, VTError* error) const;
    // Runs the generator script on a description of `table` when both PHP and the script
    // are there, within `timeoutMs`; answers whether it ran and succeeded.
    bool exportTable(const SQLiteTable& table, int timeoutMs = 30000) const;

    // The table's name with its first character in upper case.
    [[nodiscard]] static QString classForTable(const SQLiteTable& table);
    // "SELECT <columns> FROM <table>", names quoted for SQL.
    [[nodiscard]] static QString selectEverythingForTable(const SQLiteTable& table);
    // "a = :cl0 AND b = :cl1".
    [[nodiscard]] static QString clauseForColumnNames(const QStringList& columnNames);
    // {DATE} (today, "MMM d, yyyy" in the user's language) and {CURRENTUSER}.
    [[nodiscard]] static QString replaceGenericEntries(const QString& text);
    // A column name with its first character in upper case.
    [[nodiscard]] static QString memberName(const QString& columnName);
    // "+ (NSArray*) getAll;", the primary-key finder and one finder per index.
    [[nodiscard]] static QStringList methodHeaders(const SQLiteTable& table);
    // The primary-key finder's body, empty without a primary key.
    [[nodiscard]] static QString methodBodies(const SQLiteTable& table);

    // Where the resources keep the templates and the script.
    static inline const QString HeaderTemplate = QStringLiteral(":/Templates/Objective-C/FILE_{CLASS}.h");
    static inline const QString ImplementationTemplate = QStringLiteral(":/Templates/Objective-C/FILE_{CLASS}.m");
    static inline const QString GeneratorScript = QStringLiteral(":/HTML/Generator/Generator.php");
    static inline const QString PHPProgram = QStringLiteral("/usr/bin/php");

private:
    bool writeFile(const QString& path, const QString& text, VTError* error) const;

    std::shared_ptr<SQLiteConnection> m_database;
    QString m_rootURL;
    quint64 m_encoding = 4;
};
