#pragma once

#include <QAbstractTableModel>

#include <memory>

class SQLiteTable;

// The foreign keys of a table, one row each: its local columns, its target table and its
// target columns, each list as one text.
class SQLiteForeignKeyListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { LocalColumnsColumn = 0, TargetTableColumn = 1, TargetColumnsColumn = 2 };

    // Shown for a key whose target table is not in the schema.
    static inline const QString InvalidTableText = QStringLiteral("Invalid Table");

    explicit SQLiteForeignKeyListModel(QObject* parent = nullptr);

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    void reloadData();

    // "localColumns" and "targetColumns" the names joined by ", ", "targetTable" the target
    // table's name (InvalidTableText without one); any other identifier is answered with
    // itself; rows past the end give the empty text.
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
