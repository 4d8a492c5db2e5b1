/*
 * Keeps the recent paths and the selected row, and works out texts, tooltips and colours from them
 * on request. The sample row is not stored: it is the index just past the last path, so it moves
 * as the list changes. New paths reset the whole model, while a new selection only has the
 * affected rows repainted.
 */
#include "RecentFilesTableModel.h"

#include "VTFormat.h"

#include <QFileInfo>

RecentFilesTableModel::RecentFilesTableModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void RecentFilesTableModel::setRecentDocuments(const QStringList& paths)
{
    beginResetModel();
    m_recentDocuments = paths;
    // The old number could point at a different file in the new list.
    m_selectedRow = -1;
    endResetModel();
}

void RecentFilesTableModel::setSelectedRow(int row)
{
    if (row == m_selectedRow)
        return;
    const int previous = m_selectedRow;
    m_selectedRow = row;
    // Both the row losing the selection and the one gaining it change colour. Either may be -1,
    // which the range test skips.
    for (const int changed : {previous, row}) {
        if (changed >= 0 && changed < rowCount())
            emit dataChanged(index(changed), index(changed), {FirstLineColorRole, SecondLineColorRole});
    }
}

QString RecentFilesTableModel::textForRow(int row) const
{
    // Leaves only recent rows for at() further down, once the sample row has been dealt with.
    if (row < 0 || row > sampleRow())
        return QString();
    if (row == sampleRow())
        return vtFormat("%@\r\n%@", "  Sakila Sample Database", "  Opens a new copy of the Sakila database");
    const QString& path = m_recentDocuments.at(row);
    return vtFormat("  %@\r\n  %@", QFileInfo(path).fileName(), path);
}

int RecentFilesTableModel::rowCount(const QModelIndex& parent) const
{
    // Rows of a list have no children, hence 0 for a valid parent. Two recent files give 3 rows,
    // and an empty list still gives 1.
    return parent.isValid() ? 0 : int(m_recentDocuments.size()) + 1;
}

QVariant RecentFilesTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool selected = index.row() == m_selectedRow;
    switch (role) {
    case Qt::DisplayRole:
        return textForRow(index.row());
    case Qt::ToolTipRole:
        // The sample row has no path, so it gets no tooltip.
        return index.row() < sampleRow() ? m_recentDocuments.at(index.row()) : QVariant();
    case FirstLineColorRole:
        return selected ? QColor(Qt::white) : QColor(Qt::black);
    case SecondLineColorRole:
        return selected ? QColor(Qt::lightGray) : QColor(Qt::gray);
    default:
        return {};
    }
}
