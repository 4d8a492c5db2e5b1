/*
 * Provides a single-selection table that never takes focus and keeps one reusable cell per column
 * identifier. The identifier list defines the columns: addTableColumn extends it and signals the
 * model to follow. Callers ask makeViewWithIdentifier first and hand in a new cell through
 * addReusableView when it returns null.
 */
#include "VTTextViewCompletionsWindowTableView.h"

#include "VTTextViewAutocompleteTableCellView.h"

#include <QHeaderView>
#include <QMouseEvent>

VTTextViewCompletionsWindowTableView::VTTextViewCompletionsWindowTableView(QWidget* parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    // The list never takes the keyboard from the editor that drives it.
    setFocusPolicy(Qt::NoFocus);
    // The last column keeps the width it is given.
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

VTTextViewCompletionsWindowTableView::~VTTextViewCompletionsWindowTableView() = default;

void VTTextViewCompletionsWindowTableView::addTableColumn(const QString& identifier, int width)
{
    m_columnIdentifiers.append(identifier);
    // Must come before setColumnWidth: the connected model resets here, and until then the new
    // column does not exist.
    emit columnsChanged();
    setColumnWidth(int(m_columnIdentifiers.size()) - 1, width);
}

int VTTextViewCompletionsWindowTableView::columnWithIdentifier(const QString& identifier) const
{
    return int(m_columnIdentifiers.indexOf(identifier));
}

VTTextViewAutocompleteTableCellView* VTTextViewCompletionsWindowTableView::makeViewWithIdentifier(const QString& identifier)
{
    const auto found = m_reusableViews.constFind(identifier);
    if (found == m_reusableViews.constEnd())
        return nullptr;
    (*found)->prepareForReuse();
    return found->get();
}

void VTTextViewCompletionsWindowTableView::addReusableView(std::unique_ptr<VTTextViewAutocompleteTableCellView> cell)
{
    // Read before the cell is moved away. A cell already kept under this identifier is replaced.
    const QString identifier = cell->identifier();
    m_reusableViews.insert(identifier, std::shared_ptr<VTTextViewAutocompleteTableCellView>(std::move(cell)));
}

int VTTextViewCompletionsWindowTableView::selectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void VTTextViewCompletionsWindowTableView::selectRowAlone(int row)
{
    // An invalid row leaves the current selection untouched.
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void VTTextViewCompletionsWindowTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    // Double-clicks below the last row hit no index and are ignored.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid() && m_doubleAction)
        m_doubleAction(this);
}
