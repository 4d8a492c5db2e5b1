#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class VTImportColumnMappingDataSource;

// A column-mapping grid: one row per import column, the columns named by identifiers,
// every cell asked of the data source. "AllowNull" is a check-box column; the others are
// text, and "targetColumn" is edited through VTImportTargetColumnDelegate.
class VTImportColumnMappingTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString identifier;
        QString title;
    };

    VTImportColumnMappingTableModel(VTImportColumnMappingDataSource* dataSource, QList<Column> columns,
                                    QObject* parent);

    [[nodiscard]] int columnOf(const QString& identifier) const;
    void setColumnTitle(const QString& identifier, const QString& title);
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    VTImportColumnMappingDataSource* m_sheet;
    QList<Column> m_columns;
};
