/*
 * Builds a widget that stacks a reason label, a table view and a row of four buttons, and keeps
 * them in step with a column model. A changed selection or a model reset leads to toggleUIButtons,
 * which asks the model for the button states of the selected row and for the reason text. The
 * model can also ask for a row to be selected through selectionRequested. Button clicks are only
 * passed on as segmentClicked, so whoever connects to that signal carries out the edit. The model
 * is held as a bare pointer and has to outlive the calls made here.
 */
#include "SQLiteColumnGridView.h"

#include "SQLiteColumnGridModel.h"
#include "SQLiteColumnTypeDelegate.h"
#include "SQLiteSegmentedControl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

SQLiteColumnGridView::SQLiteColumnGridView(SQLiteColumnGridModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_reasonLabel = new QLabel(this);
    m_reasonLabel->setObjectName(QStringLiteral("uneditableReasonLabel"));
    m_reasonLabel->setWordWrap(true);
    // Plain text shows the reason as it stands; otherwise Qt could take angle brackets in it for
    // markup.
    m_reasonLabel->setTextFormat(Qt::PlainText);
    m_reasonLabel->setContentsMargins(6, 4, 6, 4);
    m_reasonLabel->hide();
    layout->addWidget(m_reasonLabel);

    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("columnTableView"));
    m_tableView->setModel(model);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::SelectedClicked);
    m_tableView->verticalHeader()->hide();
    // The row height follows the font: a font 16 pixels high gives rows of 24.
    m_tableView->verticalHeader()->setDefaultSectionSize(m_tableView->fontMetrics().height() + 8);
    m_tableView->setItemDelegateForColumn(SQLiteColumnGridModel::DataTypeColumn, new SQLiteColumnTypeDelegate(this));
    // One row at a time is dragged to a new place; the model moves it.
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    m_tableView->setDropIndicatorShown(true);
    m_tableView->setDragDropMode(QAbstractItemView::InternalMove);
    m_tableView->setDefaultDropAction(Qt::MoveAction);
    // With overwriting off, a drop lands between rows instead of on top of the cells of one.
    m_tableView->setDragDropOverwriteMode(false);
    QHeaderView* header = m_tableView->horizontalHeader();
    header->setHighlightSections(false);
    const struct
    {
        int column;
        int width;
    } widths[] = {{SQLiteColumnGridModel::PrimaryColumn, 40},        {SQLiteColumnGridModel::AutoIncrementColumn, 36},
                  {SQLiteColumnGridModel::FieldColumn, 170},         {SQLiteColumnGridModel::DataTypeColumn, 120},
                  {SQLiteColumnGridModel::DataTypeLengthColumn, 64}, {SQLiteColumnGridModel::AllowNullColumn, 72},
                  {SQLiteColumnGridModel::DefaultColumn, 130},       {SQLiteColumnGridModel::UniqueColumn, 56}};
    // The header has sections only once setModel has run; widths set before that would be lost.
    for (const auto& entry : widths)
        m_tableView->setColumnWidth(entry.column, entry.width);
    header->setStretchLastSection(true);
    layout->addWidget(m_tableView, 1);

    // The order has to match the Segment enum: position 0 is AddSegment, position 3 is
    // MoveDownSegment.
    m_segmentedControl = new SQLiteSegmentedControl({{QStringLiteral("+"), QStringLiteral("Add Column")},
                                                     {QStringLiteral("\u2212"), QStringLiteral("Delete Column")},
                                                     {QStringLiteral("\u25B2"), QStringLiteral("Move Up")},
                                                     {QStringLiteral("\u25BC"), QStringLiteral("Move Down")}},
                                                    this);
    m_segmentedControl->setObjectName(QStringLiteral("columnButtonsSegmentedControl"));
    connect(m_segmentedControl, &SQLiteSegmentedControl::segmentClicked, this, &SQLiteColumnGridView::segmentClicked);
    layout->addWidget(m_segmentedControl);

    // setModel gives the view a new selection model, so this connection has to come after it. The
    // buttons are updated before the signal goes out, so listeners find them in their new states.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        toggleUIButtons();
        emit selectionChanged();
    });
    // A reset drops the selection model's rows; the buttons follow.
    connect(model, &QAbstractItemModel::modelReset, this, &SQLiteColumnGridView::toggleUIButtons);
    connect(model, &SQLiteColumnGridModel::selectionRequested, this, &SQLiteColumnGridView::selectRow);
}

SQLiteColumnGridView::~SQLiteColumnGridView() = default;

QWidget* SQLiteColumnGridView::segmentedControl() const
{
    return m_segmentedControl;
}

QToolButton* SQLiteColumnGridView::segment(int segment) const
{
    return m_segmentedControl->segment(segment);
}

int SQLiteColumnGridView::selectedRow() const
{
    // Whole rows are selected one at a time, so the list holds one index at most.
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void SQLiteColumnGridView::selectRow(int row)
{
    // With 3 rows, 0 to 2 are selected, while -1 or 3 clears. Clearing an empty selection emits no
    // selectionChanged, so the buttons are refreshed directly here.
    if (row < 0 || row >= m_model->rowCount()) {
        m_tableView->clearSelection();
        toggleUIButtons();
        return;
    }
    m_tableView->selectRow(row);
    m_tableView->scrollTo(m_model->index(row, SQLiteColumnGridModel::FieldColumn));
}

void SQLiteColumnGridView::editName(int row)
{
    const QModelIndex cell = m_model->index(row, SQLiteColumnGridModel::FieldColumn);
    // An invalid index ends the call before the focus or the selection changes.
    if (!cell.isValid())
        return;
    m_tableView->setFocus();
    selectRow(row);
    m_tableView->setCurrentIndex(cell);
    // The view selects the whole text of a line editor it opens.
    m_tableView->edit(cell);
}

void SQLiteColumnGridView::toggleUIButtons()
{
    // Without a selection the row passed is -1, so the model has to answer for that value too.
    const SQLiteColumnGridModel::ButtonStates states = m_model->buttonStates(selectedRow());
    m_segmentedControl->setHidden(states.hidden);
    // Listed by segment number, since the loop uses the position as that number: moveUp is item 2
    // and goes to segment 2.
    const bool enabled[] = {states.add, states.remove, states.moveUp, states.moveDown};
    for (int i = 0; i < 4; ++i)
        segment(i)->setEnabled(enabled[i]);
    const QString reason = m_model->uneditableReason();
    m_reasonLabel->setText(reason);
    m_reasonLabel->setHidden(reason.isEmpty());
}

void SQLiteColumnGridView::setDesignColumnsHidden(bool hidden)
{
    // The field, type, length and unique columns are left as they are; false brings these four
    // back.
    for (int column : {SQLiteColumnGridModel::PrimaryColumn, SQLiteColumnGridModel::AutoIncrementColumn,
                       SQLiteColumnGridModel::AllowNullColumn, SQLiteColumnGridModel::DefaultColumn})
        m_tableView->setColumnHidden(column, hidden);
}
