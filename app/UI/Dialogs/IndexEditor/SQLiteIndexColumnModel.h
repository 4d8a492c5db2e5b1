#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

class SQLiteTable;
class SQLiteTableIndex;

// The columns of one index being edited: per row the indexed column (chosen from the
// table's columns), its sort order (none, "ASC" or "DESC") and its collation. Edits
// change the index object at once.
class SQLiteIndexColumnModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColumnColumn = 0, SortOrderColumn = 1, CollationColumn = 2 };

    explicit SQLiteIndexColumnModel(QObject* parent = nullptr);

    void setIndex(const std::shared_ptr<SQLiteTable>& table, const std::shared_ptr<SQLiteTableIndex>& index);
    void reloadData();

    [[nodiscard]] static QString identifier(int column);
    // The pop-up items of a cell: the table's column names in column order, or an empty
    // item, "ASC" and "DESC"; none for the collation.
    [[nodiscard]] QStringList items(int column) const;
    // The item a pop-up cell shows chosen: the column of that name, the sort order in
    // upper case (a lower-case one is found too); -1 for none.
    [[nodiscard]] int selectedItem(int column, int row) const;
    // The collation for "Collation"; the empty text for the pop-ups and anything else.
    [[nodiscard]] QVariant objectValue(const QString& identifier, int row) const;
    // "Column": the position of the chosen table column; "SortOrder": 0 none, 1 "ASC",
    // 2 "DESC" (other values change nothing); "Collation": the text.
    void setObjectValue(const QVariant& value, const QString& identifier, int row);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    std::shared_ptr<SQLiteTable> m_table;
    std::shared_ptr<SQLiteTableIndex> m_index;
};
