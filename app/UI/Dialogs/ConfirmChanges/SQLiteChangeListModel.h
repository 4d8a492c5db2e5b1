#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <memory>

class SQLiteChange;

// The rows of the confirm sheet: per change the object that changes, what happens to it
// and whether it is applied. The changes are the caller's objects: ticking "apply"
// changes their shouldApply at once.
class SQLiteChangeListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ObjectColumn = 0, DetailsColumn = 1, ApplyColumn = 2 };

    explicit SQLiteChangeListModel(QObject* parent = nullptr);

    [[nodiscard]] const QList<std::shared_ptr<SQLiteChange>>& changes() const { return m_changes; }
    void setChanges(const QList<std::shared_ptr<SQLiteChange>>& changes);

    // By column identifier: "object" the target's display name, "details" the change's
    // description, "apply" its switch as a boolean; "?" for any other identifier.
    [[nodiscard]] QVariant objectValue(const QString& identifier, int row) const;
    // Only "apply" takes a value.
    void setObjectValue(const QVariant& value, const QString& identifier, int row);
    [[nodiscard]] static QString identifier(int column);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QList<std::shared_ptr<SQLiteChange>> m_changes;
};
