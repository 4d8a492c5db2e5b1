/*
 * Takes column edits from the grid to the database and then to the live table. The grid model
 * hands an edit to applyEdit, which looks up the dependent views and triggers, asks through a
 * confirm sheet if there are some, and ends in runEdit, where the document rebuilds the table from
 * an edited copy. The live table is changed only in the success callback. Sheets and rebuilds can
 * answer late, so the callbacks of an edit hold a QPointer to the controller and compare the table
 * they started with against m_table.
 */
#include "SQLiteTableColumnDesignerViewController.h"

#include "ConfirmChangesWindowController.h"
#include "NSAlertBlocks.h"
#include "SQLTableManager.h"
#include "SQLiteChange.h"
#include "SQLiteDocument.h"
#include "SQLiteEditDependents.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableDesignerDelegate.h"
#include "TableDesignerWindowController.h"
#include "VTDispatch.h"
#include "VTErrorAlert.h"
#include "VTFormat.h"

#include <QTableView>

#include <algorithm>

SQLiteTableColumnDesignerViewController::SQLiteTableColumnDesignerViewController(QObject* parent)
    : SQLiteDocumentViewController(parent),
      m_gridModel(new SQLiteColumnGridModel(SQLiteColumnGridModel::Variant::Embedded, this))
{
    // A bare this is enough in the handler: the model is a child of this controller and is deleted
    // with it.
    m_gridModel->setEditHandler([this](const SQLiteColumnGridModel::Edit& edit) { applyEdit(edit); });
    connect(m_gridModel, &SQLiteColumnGridModel::refused, this, &SQLiteTableColumnDesignerViewController::showRefusal);
}

SQLiteTableColumnDesignerViewController::~SQLiteTableColumnDesignerViewController() = default;

QWidget* SQLiteTableColumnDesignerViewController::loadView()
{
    m_columnGridView = new SQLiteColumnGridView(m_gridModel);
    m_columnGridView->setObjectName(QStringLiteral("SQLiteTableColumnDesignerViewController"));
    connect(m_columnGridView, &SQLiteColumnGridView::segmentClicked, this,
            &SQLiteTableColumnDesignerViewController::onColumnSegment);
    // m_columnGridView is set by now, so this call reaches the buttons; calls made before loadView
    // had no effect.
    toggleUIButtons();
    return m_columnGridView;
}

void SQLiteTableColumnDesignerViewController::setDocument(SQLiteDocument* document)
{
    SQLiteDocumentViewController::setDocument(document);
    // Without a document the model gets a null database and a false MDB flag, so nothing of the
    // former document stays behind in it.
    m_gridModel->setDatabase(document ? document->database() : nullptr);
    m_gridModel->setIsMDB(document && document->isMDB());
}

TableDesignerWindowController* SQLiteTableColumnDesignerViewController::tableDesignerWindowController() const
{
    // The sheet is held as a plain QObject, so a cast recovers its type. The result is null when
    // no sheet was opened or the last one has been deleted.
    return qobject_cast<TableDesignerWindowController*>(m_tableDesignerWindowController.data());
}

QWidget* SQLiteTableColumnDesignerViewController::windowForSheet() const
{
    return document() ? document()->windowForSheet() : nullptr;
}

void SQLiteTableColumnDesignerViewController::reloadData()
{
    // The view has to be loaded first, because m_columnGridView is used below without a check.
    view();
    m_gridModel->setTable(m_table);
    toggleUIButtons();
    // With no table the argument is false, so the columns hidden for a view come back.
    if (!(document() && document()->isMDB()))
        m_columnGridView->setDesignColumnsHidden(m_table && m_table->isView());
}

void SQLiteTableColumnDesignerViewController::toggleUIButtons()
{
    // This can be reached before the view is loaded, for example from restoredFromVersions; there
    // are no buttons to set then.
    if (m_columnGridView)
        m_columnGridView->toggleUIButtons();
}

