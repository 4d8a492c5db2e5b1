#pragma once

#include "SQLObject.h"
#include "SQLiteSchemaFacts.h"
#include "SQLiteCompactText.h"
#include "SQLiteTableClauses.h"
#include "SQLiteTableTrigger.h"

#include <QIcon>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>

class SQLiteChange;
class SQLiteTableColumn;
class SQLiteTableForeignKey;
class SQLiteTableIndex;
class VTError;

// A table or a view of an SQLite schema, with its columns, indexes, foreign keys and
// triggers. Lists are values: a change stores a new list, so a list read earlier keeps
// its contents.
//
// A table read from a database keeps its columns and indexes as facts of the load
// (SQLiteSchemaFacts) until something asks for their models (columns, primary keys,
// UNIQUE groups, indexes, or anything that works with them); the models are made then,
// once, whichever thread asks. Column names and counts are answered from the facts
// without making models.
class SQLiteTable : public SQLObject, public std::enable_shared_from_this<SQLiteTable>
{
public:
    // One member of a table-level UNIQUE group.
    struct UniqueEntry
    {
        std::shared_ptr<SQLiteTableColumn> column;
        // "ASC"/"DESC", or none.
        std::optional<QString> sortOrder;
    };
    using UniqueGroup = QList<UniqueEntry>;

    SQLiteTable() = default;

    // The domain of the errors of the row statements and of running them.
    static inline const QString RowStatementErrorDomain = QStringLiteral("SQLiteRowStatement");
    // A text given for a date column that is not a date.
    static constexpr int UnreadableDateErrorCode = 1;
    // A statement meant for one row changed another number of rows (undone).
    static constexpr int RowCountErrorCode = 2;

    // The identifier rule of every generated statement. A name is written bare only
    // when it is an ASCII identifier ([A-Za-z_][A-Za-z0-9_]*) that is not an SQLite
    // keyword; otherwise it goes between double quotes with inner double quotes
    // doubled. Nothing is ever removed from the name, so any name read from a
    // database comes back to the same table. A null name stays null.
    [[nodiscard]] static QString escapeTableNamed(const QString& name);
    // The exact inverse of escapeTableNamed: a well-formed double-quoted identifier
    // loses its quotes and its doubled inner quotes; any other text is returned as is.
    [[nodiscard]] static QString unescapeTableNamed(const QString& text);
    // Whether SQLite reserves the word (compared case-insensitively).
    [[nodiscard]] static bool isKeyword(const QString& word);

    [[nodiscard]] QString nameForQuery() const override;
    // "Table: actor" or "View: v".
    [[nodiscard]] QString displayName() const override;
    [[nodiscard]] QString generateDrop() const override;

    // Only CSVFILE virtual tables count as virtual; tables of other modules stay editable.
    [[nodiscard]] bool isVirtual() const { return m_isVirtual; }
    [[nodiscard]] bool canBeModified() const;
    [[nodiscard]] QIcon image() const;
    // The distinct column names, in no defined order.
    [[nodiscard]] QStringList columnNames() const;
    [[nodiscard]] qsizetype columnCount() const;
    // The first column named exactly `name` (case-sensitive).
    [[nodiscard]] std::shared_ptr<SQLiteTableColumn> getColumnByName(const QString& name) const;
    // A primary key or a unique index.
    [[nodiscard]] bool hasUniqueColumn() const;
    // The SELECT of a view: the stored text after the AS that ends the view's head
    // (name and optional column list). None when the head cannot be read. Only views
    // have one.
    [[nodiscard]] std::optional<QString> origionalSQLViewStatement() const;
    [[nodiscard]] QString description() const;

