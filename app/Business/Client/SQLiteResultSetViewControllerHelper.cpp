/*
 * Decides whether a query's result can be edited in the grid, and builds the SQL that writing to
 * it needs. The query's text goes to a global queue, where SQLite describes it and the answer is
 * reduced to one table name; back on the main thread that table's keys are matched with the
 * result's columns. What this finds is kept in members that the later questions about cells,
 * conditions and scripts read, so until a search has succeeded they answer from empty state. A
 * generation number ties each answer to the search that asked for it.
 */
#include "SQLiteResultSetViewControllerHelper.h"
#include "SQLiteLexer.h"

#include "ResultSetViewControllerHelperDelegate.h"
#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"
#include "SQLiteScriptDeleteDataFromTableQueryLoader.h"
#include "SQLiteSingleRowStatement.h"
#include "SQLiteStatementReader.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTAssert.h"
#include "VTDatabaseClientClass.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTUndecodedText.h"

#include <algorithm>

namespace {

bool sameName(const QString& a, const QString& b)
{
    // SQLite compares names without regard to ASCII case.
    return SQLiteLexer::sameText(a, b);
}

std::shared_ptr<SQLiteDatabaseConnectionDetails> sqliteDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // Null for details of another kind as well as for null details, so callers test the result
    // before using it.
    return std::dynamic_pointer_cast<SQLiteDatabaseConnectionDetails>(details);
}

} // namespace

std::optional<QStringList> SQLiteResultSetViewControllerHelper::primaryKeyColumnNames()
{
    return m_primaryKeyNames;
}

QString SQLiteResultSetViewControllerHelper::editableTableForStatement(const QString& sql,
                                                                       const SQLiteStatementDescription& description)
{
    // With several SELECTs or a named source in between, the origin of a column would not prove
    // that a result row is one row of the table.
    if (description.columns.isEmpty() || description.selectCount != 1 || description.readsThroughNamedSource)
        return {};
    const SQLiteStatementDescription::Column& first = description.columns.first();
    // Only the bare table name is returned, so a table of an attached database is refused: its
    // name alone would not lead back to it. A column computed by an expression has no table and is
    // refused too.
    if (first.tableName.isEmpty() || (first.databaseName != QLatin1String("main") && first.databaseName != QLatin1String("temp")))
        return {};
    // One unsuitable column refuses the whole result: in SELECT id, name AS label FROM t the
    // second column is called label but comes from name. A difference in ASCII case alone is
    // accepted.
    for (const SQLiteStatementDescription::Column& column : description.columns) {
        // A column shown under another name would be written back to the column
        // that carries that name.
        if (column.tableName != first.tableName || column.databaseName != first.databaseName
            || column.originName.isEmpty() || !sameName(column.name, column.originName))
            return {};
    }
    // Two instances of the table (a self-join) cannot be told apart by origin.
    if (SQLiteStatementReader::combinesRowSources(sql))
        return {};
    return first.tableName;
}

SQLiteResultSetViewControllerHelper::EditableSource
SQLiteResultSetViewControllerHelper::findEditableTable(const std::shared_ptr<SQLiteConnection>& database,
                                                       const QString& sql, const std::function<bool()>& stop)
{
    if (!database)
        return {};
    // One claim of the connection answers everything: the other key searches and the
    // run's statements only make it wait, never change the answer. The search is
    // background work: a statement that comes meanwhile interrupts it, and it asks again
    // once the connection is free.
    SQLiteConnection::BackgroundWork background(*database, stop);
    SQLiteStatementDescription description;
    for (;;) {
        VTError error;
        if (database->describeStatement(sql, &description, &error))
            break;
        // Only an interruption is worth another try; a different error ends the search with an
        // empty source, which means not editable. Asking stop() here keeps a search that nobody
        // waits for from being repeated.
        if (!SQLiteConnection::isInterruptedError(error) || stop())
            return {};
    }
    EditableSource source;
    // The name comes back empty for a statement without columns, so the first() below is reached
    // only when there is a first column.
    source.table = editableTableForStatement(sql, description);
    for (const SQLiteStatementDescription::Column& column : description.columns)
        source.columns << column.name;
    // The grid writes the bare name, which a temporary table of the same name would
    // take for itself.
    if (!source.table.isEmpty() && description.columns.first().shadowedByTemporary)
        return {};
    return source;
}