void SQLiteTableColumnDesignerViewController::restoredFromVersions()
{
    // The controller and the model each hold the table, so both let go of it. An edit still
    // waiting for its look-up or sheet then finds m_table different from the table it started with
    // and is dropped.
    m_table = nullptr;
    m_gridModel->setTable(nullptr);
    toggleUIButtons();
}

void SQLiteTableColumnDesignerViewController::showRefusal(const VTError& error)
{
    VTErrorAlert::showSheetModalForWindow(windowForSheet(), error);
}

void SQLiteTableColumnDesignerViewController::applyEdit(const SQLiteColumnGridModel::Edit& edit)
{
    SQLiteDocument* owner = document();
    if (!owner || !m_table)
        return;
    // The views and triggers the edit rewrites (a renamed column) or would leave failing
    // are listed first; the edit goes only with every one of them applied.
    if (!owner->database() || m_table->isView()) {
        // The look-up needs a database to search and is not made for a view, so these edits go
        // straight on.
        runEdit(edit);
        return;
    }
    // The look-up gets this copy, with the edit already applied, beside the unchanged table. It is
    // not the one used for the rebuild: runEdit makes a fresh copy later.
    std::shared_ptr<SQLiteTable> copy = m_table->copyTable();
    copy->setName(SQLTableManager::uniqueName());
    edit.apply(*copy);
    QPointer<SQLiteTableColumnDesignerViewController> self(this);
    // Kept so that the callback can tell whether another table was shown while the look-up ran.
    const std::shared_ptr<SQLiteTable> shown = m_table;
    SQLiteEditDependents::lookUp(
        owner->database(), m_table, copy, edit.mapping, windowForSheet(), this,
        [self, edit, shown](const std::shared_ptr<SQLiteEditDependents>& dependents) {
            if (!self)
                return;
            if (!dependents || self->m_table != shown) {
                // Cancelled, or the table went meanwhile: the grid shows the table as it
                // still is.
                self->m_gridModel->setTable(self->m_table);
                self->toggleUIButtons();
                return;
            }
            if (dependents->isEmpty()) {
                self->runEdit(edit);
                return;
            }
            self->confirmDependents(dependents, edit);
        });
}

void SQLiteTableColumnDesignerViewController::confirmDependents(
    const std::shared_ptr<SQLiteEditDependents>& dependents, const SQLiteColumnGridModel::Edit& edit)
{
    SQLiteDocument* owner = document();
    if (!owner)
        return;
    auto* confirm = new ConfirmChangesWindowController;
    confirm->setChanges(dependents->changes());
    confirm->setSqlDocument(owner);
    m_confirmChangesWindowController = confirm;
    QPointer<SQLiteTableColumnDesignerViewController> self(this);
    const std::shared_ptr<SQLiteTable> shown = m_table;
    confirm->beginSheetModalForWindow(windowForSheet(), [self, confirm, dependents, edit, shown](qint64 returnCode) {
        // The sheet has no parent, so it is released here, and before the check of self: it must
        // go even when the controller no longer exists. The deletion is deferred because the sheet
        // may still be running this callback.
        confirm->deleteLater();
        if (!self)
            return;
        // The table is compared even after a yes. runEdit works on m_table, so without the test an
        // edit confirmed for one table would be run on another one selected meanwhile.
        if (!dependents->confirmed(returnCode, self->windowForSheet()) || self->m_table != shown) {
            // The grid shows the table as it still is.
            self->m_gridModel->setTable(self->m_table);
            self->toggleUIButtons();
            return;
        }
        self->runEdit(edit);
    });
}

