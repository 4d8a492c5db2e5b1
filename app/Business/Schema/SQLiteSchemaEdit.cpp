#include "SQLiteSchemaEdit.h"

#include "SQLiteConnection.h"
#include "SQLitePragmaSwitch.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSavepoint.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTFormat.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

// The rows that break a foreign key, one "table rowid N -> parent" text each; false
// with `error` set when the check cannot run (a key that no longer matches a parent
// key stops it with a "foreign key mismatch").
bool foreignKeyViolations(SQLiteConnection& database, QStringList* violations, VTError* error)
{
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(QStringLiteral("PRAGMA foreign_key_check"));
    if (!cursor) {
        VTError::assign(error, database.lastError());
        return false;
    }
    while (cursor->next()) {
        *violations << vtFormat("%@ rowid %@ -> %@", cursor->value(0).toString(), cursor->value(1).toString(),
                                cursor->value(2).toString());
    }
    if (cursor->stepError().isSet()) {
        VTError::assign(error, cursor->stepError());
        return false;
    }
    return true;
}

} // namespace

bool SQLiteSchemaEdit::withSavepoint(SQLiteConnection& database, const QString& name, VTError* error,
                                     const std::function<bool()>& body)
{
    SQLiteSavepoint savepoint(database, name);
    if (!savepoint.isActive()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    if (!body()) {
        savepoint.rollback();
        return false;
    }
    if (!savepoint.release()) {
        VTError::assign(error, savepoint.error());
        savepoint.rollback();
        return false;
    }
    return true;
}

bool SQLiteSchemaEdit::switchForeignKeysOff(SQLitePragmaSwitch& foreignKeys, SQLiteConnection& database,
                                            VTError* error)
{
    if (!foreignKeys.isOn())
        return true;
    if (database.inTransaction()) {
        VTError::assign(error, VTError(ErrorDomain, ForeignKeysInTransactionErrorCode,
                                       QStringLiteral("The table cannot be rebuilt inside an open transaction "
                                                      "while foreign keys are enforced.")));
        return false;
    }
    return foreignKeys.set(false, error);
}

bool SQLiteSchemaEdit::foreignKeysHold(SQLiteConnection& database, VTError* error)
{
    QStringList violations;
    VTError checkError;
    if (!foreignKeyViolations(database, &violations, &checkError)) {
        spdlog::error("UpdateTable - Foreign key check failed: {}", checkError.localizedDescription().toStdString());
        VTError::assign(error, checkError);
        return false;
    }
    if (!violations.isEmpty()) {
        spdlog::error("UpdateTable - Foreign key check failed: {}", violations.join(QStringLiteral("; ")).toStdString());
        VTError::assign(error, VTError(ErrorDomain, ForeignKeyViolationErrorCode,
                                       vtFormat("FOREIGN KEY constraint failed: %@", violations.join(QStringLiteral("; "))),
                                       {{QStringLiteral("violations"), violations}}));
        return false;
    }
    return true;
}

bool SQLiteSchemaEdit::runStatements(SQLiteConnection& database, const QStringList& statements, VTError* error)
{
    for (const QString& statement : statements) {
        spdlog::info("Executing query: {}", statement.toStdString());
        if (!database.executeUpdate(statement)) {
            VTError::assign(error, database.lastError());
            return false;
        }
    }
    return true;
}

std::optional<qint64> SQLiteSchemaEdit::sequenceOfTable(SQLiteConnection& database, const QString& name)
{
    std::unique_ptr<SQLiteResultCursor> exists = database.executeQuery(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"));
    if (!exists || !exists->next())
        return std::nullopt;
    exists.reset();
    std::unique_ptr<SQLiteResultCursor> cursor =
        database.executeQuery(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), QVariantList{name});
    if (!cursor || !cursor->next())
        return std::nullopt;
    return cursor->value(0).toLongLong();
}

bool SQLiteSchemaEdit::keepSequence(SQLiteConnection& database, const QString& name, qint64 sequence)
{
    return database.executeUpdate(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"),
                                  QVariantList{sequence, name})
        && database.executeUpdate(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE "
                                                 "NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?)"),
                                  QVariantList{name, sequence, name});
}

bool SQLiteSchemaEdit::hasAutoIncrement(const SQLiteTable& table)
{
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    return std::any_of(columns.begin(), columns.end(), [](const auto& column) { return column->autoIncrement(); });
}

VTError SQLiteSchemaEdit::unsupportedClausesError(const QStringList& clauses)
{
    return VTError(ErrorDomain, UnsupportedClausesErrorCode,
                   vtFormat("The table cannot be changed here because its definition uses %@, which would be lost.",
                            clauses.join(QStringLiteral(", "))),
                   {{QStringLiteral("clauses"), clauses}});
}
