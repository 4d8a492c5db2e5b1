#include "SQLiteEditRowHelper.h"
#include "SQLiteLexer.h"
#include "VTNull.h"

#include "SQLTableManager.h"
#include "SQLiteSingleRowStatement.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTAssert.h"
#include "VTFormat.h"
#include "VTUndecodedText.h"

#include <QScopeGuard>

using VTNull::isNull;

namespace {

// Appends "name = :param" (the value stored under the parameter) or "name IS NULL". A key
// text of a column whose collation is not BINARY is compared byte for byte too: the key
// may be declared under another collation than the column's, and only texts equal byte
// for byte are equal under every collation.
void appendCondition(QStringList& conditions, QVariantMap& params, const QString& name, const QVariant& value,
                     const SQLiteTable* table = nullptr)
{
    if (isNull(value)) {
        conditions << SQLiteTable::escapeTableNamed(name) + QStringLiteral(" IS NULL");
        return;
    }
    const QString parameter = vtFormat(":col%lu", quint64(params.size()));
    conditions << vtFormat("%@ = %@", SQLiteTable::escapeTableNamed(name), parameter);
    params.insert(parameter.mid(1), value);
    const std::shared_ptr<SQLiteTableColumn> column = table ? table->getColumnByName(name) : nullptr;
    const bool text = value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value);
    if (column && text && !SQLiteTable::hasBinaryCollation(*column))
        conditions << vtFormat("%@ COLLATE BINARY = %@", SQLiteTable::escapeTableNamed(name), parameter);
}

VTError editRowError(qint64 code, const QString& text)
{
    return VTError(SQLiteEditRowHelper::ErrorDomain, code, text);
}

} // namespace

std::shared_ptr<SQLiteDatabaseConnectionDetails> SQLiteEditRowHelper::dbc() const
{
    return std::dynamic_pointer_cast<SQLiteDatabaseConnectionDetails>(databaseConnectionDetails());
}

std::shared_ptr<SQLiteConnection> SQLiteEditRowHelper::database() const
{
    const auto details = dbc();
    return details ? details->database() : nullptr;
}

bool SQLiteEditRowHelper::namesMatch(const QString& a, const QString& b)
{
    return SQLiteLexer::sameText(a, b);
}

std::shared_ptr<SQLiteTable> SQLiteEditRowHelper::findTable() const
{
    const auto details = dbc();
    SQLiteDatabaseConnectionDetailsProtocol* document = details ? details->delegate() : nullptr;
    if (!document)
        return nullptr;
    std::shared_ptr<SQLiteTable> match;
    for (const std::shared_ptr<SQLiteTable>& table : document->sqliteTables()) {
        if (!namesMatch(table->name(), tableName()))
            continue;
        // Two candidates: there is no telling which one the row belongs to.
        if (match)
            return nullptr;
        match = table;
    }
    return match;
}

QString SQLiteEditRowHelper::quotedTableName() const
{
    const std::shared_ptr<SQLiteTable> table = findTable();
    return table ? table->nameForQuery() : SQLiteTable::escapeTableNamed(tableName());
}

bool SQLiteEditRowHelper::loadTableColumns(VTError* error)
{
    const std::shared_ptr<SQLiteTable> table = findTable();
    if (!table) {
        VTError::assign(error, editRowError(1, vtFormat("No single table named %@ was found.", tableName())));
        return false;
    }
    const QList<std::shared_ptr<SQLiteTableColumn>> keys = table->primaryKeys();
    QList<VTEditRowColumn> columns;
    for (const std::shared_ptr<SQLiteTableColumn>& column : table->columns()) {
        VTEditRowColumn entry;
        entry.columnName = column->name();
        if (column->defaultValue())
            entry.columnDefaultValue = *column->defaultValue();
        entry.isPrimaryKey = std::any_of(keys.begin(), keys.end(), [&column](const auto& key) {
            return key->name() == column->name();
        });
        entry.isIdentity = column->autoIncrement();
        entry.isComputed = column->isGenerated();
        if (initialColumnValues() && initialColumnValues()->contains(column->name()))
            entry.columnCurrentValue = initialColumnValues()->value(column->name());
        columns << entry;
    }
    setTableColumns(columns);
    return true;
}

