#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class VTImportTableColumnMappingWindowController;

// The mapping sheet's grid: one row per import column; every cell is asked of the sheet
// by its column identifier, so the sheet alone holds the mapping.
class VTImportColumnMappingTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static inline const QStringList Identifiers{QStringLiteral("importColumn"), QStringLiteral("targetColumn"),
                                                QStringLiteral("targetColumnText"), QStringLiteral("ColumnType"),
                                                QStringLiteral("AllowNull")};

    explicit VTImportColumnMappingTableModel(VTImportTableColumnMappingWindowController* sheet);

    [[nodiscard]] static int columnOf(const QString& identifier) { return int(Identifiers.indexOf(identifier)); }
    void setTypeHeader(const QString& header);
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    VTImportTableColumnMappingWindowController* m_sheet;
    QString m_typeHeader;
};
