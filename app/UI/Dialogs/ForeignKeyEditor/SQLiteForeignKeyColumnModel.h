#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

class SQLiteTable;
class SQLiteTableForeignKey;

// The column pairs of one foreign key being edited: per row a local column (chosen from
// the local table's columns) and a target column (chosen from the target table's). Edits
// change the key at once, each time with a new list.
class SQLiteForeignKeyColumnModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { LocalColumn = 0, TargetColumn = 1 };

    explicit SQLiteForeignKeyColumnModel(QObject* parent = nullptr);

    void setForeignKey(const std::shared_ptr<SQLiteTable>& localTable,
                       const std::shared_ptr<SQLiteTableForeignKey>& foreignKey);
    void reloadData();

    [[nodiscard]] static QString identifier(int column);
    // The pop-up items of a cell, in column order: the local table's column names, or
    // those of the key's target table (none without one).
    [[nodiscard]] QStringList items(int column) const;
    // The item whose title equals the cell's name; -1 for none.
    [[nodiscard]] int selectedItem(int column, int row) const;
    // The name at the row: "localColumn" or "targetColumn".
    [[nodiscard]] QString objectValue(const QString& identifier, int row) const;
    // `value` is the position of the chosen item; a negative or unknown one changes nothing.
    void setObjectValue(const QVariant& value, const QString& identifier, int row);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    std::shared_ptr<SQLiteTable> m_localTable;
    std::shared_ptr<SQLiteTableForeignKey> m_foreignKey;
};
