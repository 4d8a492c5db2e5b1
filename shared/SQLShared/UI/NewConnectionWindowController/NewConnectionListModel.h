#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <memory>

class ConnectionModel;

// The rows of the new-connection window's list: one per row model, in the columns
// "ServerTypeImage", "name", "host", "details" and "status". Two-line cells put their
// second line after a line feed. Main thread only, like the row models.
class NewConnectionListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ServerTypeImage, Name, Host, Details, Status, ColumnCount };
    // The name of the image a cell shows ("ConnectionWindowStatusOnline" and the like).
    static constexpr int ImageNameRole = Qt::UserRole + 1;

    explicit NewConnectionListModel(QObject* parent = nullptr);

    // The identifiers of the columns, in order.
    [[nodiscard]] static QStringList columnIdentifiers();

    [[nodiscard]] const QList<std::shared_ptr<ConnectionModel>>& connections() const { return m_connections; }
    // Replaces the rows.
    void setConnections(const QList<std::shared_ptr<ConnectionModel>>& connections);
    // Shows what changed in the row models.
    void reloadData();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<std::shared_ptr<ConnectionModel>> m_connections;
};
