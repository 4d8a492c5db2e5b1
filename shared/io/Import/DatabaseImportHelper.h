#pragma once

#include "VTError.h"
#include "VTImportTableModel.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class CreateTableWindowController;
class DatabaseConnectionDetails;
class VTDataTypeDetectorResult;
class VTImportTableColumnMappingWindowController;

// The engine back-end of the shared data import. The engine-neutral part normalises
// parsed rows, maps them onto the chosen target columns and hands them to the client's
// bulk insert inside a pooled run; everything that depends on the engine is a hook that an
// engine offering the import overrides (each raises "You must override ... in a subclass"
// here). An engine hands out its helper through createDatabaseImportHelper().
//
// A row is a list of values, each a text or the null marker (an invalid QVariant).
class DatabaseImportHelper
{
public:
    // One entry per import column: the name of the target column it feeds, or none to
    // skip it.
    using ColumnMapping = QList<std::optional<QString>>;
    // 0 to 100, from the thread that runs the import.
    using ProgressBlock = std::function<void(double percentage)>;

    // The details are not kept: every operation is handed the connection it works on.
    explicit DatabaseImportHelper(const std::shared_ptr<DatabaseConnectionDetails>& details = {});
    virtual ~DatabaseImportHelper();

    // The rows with exactly `expectedColumnCount` values, in order, each text "NULL" or
    // "<NULL>" (any case) turned into the null marker.
    [[nodiscard]] static QList<QVariantList> processNullsInCSV(const QList<QVariantList>& rows,
                                                              qsizetype expectedColumnCount);
    // The same, reusing the rows given (a million-row import copies nothing).
    [[nodiscard]] static QList<QVariantList> processNullsInCSV(QList<QVariantList>&& rows,
                                                              qsizetype expectedColumnCount);

    // Writes `rows` into `table` on a pooled client of `details` through its bulk insert,
    // each row reduced to the values of its mapped columns in import-column order.
    // `importColumnTypes` runs parallel to `mappedToColumns` (the type text of the column
    // each entry maps to), so the insert gets every target name paired with its own type.
    // Nothing mapped, or no row at all, fails with "All columns marked as skipped. No data
    // will be imported." before any connection is asked for. The result is empty on
    // success, else the pool's or the insert's error. Meant for a background thread.
    [[nodiscard]] VTError doImport(const std::shared_ptr<DatabaseConnectionDetails>& details,
                                   const QList<QVariantList>& rows, const QStringList& importColumnNames,
                                   const QStringList& importColumnTypes, const ColumnMapping& mappedToColumns,
                                   const QString& table, const ProgressBlock& progressBlock) const;

    // Hooks ---------------------------------------------------------------------------

    // The existing tables that can receive rows, each with its columns in table order
    // (isCreationTable false). Called once per mapping sheet, on a background thread.
    [[nodiscard]] virtual QList<VTImportTableModel> tablesForImportMapper(VTImportTableColumnMappingWindowController* mapper);
    // The engine's type name for each detected type, in the same order. Main thread.
    [[nodiscard]] virtual QStringList mapDataTypes(const QList<VTDataTypeDetectorResult>& types);
    // A sheet, ready to be shown, that creates a table from `definitions` ("name TYPE
    // NULL" / "name TYPE NOT NULL", names already quoted). It ends with 1 once the table
    // exists and with another code otherwise.
    [[nodiscard]] virtual std::unique_ptr<CreateTableWindowController>
    createTableWindowController(const QStringList& definitions, const std::shared_ptr<DatabaseConnectionDetails>& details);
};
