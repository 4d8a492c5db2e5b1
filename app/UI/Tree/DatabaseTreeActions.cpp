/*
 * Turns the tree's commands into sheets, and the answers to those sheets into changes to the open
 * SQLite database. Deletes and renames go from the selection through a confirmation or a look-up
 * to runSchemaChange, which runs a callable against the connection and then hands the schema it
 * read to the document. Vacuuming and CSV tables go through runBehindProgress instead, and the
 * designers get a table model and ask for a reload when they end with code 1. The paths share
 * m_running: whatever raises it has to lower it once on every way out, cancel and error included,
 * or isBusy() stays true.
 */
#include "DatabaseTreeActions.h"

#include "CSVVirtualTableCreator.h"
#include "NewCSVVirtualTableViewController.h"
#include "VTFilePanel.h"
#include "NSAlertBlocks.h"
#include "ProgressWindowController.h"
#include "SQLTableManager.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteEditDependents.h"
#include "SQLiteStructuralEdit.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SourceListItem.h"
#include "VTDispatch.h"
#include "VTFormat.h"

#include <QComboBox>
#include <QLineEdit>

#include <spdlog/spdlog.h>

namespace {

// Lower case because the word lands in the middle of a sentence: a view named v1 gives "Do you
// really want to delete the view 'v1'?".
QString kindOf(const SQLiteTable& table)
{
    return table.isView() ? QStringLiteral("view") : QStringLiteral("table");
}

} // namespace

// The tree is also the QObject parent, so it deletes this object along with itself; that is why
// m_tree can be a plain pointer used without a null check.
DatabaseTreeActions::DatabaseTreeActions(SQLiteDatabaseTreeViewController* tree)
    : QObject(tree)
    , m_tree(tree)
{
}

DatabaseTreeActions::~DatabaseTreeActions() = default;

// Asked of the tree on each call rather than kept, because the document can change or go away
// while a sheet is up or work is queued. Callers check for null, also inside callbacks that run
// later.
SQLiteDocument* DatabaseTreeActions::document() const
{
    return m_tree->document();
}

QWidget* DatabaseTreeActions::window() const
{
    return m_tree->windowForSheet();
}

QList<std::shared_ptr<SQLiteTable>> DatabaseTreeActions::allTables() const
{
    return m_tree->tables() + m_tree->views();
}

// The dynamic cast does the sorting: the result is null when nothing is selected and also when the
// item stands for something else, such as a column. Callers try this first and fall back to
// selectedColumn().
std::shared_ptr<SQLiteTable> DatabaseTreeActions::selectedTable() const
{
    const std::shared_ptr<SourceListItem> item = m_tree->currentlySelectedItem();
    return item ? std::dynamic_pointer_cast<SQLiteTable>(item->data()) : nullptr;
}

std::shared_ptr<SQLiteTableColumn> DatabaseTreeActions::selectedColumn() const
{
    const std::shared_ptr<SourceListItem> item = m_tree->currentlySelectedItem();
    return item ? std::dynamic_pointer_cast<SQLiteTableColumn>(item->data()) : nullptr;
}

// Deleting ----------------------------------------------------------------------------------

void DatabaseTreeActions::onDeleteTable()
{
    if (const std::shared_ptr<SQLiteTable> table = selectedTable()) {
        requestDeleteTable(table);
        return;
    }
    const std::shared_ptr<SQLiteTableColumn> column = selectedColumn();
    const std::shared_ptr<SQLiteTable> table = column ? column->parentTable() : nullptr;
    if (!table)
        return;
    // SQLite has no tables without columns, so the last one is refused here, before any
    // confirmation is shown. With two columns the request goes through; with one the user has to
    // delete the table itself.
    if (table->columns().size() == 1) {
        showError(VTError(QStringLiteral("SQLite"), 200,
                          QStringLiteral("You cannot remove the last column from an SQLite table.")));
        return;
    }
    requestDeleteColumn(column);
}

