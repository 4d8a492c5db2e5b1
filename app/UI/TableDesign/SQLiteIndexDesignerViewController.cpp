/*
 * Shows the indexes of one table and lets the user add, edit or delete them, each change ending in
 * a rebuild of the table. Add and edit share editIndex(), which opens the editor sheet on an index
 * of a table copy and rebuilds from that copy when the sheet ends with 1. Deletion works on the
 * selected row and goes straight to the shared list support. The callbacks can arrive after the
 * controller or document has gone, so they hold guarded pointers. Button states follow the table
 * and the selection and are refreshed after each reload.
 */
#include "SQLiteIndexDesignerViewController.h"
#include "SQLiteLexer.h"

#include "ColumnIndexEditorWindowController.h"
#include "SQLiteDocument.h"
#include "SQLiteIndexListModel.h"
#include "SQLiteSchemaListSupport.h"
#include "SQLiteSegmentedControl.h"
#include "SQLiteTable.h"
#include "SQLiteTableIndex.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QVBoxLayout>

SQLiteIndexDesignerViewController::SQLiteIndexDesignerViewController(QObject* parent)
    : SQLiteDocumentViewController(parent), m_model(new SQLiteIndexListModel(this))
{
}

SQLiteIndexDesignerViewController::~SQLiteIndexDesignerViewController() = default;

QWidget* SQLiteIndexDesignerViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("SQLiteIndexDesignerViewController"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_indexTableView = SQLiteSchemaListSupport::makeListView(QStringLiteral("indexTableView"), m_model, view);
    m_indexTableView->setColumnWidth(SQLiteIndexListModel::NameColumn, 200);
    // The columns text takes the spare width, which keeps the narrow Unique column visible at the
    // right edge.
    m_indexTableView->horizontalHeader()->setSectionResizeMode(SQLiteIndexListModel::ColumnsColumn,
                                                               QHeaderView::Stretch);
    layout->addWidget(m_indexTableView, 1);
    // A double click off any valid cell is passed on as row -1, which editColumnIndexAtRow()
    // ignores.
    connect(m_indexTableView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { onDoubleClickedIndexRow(index.isValid() ? index.row() : -1); });
    // Connected after makeListView() because the selection model exists only once the view has its
    // model. Signals that arrive before the buttons are built are dropped by the check in
    // toggleUIButtons().
    connect(m_indexTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SQLiteIndexDesignerViewController::toggleUIButtons);

    // Positions follow the Segment enum, which both the click handler and the enabling code use: 0
    // adds, 1 deletes, 2 edits.
    m_segmentedControl = new SQLiteSegmentedControl({{QStringLiteral("+"), QStringLiteral("Add Index")},
                                                     {QStringLiteral("\u2212"), QStringLiteral("Delete Index")},
                                                     {QStringLiteral("Edit"), QStringLiteral("Edit Index")}},
                                                    view);
    m_segmentedControl->setObjectName(QStringLiteral("indexButtonsSegmentedControl"));
    connect(m_segmentedControl, &SQLiteSegmentedControl::segmentClicked, this,
            &SQLiteIndexDesignerViewController::onIndexSegment);
    layout->addWidget(m_segmentedControl);
    return view;
}

QWidget* SQLiteIndexDesignerViewController::indexButtonsSegmentedControl() const
{
    return m_segmentedControl;
}

QToolButton* SQLiteIndexDesignerViewController::segment(int segment) const
{
    return m_segmentedControl ? m_segmentedControl->segment(segment) : nullptr;
}

ColumnIndexEditorWindowController* SQLiteIndexDesignerViewController::columnIndexEditorWindowController() const
{
    // The member is stored as a plain QObject because the header only declares the sheet's class;
    // the cast back also gives null when the sheet has gone.
    return qobject_cast<ColumnIndexEditorWindowController*>(m_columnIndexEditorWindowController.data());
}

void SQLiteIndexDesignerViewController::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    // Makes sure loadView() has run, since the lines below use the list widget.
    view();
    const QString oldName = m_table ? m_table->name() : QString();
    const QString newName = table ? table->name() : QString();
    const bool sameName = SQLiteLexer::sameText(oldName, newName);
    // Both the name comparison and the selected row have to be taken before m_table and the model
    // change, as the old values cannot be read afterwards.
    const int selected = selectedRow();
    m_table = table;
    m_model->setTable(table);
    // A reset loses the selection; a table of the same name keeps its row.
    if (sameName && selected >= 0 && selected < m_model->rowCount())
        m_indexTableView->selectRow(selected);
    // This resets the model a second time but keeps the row chosen above, because reloadData()
    // saves and restores the selection itself. For a table of another name the first reset has
    // already emptied the selection, so it finds none. It also refreshes the buttons.
    reloadData();
}

void SQLiteIndexDesignerViewController::reloadData()
{
    view();
    const int selected = selectedRow();
    m_model->reloadData();
    if (selected >= 0 && selected < m_model->rowCount())
        m_indexTableView->selectRow(selected);
    // Called directly because a model reset clears the selection without a selectionChanged
    // signal, which would leave Delete and Edit enabled with no row.
    toggleUIButtons();
}

