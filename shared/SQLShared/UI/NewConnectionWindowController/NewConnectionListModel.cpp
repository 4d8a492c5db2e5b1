/*
 * Presents the connection rows to a table view as text, icons and tool tips. It keeps shared
 * pointers to the row models and copies nothing out of them, so a change in a row shows once
 * reloadData() announces it. setConnections() swaps the whole list and resets the model, while
 * reloadData() leaves rows and selection in place.
 */
#include "NewConnectionListModel.h"

#include "ConnectionModel.h"
#include "SQLRecentConnection.h"
#include "SQLRecentConnectionClass.h"
#include "VTFormat.h"
#include "VTResourceLoader.h"

namespace {

// The address is tested before the error, the same order as the status text in data(), so icon and
// text agree even for a row that has both.
QString statusImageName(const ConnectionModel& row)
{
    if (!row.ipAddress().isEmpty())
        return QStringLiteral("ConnectionWindowStatusOnline");
    if (row.connectionError().isSet())
        return QStringLiteral("ConnectionWindowStatusOffline");
    return QStringLiteral("ConnectionWindowStatusUnknown");
}

} // namespace

NewConnectionListModel::NewConnectionListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

QStringList NewConnectionListModel::columnIdentifiers()
{
    return {QStringLiteral("ServerTypeImage"), QStringLiteral("name"), QStringLiteral("host"),
            QStringLiteral("details"), QStringLiteral("status")};
}

// The reset makes attached views drop their selection; a caller that wants to keep it has to
// select the row again afterwards.
void NewConnectionListModel::setConnections(const QList<std::shared_ptr<ConnectionModel>>& connections)
{
    beginResetModel();
    m_connections = connections;
    endResetModel();
}

void NewConnectionListModel::reloadData()
{
    // An empty model has no last row to name: rowCount() - 1 would be -1. With 3 rows the
    // announced range runs from (0, 0) to (2, 4).
    if (!m_connections.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int NewConnectionListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_connections.size());
}

int NewConnectionListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant NewConnectionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList titles{QString(), QStringLiteral("Name"), QStringLiteral("Server"),
                                    QStringLiteral("Details"), QStringLiteral("Status")};
    // value() gives an empty string for a section outside the list instead of asserting.
    return titles.value(section);
}

QVariant NewConnectionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_connections.size())
        return {};
    // The row pointer is dereferenced unchecked, so setConnections() must not be given null
    // entries; a row without a record is allowed and shows empty cells.
    const ConnectionModel& row = *m_connections.at(index.row());
    const SQLRecentConnection* record = row.recentConnection().get();
    if (!record)
        return {};
    switch (index.column()) {
    case ServerTypeImage:
        if (role == Qt::DecorationRole)
            return record->recentConnectionClass().icon32();
        break;
    case Name:
        if (role == Qt::DisplayRole)
            return record->alias();
        break;
    case Host:
        if (role == Qt::DisplayRole)
            return row.displayName() + QLatin1Char('\n') + record->serverHost();
        break;
    case Details:
        if (role == Qt::DisplayRole)
            return vtFormat("Username: %@", record->username()) + QLatin1Char('\n')
                   + vtFormat("Password specified: %@", record->rememberPassword() ? "YES" : "NO");
        break;
    // One state feeds three roles: text and tool tip, icon, and the icon's name. A row with
    // neither address nor error has no result yet and reads "Searching".
    case Status:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            if (!row.ipAddress().isEmpty())
                return QStringLiteral("Online\n") + row.ipAddress();
            if (row.connectionError().isSet())
                return row.connectionError().localizedDescription();
            return QStringLiteral("Searching");
        }
        if (role == Qt::DecorationRole)
            return VTResourceLoader::icon(statusImageName(row));
        if (role == ImageNameRole)
            return statusImageName(row);
        break;
    default:
        break;
    }
    return {};
}