void DatabaseTreeActions::requestDeleteTable(const std::shared_ptr<SQLiteTable>& table)
{
    const QString kind = kindOf(*table);
    m_alert = Blocks::showSheetModalForWindow(
        window(), vtFormat("Do you really want to delete the %@ '%@'?", kind, table->name()),
        vtFormat("Once a %@ has been removed, it cannot be recovered.", kind), QMessageBox::Warning,
        QStringLiteral("Cancel"), {QStringLiteral("Delete")},
        [this, table](qint64 button) {
            // The index counts the buttons in the list, where Delete is the only one and so number
            // 0. Any other answer, Cancel included, leaves the table alone.
            if (button == 0)
                deleteTable(table);
        },
        {});
}

void DatabaseTreeActions::requestDeleteColumn(const std::shared_ptr<SQLiteTableColumn>& column)
{
    m_alert = Blocks::showSheetModalForWindow(
        window(), vtFormat("Do you really want to delete the column '%@'?", column->name()),
        QStringLiteral("Once a column has been removed, it cannot be recovered."), QMessageBox::Warning,
        QStringLiteral("Cancel"), {QStringLiteral("Delete")},
        [this, column](qint64 button) {
            if (button == 0)
                deleteColumn(column);
        },
        {});
}

void DatabaseTreeActions::deleteTable(const std::shared_ptr<SQLiteTable>& table)
{
    // The document's models are read on the queue; a reload replaces them, never changes them.
    const QList<std::shared_ptr<SQLiteTable>> tables = allTables();
    // The lambda holds the table and the list by shared pointer and does not touch `this`: it runs
    // off the main thread, where the tree must not be asked, and the models have to outlive a
    // reload that happens meanwhile.
    runSchemaChange(vtFormat("Removing %@", table->nameForQuery()),
                    [table, tables](SQLiteConnection& database, VTError* error) {
                        return SQLTableManager::executeTableDrop(*table, tables, database, error);
                    });
}

void DatabaseTreeActions::deleteColumn(const std::shared_ptr<SQLiteTableColumn>& column)
{
    // The constraints that name the column go with it: the confirm sheet lists them first.
    const std::shared_ptr<SQLiteTable> table = column->parentTable();
    // A column whose parent table is gone gives an empty list, which takes the same way as a
    // column no constraint names: straight to removeColumn().
    const QList<std::shared_ptr<SQLiteChange>> changes =
        table ? SQLTableManager::changesForColumnRemoval(*table, table->columns().indexOf(column))
              : QList<std::shared_ptr<SQLiteChange>>();
    if (!changes.isEmpty()) {
        m_sheets.showConfirmChanges(window(), document(), changes, [this, column, changes](qint64 returnCode) {
            // Code 1 alone is not enough: the removal goes ahead only if every listed change is
            // applied as well. The lambda and the sheet share the same change objects, so what is
            // tested here is their state when the sheet ends.
            if (returnCode == 1 && SQLTableManager::allApplied(changes))
                removeColumn(column);
        });
        return;
    }
    removeColumn(column);
}

void DatabaseTreeActions::removeColumn(const std::shared_ptr<SQLiteTableColumn>& column)
{
    // Collected now, on the main thread, and carried into the change, since the tree cannot be
    // read from the queue.
    const QList<std::shared_ptr<SQLiteTable>> tables = allTables();
    runSchemaChange(vtFormat("Removing column '%@'", column->name()),
                    [column, tables](SQLiteConnection& database, VTError* error) {
                        return SQLTableManager::executeColumnRemoval(*column, tables, database, error);
                    });
}

// Renaming ----------------------------------------------------------------------------------

void DatabaseTreeActions::onRenameTable()
{
    if (const std::shared_ptr<SQLiteTable> table = selectedTable()) {
        m_sheets.showRename(window(), vtFormat("Enter new %@ name", kindOf(*table)), table->name(),
                            [this, table](qint64 returnCode, const QString& text) {
                                if (returnCode == 1)
                                    processTableRename(table, text);
                            });
    } else if (const std::shared_ptr<SQLiteTableColumn> column = selectedColumn()) {
        m_sheets.showRename(window(), QStringLiteral("Enter new column name"), column->name(),
                            [this, column](qint64 returnCode, const QString& text) {
                                if (returnCode == 1)
                                    processColumnRename(column, text);
                            });
    }
}

