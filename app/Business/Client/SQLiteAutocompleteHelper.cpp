/*
 * Answers completion's questions about names straight from the open document's schema. Questions
 * about the document's tables and columns first turn the connection details into a document
 * through documentOf(). Without a document the single questions give null, which differs from an
 * empty list: null means the names cannot be known, empty means there are none to offer. The
 * document is borrowed for the length of a call and not kept.
 */
#include "SQLiteAutocompleteHelper.h"

#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"

#include <QHash>

#include <algorithm>

namespace {

// The pointer form of dynamic_cast gives null for details of another engine instead of throwing,
// so one null test in the callers covers both that case and details without a delegate.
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

QList<QStringList> SQLiteAutocompleteHelper::columnsForTables(const DatabaseConnectionDetails& details,
                                                              const QStringList& tables)
{
    SQLiteDatabaseConnectionDetailsProtocol* document = documentOf(details);
    // One empty list for each table asked for, so that the caller can still pair answers with
    // tables by index.
    if (!document)
        return QList<QStringList>(tables.size());
    // As the document answers for one table: the first table whose name is equal ignoring
    // case, its column names once each in plain string order.
    QHash<QString, const SQLiteTable*> byName;
    // This list shares ownership of the tables, which keeps the bare pointers in byName valid
    // until the method returns.
    const QList<std::shared_ptr<SQLiteTable>> known = document->sqliteTables();
    byName.reserve(known.size());
    for (const std::shared_ptr<SQLiteTable>& table : known) {
        const QString key = table->name().toCaseFolded();
        // A plain insert would replace the earlier entry. With Users and USERS both present, the
        // one listed first answers for either spelling.
        if (!byName.contains(key))
            byName.insert(key, table.get());
    }
    QList<QStringList> columns;
    columns.reserve(tables.size());
    for (const QString& name : tables) {
        QStringList names;
        // An unknown name gives a null pointer here; its empty list is still appended below to
        // keep the positions in step.
        if (const SQLiteTable* table = byName.value(name.toCaseFolded())) {
            for (const auto& column : table->columns())
                names << column->name();
            // Both steps heed case: id and Id both stay, and Zip sorts before address.
            names.removeDuplicates();
            std::sort(names.begin(), names.end());
        }
        columns << names;
    }
    return columns;
}
