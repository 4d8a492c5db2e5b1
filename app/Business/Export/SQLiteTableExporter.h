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
        // What the user is told of what a file could not hold as the table does (an XML
        // file's values written with U+FFFD), one sentence per table.
        QStringList notices;
    };

    // The first check states of an export's table list: with a table selected in the
    // tree (`selectedTableName` not empty) only the tables of that name (ignoring case),
    // otherwise every table and view.
    [[nodiscard]] static QList<bool> prepareExportCheckboxs(const QStringList& tableNames,
                                                            const QString& selectedTableName);

    // A table name as one file-name component: "/", NUL and the control characters (line
    // breaks, tabs, ...) become "_", and a name that starts with a dot (so "." and "..") or
    // is empty gains a leading "_", so a file never lands outside its folder nor hides in
    // it. A component longer than MaxComponentBytes (in the file system's encoding) is cut
    // at a character and ends in "-" and a short hash of the whole name, so that it stays
    // well inside the file system's limit of 255 bytes, with room for an extension and a
    // temporary suffix; `withHash` adds the hash to any component.
    [[nodiscard]] static QString fileNameComponent(const QString& tableName, bool withHash = false);
    static constexpr qsizetype MaxComponentBytes = 200;
    // "<folder>/<component>.<extension>".
    [[nodiscard]] static QString exportFilePath(const QString& folder, const QString& tableName,
                                                const QString& extension);
    // The paths of one export's files, one per name, all different even where the file
    // system ignores case: a name whose component is taken already (two names that differ
    // only in the characters replaced, or only in case) gets its hash.
    [[nodiscard]] static QStringList exportFilePaths(const QString& folder, const QStringList& tableNames,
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