void SQLiteResultSetViewControllerHelper::beginLoadingPrimaryKeys()
{
    VT_ASSERT_MAIN_THREAD();
    // Raised before the work is queued and captured by it. After two calls in a row the first
    // answer carries 1 while the member is 2, and finishLoadingPrimaryKeys drops it.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // Keys found for an earlier statement say nothing about this one.
    m_primaryKeyNames.reset();
    m_bytewiseKeys.clear();
    m_readOnlyReasons.clear();
    m_notNull.clear();
    const auto details = sqliteDetails(databaseConnectionDetails());
    std::shared_ptr<SQLiteConnection> database = details ? details->database() : nullptr;
    const std::weak_ptr<SQLiteResultSetViewControllerHelper> weakSelf = weak_from_this();
    // The query's text and the connection are fetched here on the main thread and copied into the
    // task, so the background part reads no member of the helper.
    VTDispatch::global([weakSelf, generation, database, sql = executedQuery()] {
        // A helper that is gone wants no answer. The document's close waits for the read.
        std::optional<SQLiteConnection::Use> use;
        if (database)
            use.emplace(*database);
        EditableSource source;
        // A closed connection skips the search, and a missing one gives an empty source inside it.
        // The empty source is posted all the same, because finishLoadingPrimaryKeys is what ends
        // m_loading.
        if (!use || use->isOpen())
            source = findEditableTable(database, sql, [weakSelf] { return weakSelf.expired(); });
        use.reset();
        VTDispatch::main([weakSelf, generation, source = std::move(source)] {
            if (auto self = weakSelf.lock())
                self->finishLoadingPrimaryKeys(generation, source);
        });
    });
}

void SQLiteResultSetViewControllerHelper::finishLoadingPrimaryKeys(quint64 generation, const EditableSource& source)
{
    // Leaves m_loading alone: the newer search it now stands for is still under way.
    if (generation != m_generation)
        return;
    m_loading = false;
    const auto details = sqliteDetails(databaseConnectionDetails());
    SQLiteDatabaseConnectionDetailsProtocol* document = details ? details->delegate() : nullptr;
    if (source.table.isEmpty() || !document)
        return;
    const QStringList keys = document->sqlitePrimaryKeyColumnsInTable(source.table);
    if (keys.isEmpty())
        return;
    // Stays null when the document lists no table of that name. The keys are then still published,
    // but no column is marked as bytewise, read-only or NOT NULL.
    std::shared_ptr<SQLiteTable> model;
    for (const std::shared_ptr<SQLiteTable>& table : document->sqliteTables()) {
        if (sameName(table->name(), source.table))
            model = table;
    }
    // The keys as the result spells them, so that the grid finds their cells.
    QStringList names;
    QStringList bytewise;
    for (const QString& key : keys) {
        const auto found = std::find_if(source.columns.begin(), source.columns.end(),
                                        [&key](const QString& column) { return sameName(column, key); });
        // One missing key column is enough to give up: with the key (a, b) and a result that shows
        // only a, the condition a = 1 could name several rows. No member has been filled yet, so
        // the result stays not editable.
        if (found == source.columns.end())
            return;
        names << *found;
        const std::shared_ptr<SQLiteTableColumn> column = model ? model->getColumnByName(key) : nullptr;
        // Kept in the result's spelling, ID for a key id, because keyCondition and the delete
        // script look the column up with contains(), which tells case apart.
        if (column && !SQLiteTable::hasBinaryCollation(*column))
            bytewise << *found;
    }
    // Stored only once every key column has been found, and before the delegate is told, so that
    // it can already ask for all of it.
    m_primaryKeyNames = names;
    m_bytewiseKeys = bytewise;
    m_readOnlyReasons.clear();
    m_notNull.clear();
    // The result's names serve for looking up the table's columns because
    // editableTableForStatement let through only columns shown under their own name.
    for (const QString& name : source.columns) {
        const std::shared_ptr<SQLiteTableColumn> column = model ? model->getColumnByName(name) : nullptr;
        if (!column)
            continue;
        if (const QString reason = column->readOnlyReason(); !reason.isEmpty())
            m_readOnlyReasons.insert(name, reason);
        if (!column->allowsNulls())
            m_notNull.insert(name);
    }
    if (ResultSetViewControllerHelperDelegate* target = delegate())
        target->loadedPrimaryKeysForTable(source.table, QString());
}

