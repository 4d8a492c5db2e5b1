/*
 * Supplies the grid tests with made-up table data and with the answers a table's owner would give.
 * The model computes each cell from a function and stores none, so even 200000 rows cost no memory
 * for values. The delegate reads raw values from that model, formats them for SQL, and counts the
 * calls it gets from the results table so that tests can check them.
 */
#pragma once
// A small table model for the grid tests: values by function, headers by list.

#include "VTCopyPasteTableView.h"
#include "VTResultTableViewDelegate.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class GridTestModel : public QAbstractTableModel
{
public:
    using Value = std::function<QVariant(int row, int column)>;

    // Without a function each cell names its own place: row 2, column 3 reads r2c3.
    GridTestModel(int rows, QStringList headers, Value value = {})
        : m_rows(rows)
        , m_headers(std::move(headers))
        , m_value(value ? std::move(value) : [](int row, int column) { return QVariant(QStringLiteral("r%1c%2").arg(row).arg(column)); })
    {
    }

    void setRows(int rows)
    {
        // The reset pair must enclose the change, so that attached views drop the indexes and
        // sizes they hold for the old row count.
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    // Gives the value unchanged, with NULL as an invalid QVariant; data() turns that into the word
    // NULL for display, which could not be told from a real text.
    [[nodiscard]] QVariant value(int row, int column) const { return m_value(row, column); }

    // Cells have no children, so a valid parent has no rows; Qt expects this of a flat table.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_headers.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other roles get nothing, Qt::EditRole included, so an editor opened on a cell starts
        // without the cell's value.
        if (role != Qt::DisplayRole)
            return {};
        const QVariant v = m_value(index.row(), index.column());
        return v.isValid() ? v : QVariant(QStringLiteral("NULL"));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
            return m_headers.at(section);
        // Reached for row headers and for sections beyond the list; Qt's default is the section
        // number counted from 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Qt does not make table items editable by default, and the double-click test needs an
        // editor to open.
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }

private:
    int m_rows;
    QStringList m_headers;
    Value m_value;
};

// Answers the copy questions from the model; literals quoted as SQL does.
class GridTestDelegate : public VTCopyPasteTableViewDelegate, public VTResultTableViewDelegate
{
public:
    explicit GridTestDelegate(GridTestModel* model) : m_model(model) {}

    QVariant tableViewRawValueForTableColumn(VTCopyPasteTableView*, const QString& column, quint64 row) override
    {
        // The column text is read as an index: "2" means column 2, and text that is not a number
        // gives 0.
        return m_model->value(int(row), column.toInt());
    }
    QVariant tableViewRawValueForTableColumnIndex(VTCopyPasteTableView*, qint64 column, quint64 row) override
    {
        return m_model->value(int(row), int(column));
    }
    // The test model's values stay put while a copy reads them.
    CellReader tableViewRawValueReader(VTCopyPasteTableView*) override
    {
        // Holds the model pointer and not the delegate, so the model must exist for as long as the
        // reader is used.
        return [model = m_model](qint64 column, qint64 row) { return model->value(int(row), int(column)); };
    }
    QVariant tableViewCopyAsInsertValueForTableColumnIndex(VTCopyPasteTableView*, qint64 column, quint64 row) override
    {
        const QVariant v = m_model->value(int(row), int(column));
        // An invalid result, not a quoted text, is what leads to a bare NULL in the statement.
        if (!v.isValid())
            return {};
        // The text it's becomes 'it''s'. Numbers are quoted as well, since every valid value goes
        // through toString().
        return QLatin1Char('\'') + v.toString().replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\'');
    }
    QString tableViewCopyAsBatchInsert(VTCopyPasteTableView*) override { return batchText; }
    QString tableViewQuoteIdentifier(VTCopyPasteTableView*, const QString& name) override
    {
        // replace() changes a string in place, so it works on a copy of the const name.
        return QLatin1Char('"') + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    }

    void resultTableViewShouldOpenDisclosure(VTResultsTableView*) override { ++disclosures; }
    void resultTableViewToggleFilter(VTResultsTableView*) override { ++filters; }
    void resultTableViewToggleFinder(VTResultsTableView*) override { ++finders; }
    void resultTableViewWillShowMenu(VTResultsTableView*) override { ++menus; }
    bool respondsToToggleFinder() const override { return answersFinder; }

    QString batchText;
    int disclosures = 0;
    int filters = 0;
    int finders = 0;
    int menus = 0;
    bool answersFinder = true;

private:
    // Not owned, and must outlive the delegate's use; GridHarness holds both.
    GridTestModel* m_model;
};
