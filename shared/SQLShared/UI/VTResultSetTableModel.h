#pragma once

#include "VTDatabaseResultSet.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

// The rows of one statement's result, read-only, for a table view. It reads the
// record's own row snapshot (no copy of the rows is made) and hands the view its rows
// in batches as the view asks for them, so that a result of millions of rows is shown
// without the view laying them all out at once.
class VTResultSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Rows handed to the view at a time.
    static constexpr int BatchSize = 1000;
    // Longest text shown in a cell; the rest is cut (the record keeps the whole value).
    static constexpr int DisplayLimit = 1000;

    explicit VTResultSetTableModel(std::shared_ptr<VTDatabaseResultSet> resultSet, QObject* parent = nullptr);

    [[nodiscard]] const std::shared_ptr<VTDatabaseResultSet>& resultSet() const { return m_resultSet; }

    // Takes the record's current column names and row snapshot (main thread). Rows the
    // view already has stay; further rows follow in batches.
    void reload();

    // The record's row snapshot the model reads (shared, never copied).
    [[nodiscard]] const std::shared_ptr<const VTDatabaseResultSet::Rows>& rowSnapshot() const { return m_rows; }
    // Rows of the snapshot, whether the view has them yet or not.
    [[nodiscard]] qsizetype availableRowCount() const { return m_rows ? m_rows->size() : 0; }

    // The text a cell shows for `value`: "NULL" for null, binary data in hexadecimal,
    // line breaks as pilcrows.
    [[nodiscard]] static QString displayText(const QVariant& value);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void showRowsUpTo(qsizetype count);

    std::shared_ptr<VTDatabaseResultSet> m_resultSet;
    QStringList m_columnNames;
    std::shared_ptr<const VTDatabaseResultSet::Rows> m_rows;
    int m_shownRows = 0;
};