int SQLiteIndexDesignerViewController::selectedRow() const
{
    return SQLiteSchemaListSupport::selectedRow(m_indexTableView);
}

void SQLiteIndexDesignerViewController::toggleUIButtons()
{
    if (!m_segmentedControl)
        return;
    // Documents that report isMDB() get no buttons at all; without a document the control stays
    // visible and the editable test below decides.
    m_segmentedControl->setHidden(document() && document()->isMDB());
    const bool editable = SQLiteSchemaListSupport::canApplyEdits(m_table.get(), false);
    const bool selected = editable && selectedRow() >= 0;
    segment(AddSegment)->setEnabled(editable);
    segment(DeleteSegment)->setEnabled(selected);
    segment(EditSegment)->setEnabled(selected);
}

void SQLiteIndexDesignerViewController::onIndexSegment(int segment)
{
    if (!SQLiteSchemaListSupport::canApplyEdits(m_table.get(), false))
        return;
    switch (segment) {
    case AddSegment:
        onAddIndex();
        break;
    case DeleteSegment:
        onDeleteIndex();
        break;
    case EditSegment:
        onEditIndex();
        break;
    default:
        break;
    }
}

void SQLiteIndexDesignerViewController::onAddIndex()
{
    // An index needs a column to cover, so a table without columns gets no sheet.
    if (!m_table || m_table->columns().isEmpty())
        return;
    const std::shared_ptr<SQLiteTable> workingCopy = m_table->copyTable();
    workingCopy->addDefaultIndex();
    // The default index is taken to be the last in the copy: a table with no indexes opens the
    // sheet on row 0.
    editIndex(workingCopy, int(workingCopy->indexes().size()) - 1);
}

void SQLiteIndexDesignerViewController::onEditIndex()
{
    editColumnIndexAtRow(selectedRow());
}

void SQLiteIndexDesignerViewController::onDoubleClickedIndexRow(int row)
{
    editColumnIndexAtRow(row);
}

void SQLiteIndexDesignerViewController::editColumnIndexAtRow(int row)
{
    // This check protects the unchecked at(row) in editIndex(); it also catches the -1 that stands
    // for no selection.
    if (!m_table || row < 0 || row >= m_table->indexes().size())
        return;
    editIndex(m_table->copyTable(), row);
}

void SQLiteIndexDesignerViewController::editIndex(const std::shared_ptr<SQLiteTable>& workingCopy, int row)
{
    SQLiteDocument* owner = document();
    if (!owner)
        return;
    // Only one sheet is kept. The previous one stays reachable after closing and is released when
    // the next opens, with deleteLater() so that a handler still running in it can return.
    if (ColumnIndexEditorWindowController* previous = columnIndexEditorWindowController())
        previous->deleteLater();
    auto* sheet = new ColumnIndexEditorWindowController;
    sheet->setTable(workingCopy);
    // The index must belong to the copy given to setTable(), because the rebuild reads the copy
    // and never looks at the sheet.
    sheet->setIndex(workingCopy->indexes().at(row));
    m_columnIndexEditorWindowController = sheet;
    // Captured now so that a setTable() during the sheet cannot pair the copy with a different
    // table in the rebuild.
    const std::shared_ptr<SQLiteTable> live = m_table;
    QPointer<SQLiteIndexDesignerViewController> self(this);
    QPointer<SQLiteDocument> document(owner);
    sheet->beginSheetModalForWindow(owner->windowForSheet(), [self, document, live, workingCopy](qint64 code) {
        // Ending the sheet with another code leaves the live table as it was; the copy is freed
        // along with the handler.
        if (code != 1 || !document)
            return;
        SQLiteSchemaListSupport::rebuildFromWorkingCopy(*document, live, workingCopy, [self, document, workingCopy] {
            // The list switches to the edited copy first, and the schema reload comes last because
            // it may lead to another table being set here. Controller and document are tested
            // separately, as either can go without the other.
            if (self) {
                self->m_table = workingCopy;
                self->m_model->setTable(workingCopy);
                self->reloadData();
            }
            if (document)
                document->reloadSchema(false);
        });
    });
}

void SQLiteIndexDesignerViewController::onDeleteIndex()
{
    SQLiteDocument* owner = document();
    // Fixed before removeAtOnce() starts, so that later selection changes do not alter which index
    // is deleted.
    const int row = selectedRow();
    if (!owner || !m_table || row < 0 || row >= m_table->indexes().size())
        return;
    QPointer<SQLiteIndexDesignerViewController> self(this);
    SQLiteSchemaListSupport::removeAtOnce(
        *owner, m_table,
        [row](SQLiteTable& table) {
            // The earlier check was made on m_table; this one covers the table actually passed in.
            if (row < table.indexes().size())
                table.removeIndexAtIndex(row);
        },
        [self] {
            if (!self)
                return;
            // Clearing first keeps reloadData() from selecting the index that moved up into the
            // deleted row, where another click on Delete would remove it.
            self->m_indexTableView->clearSelection();
            self->reloadData();
        });
}
