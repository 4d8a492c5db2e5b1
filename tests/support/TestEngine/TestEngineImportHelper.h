#pragma once

#include "DatabaseImportHelper.h"

// The test engine's import hooks: its tables are the tables of the details' SQLite file;
// numbers become INTEGER or REAL and texts VARCHAR(<longest>); the create-table sheet is
// TestEngineCreateTableWindowController.
class TestEngineImportHelper : public DatabaseImportHelper
{
public:
    using DatabaseImportHelper::DatabaseImportHelper;

    [[nodiscard]] QList<VTImportTableModel> tablesForImportMapper(VTImportTableColumnMappingWindowController* mapper) override;
    [[nodiscard]] QStringList mapDataTypes(const QList<VTDataTypeDetectorResult>& types) override;
    [[nodiscard]] std::unique_ptr<CreateTableWindowController>
    createTableWindowController(const QStringList& definitions,
                                const std::shared_ptr<DatabaseConnectionDetails>& details) override;
};
