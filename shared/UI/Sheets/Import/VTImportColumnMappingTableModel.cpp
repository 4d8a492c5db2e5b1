#include "VTImportColumnMappingTableModel.h"

#include "VTImportTableColumnMappingWindowController.h"

VTImportColumnMappingTableModel::VTImportColumnMappingTableModel(VTImportTableColumnMappingWindowController* sheet)
    : QAbstractTableModel(sheet)
    , m_sheet(sheet)
    , m_typeHeader(tr("Target column type"))
{
}

void VTImportColumnMappingTableModel::setTypeHeader(const QString& header)
{
    m_typeHeader = header;
    emit headerDataChanged(Qt::Horizontal, columnOf(QStringLiteral("ColumnType")), columnOf(QStringLiteral("ColumnType")));
}

void VTImportColumnMappingTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

int VTImportColumnMappingTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_sheet->numberOfRows();
}

int VTImportColumnMappingTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Identifiers.size());
}

QVariant VTImportColumnMappingTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString& identifier = Identifiers.at(index.column());
    const bool isCheckBox = identifier == QLatin1String("AllowNull");
    if (isCheckBox && role == Qt::CheckStateRole)
        return m_sheet->objectValue(identifier, index.row()).toBool() ? Qt::Checked : Qt::Unchecked;
    if (isCheckBox)
        return {};
    if (role == Qt::EditRole && identifier == QLatin1String("targetColumn")) {
        const qsizetype item = m_sheet->targetColumnTitles().indexOf(m_sheet->objectValue(identifier, index.row()).toString());
        return int(std::max<qsizetype>(item, 0));
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_sheet->objectValue(identifier, index.row());
    return {};
}

bool VTImportColumnMappingTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const QString& identifier = Identifiers.at(index.column());
    if (role == Qt::CheckStateRole && identifier == QLatin1String("AllowNull"))
        m_sheet->setObjectValue(value.toInt() == Qt::Checked, identifier, index.row());
    else if (role == Qt::EditRole)
        m_sheet->setObjectValue(value, identifier, index.row());
    else
        return false;
    return true;
}

Qt::ItemFlags VTImportColumnMappingTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const QString& identifier = Identifiers.at(index.column());
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    const bool editable = m_sheet->shouldEditTableColumn(identifier, index.row());
    if (identifier == QLatin1String("AllowNull")) {
        // The check box follows the new table only, like the type text.
        const bool newTable = m_sheet->shouldEditTableColumn(QStringLiteral("ColumnType"), index.row());
        flags |= Qt::ItemIsUserCheckable;
        if (newTable)
            flags |= Qt::ItemIsEnabled;
        return flags;
    }
    flags |= Qt::ItemIsEnabled;
    if (editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant VTImportColumnMappingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Identifiers.size())
        return {};
    switch (section) {
    case 0:
        return tr("Import column");
    case 1:
    case 2:
        return tr("Target column");
    case 3:
        return m_typeHeader;
    default:
        return tr("Allow NULL");
    }
}