    // Row statements of the data tab. A row maps each column name (exactly as in the
    // model) to its value, an invalid QVariant standing for NULL; the parameter
    // dictionary maps parameter names without their colon to values. INSERT and
    // UPDATE fail (empty text, `error` set) when a date column gets a text that is not
    // a date; generated columns are never written.
    // A row that names no column takes every column's default ("DEFAULT VALUES").
    [[nodiscard]] QString generateInsertForRow(const QVariantMap& row, QVariantMap* queryParams,
                                               VTError* error = nullptr) const;
    // Assigns only the columns whose value in `newRow` differs from `oldRow` (value, NULL
    // or storage class), an AUTOINCREMENT key too: a value read and not edited is never
    // written back, one edited always is. Empty, with no error, when no column differs.
    // The row is named by the key of `oldRow` and must still hold every value of `shownRow`
    // (generateShownValuesClause; `oldRow` where none is given).
    [[nodiscard]] QString generateUpdateForRow(const QVariantMap& oldRow, const QVariantMap& newRow,
                                               QVariantMap* queryParams, VTError* error = nullptr,
                                               const QVariantMap* shownRow = nullptr) const;
    // Named by its key, and only while it still holds every value of `row`.
    [[nodiscard]] QString generateDeleteForRow(const QVariantMap& row, QVariantMap* queryParams) const;
    // The conditions that the row still holds each value `row` gives for a column of the
    // model (a grid's row as read: blobs and NULLs too), each as " AND +column IS :svN",
    // a text compared byte for byte: a row changed since it was read (by a REPLACE that
    // took its key, a trigger, another program) matches no more, and nothing is written.
    // The unary plus compares the values as stored, without the column's affinity. The
    // parameters are added to `queryParams`; empty when `row` names no column.
    [[nodiscard]] QString generateShownValuesClause(const QVariantMap& row, QVariantMap* queryParams) const;
    // The value INSERT and UPDATE write for `value` in `column`: a text typed into a date
    // column as its stored number (SQLiteTimestamp), anything else as it is; none, with
    // `error` set, for a text a date column cannot take.
    [[nodiscard]] static std::optional<QVariant> valueToStore(const SQLiteTableColumn& column, const QVariant& value,
                                                              VTError* error);
    // The condition that picks out the row: its primary key, else a unique index on
    // NOT NULL columns, else its rowid (rowIdAlias() in the row) in a rowid table.
    // Where none of these exists (views), the first unique index with a value, else
    // every column (a text byte for byte). A key compares under its own collation, not the column's: a key text
    // under a collation of the column's that is not BINARY is compared byte for byte too,
    // as the key may be unique only so. Begins with a blank.
    [[nodiscard]] QString generateClauseForRow(const QVariantMap& row, QVariantMap* queryParams) const;
    // Whether the column compares its texts byte for byte (BINARY, its own or by default).
    [[nodiscard]] static bool hasBinaryCollation(const SQLiteTableColumn& column);
    // Appends condition number `index` for `column` (a table or an index column), compared
    // under `collation` when one is named (a bare collation name).
    static void generateClause(const QVariant& value, QVariantMap& params, const SQLNameForQueryObject& column,
                               qsizetype index, QString& clause, const QString& collation = QString());
    // The WHERE clause of the filter bar: the three lists are parallel; `join` is "AND" or "OR".
    [[nodiscard]] QString generateClauseWith(const QStringList& columns, const QStringList& conditions,
                                             const QVariantList& values, QVariantMap* queryParams,
                                             const QString& join) const;
    [[nodiscard]] QString csvColumnsForQuery() const;

    // The name under which a rowid table's rowid can be selected: "rowid", or "_rowid_"
    // or "oid" when a column takes that name; none for views, WITHOUT ROWID tables and
    // tables whose columns take all three.
    [[nodiscard]] QString rowIdAlias() const;
    // Whether generateClauseForRow may key on the rowid: the data tab then reads the
    // rowid along with the row under rowIdAlias().
    [[nodiscard]] bool keysByRowId() const;

    // What the CREATE text holds beyond the model ("CHECK", "GENERATED", "STRICT",
    // "ON CONFLICT", "DEFERRABLE"). A table rebuilt from the model would lose these
    // clauses: the rebuild carries them over from origionalSQL or refuses.
    [[nodiscard]] QStringList clausesOutsideModel() const;
    void setClausesOutsideModel(const QStringList& clauses);
    // What a table rebuilt from the model keeps of its CREATE text beyond the model: read
    // from origionalSQL, or (a working copy) copied and edited along with the columns.
    // Empty for views and virtual tables.
    [[nodiscard]] SQLiteTableClauses clauses() const;
    // What of the CREATE text a rebuild cannot keep (clauses().uncarried()).
    [[nodiscard]] QStringList uncarriedClauses() const;

