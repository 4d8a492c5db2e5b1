#include "SQLiteStructuralEdit.h"

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteTable.h"

#include <spdlog/spdlog.h>

bool SQLiteStructuralEdit::run(SQLiteConnection& database, const std::shared_ptr<SQLiteTable>& table,
                               const EditBlock& block, bool enforceForeignKeys, VTError* error)
{
    std::optional<ColumnMapping> mapping;
    const std::shared_ptr<SQLiteTable> edited = block ? block(&mapping) : nullptr;
    bool updated = false;
    if (!edited) {
        VTError::assign(error, VTError(ErrorDomain, NoEditedTableErrorCode,
                                       QStringLiteral("The edit made no table definition.")));
    } else {
        updated = SQLTableManager::updateTable(table.get(), *edited, database, mapping ? &*mapping : nullptr, error);
    }
    // The rebuild switches enforcement off around its drops and back on; a connection that
    // lost it some other way gets it back here too.
    if (enforceForeignKeys) {
        VTError pragmaError;
        if (!database.executeBatch(QStringLiteral("PRAGMA foreign_keys = ON"), &pragmaError))
            spdlog::error("Failed to update foreign_keys pragma.");
    }
    return updated;
}

bool SQLiteStructuralEdit::isUniqueConstraintFailure(const VTError& error)
{
    return error.localizedDescription().contains(QLatin1String("UNIQUE constraint failed"));
}