void DatabaseTreeActions::processTableRename(const std::shared_ptr<SQLiteTable>& table, const QString& newName)
{
    // An unchanged name ends here without a look-up. The comparison is case-sensitive, so going
    // from "users" to "Users" still counts as a rename.
    if (newName == table->name())
        return;
    SQLiteDocument* owner = document();
    if (!owner || !owner->database())
        return;
    // What SQLite's rename rewrites elsewhere, from a rehearsal of it, worked out on a
    // global queue behind a sheet of its own; the tree is busy until the rename has ended.
    ++m_running;
    // The look-up answers later, and the tree may have been closed by then. The guarded pointer
    // turns null in that case, so the callbacks test it before they touch a member, the counter
    // included.
    QPointer<DatabaseTreeActions> self(this);
    SQLiteEditDependents::lookUpTableRename(
        owner->database(), table, newName, allTables(), window(), this,
        [self, table, newName](const std::shared_ptr<SQLiteEditDependents>& dependents) {
            if (!self)
                return;
            // Cancelled: nothing was asked of the file.
            if (!dependents) {
                --self->m_running;
                return;
            }
            if (dependents->error().isSet()) {
                --self->m_running;
                self->showError(dependents->error());
                return;
            }
            if (dependents->isEmpty()) {
                // The order matters: runSchemaChange takes a count of its own before the look-up's
                // is given back, so m_running goes 1, 2, 1 and isBusy() does not drop to false
                // between the look-up and the rename.
                self->performTableRename(table, newName, {});
                --self->m_running;
                return;
            }
            self->m_sheets.showConfirmChanges(
                self->window(), self->document(), dependents->changes(),
                [self, table, newName, dependents](qint64 returnCode) {
                    if (!self)
                        return;
                    // The answer is judged by the look-up's result rather than by comparing the
                    // code here. Confirmed or not, the count taken before the look-up is given
                    // back below, after any rename has started and taken its own.
                    if (dependents->confirmed(returnCode, self->window()))
                        self->performTableRename(table, newName, dependents->changes());
                    --self->m_running;
                });
        });
}

void DatabaseTreeActions::performTableRename(const std::shared_ptr<SQLiteTable>& table, const QString& newName,
                                             const QList<std::shared_ptr<SQLiteChange>>& changes)
{
    runSchemaChange(QStringLiteral("Renaming Table"),
                    [table, newName, changes](SQLiteConnection& database, VTError* error) {
                        return SQLTableManager::executeTableRename(*table, newName, changes, database, error);
                    });
}

void DatabaseTreeActions::processColumnRename(const std::shared_ptr<SQLiteTableColumn>& column,
                                              const QString& newName)
{
    // Checked before anything is copied or counted, so a refused name costs only an alert and
    // leaves the tree idle.
    if (!SQLTableManager::isColumnNameValid(newName)) {
        showAlert(vtFormat("The name '%@' is invalid for a column.", newName),
                  QStringLiteral("Please choose a valid column name."), QMessageBox::Warning);
        return;
    }
    const std::shared_ptr<SQLiteTable> table = column->parentTable();
    if (!table)
        return;
    // Kept as a string of its own because the mapping, the rename of the copy and the progress
    // label all need the name from before the change.
    const QString oldName = column->name();
    SQLiteDocument* owner = document();
    if (!owner || !owner->database())
        return;
    // The views, triggers and tables the rename rewrites are confirmed first, as in the
    // Schema tab.
    const std::shared_ptr<SQLiteTable> edited = table->copyTable();
    // The edit is made on a copy, with a generated name in place of the table's own; the model the
    // tree shows stays as it is and is passed beside the copy as the starting point of the
    // rebuild.
    edited->setName(SQLTableManager::uniqueName());
    edited->renameColumn(oldName, newName);
    // Mapped by name, so the column's values follow it to its new name.
    const SQLTableManager::ColumnMapping mapping{{oldName, newName}};
    // The look-up reads a copy: the rename itself gets `edited`.
    const std::shared_ptr<SQLiteTable> probe = edited->copyTable();
    // The tree is busy from the look-up to the rename's end.
    ++m_running;
    // Guards the callbacks as in processTableRename(); the models, the mapping and both names are
    // captured by value, so they last until the confirm sheet has ended.
    QPointer<DatabaseTreeActions> self(this);
    SQLiteEditDependents::lookUp(
        owner->database(), table, probe, mapping, window(), this,
        [self, table, edited, mapping, oldName, newName](const std::shared_ptr<SQLiteEditDependents>& dependents) {
            if (!self)
                return;
            if (!dependents) {
                --self->m_running;
                return;
            }
            if (dependents->isEmpty()) {
                // Starts the rebuild before giving back the look-up's count, so that the tree
                // stays busy across the hand-over.
                self->renameColumn(table, edited, mapping, oldName, newName);
                --self->m_running;
                return;
            }
            self->m_sheets.showConfirmChanges(
                self->window(), self->document(), dependents->changes(),
                [self, table, edited, mapping, oldName, newName, dependents](qint64 returnCode) {
                    if (!self)
                        return;
                    if (dependents->confirmed(returnCode, self->window()))
                        self->renameColumn(table, edited, mapping, oldName, newName);
                    --self->m_running;
                });
        });
}