void SQLiteTableColumnDesignerViewController::runEdit(const SQLiteColumnGridModel::Edit& edit)
{
    SQLiteDocument* owner = document();
    if (!owner || !m_table)
        return;
    // Both callbacks hold this pointer, which keeps the table alive and the target the same during
    // the rebuild, even if setTable puts another one into m_table.
    const std::shared_ptr<SQLiteTable> live = m_table;
    QPointer<SQLiteTableColumnDesignerViewController> self(this);
    owner->updateTable(
        live,
        // The live table as it is when the rebuild starts: an earlier edit's success has
        // reached it by then, so quick edits build on one another.
        [live, edit](std::optional<SQLiteTableStatements::ColumnMapping>* mapping) {
            std::shared_ptr<SQLiteTable> copy = live->copyTable();
            copy->setName(SQLTableManager::uniqueName());
            edit.apply(*copy);
            // Written only when the edit brings a column mapping; otherwise the optional stays as
            // updateTable passed it.
            if (edit.mapping)
                *mapping = *edit.mapping;
            return copy;
        },
        [self, live, edit] {
            if (!self || self->m_table != live)
                return;
            // The order matters: the live table takes the edit first, then the schema is read
            // again if the edit asks for it, and the delegate hears last, when the new structure
            // is in place.
            self->m_gridModel->applyToLiveTable(edit);
            if (edit.reloadsSchema && self->document())
                self->document()->reloadSchema(false);
            if (edit.tellsDelegate && self->m_delegate)
                self->m_delegate->tableStructureUpdated();
        });
}

// Buttons ------------------------------------------------------------------------------------

void SQLiteTableColumnDesignerViewController::onColumnSegment(int segment)
{
    // Asked once here for the four buttons below; a segment number that is none of theirs does
    // nothing.
    if (!m_gridModel->canModifyTable())
        return;
    switch (segment) {
    case SQLiteColumnGridView::AddSegment:
        onAddColumn();
        break;
    case SQLiteColumnGridView::DeleteSegment:
        onDeleteColumn();
        break;
    case SQLiteColumnGridView::MoveUpSegment:
        onMoveColumnUp();
        break;
    case SQLiteColumnGridView::MoveDownSegment:
        onMoveColumnDown();
        break;
    default:
        break;
    }
}

void SQLiteTableColumnDesignerViewController::onAddColumn()
{
    SQLiteDocument* owner = document();
    if (!owner || !m_table || m_table->isView())
        return;
    // One designer sheet is kept at a time. The QPointer empties itself when a sheet is deleted,
    // so a pointer found here is to one that still exists.
    if (TableDesignerWindowController* previous = tableDesignerWindowController())
        previous->deleteLater();
    auto* sheet = new TableDesignerWindowController;
    sheet->setTable(TableDesignerWindowController::newColumnTemplate(*m_table));
    sheet->setOrigionalTable(m_table);
    sheet->setSqlDocument(owner);
    sheet->setIsNewColumn(true);
    m_tableDesignerWindowController = sheet;
    // The answer needs the document alone, so the guard is on the document and not on this
    // controller: the schema is reloaded even if the pane has gone.
    QPointer<SQLiteDocument> document(owner);
    sheet->beginSheetModalForWindow(owner->windowForSheet(), [document](qint64 returnCode) {
        if (returnCode == 1 && document)
            document->reloadSchema(false);
    });
}

void SQLiteTableColumnDesignerViewController::onDeleteColumn()
{
    // Without a loaded view the row counts as -1, which the next test turns away.
    const int row = m_columnGridView ? m_columnGridView->selectedRow() : -1;
    if (row < 0 || !m_table)
        return;
    VTError error;
    if (!m_gridModel->canDeleteColumn(row, &error)) {
        // A refusal can come without an error; it then passes without a message, and the column
        // stays.
        if (error.isSet())
            showRefusal(error);
        return;
    }
    const QString name = m_table->columns().at(row)->name();
    QPointer<SQLiteTableColumnDesignerViewController> self(this);
    Blocks::showSheetModalForWindow(
        windowForSheet(), vtFormat("Do you really want to delete the column '%@'?", name),
        QStringLiteral("Once a column has been removed, it cannot be recovered."), QMessageBox::Warning, QString(),
        {QStringLiteral("Delete"), QStringLiteral("Cancel")},
        [self, row](qint64 button) {
            // Buttons are numbered by their place in the list above, so Delete, at 0, becomes the
            // return code 1, while Cancel, at 1, becomes 0.
            if (self)
                self->deleteColumnAlertDidEnd(button == 0 ? 1 : 0, row);
        },
        nullptr);
}

