#pragma once

#include "VTError.h"
#include "VTExportRows.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SQLiteConnection;
class SQLiteTable;

// The per-table exports of a document: one CSV, XML or JSON file per ticked table (or
// view) in a chosen folder, written by the shared exporters from a SELECT of every
// column, streamed row by row.
class SQLiteTableExporter
{
public:
    SQLiteTableExporter() = delete;

    enum class Format { CSV, XML, JSON };

    struct Options
    {
        Format format = Format::CSV;
        // CSV only.
        QChar separator = QLatin1Char(',');
        bool includeHeaders = true;
    };

    struct Result
    {
        // The files written, in table order.
        QStringList writtenFiles;
        // One error per table that could not be exported (the others still were).
        QList<VTError> errors;
    };

    // The first check states of an export's table list: with a table selected in the
    // tree (`selectedTableName` not empty) only the tables of that name (ignoring case),
    // otherwise every table and view.
    [[nodiscard]] static QList<bool> prepareExportCheckboxs(const QStringList& tableNames,
                                                            const QString& selectedTableName);

    // A table name as one file-name component: "/" and NUL become "_", and a name that
    // starts with a dot (so "." and "..") or is empty gains a leading "_", so a file never
    // lands outside its folder nor hides in it.
    [[nodiscard]] static QString fileNameComponent(const QString& tableName);
    // "<folder>/<component>.<extension>".
    [[nodiscard]] static QString exportFilePath(const QString& folder, const QString& tableName,
                                                const QString& extension);
    [[nodiscard]] static QString extension(Format format);

    // The rows of "SELECT * FROM <table>", read as they are written. `headers` gets the
    // statement's column names, also when the table has no row. A query that cannot be
    // prepared answers no rows, with `error` set.
    [[nodiscard]] static VTExportRows dataForTableExport(SQLiteConnection& database, const SQLiteTable& table,
                                                         QStringList* headers, VTError* error);

    // Exports the tables whose check state is on, in table order. `tableDone` (optional)
    // is told the number of tables done so far and the number to do.
    static Result exportTables(SQLiteConnection& database, const QList<std::shared_ptr<SQLiteTable>>& tables,
                               const QList<bool>& checks, const QString& folder, const Options& options,
                               const std::function<void(int done, int total)>& tableDone = {});
};