QString SQLiteResultSetViewControllerHelper::readOnlyReason(const QString& column) const
{
    // Empty for a column without an entry, and for every column until the keys are found.
    return m_readOnlyReasons.value(column);
}

bool SQLiteResultSetViewControllerHelper::allowsNull(const QString& column) const
{
    // A column that is not known to be NOT NULL counts as allowing NULL, which includes every
    // column before the keys are found.
    return !m_notNull.contains(column);
}

// Judged from the cell's value alone: in SQLite a type belongs to the stored value, and one column
// can hold several.
int SQLiteResultSetViewControllerHelper::dataTypeForTableColumn(const QString&, const QVariant& object)
{
    switch (object.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return DateTime;
    case QMetaType::QString:
        return Text;
    default:
        return VTUndecodedText::isUndecodedText(object) ? Text : PlainValue;
    }
}

std::shared_ptr<VTQueryLoader> SQLiteResultSetViewControllerHelper::createQueryLoaderForDeleteFromTable(
    const QString& table, const QStringList& columns, const QList<QVariantList>& data)
{
    // The key columns come first; the grid's other columns after them are values the row
    // must still hold. Before the keys are known every column counts as a key.
    qsizetype keyCount = -1;
    if (m_primaryKeyNames) {
        keyCount = 0;
        // Counts the leading run only: with the key id and the columns id, name, the count is 1
        // and name becomes a value to check. If the first column is no key the count is 0, and the
        // loader reports an error for the rows instead of writing a script.
        while (keyCount < columns.size() && m_primaryKeyNames->contains(columns.at(keyCount)))
            ++keyCount;
    }
    return std::make_shared<SQLiteScriptDeleteDataFromTableQueryLoader>(table, columns, data, m_bytewiseKeys,
                                                                        keyCount);
}

QString SQLiteResultSetViewControllerHelper::keyCondition(const QString& column, const QString& escapedName,
                                                          const QVariant& value, const QString& literal) const
{
    const QString equal = escapedName + QStringLiteral(" = ") + literal;
    const bool text = value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value);
    // Collation matters only between texts, so a number or a blob needs no second comparison.
    if (!text || !m_bytewiseKeys.contains(column))
        return equal;
    // On a NOCASE column, name = 'a' also finds a row holding 'A'; the added name COLLATE BINARY =
    // 'a' leaves only the exact text.
    return equal + QStringLiteral(" AND ") + escapedName + QStringLiteral(" COLLATE BINARY = ") + literal;
}

QString SQLiteResultSetViewControllerHelper::updateQueryForTable(const QString& table, const QString&,
                                                                 const QString& setClause, const QString& whereClause)
{
    // Only the table name is quoted here; both clauses go in as they are and must already be
    // finished SQL.
    return vtFormat("UPDATE\r\n\t%@\r\nSET\r\n\t%@\r\nWHERE\r\n\t%@\r\n",
                    SQLiteClient::clientClass().escapeTableNameIfRequired(table), setClause, whereClause);
}

QString SQLiteResultSetViewControllerHelper::shownValueCondition(const QString&, const QString& escapedName,
                                                                 const QVariant& value, const QString& literal) const
{
    // Handled apart from the literal, so a NULL cell does not depend on how the caller wrote it.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("+") + escapedName + QStringLiteral(" IS NULL");
    const bool text = value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value);
    // The unary plus takes away the column's affinity: a TEXT column holding '1' satisfies c = 1
    // but not +c IS 1. It does not take away the collation, hence the explicit COLLATE BINARY for
    // a text.
    return QStringLiteral("+") + escapedName + QStringLiteral(" IS ") + literal
           + (text ? QStringLiteral(" COLLATE BINARY") : QString());
}

bool SQLiteResultSetViewControllerHelper::changeMayReachOtherRows(const QString& table, const QString& schema) const
{
    const auto details = sqliteDetails(databaseConnectionDetails());
    const std::shared_ptr<SQLiteConnection> database = details ? details->database() : nullptr;
    // Without a connection nothing can be ruled out, so the cautious answer is yes.
    if (!database)
        return true;
    return SQLiteSingleRowStatement::mayReachOtherRows(*database, table,
                                                       schema.isEmpty() ? QStringLiteral("main") : schema);
}
