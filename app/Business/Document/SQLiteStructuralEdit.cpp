/*
 * Applies one schema change to a connection and then turns foreign-key enforcement on again when
 * asked. run() lets the caller's block make the edited table, wraps it with rebuild() into a
 * Change and passes that to runChange(), which takes other changes directly as well.
 */
#include "SQLiteStructuralEdit.h"

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteTable.h"

#include <spdlog/spdlog.h>

bool SQLiteStructuralEdit::run(SQLiteConnection& database, const std::shared_ptr<SQLiteTable>& table,
                               const EditBlock& block, bool enforceForeignKeys, VTError* error)
{
    std::optional<ColumnMapping> mapping;
    // The block has to run before rebuild() copies `mapping`, as it may fill it in.
    const std::shared_ptr<SQLiteTable> edited = block ? block(&mapping) : nullptr;
    return runChange(database, rebuild(table, edited, mapping), enforceForeignKeys, error);
}

SQLiteStructuralEdit::Change SQLiteStructuralEdit::rebuild(const std::shared_ptr<SQLiteTable>& table,
                                                           const std::shared_ptr<SQLiteTable>& edited,
                                                           const std::optional<ColumnMapping>& mapping)
{
    // The captures are copies: the shared pointers keep both definitions alive until the change
    // runs, and the address of the mapping stays valid inside the closure.
    return [table, edited, mapping](SQLiteConnection& database, VTError* error) {
        if (!edited) {
            VTError::assign(error, VTError(ErrorDomain, NoEditedTableErrorCode,
                                           QStringLiteral("The edit made no table definition.")));
            return false;
        }
        return SQLTableManager::updateTable(table.get(), *edited, database, mapping ? &*mapping : nullptr, error);
    };
}

bool SQLiteStructuralEdit::runChange(SQLiteConnection& database, const Change& change, bool enforceForeignKeys,
                                     VTError* error)
{
    const bool updated = change(database, error);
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
    // Matches the wording of SQLite's message, so the description must still carry that text.
    return error.localizedDescription().contains(QLatin1String("UNIQUE constraint failed"));
}
