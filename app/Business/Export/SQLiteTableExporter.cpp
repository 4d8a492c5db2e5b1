#include "SQLiteTableExporter.h"

#include "CSVExporter.h"
#include "JSONExporter.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "XMLExporter.h"

#include <QDir>

#include <spdlog/spdlog.h>

QList<bool> SQLiteTableExporter::prepareExportCheckboxs(const QStringList& tableNames,
                                                        const QString& selectedTableName)
{
    QList<bool> checks;
    checks.reserve(tableNames.size());
    for (const QString& name : tableNames)
        checks.append(selectedTableName.isEmpty() || name.compare(selectedTableName, Qt::CaseInsensitive) == 0);
    return checks;
}

QString SQLiteTableExporter::fileNameComponent(const QString& tableName)
{
    QString component = tableName;
    component.replace(QLatin1Char('/'), QLatin1Char('_'));
    component.replace(QChar(0), QLatin1Char('_'));
    // "." and ".." would name folders, and a leading dot would hide the file.
    if (component.isEmpty() || component.startsWith(QLatin1Char('.')))
        component.prepend(QLatin1Char('_'));
    return component;
}

QString SQLiteTableExporter::exportFilePath(const QString& folder, const QString& tableName, const QString& extension)
{
    return QDir(folder).filePath(fileNameComponent(tableName) + QLatin1Char('.') + extension);
}

QString SQLiteTableExporter::extension(Format format)
{
    switch (format) {
    case Format::XML:
        return QStringLiteral("xml");
    case Format::JSON:
        return QStringLiteral("json");
    case Format::CSV:
        break;
    }
    return QStringLiteral("csv");
}

VTExportRows SQLiteTableExporter::dataForTableExport(SQLiteConnection& database, const SQLiteTable& table,
                                                     QStringList* headers, VTError* error)
{
    std::shared_ptr<SQLiteResultCursor> cursor =
        database.executeQuery(QStringLiteral("SELECT * FROM %1").arg(table.nameForQuery()));
    if (!cursor) {
        VTError::assign(error, database.lastError());
        if (headers)
            headers->clear();
        return VTExportRows(0, {});
    }
    if (headers) {
        headers->clear();
        for (int i = 0; i < cursor->columnCount(); ++i)
            headers->append(cursor->columnName(i));
    }
    // Cells straight from SQLite's buffers: the CSV export writes them without making a
    // variant of each value.
    return VTExportRows::fromCells(-1, [cursor](std::vector<VTExportRows::Cell>& row, VTError* stepError) {
        if (!cursor->next()) {
            if (cursor->stepError().isSet())
                VTError::assign(stepError, cursor->stepError());
            cursor->close();
            row.clear();
            return false;
        }
        return cursor->cells(row);
    });
}

SQLiteTableExporter::Result SQLiteTableExporter::exportTables(SQLiteConnection& database,
                                                              const QList<std::shared_ptr<SQLiteTable>>& tables,
                                                              const QList<bool>& checks, const QString& folder,
                                                              const Options& options,
                                                              const std::function<void(int, int)>& tableDone)
{
    Result result;
    int total = 0;
    for (qsizetype i = 0; i < tables.size(); ++i)
        total += i < checks.size() && checks.at(i) ? 1 : 0;
    int done = 0;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        if (i >= checks.size() || !checks.at(i))
            continue;
        const SQLiteTable& table = *tables.at(i);
        const QString path = exportFilePath(folder, table.name(), extension(options.format));
        QStringList headers;
        VTError error;
        const VTExportRows rows = dataForTableExport(database, table, &headers, &error);
        bool written = false;
        if (!error.isSet()) {
            switch (options.format) {
            case Format::CSV:
                written = CSVExporter::exportData(rows, options.includeHeaders ? headers : QStringList(), path,
                                                  options.separator, {}, &error);
                break;
            case Format::XML:
                written = XMLExporter::exportData(rows, headers, path, {}, &error);
                break;
            case Format::JSON:
                written = JSONExporter::exportData(rows, headers, path, {}, &error);
                break;
            }
        }
        if (written) {
            result.writtenFiles.append(path);
        } else {
            spdlog::error("Unable to export table {}. Error: {}", table.name().toStdString(),
                          error.localizedDescription().toStdString());
            result.errors.append(error);
        }
        if (tableDone)
            tableDone(++done, total);
    }
    return result;
}
