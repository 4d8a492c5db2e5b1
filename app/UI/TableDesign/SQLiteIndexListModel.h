#pragma once

#include <QAbstractTableModel>

#include <memory>

class SQLiteTable;

// The indexes of a table, one row each: name, columns (as one text) and whether it is
// unique.
class SQLiteIndexListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, ColumnsColumn = 1, UniqueColumn = 2 };

    explicit SQLiteIndexListModel(QObject* parent = nullptr);

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    void reloadData();

    // "Name" the index's name, "Columns" its column display, "Unique" its flag as a
    // boolean; the empty text for other identifiers and rows past the end.
    [[nodiscard]] QVariant objectValue(const QString& identifier, int row) const;
    [[nodiscard]] static QString identifier(int column);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<SQLiteTable> m_table;
};
