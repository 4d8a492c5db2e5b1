#pragma once

#include "ResultSetViewControllerHelper.h"
#include "SQLiteStatementDescription.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SQLiteConnection;

// The SQLite companion of a result grid. A result becomes editable only when SQLite
// says every column of it is read straight from one and the same table, under the
// column's own name, without joins, compound parts, subqueries, views or common table
// expressions, and the result holds every primary-key column of that table: then a
// key names exactly the row each cell was read from.
//
// Must be owned by a shared_ptr: the key search finishes later on the main thread and
// is dropped when the companion has gone.
class SQLiteResultSetViewControllerHelper : public ResultSetViewControllerHelper,
                                            public std::enable_shared_from_this<SQLiteResultSetViewControllerHelper>
{
public:
    using ResultSetViewControllerHelper::ResultSetViewControllerHelper;

    // Null until the keys are found.
    [[nodiscard]] std::optional<QStringList> primaryKeyColumnNames() override;
    // Main thread. Asks SQLite about executedQuery() on a global queue and, back on the
    // main thread, the document for the table's keys; the delegate is told
    // loadedPrimaryKeysForTable(table, null) once when the result is editable, and
    // nothing otherwise. A later call supersedes an earlier one still under way.
    void beginLoadingPrimaryKeys() override;
    // 2 for a date, 1 for a text, 0 for anything else.
    [[nodiscard]] int dataTypeForTableColumn(const QString& column, const QVariant& object) override;
    // A SQLiteScriptDeleteDataFromTableQueryLoader for the rows' key values.
    [[nodiscard]] std::shared_ptr<VTQueryLoader> createQueryLoaderForDeleteFromTable(
        const QString& table, const QStringList& columns, const QList<QVariantList>& data) override;
    // "UPDATE\r\n\t<table>\r\nSET\r\n\t<set>\r\nWHERE\r\n\t<where>\r\n" with the table
    // name quoted; the schema is ignored.
    [[nodiscard]] QString updateQueryForTable(const QString& table, const QString& schema, const QString& setClause,
                                              const QString& whereClause) override;
    // A key text of a column whose collation is not BINARY is compared byte for byte too:
    // the key may be unique only under another collation than the column's.
    [[nodiscard]] QString keyCondition(const QString& column, const QString& escapedName, const QVariant& value,
                                       const QString& literal) const override;
    // "+name IS literal": the value as stored, without the column's affinity, a text byte
    // for byte; "+name IS NULL" for NULL.
    [[nodiscard]] QString shownValueCondition(const QString& column, const QString& escapedName, const QVariant& value,
                                              const QString& literal) const override;
    // SQLiteSingleRowStatement::mayReachOtherRows on the document's connection ("main"
    // when no schema is named). Main thread.
    [[nodiscard]] bool changeMayReachOtherRows(const QString& table, const QString& schema) const override;
    // A generated column of the table is read-only, with the reason.
    [[nodiscard]] QString readOnlyReason(const QString& column) const override;
    // NULL is typed into a NOT NULL column as the word.
    [[nodiscard]] bool allowsNull(const QString& column) const override;
    // The key columns (as the result spells them) whose collation is not BINARY.
    [[nodiscard]] const QStringList& keysComparedBytewise() const { return m_bytewiseKeys; }

    [[nodiscard]] const std::optional<QStringList>& internalPrimaryKeyNames() const { return m_primaryKeyNames; }
    void setInternalPrimaryKeyNames(const std::optional<QStringList>& names) { m_primaryKeyNames = names; }

    // Whether a key search started by beginLoadingPrimaryKeys has not finished yet.
    [[nodiscard]] bool isLoadingPrimaryKeys() const { return m_loading; }

    // The table every column of the described statement is read from, when the
    // statement qualifies for editing (see the class comment, keys aside); empty
    // otherwise. `sql` is the statement's text.
    [[nodiscard]] static QString editableTableForStatement(const QString& sql,
                                                           const SQLiteStatementDescription& description);

private:
    struct EditableSource
    {
        // Empty when the result cannot be edited.
        QString table;
        // The result's column names.
        QStringList columns;
    };

    // Background work of the connection: what the query reads. Waits until no other
    // statement wants the connection, and gives up once `stop` answers YES.
    [[nodiscard]] static EditableSource findEditableTable(const std::shared_ptr<SQLiteConnection>& database,
                                                          const QString& sql, const std::function<bool()>& stop);
    void finishLoadingPrimaryKeys(quint64 generation, const EditableSource& source);

    std::optional<QStringList> m_primaryKeyNames;
    QStringList m_bytewiseKeys;
    // By the result's column names, once the keys are found: why a column is read-only,
    // and the columns that allow no NULL.
    QHash<QString, QString> m_readOnlyReasons;
    QSet<QString> m_notNull;
    quint64 m_generation = 0;
    bool m_loading = false;
};