    // Editing a working copy. Nothing here touches the database: the rebuild applies
    // the edited copy. Positions are the caller's to keep in range.
    //
    // A deep copy under the same name. A table's copy has no stored CREATE text and no
    // row count (it describes a table not yet made); a view's keeps its text. Indexes
    // keep their stored text so that partial and expression indexes can be made again.
    [[nodiscard]] std::shared_ptr<SQLiteTable> copyTable() const;
    // Appends a column of type char(128) that allows NULL; without a name it takes the
    // first free "NewColumn<n>" (compared case-insensitively).
    std::shared_ptr<SQLiteTableColumn> addDefaultColumn(const std::optional<QString>& name = std::nullopt);
    // Appends a non-unique index on the first column, named with the first free
    // "NewIndex<n>". The table has at least one column.
    std::shared_ptr<SQLiteTableIndex> addDefaultIndex();
    // Appends an AFTER INSERT trigger named one above the highest "NewTrigger<n>".
    std::shared_ptr<SQLiteTableTrigger> addDefaultTrigger();
    // Appends a foreign key from the first column to this table, for the user to aim.
    std::shared_ptr<SQLiteTableForeignKey> addDefaultForeignKey();
    // Removes the column with every foreign-key, index, primary-key and unique-group
    // reference to it, and the kept constraints that name it (clauses().dropped());
    // trigger texts stay as written.
    void removeColumnAtIndex(qsizetype index);
    // Renames the column in the columns, the index columns (exact match), the local
    // columns of the foreign keys and the kept clauses (case-insensitive match).
    void renameColumn(const QString& oldName, const QString& newName);
    void removeIndexAtIndex(qsizetype index);
    void removeTriggerAtIndex(qsizetype index);
    void removeForeignKeyAtIndex(qsizetype index);
    void addTrigger(const std::shared_ptr<SQLiteTableTrigger>& trigger);
    // The statement that makes each trigger, in trigger order.
    [[nodiscard]] QStringList queriesForTriggers() const;

    // Renaming. The two statements that rename a table through a process-unique name,
    // so that a new name differing only in letter case works too. SQLite renames no view:
    // a view is dropped and made again under the new name with its text otherwise as
    // stored, and its triggers, which go with it, are made again naming the new name.
    // Empty for a view whose stored text cannot be read.
    [[nodiscard]] QStringList generateRenameTable(const QString& newName) const;
    // A view's stored text with the references to the table `oldTableName` in its body
    // replaced by `newTableName` (quoted here); the stored text when there is none.
    [[nodiscard]] QString changesForTableNameForView(const QString& oldTableName, const QString& newTableName) const;
    // The change this table's text needs when the table `oldTableName` is renamed to
    // `newTableName`: its REFERENCES clauses rewritten, with as target a working copy
    // whose foreign keys reference the new name. None when the text does not change.
    [[nodiscard]] std::shared_ptr<SQLiteChange> changeForTable(const QString& oldTableName,
                                                               const QString& newTableName) const;
    // A working copy whose foreign keys to the table `oldTableName` point at a stand-in
    // of it named `newTableName`; a key's target is not owned, so the stand-ins are
    // handed to `standIns`. The copy of the renamed table itself takes the new name when
    // it references itself. `repointed` tells whether any key was changed.
    [[nodiscard]] std::shared_ptr<SQLiteTable> copyForRename(const QString& oldTableName, const QString& newTableName,
                                                             QList<std::shared_ptr<SQLiteTable>>* standIns,
                                                             bool* repointed) const;