void DatabaseTreeActions::renameColumn(const std::shared_ptr<SQLiteTable>& table,
                                       const std::shared_ptr<SQLiteTable>& edited,
                                       const SQLiteTableStatements::ColumnMapping& mapping, const QString& oldName,
                                       const QString& newName)
{
    // Unlike a table rename, this goes through a rebuild from `table` to `edited`. The mapping
    // pairs old name with new: renaming "a" to "b" gives the single entry a, b.
    runSchemaChange(vtFormat("Renaming column '%@' to '%@'.", oldName, newName),
                    SQLiteStructuralEdit::rebuild(table, edited, mapping));
}

// Designers -----------------------------------------------------------------------------------

void DatabaseTreeActions::onNewTable()
{
    // A starting point for the designer that exists only in memory: one INTEGER primary key
    // column, so the new table is not empty when the sheet opens.
    auto table = std::make_shared<SQLiteTable>();
    table->setName(QStringLiteral("MyNewTable"));
    auto column = std::make_shared<SQLiteTableColumn>();
    column->setName(QStringLiteral("Column1"));
    column->setDataType(QStringLiteral("INTEGER"));
    column->setIsPrimaryKey(true);
    column->setParentTable(table);
    table->setColumns({column});
    // The null stands where onAlterMenu() passes the existing table: here there is no original to
    // compare with or change.
    m_sheets.showTableDesigner(window(), document(), table, nullptr, [this](qint64 returnCode) {
        if (returnCode == 1 && document())
            document()->reloadSchema(false);
    });
}

void DatabaseTreeActions::onAlterMenu()
{
    std::shared_ptr<SQLiteTable> table = selectedTable();
    if (!table) {
        const std::shared_ptr<SQLiteTableColumn> column = selectedColumn();
        table = column ? column->parentTable() : nullptr;
    }
    if (!table)
        return;
    // Shared by both designers. The document is looked up when the sheet ends, not when it opens,
    // and a code other than 1 leaves the schema as it was read.
    const auto reload = [this](qint64 returnCode) {
        if (returnCode == 1 && document())
            document()->reloadSchema(false);
    };
    // Either designer edits a copy, so giving up leaves the tree's model alone. The table designer
    // also gets the original, as it needs both the state before and the state after.
    if (table->isView())
        m_sheets.showViewDesigner(window(), document(), table->copyTable(), reload);
    else
        m_sheets.showTableDesigner(window(), document(), table->copyTable(), table, reload);
}

// Maintenance ---------------------------------------------------------------------------------

