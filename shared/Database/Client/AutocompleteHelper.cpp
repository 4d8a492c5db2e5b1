/*
 * Answers completion questions from a cache of names kept for each connection description. The
 * single-list questions go through one lookup that takes the lock and returns a copy, so callers
 * never hold references into the cache. Requesting names is left to the engines, which can fill
 * the cache through the setters.
 */
#include "AutocompleteHelper.h"

#include "DatabaseConnectionDetails.h"
#include "VTException.h"

void AutocompleteHelper::requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>&)
{
    VTException::mustOverride(QStringLiteral("requestEntriesForDatabaseConnectionDetails:"));
}

void AutocompleteHelper::requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>&,
                                                                    bool)
{
    VTException::mustOverride(QStringLiteral("requestEntriesForDatabaseConnectionDetails:forceUpdate:"));
}

// Finds the connection's entry, then the key in it, then, for a non-null nested name, the list
// under that name. A miss at any of these steps gives nullopt, while a stored empty list comes
// back as an empty list: "known, but none".
std::optional<QStringList> AutocompleteHelper::lookup(const DatabaseConnectionDetails& details, const QString& key,
                                                      const QString& nestedName) const
{
    // Built before locking, so the lock covers only the cache access.
    const QString description = details.description();
    std::lock_guard lock(m_cacheLock);
    const auto entry = m_cache.constFind(description);
    if (entry == m_cache.constEnd())
        return std::nullopt;
    // A missing key yields an invalid variant, which the check below turns into nullopt.
    QVariant value = entry->value(key);
    if (!nestedName.isNull()) {
        const QVariantMap nested = value.toMap();
        value = nested.contains(nestedName) ? nested.value(nestedName) : QVariant();
    }
    if (!value.isValid())
        return std::nullopt;
    return value.toStringList();
}

std::optional<QStringList> AutocompleteHelper::schemasForDatabaseConnectionDetails(const DatabaseConnectionDetails& details)
{
    return lookup(details, AllSchemasKey);
}

std::optional<QStringList> AutocompleteHelper::tablesForDatabaseConnectionDetails(const DatabaseConnectionDetails& details,
                                                                                  const QString& schema)
{
    // A null name would make the lookup skip the nested step and read the whole map as a list, so
    // it is swapped for a non-null one.
    return lookup(details, AllTablesForSchemaKey, schema.isNull() ? QLatin1String("") : schema);
}

std::optional<QStringList> AutocompleteHelper::tablesForDatabaseConnectionDetails(const DatabaseConnectionDetails& details)
{
    return lookup(details, AllTablesKey);
}

std::optional<QStringList> AutocompleteHelper::columnsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details)
{
    return lookup(details, AllColumnsKey);
}

std::optional<QStringList> AutocompleteHelper::columnsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details,
                                                                                   const QString& table)
{
    // Swapped for the same reason as a null schema.
    return lookup(details, AllColumnsForTableKey, table.isNull() ? QLatin1String("") : table);
}

std::optional<QStringList> AutocompleteHelper::userFunctionsForDatabaseConnectionDetails(const DatabaseConnectionDetails& details)
{
    return lookup(details, AllUserFunctionsKey);
}

QList<QStringList> AutocompleteHelper::columnsForTables(const DatabaseConnectionDetails& details,
                                                       const QStringList& tables)
{
    QList<QStringList> columns;
    columns.reserve(tables.size());
    // An unknown table still adds an empty list, so result i belongs to table i. Each question
    // locks separately, so the cache may change between two tables.
    for (const QString& table : tables)
        columns << columnsForDatabaseConnectionDetails(details, table).value_or(QStringList());
    return columns;
}

QHash<QString, QVariantMap> AutocompleteHelper::autoCompleteConnectionDictionary() const
{
    std::lock_guard lock(m_cacheLock);
    return m_cache;
}

// Replaces the whole cache, dropping connections that are not in the new dictionary.
void AutocompleteHelper::setAutoCompleteConnectionDictionary(const QHash<QString, QVariantMap>& dictionary)
{
    std::lock_guard lock(m_cacheLock);
    m_cache = dictionary;
}

void AutocompleteHelper::setEntry(const QString& description, const QVariantMap& entry)
{
    std::lock_guard lock(m_cacheLock);
    // An existing entry is replaced, not merged: keys absent from the new one are lost.
    m_cache.insert(description, entry);
}