std::optional<QString> SQLiteEditRowHelper::generateInsert(QVariantMap* queryParams) const
{
    const std::shared_ptr<SQLiteTable> table = findTable();
    if (!table)
        return std::nullopt;
    QStringList names;
    QStringList parameters;
    QVariantMap params;
    for (const VTEditRowColumn& column : tableColumns().value_or(QList<VTEditRowColumn>())) {
        if (!column.hasBeenModified || column.isIdentity || column.isComputed)
            continue;
        const QString parameter = vtFormat(":insert%ld", qint64(parameters.size()));
        names << SQLiteTable::escapeTableNamed(column.columnName);
        parameters << parameter;
        params.insert(parameter.mid(1), column.columnCurrentValue.value_or(QVariant()));
    }
    if (queryParams)
        *queryParams = params;
    // A row the user typed nothing into is still a row: its columns take their defaults.
    if (names.isEmpty())
        return vtFormat("INSERT INTO %@ DEFAULT VALUES", table->nameForQuery());
    return vtFormat("INSERT INTO %@ (%@) VALUES (%@)", table->nameForQuery(), names.join(QStringLiteral(", ")),
                    parameters.join(QStringLiteral(", ")));
}

QString SQLiteEditRowHelper::generateUpdate(QVariantMap* queryParams) const
{
    QStringList assignments;
    QStringList conditions;
    QVariantMap params;
    const std::shared_ptr<SQLiteTable> table = findTable();
    // A row the key cannot name (no key, a view, a NULL in the key) is named as the grid
    // names it: by its rowid where the grid gave one, else by all its values.
    const bool namedAsTheGridNamesIt = table && initialColumnValues() && !namesRowsByKey(*table);
    if (namedAsTheGridNamesIt) {
        QVariantMap keyParams;
        conditions << table->generateClauseForRow(*initialColumnValues(), &keyParams).trimmed();
        params.insert(keyParams);
    }
    for (const VTEditRowColumn& column : tableColumns().value_or(QList<VTEditRowColumn>())) {
        if (column.isPrimaryKey && !namedAsTheGridNamesIt) {
            // The row as loaded: a key the user changed is written, not searched for.
            const QVariant loaded = initialColumnValues() ? initialColumnValues()->value(column.columnName) : QVariant();
            appendCondition(conditions, params, column.columnName, loaded, table.get());
        }
        if (column.hasBeenModified && !column.isIdentity && !column.isComputed) {
            const QString parameter = vtFormat(":sc%ld", qint64(assignments.size()));
            assignments << vtFormat("%@ = %@", SQLiteTable::escapeTableNamed(column.columnName), parameter);
            params.insert(parameter.mid(1), column.columnCurrentValue.value_or(QVariant()));
        }
    }
    // Only while the row still holds every value it was loaded with that the user did not
    // type over: a row changed since (a REPLACE that took its key, a trigger, another
    // program) is not written.
    if (table && initialColumnValues()) {
        QVariantMap kept = *initialColumnValues();
        for (const VTEditRowColumn& column : tableColumns().value_or(QList<VTEditRowColumn>())) {
            if (column.hasBeenModified && !column.isIdentity && !column.isComputed)
                kept.remove(column.columnName);
        }
        const QString shown = table->generateShownValuesClause(kept, &params);
        if (!shown.isEmpty())
            conditions << shown.mid(QStringLiteral(" AND ").size());
    }
    if (queryParams)
        *queryParams = params;
    return vtFormat("UPDATE\r\n\t%@\r\nSET\r\n\t%@\r\nWHERE\r\n\t%@", quotedTableName(),
                    assignments.join(QStringLiteral(",\r\n\t")), conditions.join(QStringLiteral(" AND ")));
}

bool SQLiteEditRowHelper::applyChanges(VTError* error)
{
    VT_ASSERT(error, "Error must be specified.");
    *error = VTError();
    const std::shared_ptr<SQLiteConnection> db = database();
    if (!db) {
        *error = editRowError(2, QStringLiteral("The database is not open."));
        return false;
    }
    const std::shared_ptr<SQLiteTable> table = findTable();
    if (!table) {
        *error = editRowError(1, vtFormat("No single table named %@ was found.", tableName()));
        return false;
    }
    const QList<VTEditRowColumn> columns = tableColumns().value_or(QList<VTEditRowColumn>());
    std::optional<qint64> insertedRowId;
    QVariantMap params;
    // Rows changed beside the one written (triggers, foreign key actions; a view's writes),
    // and rows a REPLACE may have deleted, which no counter of SQLite counts: as the
    // table's schema tells it.
    setChangedOtherRows(false);
    const int changesBefore = db->totalChanges();
    const bool mayReachOtherRows = SQLiteSingleRowStatement::mayReachOtherRows(*db, table->name());
    const auto noteOtherRows = qScopeGuard([&] {
        const int changed = db->totalChanges() - changesBefore;
        setChangedOtherRows(!error->isSet() && (table->isView() || changed > 1 || mayReachOtherRows));
        if (error->isSet()) {
            QVariantMap written;
            for (const VTEditRowColumn& column : columns) {
                if (column.hasBeenModified)
                    written.insert(column.columnName, column.columnCurrentValue.value_or(QVariant()));
            }
            *error = SQLiteSingleRowStatement::explained(*table, written, *error);
        }
    });
    if (initialColumnValues()) {
        const bool modified = std::any_of(columns.begin(), columns.end(),
                                          [](const auto& c) { return c.hasBeenModified && !c.isIdentity && !c.isComputed; });
        if (modified) {
            const QString update = generateUpdate(&params);
            if (table->isView()) {
                // A view's triggers change rows SQLite does not count: its row, named by all
                // its values, must be the one row of the view that shows them.
                if (!viewRowIsUnique(*table, *db, error))
                    return false;
                if (!db->executeUpdate(update, params) || db->hadError()) {
                    *error = db->lastError();
                    return false;
                }
            } else if (!SQLTableManager::executeSingleRowStatement(*db, update, params, error)) {
                return false;
            }
        }
        if (!namesRowsByKey(*table)) {
            // Read back by the rowid the grid gave (a view's row is not read back).
            const QVariant rowId = initialColumnValues()->value(table->rowIdAlias());
            if (!table->rowIdAlias().isNull() && !isNull(rowId))
                insertedRowId = rowId.toLongLong();
        }
    } else {
        const std::optional<QString> insert = generateInsert(&params);
        if (!insert || !SQLTableManager::executeSingleRowStatement(*db, *insert, params, error))
            return false;
        if (!table->rowIdAlias().isNull())
            insertedRowId = db->lastInsertRowId();
    }
    readBack(*table, insertedRowId);
    return true;
}

