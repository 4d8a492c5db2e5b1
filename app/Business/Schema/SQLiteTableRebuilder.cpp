#include "SQLiteTableRebuilder.h"

#include "SQLiteConnection.h"
#include "SQLitePragmaSwitch.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <spdlog/spdlog.h>

namespace {

std::string errorText(const SQLiteConnection& database)
{
    return database.lastError().localizedDescription().toStdString();
}

// Creates a view that does not exist yet, with its triggers.
bool createView(SQLiteConnection& database, const SQLiteTable& view, VTError* error)
{
    QStringList triggers;
    const QStringList statements = SQLiteTableStatements::createTableQueryForTable(view, false, &triggers, nullptr);
    return SQLiteSchemaEdit::withSavepoint(database, SQLiteTableRebuilder::SavePointName, error, [&] {
        if (!database.executeUpdates(statements) || !database.executeUpdates(triggers)) {
            VTError::assign(error, database.lastError());
            return false;
        }
        return true;
    });
}

} // namespace

bool SQLiteTableRebuilder::updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                                       const ColumnMapping* mappedColumns, VTError* error)
{
    spdlog::info("Table to update has {} columns. From table has: {}", oldTable ? oldTable->columns().size() : 0,
                 newTable.columns().size());
    if (newTable.isView())
        return oldTable ? updateView(database, error, *oldTable, newTable) : createView(database, newTable, error);

    // A rebuild writes the table from its model and the clauses it keeps from the CREATE
    // text: what neither can hold would be dropped without a word.
    QStringList unsupported = newTable.uncarriedClauses();
    if (oldTable) {
        for (const QString& clause : oldTable->uncarriedClauses()) {
            if (!unsupported.contains(clause))
                unsupported << clause;
        }
    }
    if (!unsupported.isEmpty()) {
        VTError::assign(error, SQLiteSchemaEdit::unsupportedClausesError(unsupported));
        return false;
    }

    bool oldTableExists = false;
    if (oldTable) {
        std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :tableName"),
            QVariantMap{{QStringLiteral("tableName"), oldTable->name()}});
        oldTableExists = cursor && cursor->next();
    }
    const QString uniqueName = newTable.name();

    SQLitePragmaSwitch foreignKeys(database, "foreign_keys");
    if (oldTableExists && !SQLiteSchemaEdit::switchForeignKeysOff(foreignKeys, database, error))
        return false;

    const auto fail = [&]() {
        VTError::assign(error, database.lastError());
        return false;
    };
    bool started = false;
    const bool rebuilt = SQLiteSchemaEdit::withSavepoint(database, SavePointName, error, [&] {
        started = true;
        std::optional<qint64> oldSequence;
        if (oldTableExists) {
            const QStringList statements = SQLiteTableStatements::createStatements(newTable, true, false, nullptr,
                                                                                   nullptr);
            spdlog::info("UpdateTable - Testing: {}", statements.join(QString()).toStdString());
            if (!database.executeUpdates(statements)) {
                spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                              statements.join(QString()).toStdString());
                return fail();
            }
            const QString copy =
                SQLiteTableStatements::queryForCopyDataFromTableNamed(oldTable->name(), newTable, mappedColumns);
            if (!database.executeUpdate(copy)) {
                spdlog::error("Unable to copy result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                              copy.toStdString());
                return fail();
            }
            oldSequence = SQLiteSchemaEdit::sequenceOfTable(database, oldTable->name());
            if (!database.executeUpdate(vtFormat("DROP TABLE %@", oldTable->nameForQuery()))) {
                spdlog::error("Failed to drop existing table.");
                return fail();
            }
        }

        if (oldTable)
            newTable.setName(oldTable->name());
        QStringList triggers;
        QStringList indexes;
        const QStringList statements =
            SQLiteTableStatements::createStatements(newTable, false, false, &triggers, &indexes);
        if (!database.executeUpdates(statements)) {
            spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                          statements.join(QString()).toStdString());
            return fail();
        }

        if (oldTableExists) {
            const QString copy = SQLiteTableStatements::queryForCopyDataFromTableNamed(uniqueName, newTable, nullptr);
            if (!database.executeUpdate(copy)) {
                spdlog::error("Unable to copy result set with queries: {}. Error: {}.", copy.toStdString(),
                              errorText(database));
                return fail();
            }
            if (!database.executeUpdate(vtFormat("DROP TABLE %@", SQLiteTable::escapeTableNamed(uniqueName)))) {
                spdlog::error("Failed to drop temp table.");
                return fail();
            }
            // Dropping the table forgot its counter; without it AUTOINCREMENT would hand
            // out the numbers of deleted rows again.
            if (oldSequence && SQLiteSchemaEdit::hasAutoIncrement(newTable)
                && !SQLiteSchemaEdit::keepSequence(database, newTable.name(), *oldSequence)) {
                spdlog::error("Failed to keep the AUTOINCREMENT counter.");
                return fail();
            }
        }

        if (!database.executeUpdates(triggers)) {
            spdlog::error("Unable to apply trigger queries: {}. Error: {}.", triggers.join(QString()).toStdString(),
                          errorText(database));
            return fail();
        }
        if (!database.executeUpdates(indexes)) {
            spdlog::error("Unable to apply indexes queries: {}. Error: {}.", indexes.join(QString()).toStdString(),
                          errorText(database));
            return fail();
        }

        // With enforcement off the drop did not cascade, so the edit itself may have
        // broken a key (a renamed or retyped parent column): such a rebuild is undone.
        if (foreignKeys.changed() && !SQLiteSchemaEdit::foreignKeysHold(database, error))
            return false;

        spdlog::info("UpdateTable - Finished with success!");
        return true;
    });
    if (!started)
        spdlog::info("UpdateTable - Failed to create save point.");
    return rebuilt;
}

bool SQLiteTableRebuilder::updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                                      const SQLiteTable& newTable)
{
    return SQLiteSchemaEdit::withSavepoint(database, SavePointName, error, [&] {
        if (!database.executeUpdate(vtFormat("DROP VIEW %@", tableToUpdate.nameForQuery()))) {
            spdlog::error("Failed to drop existing view.");
            VTError::assign(error, database.lastError());
            return false;
        }
        QStringList triggers;
        const QStringList statements =
            SQLiteTableStatements::createTableQueryForTable(newTable, false, &triggers, nullptr);
        if (!database.executeUpdates(statements)) {
            spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}", errorText(database),
                          statements.join(QString()).toStdString());
            VTError::assign(error, database.lastError());
            return false;
        }
        if (!database.executeUpdates(triggers)) {
            spdlog::error("Unable to apply trigger queries: {}. Error: {}.", triggers.join(QString()).toStdString(),
                          errorText(database));
            VTError::assign(error, database.lastError());
            return false;
        }
        return true;
    });
}

bool SQLiteTableRebuilder::doesTableColumnContainNulls(const SQLiteTableColumn& column, SQLiteConnection& database)
{
    const std::shared_ptr<SQLiteTable> table = column.parentTable();
    VT_ASSERT(table != nullptr, "Table is not available.");
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        vtFormat("SELECT COUNT(*) FROM %@ WHERE %@ IS NULL", table->nameForQuery(), column.nameForQuery()));
    return cursor && cursor->next() && cursor->value(0).toLongLong() > 0;
}

bool SQLiteTableRebuilder::isColumnNameValid(const QString& name)
{
    Q_UNUSED(name);
    return true;
}
