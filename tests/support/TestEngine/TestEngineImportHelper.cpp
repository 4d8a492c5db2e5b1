/*
 * Answers the import window's engine-specific questions: which tables exist, which column types
 * suit the detected data, and which sheet creates a new table. The table list comes from a
 * short-lived, read-only connection opened for that one call. The other two methods touch no
 * database.
 */
#include "TestEngineImportHelper.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "TestEngineConnectionDetails.h"
#include "TestEngineCreateTableWindowController.h"
#include "VTDataTypeDetectorResult.h"
#include "VTImportTableColumnMappingWindowController.h"

QList<VTImportTableModel> TestEngineImportHelper::tablesForImportMapper(VTImportTableColumnMappingWindowController* mapper)
{
    // Details of another engine, or none at all, cast to null and give an empty list, the same
    // answer as for a file that cannot be opened.
    const auto details = std::dynamic_pointer_cast<TestEngineConnectionDetails>(mapper->dbConnectionDetails());
    QList<VTImportTableModel> tables;
    if (!details)
        return tables;
    SQLiteConnection connection(details->databasePath());
    if (!connection.openReadOnly())
        return tables;
    // The names are gathered first, so this cursor is gone before the per-table queries run on the
    // same connection.
    QStringList names;
    if (auto cursor = connection.executeQuery(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid"))) {
        while (cursor->next())
            names.append(cursor->value(0).toString());
    }
    for (const QString& name : names) {
        QList<VTImportTableColumnModel> columns;
        if (auto cursor = connection.executeQuery(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?)"),
                                                  {name})) {
            while (cursor->next())
                columns.append(VTImportTableColumnModel(cursor->value(0).toString(), cursor->value(1).toString(),
                                                        cursor->value(2).toLongLong() == 0));
        }
        tables.append(VTImportTableModel(name, columns));
    }
    connection.close();
    return tables;
}

QStringList TestEngineImportHelper::mapDataTypes(const QList<VTDataTypeDetectorResult>& types)
{
    QStringList names;
    for (const VTDataTypeDetectorResult& type : types) {
        // A text column whose longest value has 12 characters becomes VARCHAR(12); one with length
        // 0 becomes VARCHAR(1), as the lower bound of 1 applies.
        if (type.dataType() == VTDataTypeDetectorResult::NumericType)
            names.append(type.isDecimal() ? QStringLiteral("REAL") : QStringLiteral("INTEGER"));
        else
            names.append(QStringLiteral("VARCHAR(%1)").arg(std::max<quint64>(type.maxLength(), 1)));
    }
    return names;
}

std::unique_ptr<CreateTableWindowController>
TestEngineImportHelper::createTableWindowController(const QStringList& definitions,
                                                    const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    auto sheet = std::make_unique<TestEngineCreateTableWindowController>();
    sheet->setDefaultColumns(definitions);
    sheet->setDatabaseConnectionDetails(details);
    return sheet;
}
