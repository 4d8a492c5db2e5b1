#pragma once

#include "VTDatabaseResultSet.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ResultSetViewControllerHelper;

// The rows of one statement's result for a grid. It reads the record's own row snapshot
// (no copy of the rows is made) and hands the view every row read so far, so that the
// scroll bar covers the whole result and its end is one drag away; the view lays out only
// the rows it shows. Sorting and filtering make an index of the rows, never a copy of them,
// so that everything that reads the rows as shown (copies, exports, find, edits) reads
// them through the one index.
//
// Cells follow the engine helper's display rule; NULL shows as "NULL" in grey (white
// when selected), primary-key cells in the key colour, and numbers right-aligned. Main thread, except that a
// Snapshot may be read anywhere.
class VTResultSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Rows handed to the view at a time when it asks for more than it has.
    static constexpr int BatchSize = 1000;

    using CellSelected = std::function<bool(int row, int column)>;
    // In-place editing, by the row as shown: whether a cell may be edited, and what to
    // do with the text the user typed. The model itself never changes a value for it.
    using CanEditCell = std::function<bool(int row, int column)>;
    using SetCellValue = std::function<void(const QVariant& value, int row, int column)>;
    // Whether a row (its values in column order, NULL as an invalid QVariant) is shown.
    using RowFilter = std::function<bool(const QVariantList& row)>;

    // What the rows shown are made of: the record's rows and, when sorted, the order in
    // which they are shown. Both never change; readable on any thread.
    struct Snapshot
    {
        std::shared_ptr<const VTDatabaseResultSet::Rows> rows;
        std::shared_ptr<const std::vector<quint32>> order;

        [[nodiscard]] qsizetype size() const { return order ? qsizetype(order->size()) : rows ? rows->size() : 0; }
        [[nodiscard]] QVariant value(qsizetype row, qsizetype column) const;
        // The index in `rows` of the row shown at `row`; -1 outside.
        [[nodiscard]] qsizetype sourceRow(qsizetype row) const;
        // The text of a cell by `helper`'s display rule (the base rule without one).
        [[nodiscard]] QString stringValue(const ResultSetViewControllerHelper* helper, qsizetype row, qsizetype column,
                                          bool allowTruncate) const;
    };

    explicit VTResultSetTableModel(std::shared_ptr<VTDatabaseResultSet> resultSet, QObject* parent = nullptr);
    ~VTResultSetTableModel() override;

    [[nodiscard]] const std::shared_ptr<VTDatabaseResultSet>& resultSet() const { return m_resultSet; }

    // Takes the record's current column names and row snapshot (main thread). Rows the
    // view already has stay and every further row follows. A sorted model keeps the
    // rows it sorted until it is sorted again.
    void reload();
    // Hands the view every row at once.
    void fetchAll();
    // Hands the view the rows up to `count` (those it has not yet).
    void showRowsUpTo(qsizetype count);

    // The record's row snapshot the model reads (shared, never copied).
    [[nodiscard]] const std::shared_ptr<const VTDatabaseResultSet::Rows>& rowSnapshot() const { return m_rows; }
    // Rows of the snapshot, whether the view has them yet or not.
    [[nodiscard]] qsizetype availableRowCount() const { return snapshot().size(); }
    [[nodiscard]] Snapshot snapshot() const { return {m_rows, m_order}; }

    // The engine side whose display rule the cells follow; not owned, may be null.
    void setHelper(const ResultSetViewControllerHelper* helper) { m_helper = helper; }
    // Answers whether a cell is selected, for the colours of selected cells.
    void setCellSelected(CellSelected query) { m_cellSelected = std::move(query); }
    [[nodiscard]] const QSet<int>& primaryKeyColumns() const { return m_primaryKeyColumns; }
    void setPrimaryKeyColumns(const QSet<int>& columns);
    [[nodiscard]] bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // With handlers, a cell is editable when `canEdit` says so (isEditable aside).
    void setEditHandlers(CanEditCell canEdit, SetCellValue setValue);

    // Changes to the rows made by their owner after a change of the database. Each
    // replaces the record's row snapshot by a new one and keeps the order shown: the
    // other rows stay where they are, a sorted grid stays sorted as it was.
    // The values of the row shown at `row`.
    void replaceRow(qsizetype row, const QVariantList& values);
    // The rows shown at these positions.
    void removeRows(const QList<qsizetype>& rows);
    // A new row, shown last.
    void appendRow(const QVariantList& values);

    [[nodiscard]] const QStringList& columnNames() const { return m_columnNames; }
    // A cell's raw value, by the row as shown; invalid for NULL or outside the rows.
    [[nodiscard]] QVariant value(qsizetype row, qsizetype column) const;
    // A cell's text by the display rule; a null QString for NULL.
    [[nodiscard]] QString stringValue(qsizetype row, qsizetype column, bool allowTruncate) const;

    // Only the rows `accepts` passes are shown, in the record's order or, on a sorted grid,
    // in the sort's; a later sort sorts those rows. The record's rows are read as they are
    // now, and rows it gains later stay out of sight until the filter is set again (as a
    // sorted grid keeps the rows it sorted). Answers the number of rows shown.
    qsizetype setFilter(const RowFilter& accepts);
    // Every row of the record again, still sorted when the grid is.
    void clearFilter();
    [[nodiscard]] bool isFiltered() const { return bool(m_filter); }

    [[nodiscard]] bool isSorted() const { return m_sortColumn >= 0; }
    [[nodiscard]] int sortColumn() const { return m_sortColumn; }
    [[nodiscard]] Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // What a cell holds, as the grids tell values apart.
    enum class ValueKind { Null, Integer, Real, Text, Binary, Date, Other };
    [[nodiscard]] static ValueKind valueKind(const QVariant& value);

    // The order of the grids' sorting, a strict weak order: NULL first, then numbers
    // (compared exactly, integers with reals), then text (by UTF-16 code units, case
    // matters), then binary data, then dates, then anything else by its text form.
    [[nodiscard]] static int compareValues(const QVariant& a, const QVariant& b);
    // The rows of `rows` in the order of column `column`; stable, NULL last descending.
    [[nodiscard]] static std::vector<quint32> sortedRowIndex(const VTDatabaseResultSet::Rows& rows, int column,
                                                             Qt::SortOrder order);
    // The same for the rows of `rows` at `subset` (every row without one).
    [[nodiscard]] static std::vector<quint32> sortedRowIndex(const VTDatabaseResultSet::Rows& rows,
                                                             const std::vector<quint32>* subset, int column,
                                                             Qt::SortOrder order);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Hands the typed text to the edit handler; false without one.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // A column below 0 drops the order: the rows show as the record has them.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    [[nodiscard]] bool isSelected(int row, int column) const { return m_cellSelected && m_cellSelected(row, column); }
    // The shown order from the filter and a sort by `column` (none below 0).
    void updateOrder(int column, Qt::SortOrder order);
    // Starts the view again on every row, as `change` orders them.
    void reorder(const std::function<void()>& change);

    std::shared_ptr<VTDatabaseResultSet> m_resultSet;
    QStringList m_columnNames;
    std::shared_ptr<const VTDatabaseResultSet::Rows> m_rows;
    // The rows shown, as indexes into m_rows: the filter's rows, sorted when sorted; null
    // when every row shows in the record's order.
    std::shared_ptr<const std::vector<quint32>> m_order;
    // The rows the filter passed, in the record's order; null without a filter.
    std::shared_ptr<const std::vector<quint32>> m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_shownRows = 0;
    const ResultSetViewControllerHelper* m_helper = nullptr;
    CellSelected m_cellSelected;
    QSet<int> m_primaryKeyColumns;
    bool m_editable = false;
    CanEditCell m_canEdit;
    SetCellValue m_setValue;
};
