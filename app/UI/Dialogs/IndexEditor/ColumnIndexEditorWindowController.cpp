/*
 * Edits one index in place through a name field, a check box and a grid of its columns. Grid
 * edits, added columns and deleted columns reach the index at once, whereas the name and the
 * unique flag wait in their widgets until onAccept(). The table serves only as the source of
 * column names. The index should be set before the sheet loads, because windowDidLoad() copies its
 * name and flag into the widgets and setIndex() refreshes just the grid.
 */
#include "ColumnIndexEditorWindowController.h"

#include "SQLiteIndexColumnModel.h"
#include "SQLitePopUpDelegate.h"
#include "SQLiteSegmentedControl.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "SheetButtonBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The model is made here and not in buildWindow(), because setTable() and setIndex() use it and
// may be called before any widget exists.
ColumnIndexEditorWindowController::ColumnIndexEditorWindowController(QWidget* parent)
    : SheetController(parent), m_model(new SQLiteIndexColumnModel(this))
{
    setObjectName(QStringLiteral("ColumnIndexEditorWindowController"));
    setWindowTitle(QStringLiteral("Index"));
}

ColumnIndexEditorWindowController::~ColumnIndexEditorWindowController() = default;

// Passes on both pointers, as setIndex() does, so the two setters work in either order; until the
// second call the model simply holds a null for the other.
void ColumnIndexEditorWindowController::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    m_table = table;
    m_model->setIndex(m_table, m_index);
}

void ColumnIndexEditorWindowController::setIndex(const std::shared_ptr<SQLiteTableIndex>& index)
{
    m_index = index;
    m_model->setIndex(m_table, m_index);
}

void ColumnIndexEditorWindowController::buildWindow()
{
    resize(520, 340);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_indexNameTextField = new QLineEdit(this);
    m_indexNameTextField->setObjectName(QStringLiteral("indexNameTextField"));
    form->addRow(QStringLiteral("Index Name:"), m_indexNameTextField);
    m_indexUniqueButton = new QCheckBox(QStringLiteral("Unique"), this);
    m_indexUniqueButton->setObjectName(QStringLiteral("indexUniqueButton"));
    form->addRow(QString(), m_indexUniqueButton);
    layout->addLayout(form);

    m_indexTableView = new QTableView(this);
    m_indexTableView->setObjectName(QStringLiteral("indexTableView"));
    m_indexTableView->setModel(m_model);
    m_indexTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_indexTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_indexTableView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_indexTableView->verticalHeader()->hide();
    m_indexTableView->horizontalHeader()->setStretchLastSection(true);
    // The widths have to follow setModel(), since the header has no sections to resize before
    // that.
    m_indexTableView->setColumnWidth(SQLiteIndexColumnModel::ColumnColumn, 200);
    m_indexTableView->setColumnWidth(SQLiteIndexColumnModel::SortOrderColumn, 100);
    auto* popUps = new SQLitePopUpDelegate(this);
    // One delegate serves both pop-up columns. The collation column keeps the default editor
    // because its value is free text.
    m_indexTableView->setItemDelegateForColumn(SQLiteIndexColumnModel::ColumnColumn, popUps);
    m_indexTableView->setItemDelegateForColumn(SQLiteIndexColumnModel::SortOrderColumn, popUps);
    layout->addWidget(m_indexTableView, 1);

    // The order of the entries has to match the Segment enum: "+" is 0 and the minus sign is 1.
    auto* segments = new SQLiteSegmentedControl(
        {{QStringLiteral("+"), QStringLiteral("Add Column")}, {QStringLiteral("\u2212"), QStringLiteral("Delete Column")}},
        this);
    segments->setObjectName(QStringLiteral("columSegmentedControl"));
    connect(segments, &SQLiteSegmentedControl::segmentClicked, this,
            &ColumnIndexEditorWindowController::onColumnSegmentedControl);
    layout->addWidget(segments);

    // Return belongs to the grid's cells.
    SheetButtonBox::add(layout, this, QStringLiteral("OK"), [this] { onAccept(); }, [this] { onCancel(); }, false);
}

void ColumnIndexEditorWindowController::windowDidLoad()
{
    m_indexNameTextField->setText(m_index ? m_index->indexName() : QString());
    m_indexUniqueButton->setChecked(m_index && m_index->unique());
}

void ColumnIndexEditorWindowController::onColumnSegmentedControl(int segment)
{
    if (segment == AddSegment)
        onAddColumn();
    else if (segment == DeleteSegment)
        onDeleteColumn();
}

void ColumnIndexEditorWindowController::onAddColumn()
{
    // constFirst() below needs a list that isn't empty.
    if (!m_index || !m_table || m_table->columns().isEmpty())
        return;
    m_index->addColumn(*m_table->columns().constFirst(), QString(), QString());
    // The index changed without the model's knowledge, so the views must be told to count the rows
    // again.
    m_model->reloadData();
}

void ColumnIndexEditorWindowController::onDeleteColumn()
{
    const QModelIndexList rows = m_indexTableView ? m_indexTableView->selectionModel()->selectedRows() : QModelIndexList();
    if (!m_index || rows.isEmpty())
        return;
    // Grid rows follow the index's column order, so the row is also the position to delete. Single
    // selection means there is at most one.
    m_index->deleteColumnAtIndex(rows.constFirst().row());
    m_model->reloadData();
}

void ColumnIndexEditorWindowController::onAccept()
{
    if (!m_index)
        return;
    // Name and flag are stored before the column check, so they stay in the index even if the
    // sheet remains open.
    m_index->setIndexName(m_indexNameTextField->text());
    m_index->setUnique(m_indexUniqueButton->isChecked());
    if (m_index->numberOfColumns() > 0)
        endSheetWithReturnCode(1);
}

// Nothing is rolled back here: column changes are already in the index, and the caller has to
// discard its copy on code 0.
void ColumnIndexEditorWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}
