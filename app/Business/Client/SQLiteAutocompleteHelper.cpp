#include "SQLiteAutocompleteHelper.h"

#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"

namespace {

SQLiteDatabaseConnectionDetailsProtocol* documentOf(const DatabaseConnectionDetails& details)
{
    const auto* sqlite = dynamic_cast<const SQLiteDatabaseConnectionDetails*>(&details);
    return sqlite ? sqlite->delegate() : nullptr;
}

} // namespace

void SQLiteAutocompleteHelper::requestEntriesForDatabaseConnectionDetails(
    const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    requestEntriesForDatabaseConnectionDetails(details, false);
}

void SQLiteAutocompleteHelper::requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>&,
                                                                          bool)
{
    // The document always has its names at hand: there is nothing to load.
}

std::optional<QStringList> SQLiteAutocompleteHelper::schemasForDatabaseConnectionDetails(const DatabaseConnectionDetails&)
{
    return QStringList();
}

std::optional<QStringList> SQLiteAutocompleteHelper::tablesForDatabaseConnectionDetails(const DatabaseConnectionDetails&,
                                                                                        const QString&)
{
    return QStringList();
}

std::optional<QStringList> SQLiteAutocompleteHelper::tablesForDatabaseConnectionDetails(const DatabaseConnectionDetails& details)
{
    if (SQLiteDatabaseConnectionDetailsProtocol* document = documentOf(details))
        return document->sqliteTableNames();
    return std::nullopt;
}

std::optional<QStringList> SQLiteAutocompleteHelper::columnsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details)
{
    if (SQLiteDatabaseConnectionDetailsProtocol* document = documentOf(details))
        return document->sqliteColumnNames();
    return std::nullopt;
}

std::optional<QStringList> SQLiteAutocompleteHelper::columnsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details,
                                                                                         const QString& table)
{
    if (SQLiteDatabaseConnectionDetailsProtocol* document = documentOf(details))
        return document->sqliteColumnsInTable(table);
    return std::nullopt;
}

std::optional<QStringList> SQLiteAutocompleteHelper::userFunctionsForDatabaseConnectionDetails(const DatabaseConnectionDetails&)
{
    return QStringList();
}