bool SQLiteEditRowHelper::namesRowsByKey(const SQLiteTable& table) const
{
    const QList<std::shared_ptr<SQLiteTableColumn>> keys = table.primaryKeys();
    if (table.isView() || keys.isEmpty())
        return false;
    // NULLs in a key of a rowid table are distinct: the rowid names the row where given.
    const std::optional<QVariantMap>& initial = initialColumnValues();
    if (!initial || table.rowIdAlias().isNull() || !initial->contains(table.rowIdAlias()))
        return true;
    return std::none_of(keys.begin(), keys.end(), [&](const auto& key) { return isNull(initial->value(key->name())); });
}

bool SQLiteEditRowHelper::viewRowIsUnique(const SQLiteTable& table, SQLiteConnection& database, VTError* error) const
{
    const std::optional<qint64> named =
        SQLiteSingleRowStatement::rowsNamed(database, table, initialColumnValues().value_or(QVariantMap()), error);
    if (!named)
        return false;
    const qint64 matching = *named;
    if (matching == 1)
        return true;
    *error = editRowError(3, matching == 0
                                 ? QStringLiteral("The row was not saved: the view no longer shows it.")
                                 : vtFormat("The row was not saved: %ld rows of the view show the same values, and a "
                                            "view's row is named by its values alone.",
                                            matching));
    return false;
}

void SQLiteEditRowHelper::readBack(const SQLiteTable& table, std::optional<qint64> rowId)
{
    std::optional<QList<VTEditRowColumn>> columns = tableColumns();
    if (!columns || columns->isEmpty())
        return;
    QStringList names;
    QStringList conditions;
    QVariantMap params;
    bool hasKey = false;
    bool keyHasNull = false;
    for (const VTEditRowColumn& column : *columns) {
        names << SQLiteTable::escapeTableNamed(column.columnName);
        if (column.isPrimaryKey) {
            hasKey = true;
            // A value typed for a key the INSERT did not write says nothing of the row.
            const bool written = !rowId || (column.hasBeenModified && !column.isIdentity);
            const QVariant value = column.columnCurrentValue.value_or(QVariant());
            keyHasNull = keyHasNull || !written || isNull(value);
            appendCondition(conditions, params, column.columnName, value, &table);
        }
    }
    const bool keyKnown = hasKey && !keyHasNull;
    // A new row whose key SQLite assigned (or that has none) is found by its rowid.
    if (rowId && !keyKnown) {
        conditions = QStringList{vtFormat("%@ = :rowid", table.rowIdAlias())};
        params = QVariantMap{{QStringLiteral("rowid"), *rowId}};
    }
    if (conditions.isEmpty())
        return;
    std::unique_ptr<SQLiteResultCursor> cursor = database()->executeQuery(
        vtFormat("SELECT %@ FROM %@ WHERE %@ LIMIT 2", names.join(QStringLiteral(", ")), table.nameForQuery(),
                 conditions.join(QStringLiteral(" AND "))),
        params);
    if (cursor)
        cursor->setKeepsStorageClass(true);
    if (!cursor || !cursor->next())
        return;
    QVariantList values;
    for (int i = 0; i < columns->size(); ++i)
        values << cursor->value(i);
    // A NULL in a key may match several rows; then none of them is surely this one.
    if (cursor->next())
        return;
    for (qsizetype i = 0; i < columns->size(); ++i)
        (*columns)[i].columnCurrentValue = values.at(i);
    setTableColumns(columns);
}