void DatabaseTreeActions::onVacuum()
{
    SQLiteDocument* owner = document();
    if (!owner || !owner->database())
        return;
    spdlog::info("Last error code before: {}", owner->database()->lastErrorCode());
    runBehindProgress(
        QStringLiteral("Vacuuming Database"),
        [this] {
            // Looked up again because this runs after the sheet has been put up, when the database
            // may already be closed. That case returns an unset error and so ends quietly, unlike
            // the CSV table, which reports it.
            SQLiteDocument* owner = document();
            if (!owner || !owner->database())
                return VTError();
            // Holding the connection by shared pointer keeps it alive through the statement and
            // the reading of its error afterwards.
            const std::shared_ptr<SQLiteConnection> database = owner->database();
            // SQLite refuses VACUUM while a transaction is open on the connection, so it is run on
            // its own and not wrapped in one.
            const bool vacuumed = database->executeUpdate(QStringLiteral("VACUUM;"));
            spdlog::info("Last error code after: {}", database->lastErrorCode());
            return vacuumed ? VTError() : database->lastError();
        },
        [this](const VTError& error) {
            if (error.isSet())
                showError(error);
        });
}

void DatabaseTreeActions::onRefreshSchema()
{
    SQLiteDocument* owner = document();
    if (!owner)
        return;
    auto* progress = new ProgressWindowController;
    m_progressWindowController = progress;
    progress->setLabelString(QStringLiteral("Refreshing"));
    progress->beginSheetModalForWindow(window(), nullptr);
    // Remembered before the reload, which replaces the items the selection refers to. A negative
    // row means nothing was selected, and then nothing is selected again below.
    const int row = m_tree->selectedRow();
    owner->reloadSchema(false);
    // Put off until after the reload call has returned, so the row is selected in the refreshed
    // tree and the sheet ends last. The sheet may be gone by then, hence the guarded pointer.
    VTDispatch::main(
        [this, row, progress = QPointer<ProgressWindowController>(progress)] {
            if (row >= 0)
                m_tree->outlineView()->selectRowIndexes({row}, false);
            if (progress)
                progress->endSheetWithReturnCode(1);
        },
        this);
}

// CSV tables -----------------------------------------------------------------------------------

void DatabaseTreeActions::onNewVirtualCSVTable()
{
    auto* panel = new VTFilePanel(window(), QStringLiteral("Pick a CSV file"));
    // The panel deletes itself on closing, which sets m_csvPanel to null without further work
    // here.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    auto* accessory = new NewCSVVirtualTableViewController;
    panel->setAccessoryView(accessory);
    // The accessory has two roles: its view holds the name, encoding and separator fields, and as
    // the delegate it is told what happens in the panel.
    panel->setDelegate(accessory);
    m_csvPanel = panel;
    m_newCSVVirtualTableViewController = accessory;
    // Connected before open(), which returns at once; the result arrives only through this signal.
    connect(panel, &QDialog::finished, this, &DatabaseTreeActions::newVirtualCSVTablePanelDidEnd);
    panel->setWindowModality(Qt::WindowModal);
    panel->open();
}

void DatabaseTreeActions::newVirtualCSVTablePanelDidEnd(int returnCode)
{
    if (returnCode != QDialog::Accepted || !m_csvPanel || !m_newCSVVirtualTableViewController)
        return;
    // Everything the work needs is read from the panel now: it closes after this.
    NewCSVVirtualTableViewController* accessory = m_newCSVVirtualTableViewController;
    CSVVirtualTableCreator::Request request;
    const QStringList files = m_csvPanel->selectedFiles();
    // value(0) gives an empty string for an empty list instead of failing, and the check further
    // down then stops before a progress sheet is shown.
    request.sourcePath = files.value(0);
    request.tableName = accessory->tableNameTextField()->text();
    // A combo box with no choice reports index -1, which becomes 0, the first encoding.
    request.encoding = std::max(0, accessory->exportCSVEncodingComboBox()->currentIndex());
    request.separatorChoice = accessory->csvSeperatorComboBox()->currentText();
    if (request.sourcePath.isEmpty())
        return;
    // The request is captured by value, so the work does not depend on the panel or its accessory
    // still existing.
    runBehindProgress(
        QStringLiteral("Creating Table"),
        [this, request] {
            SQLiteDocument* owner = document();
            if (!owner || !owner->database())
                return VTError(QStringLiteral("SQLite"), 1, QStringLiteral("The database is closed."));
            VTError error;
            if (!CSVVirtualTableCreator::createTable(*owner->database(), request, &error))
                return error;
            return VTError();
        },
        [this](const VTError& error) {
            if (error.isSet()) {
                showError(error, QMessageBox::Critical);
                return;
            }
            if (SQLiteDocument* owner = document()) {
                // Reached only on success. This path does not go through changeSchema, so it has
                // to mark the document edited and reload the schema itself.
                owner->updateChangeCount(SQLiteDocument::ChangeDone);
                owner->reloadSchema(false);
            }
        });
}

