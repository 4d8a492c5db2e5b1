#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class DatabaseConnectionDetails;

// The names completion offers for a connection (schemas, tables, columns, user
// functions), one process-wide source per engine. The base keeps a per-connection cache
// keyed by the details' description that engines loading names from a server can fill;
// engines answer differently by overriding the questions. Null means "not known".
class AutocompleteHelper
{
public:
    static inline const QString AllSchemasKey = QStringLiteral("AllSchemas");
    static inline const QString AllTablesForSchemaKey = QStringLiteral("AllTablesForSchema");
    static inline const QString AllTablesKey = QStringLiteral("AllTables");
    static inline const QString AllColumnsKey = QStringLiteral("AllColumns");
    static inline const QString AllColumnsForTableKey = QStringLiteral("AllColumnsForTable");
    static inline const QString AllUserFunctionsKey = QStringLiteral("AllUserFunctions");

    // Posted on the main thread with the connection's description as object when its
    // names changed.
    static QString AutoCompleteUpdatedNotificationName()
    {
        return QStringLiteral("com.veltrano.tabulostudio.autocompleteupdated");
    }

    AutocompleteHelper() = default;
    virtual ~AutocompleteHelper() = default;

    virtual void requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);
    virtual void requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details,
                                                            bool forceUpdate);

    [[nodiscard]] virtual std::optional<QStringList> schemasForDatabaseConnectionDetails(const DatabaseConnectionDetails& details);
    [[nodiscard]] virtual std::optional<QStringList> tablesForDatabaseConnectionDetails(const DatabaseConnectionDetails& details,
                                                                                        const QString& schema);
    [[nodiscard]] virtual std::optional<QStringList> tablesForDatabaseConnectionDetails(const DatabaseConnectionDetails& details);
    [[nodiscard]] virtual std::optional<QStringList> columnsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details);
    [[nodiscard]] virtual std::optional<QStringList> columnsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details,
                                                                                         const QString& table);
    [[nodiscard]] virtual std::optional<QStringList> userFunctionsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details);
    // The columns of each of `tables`, in the same order (an empty list for a table not
    // known). Completion asks for the columns of every table at once; by default each
    // table is asked for in turn, and an engine that would look each one up in a list
    // answers all of them in one pass.
    [[nodiscard]] virtual QList<QStringList> columnsForTables(const DatabaseConnectionDetails& details,
                                                              const QStringList& tables);

    // The cache: description -> entry (the keys above; the two nested keys hold maps of
    // name -> list). Readers and writers take the cache's lock.
    [[nodiscard]] QHash<QString, QVariantMap> autoCompleteConnectionDictionary() const;
    void setAutoCompleteConnectionDictionary(const QHash<QString, QVariantMap>& dictionary);
    void setEntry(const QString& description, const QVariantMap& entry);

private:
    [[nodiscard]] std::optional<QStringList> lookup(const DatabaseConnectionDetails& details, const QString& key,
                                                    const QString& nestedName = {}) const;

    mutable std::mutex m_cacheLock;
    QHash<QString, QVariantMap> m_cache;
};