void SQLiteTableColumnDesignerViewController::deleteColumnAlertDidEnd(qint64 returnCode, int row)
{
    if (returnCode != 1)
        return;
    // The model is the main thread's: the removal waits there until the alert is gone.
    QPointer<SQLiteTableColumnDesignerViewController> self(this);
    VTDispatch::main(
        [self, row] {
            if (self)
                self->deleteColumnAtIndex(row);
        },
        this);
}

void SQLiteTableColumnDesignerViewController::deleteColumnAtIndex(int row)
{
    // The bounds are tested here because the row was chosen before the alert and the table may
    // have changed since. With three columns row 2 is the last one accepted, and row 3 is turned
    // away.
    if (!m_table || row < 0 || row >= m_table->columns().size())
        return;
    // The constraints that name the column go with it: the confirm sheet lists them
    // first, with the table's statement before and after.
    const QList<std::shared_ptr<SQLiteChange>> changes = SQLTableManager::changesForColumnRemoval(*m_table, row);
    // An empty list means that no constraint has to go with the column, so no second question is
    // asked.
    if (changes.isEmpty()) {
        m_gridModel->deleteColumnAtIndex(row);
        return;
    }
    auto* confirm = new ConfirmChangesWindowController;
    confirm->setChanges(changes);
    confirm->setSqlDocument(document());
    m_confirmChangesWindowController = confirm;
    QPointer<SQLiteTableColumnDesignerViewController> self(this);
    const std::shared_ptr<SQLiteTable> shown = m_table;
    // The changes are shared pointers, so the callback's list refers to the same objects the sheet
    // was given, and allApplied sees the state the sheet left them in.
    confirm->beginSheetModalForWindow(windowForSheet(), [self, confirm, changes, row, shown](qint64 returnCode) {
        confirm->deleteLater();
        // The column goes only with every constraint listed: one left switched off
        // keeps it.
        if (!self || returnCode != 1 || !SQLTableManager::allApplied(changes) || self->m_table != shown)
            return;
        self->m_gridModel->deleteColumnAtIndex(row);
    });
}

ConfirmChangesWindowController* SQLiteTableColumnDesignerViewController::confirmChangesWindowController() const
{
    return qobject_cast<ConfirmChangesWindowController*>(m_confirmChangesWindowController.data());
}

void SQLiteTableColumnDesignerViewController::onMoveColumnUp()
{
    if (!m_columnGridView)
        return;
    // The row is read before the selection is cleared; the other way round there would be no row
    // left to move.
    const int row = m_columnGridView->selectedRow();
    // The row is selected again once the rebuild has moved it.
    m_columnGridView->selectRow(-1);
    m_gridModel->moveColumnUp(row);
}

void SQLiteTableColumnDesignerViewController::onMoveColumnDown()
{
    if (!m_columnGridView)
        return;
    const int row = m_columnGridView->selectedRow();
    m_columnGridView->selectRow(-1);
    m_gridModel->moveColumnDown(row);
}

double SQLiteTableColumnDesignerViewController::splitViewConstrainMinCoordinate(double proposedMinimum,
                                                                              int dividerIndex) const
{
    // For the first divider a proposed 40 becomes 100 and a proposed 250 stays. Other dividers get
    // 100 whatever was proposed.
    return dividerIndex == 0 ? std::max(proposedMinimum, 100.0) : 100.0;
}

double SQLiteTableColumnDesignerViewController::splitViewConstrainMaxCoordinate(double proposedMaximum,
                                                                              int dividerIndex) const
{
    if (dividerIndex != 0 || !m_columnGridView)
        return proposedMaximum;
    // With a grid 500 high the limit is 400: a proposed 450 becomes 400, and a proposed 300 stays.
    return std::min(proposedMaximum, double(m_columnGridView->height()) - 100.0);
}