// Helpers -------------------------------------------------------------------------------------

void DatabaseTreeActions::runBehindProgress(const QString& label, std::function<VTError()> work,
                                            std::function<void(const VTError&)> finished)
{
    auto* progress = new ProgressWindowController;
    m_progressWindowController = progress;
    progress->setLabelString(label);
    progress->beginSheetModalForWindow(window(), nullptr);
    // Raised before the work is queued, so isBusy() is already true when this method returns.
    ++m_running;
    // Queued rather than called directly: the work blocks the main thread, and the sheet would not
    // be drawn until it was over.
    VTDispatch::main(
        [this, work = std::move(work), finished = std::move(finished),
         progress = QPointer<ProgressWindowController>(progress)] {
            const VTError error = work();
            // The sheet is ended before `finished` runs, so an error alert shown from there finds
            // the window free of it.
            if (progress)
                progress->endSheetWithReturnCode(1);
            // Lowered before `finished`, which therefore sees this work as over; anything it
            // starts counts for itself.
            --m_running;
            finished(error);
        },
        this);
}

void DatabaseTreeActions::runSchemaChange(const QString& label, SQLiteStructuralEdit::Change change)
{
    // Without a document this returns before the count is raised, since no callback would come to
    // lower it.
    SQLiteDocument* owner = document();
    if (!owner)
        return;
    ++m_running;
    // The schema as the change left it is read on the change's queue too, so that the
    // window only takes the models over.
    const auto read = std::make_shared<std::optional<SQLiteDocument::ReadSchema>>();
    QPointer<DatabaseTreeActions> self(this);
    // The first callable runs off the main thread and captures only the change and the shared slot
    // for the schema. The two that follow use `self`; each lowers the count once, one after
    // success, the other after failure or cancel.
    owner->changeSchema(
        [change = std::move(change), read](SQLiteConnection& database, VTError* error) {
            // A failed change leaves the slot empty and skips the read; the error has been set by
            // the change itself.
            if (!change(database, error))
                return false;
            *read = SQLiteDocument::readSchema(database);
            // True even if the read failed, because the change itself was made. The read's error
            // travels inside the result and is dealt with when the document takes it over.
            return true;
        },
        window(),
        [self, read] {
            if (!self)
                return;
            --self->m_running;
            SQLiteDocument* owner = self->document();
            if (!owner)
                return;
            // Nothing stays selected; the document marks itself edited after this.
            self->m_tree->deselectAll();
            // Called before the reload, so that the tree's selection handling has dealt with the
            // empty selection while the old models are still in place.
            self->m_tree->handleOutlineViewSelectionChanged();
            // A read that failed (a late cancel stops it) is made again here.
            if (*read && !(*read)->error.isSet())
                owner->reloadSchema(std::move(**read));
            else
                owner->reloadSchema(false);
        },
        [self](const VTError& error) {
            if (!self)
                return;
            --self->m_running;
            // A cancel is no error.
            if (error.isSet())
                self->showError(error);
        },
        label);
}

void DatabaseTreeActions::showError(const VTError& error, QMessageBox::Icon style)
{
    showAlert(error.localizedDescription(), QString(), style);
}

void DatabaseTreeActions::showAlert(const QString& message, const QString& informativeText, QMessageBox::Icon style)
{
    // With an empty cancel title and empty handlers the sheet only informs: OK is its one listed
    // button and nothing follows from it. m_alert points to the latest alert, so a second one
    // takes the place of the first there.
    m_alert = Blocks::showSheetModalForWindow(window(), message, informativeText, style, QString(),
                                              {QStringLiteral("OK")}, {}, {});
}
