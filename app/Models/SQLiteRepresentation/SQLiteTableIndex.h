#pragma once

#include "SQLObject.h"
#include "SQLiteCompactText.h"

#include <QList>
#include <QString>

#include <memory>

class SQLiteTable;
class SQLiteTableColumn;
class SQLTableIndexColumn;

// One explicit index of a table.
class SQLiteTableIndex : public SQLObject
{
public:
    SQLiteTableIndex() = default;

    [[nodiscard]] QString displayName() const override;
    [[nodiscard]] QString generateDrop() const override;
    [[nodiscard]] QString nameForQuery() const override;

    // Appends an index column named like `column`.
    void addColumn(const SQLiteTableColumn& column, const QString& sortDirection, const QString& collation);
    void addColumn(const QString& columnName, const QString& sortDirection, const QString& collation);
    [[nodiscard]] qsizetype numberOfColumns() const { return m_indexColumns.size(); }
    // The caller keeps `index` below numberOfColumns().
    [[nodiscard]] std::shared_ptr<SQLTableIndexColumn> columnAtIndex(qsizetype index) const;
    void deleteColumnAtIndex(qsizetype index);
    // Every index column named exactly `oldName` takes `newName`.
    void renameColumn(const QString& oldName, const QString& newName);
    // "last_name COLLATE NOCASE DESC, first_name".
    [[nodiscard]] QString columnDisplay() const;

    // The table that holds the index (not owned).
    [[nodiscard]] std::shared_ptr<SQLiteTable> table() const { return m_table.lock(); }
    void setTable(const std::shared_ptr<SQLiteTable>& table) { m_table = table; }
    [[nodiscard]] const QString& indexName() const { return m_indexName; }
    void setIndexName(const QString& name) { m_indexName = name; }
    [[nodiscard]] bool unique() const { return m_unique; }
    void setUnique(bool unique) { m_unique = unique; }
    [[nodiscard]] QList<std::shared_ptr<SQLTableIndexColumn>> indexColumns() const { return m_indexColumns; }
    void setIndexColumns(const QList<std::shared_ptr<SQLTableIndexColumn>>& columns) { m_indexColumns = columns; }
    // The CREATE INDEX statement as SQLite stores it; none for an index made by the designer.
    [[nodiscard]] QString origionalSQL() const { return m_origionalSQL.toString(); }
    void setOrigionalSQL(const QString& sql) { m_origionalSQL = SQLiteCompactText(sql); }
    // Notes the keys as they now stand, as read with the stored statement.
    void markKeysAsRead() { m_keysAsRead = keySignature(); }
    void setKeysAsRead(const QString& signature) { m_keysAsRead = signature; }
    [[nodiscard]] const QString& keysAsRead() const { return m_keysAsRead; }
    // The keys (columns, directions, collations, uniqueness) are those read with the
    // stored statement: nothing since has changed what it says.
    [[nodiscard]] bool keysAreAsRead() const { return !m_keysAsRead.isEmpty() && m_keysAsRead == keySignature(); }
    // The index has a WHERE clause: it covers, and keeps unique, only some rows.
    [[nodiscard]] bool isPartial() const { return m_isPartial; }
    void setIsPartial(bool value) { m_isPartial = value; }
    // Some of its keys are expressions, which indexColumns does not list.
    [[nodiscard]] bool hasExpressions() const { return m_hasExpressions; }
    void setHasExpressions(bool value) { m_hasExpressions = value; }
    // A unique index on plain columns, not partial: equal values name one row.
    [[nodiscard]] bool identifiesRows() const
    {
        return m_unique && !m_isPartial && !m_hasExpressions && !m_indexColumns.isEmpty();
    }

private:
    [[nodiscard]] QString keySignature() const;

    std::weak_ptr<SQLiteTable> m_table;
    QString m_indexName;
    bool m_unique = false;
    QList<std::shared_ptr<SQLTableIndexColumn>> m_indexColumns;
    SQLiteCompactText m_origionalSQL;
    bool m_isPartial = false;
    bool m_hasExpressions = false;
    QString m_keysAsRead;
};