    [[nodiscard]] QString origionalSQL() const { return m_origionalSQL.toString(); }
    void setOrigionalSQL(const QString& sql) { m_origionalSQL = SQLiteCompactText(sql); }
    [[nodiscard]] bool isView() const { return m_isView; }
    void setIsView(bool value) { m_isView = value; }
    // Whether SQLite writes this change through: always for a table, for a view only
    // when one of its INSTEAD OF triggers stands in for the change.
    [[nodiscard]] bool acceptsChange(SQLiteTableTrigger::Event event) const;
    [[nodiscard]] bool withoutRowId() const { return m_withoutRowId; }
    void setWithoutRowId(bool value) { m_withoutRowId = value; }
    // As stored in sqlite_master, without quotes.
    [[nodiscard]] const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // Counted in the background while the interface reads it.
    [[nodiscard]] std::optional<qint64> rowCount() const;
    void setRowCount(std::optional<qint64> count);
    [[nodiscard]] QList<std::shared_ptr<SQLiteTableColumn>> columns() const;
    void setColumns(const QList<std::shared_ptr<SQLiteTableColumn>>& columns);
    // The columns, primary key, UNIQUE groups and indexes as a load read them, their models
    // made on first need; replaces any such models the table has.
    void setFacts(std::shared_ptr<const SQLiteSchemaFacts> facts, SQLiteSchemaFacts::Range range);
    // The module clause of a virtual table, from USING to the end.
    [[nodiscard]] const QString& virtualModDetails() const;
    void setVirtualModDetails(const QString& details);
    [[nodiscard]] QList<std::shared_ptr<SQLiteTableColumn>> primaryKeys() const;
    void setPrimaryKeys(const QList<std::shared_ptr<SQLiteTableColumn>>& keys);
    [[nodiscard]] QList<UniqueGroup> uniqueColumns() const;
    void setUniqueColumns(const QList<UniqueGroup>& groups);
    [[nodiscard]] QList<std::shared_ptr<SQLiteTableIndex>> indexes() const;
    void setIndexes(const QList<std::shared_ptr<SQLiteTableIndex>>& indexes);
    [[nodiscard]] qsizetype indexCount() const;
    [[nodiscard]] QList<std::shared_ptr<SQLiteTableForeignKey>> foreignKeys() const;
    void setForeignKeys(const QList<std::shared_ptr<SQLiteTableForeignKey>>& keys);
    [[nodiscard]] QList<std::shared_ptr<SQLiteTableTrigger>> triggers() const;
    void setTriggers(const QList<std::shared_ptr<SQLiteTableTrigger>>& triggers);

private:
    // The first unique index on plain NOT NULL columns: its values name exactly one row.
    [[nodiscard]] std::shared_ptr<SQLiteTableIndex> notNullUniqueIndex() const;
    // Makes the column models from the facts, unless they are made.
    void makeModels() const;

    // What a table read from a database has only once its models are made, and what an
    // edited table has.
    struct Models
    {
        QList<std::shared_ptr<SQLiteTableColumn>> columns;
        QList<std::shared_ptr<SQLiteTableColumn>> primaryKeys;
        QList<UniqueGroup> uniqueColumns;
        QList<std::shared_ptr<SQLiteTableIndex>> indexes;
    };
    // What few tables of a large schema have: nothing is kept for the others.
    struct Rare
    {
        QString virtualModDetails;
        QList<std::shared_ptr<SQLiteTableForeignKey>> foreignKeys;
        QList<std::shared_ptr<SQLiteTableTrigger>> triggers;
        QStringList clausesOutsideModel;
        // A working copy's own clauses, or a table's once a column edit changed them.
        std::optional<SQLiteTableClauses> clauses;
    };
    // Empty when there are none; the caller has made the models first where it needs them.
    [[nodiscard]] const Models& models() const;
    // Makes the models first.
    Models& mutableModels();
    [[nodiscard]] const Rare& rare() const;
    Rare& mutableRare();

    // A count of none.
    static constexpr qint64 NoRowCount = std::numeric_limits<qint64>::min();

    // Ordered so that a schema of thousands of tables wastes no padding.
    SQLiteCompactText m_origionalSQL;
    QString m_name;
    std::atomic<qint64> m_rowCount{NoRowCount};
    mutable QMutex m_modelsMutex;
    // Until the models are made: the facts they are made from.
    mutable std::shared_ptr<const SQLiteSchemaFacts> m_facts;
    SQLiteSchemaFacts::Range m_factRange;
    mutable std::atomic<bool> m_modelsMade{true};
    bool m_isView = false;
    bool m_withoutRowId = false;
    bool m_isVirtual = false;
    // Made under the mutex, published by m_modelsMade.
    mutable std::unique_ptr<Models> m_models;
    std::unique_ptr<Rare> m_rare;
};
