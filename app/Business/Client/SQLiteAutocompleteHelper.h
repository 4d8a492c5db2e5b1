#pragma once

#include "AutocompleteHelper.h"

// The SQLite completion source. A document holds its whole schema, so every question
// is passed to the document behind the connection details and nothing is cached or
// loaded; SQLite has no schemas and no user functions here, so those answers are
// empty. Details whose document has gone away give null for tables and columns.
class SQLiteAutocompleteHelper : public AutocompleteHelper
{
public:
    void requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details) override;
    void requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details,
                                                    bool forceUpdate) override;

    [[nodiscard]] std::optional<QStringList> schemasForDatabaseConnectionDetails(const DatabaseConnectionDetails& details) override;
    [[nodiscard]] std::optional<QStringList> tablesForDatabaseConnectionDetails(const DatabaseConnectionDetails& details,
                                                                                const QString& schema) override;
    [[nodiscard]] std::optional<QStringList> tablesForDatabaseConnectionDetails(const DatabaseConnectionDetails& details) override;
    [[nodiscard]] std::optional<QStringList> columnsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details) override;
    [[nodiscard]] std::optional<QStringList> columnsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details,
                                                                                 const QString& table) override;
    [[nodiscard]] std::optional<QStringList> userFunctionsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details) override;
    // One pass over the document's tables however many are asked for.
    [[nodiscard]] QList<QStringList> columnsForTables(const DatabaseConnectionDetails& details,
                                                      const QStringList& tables) override;
};
