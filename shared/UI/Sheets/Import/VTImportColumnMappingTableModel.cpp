/*
 * Presents a column mapping to a Qt table view while storing nothing but the column identifiers
 * and titles. Reads, edits and editability questions are turned from a column number into its
 * identifier and passed to the data source, which must outlive the model's use by a view. After a
 * change in the source, reload makes the views ask again.
 */
#include "VTImportColumnMappingTableModel.h"

#include "VTImportColumnMappingDataSource.h"

VTImportColumnMappingTableModel::VTImportColumnMappingTableModel(VTImportColumnMappingDataSource* dataSource,
                                                                 QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_sheet(dataSource)
    , m_columns(std::move(columns))
{
}

int VTImportColumnMappingTableModel::columnOf(const QString& identifier) const
{
    // Gives -1 for an unknown identifier, which setColumnTitle tests before it indexes the list.
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).identifier == identifier)
            return int(i);
    }
    return -1;
}

void VTImportColumnMappingTableModel::setColumnTitle(const QString& identifier, const QString& title)
{
    const int column = columnOf(identifier);
    if (column < 0)
        return;
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void VTImportColumnMappingTableModel::reload()
{
    // A full reset suits edits that reach beyond one cell, such as another target table, which
    // changes every row. Views lose their selection and open editors with it.
    beginResetModel();
    endResetModel();
}

int VTImportColumnMappingTableModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, so a valid parent answers 0.
    return parent.isValid() ? 0 : m_sheet->numberOfRows();
}

int VTImportColumnMappingTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant VTImportColumnMappingTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString& identifier = m_columns.at(index.column()).identifier;
    const bool isCheckBox = identifier == QLatin1String("AllowNull");
    if (isCheckBox && role == Qt::CheckStateRole)
        return m_sheet->objectValue(identifier, index.row()).toBool() ? Qt::Checked : Qt::Unchecked;
    // The other roles stay empty, so no text such as "true" is drawn beside the box.
    if (isCheckBox)
        return {};
    if (role == Qt::EditRole && identifier == QLatin1String("targetColumn")) {
        // The editor works with an item index, not a title. With the titles "<SKIP>", "id", "name"
        // the value "name" gives 2; a value not in the list gives -1, which the next line raises
        // to 0, the skip item.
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
    const QString& identifier = m_columns.at(index.column()).identifier;
    // The view sends a Qt::CheckState, so the comparison turns it into the bool the data source
    // expects; a partly checked state counts as false.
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
    const QString& identifier = m_columns.at(index.column()).identifier;
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    const bool editable = m_sheet->shouldEditTableColumn(identifier, index.row());
    if (identifier == QLatin1String("AllowNull")) {
        // The box is checkable in every row but enabled just where the source allows it, so a
        // fixed value is still shown, greyed.
        flags |= Qt::ItemIsUserCheckable;
        if (m_sheet->isCheckBoxEnabled(index.row()))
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
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return {};
    return m_columns.at(section).title;
}
