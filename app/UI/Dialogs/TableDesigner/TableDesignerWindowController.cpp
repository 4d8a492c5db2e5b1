/*
 * Runs the sheet that designs a table: the grid, the buttons and the WITHOUT ROWID box all edit
 * m_table, while m_origionalTable stands for the table as the database has it.
 * m_columnRenameDictionary records along the way which column came from which, and m_schemaChanged
 * whether a rebuild must follow a rename. Accepting runs as a chain of callbacks: onAccept checks
 * the name, renameTable runs if it differs, doTableUpdates looks up dependents, and handOver
 * starts the rebuild. The table, the document and the new-column flag must be set before the sheet
 * loads, because windowDidLoad reads them.
 */
#include "TableDesignerWindowController.h"
#include "SQLiteLexer.h"

#include "ConfirmChangesWindowController.h"
#include "NSAlertBlocks.h"
#include "ProgressWindowController.h"
#include "SQLTableManager.h"
#include "SQLiteColumnGridModel.h"
#include "SQLiteColumnGridView.h"
#include "SQLiteDocument.h"
#include "SQLiteEditDependents.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SheetButtonBox.h"
#include "VTDispatch.h"
#include "VTErrorAlert.h"
#include "VTFormat.h"
#include "VTResourceLoader.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

std::shared_ptr<SQLiteTable> TableDesignerWindowController::newTableTemplate()
{
    auto table = std::make_shared<SQLiteTable>();
    table->setName(QStringLiteral("MyNewTable"));
    auto column = std::make_shared<SQLiteTableColumn>();
    column->setName(QStringLiteral("Column1"));
    column->setDataType(QStringLiteral("INTEGER"));
    column->setIsPrimaryKey(true);
    column->setParentTable(table);
    table->setColumns({column});
    // The generated CREATE statement writes the key from this list.
    table->setPrimaryKeys({column});
    return table;
}

std::shared_ptr<SQLiteTable> TableDesignerWindowController::newColumnTemplate(const SQLiteTable& table)
{
    std::shared_ptr<SQLiteTable> copy = table.copyTable();
    // The added column must come last: windowDidLoad and startEditingNewColumn both take the last
    // one as the new column.
    copy->addDefaultColumn();
    return copy;
}

TableDesignerWindowController::TableDesignerWindowController(QWidget* parent)
    : SheetController(parent), m_gridModel(new SQLiteColumnGridModel(SQLiteColumnGridModel::Variant::Sheet, this))
{
    setObjectName(QStringLiteral("TableDesignerWindowController"));
    setWindowTitle(QStringLiteral("Table Designer"));
    connect(m_gridModel, &SQLiteColumnGridModel::refused, this, &TableDesignerWindowController::showRefusal);
    // The start of an edit sets the flag and no values are compared, so an edit that ends on the
    // old value still counts as a change.
    connect(m_gridModel, &SQLiteColumnGridModel::cellEditStarted, this, [this] { m_schemaChanged = true; });
    connect(m_gridModel, &SQLiteColumnGridModel::rowMoved, this, [this] { m_schemaChanged = true; });
    connect(m_gridModel, &SQLiteColumnGridModel::columnRenamed, this, &TableDesignerWindowController::columnRenamed);
    // A key cell enables the WITHOUT ROWID box; its state stays as it is.
    connect(m_gridModel, &QAbstractItemModel::modelReset, this, [this] { updateWithoutRowIdButton(); });
}

TableDesignerWindowController::~TableDesignerWindowController() = default;

// The sheet and the grid model must work on the same object: onAddColumn, for example, changes
// m_table and then only asks the model to reload.
void TableDesignerWindowController::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    m_table = table;
    m_gridModel->setTable(table);
}

SQLiteDocument* TableDesignerWindowController::sqlDocument() const
{
    // Held in a QPointer, so this is null before a document is set and again once it has been
    // destroyed.
    return m_sqlDocument;
}

void TableDesignerWindowController::setSqlDocument(SQLiteDocument* document)
{
    m_sqlDocument = document;
    m_gridModel->setDatabase(document ? document->database() : nullptr);
}

void TableDesignerWindowController::buildWindow()
{
    resize(820, 440);
    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    auto* form = new QFormLayout;
    m_tableNameTextField = new QLineEdit(this);
    m_tableNameTextField->setObjectName(QStringLiteral("tableNameTextField"));
    form->addRow(QStringLiteral("Table Name:"), m_tableNameTextField);
    nameRow->addLayout(form, 1);
    m_withoutRowIdButton = new QCheckBox(QStringLiteral("WITHOUT ROWID"), this);
    m_withoutRowIdButton->setObjectName(QStringLiteral("withoutRowIdButton"));
    // Qt emits clicked for the user's clicks but not for setChecked, so windowDidLoad can set the
    // box without marking the schema as changed or altering the columns.
    connect(m_withoutRowIdButton, &QCheckBox::clicked, this, &TableDesignerWindowController::onToggleWithoutRowId);
    nameRow->addWidget(m_withoutRowIdButton);
    m_withoutRowIdButtonHelp = new QToolButton(this);
    m_withoutRowIdButtonHelp->setObjectName(QStringLiteral("withoutRowIdButtonHelp"));
    m_withoutRowIdButtonHelp->setAutoRaise(true);
    m_withoutRowIdButtonHelp->setToolTip(QStringLiteral("About WITHOUT ROWID tables"));
    connect(m_withoutRowIdButtonHelp, &QToolButton::clicked, this, &TableDesignerWindowController::onWithoutRowIdHelp);
    nameRow->addWidget(m_withoutRowIdButtonHelp);
    layout->addLayout(nameRow);

    m_columnGridView = new SQLiteColumnGridView(m_gridModel, this);
    connect(m_columnGridView, &SQLiteColumnGridView::segmentClicked, this, &TableDesignerWindowController::onColumnSegment);
    layout->addWidget(m_columnGridView, 1);

    // Return ends a cell edit in the grid; it must not also accept the sheet.
    SheetButtonBox::add(layout, this, QStringLiteral("Save"), [this] { onAccept(); }, [this] { onCancel(); }, false);
}

void TableDesignerWindowController::windowDidLoad()
{
    // A column that has not been renamed or added has no entry, so the mapping of an untouched
    // table is empty.
    m_columnRenameDictionary.clear();
    m_tableNameTextField->setText(m_table ? m_table->name() : QString());
    // This column was put into the working copy before the sheet opened, so onAddColumn never
    // recorded it. Without the entry the mapping would not show that it has no live counterpart to
    // copy rows from.
    if (m_isNewColumn && m_table && !m_table->columns().isEmpty())
        m_columnRenameDictionary.insert(m_table->columns().constLast()->name(), std::nullopt);
    // The working copy already differs from the live table by the new column, so a confirmed
    // rename must be followed by the rebuild even if the user edits nothing else.
    m_schemaChanged = m_isNewColumn;
    updateWithoutRowIdButton();
    m_withoutRowIdButton->setChecked(m_table && m_table->withoutRowId());
    m_withoutRowIdButtonHelp->setIcon(VTResourceLoader::icon(QStringLiteral("QuestionMark16")));
    m_columnGridView->toggleUIButtons();
    if (m_isNewColumn)
        startEditingNewColumn();
}

void TableDesignerWindowController::startEditingNewColumn()
{
    const int last = m_gridModel->rowCount() - 1;
    // An empty grid has no row to select or edit.
    if (last < 0)
        return;
    // The editor opens once the sheet is on screen.
    QPointer<TableDesignerWindowController> self(this);
    VTDispatch::main(
        [self, last] {
            if (self && self->m_columnGridView)
                self->m_columnGridView->editName(last);
        },
        this);
    m_columnGridView->selectRow(last);
}

void TableDesignerWindowController::showRefusal(const VTError& error)
{
    // Refusals come from inside a cell edit: the alert waits until the edit has ended.
    QPointer<TableDesignerWindowController> self(this);
    // The error is captured by value, because the caller's reference may no longer be valid when
    // the queued call runs.
    VTDispatch::main(
        [self, error] {
            if (self)
                VTErrorAlert::showSheetModalForWindow(self, error);
        },
        this);
}

// Goes by each column's own key flag and not by the table's separate key list. Without a table the
// result is empty, which in turn disables the WITHOUT ROWID box.
QList<std::shared_ptr<SQLiteTableColumn>> TableDesignerWindowController::getPrimaryKeys() const
{
    QList<std::shared_ptr<SQLiteTableColumn>> keys;
    if (!m_table)
        return keys;
    for (const auto& column : m_table->columns()) {
        if (column->isPrimaryKey())
            keys << column;
    }
    return keys;
}

void TableDesignerWindowController::updateWithoutRowIdButton()
{
    // The model can reset before buildWindow has made the box, as when the table is set on a sheet
    // not yet shown. SQLite demands a primary key for WITHOUT ROWID tables, hence the test for key
    // columns.
    if (m_withoutRowIdButton)
        m_withoutRowIdButton->setEnabled(!getPrimaryKeys().isEmpty());
}

// Keeps the mapping keyed by live names through repeated renames. If live column "a" becomes "b",
// the entry is a -> b; when "b" then becomes "c", the loop finds key "a" by its value "b" and
// stores a -> c. An added column "x" renamed to "y" has an entry without a value, so the key stays
// "x", which is no live name: that entry is removed and "y" is entered without a value.
void TableDesignerWindowController::columnRenamed(const QString& oldName, const QString& newName)
{
    // The live name of the column: the key that already maps to its old name, if any.
    QString key = oldName;
    for (auto it = m_columnRenameDictionary.constBegin(); it != m_columnRenameDictionary.constEnd(); ++it) {
        if (it.value() && *it.value() == oldName) {
            key = it.key();
            break;
        }
    }
    // Without a live table this is false for every name, so all columns of a new table are treated
    // as added ones.
    const bool live = m_origionalTable && [&] {
        for (const auto& column : m_origionalTable->columns()) {
            if (SQLiteLexer::sameText(column->name(), key))
                return true;
        }
        return false;
    }();
    if (live) {
        m_columnRenameDictionary.insert(key, newName);
    } else {
        // An added column is keyed by its current name, so the old key has to go or the mapping
        // would list a column that no longer exists under that name.
        m_columnRenameDictionary.remove(key);
        m_columnRenameDictionary.insert(newName, std::nullopt);
    }
}

// Buttons ----------------------------------------------------------------------------------

void TableDesignerWindowController::toggleUIButtons()
{
    if (m_columnGridView)
        m_columnGridView->toggleUIButtons();
}

void TableDesignerWindowController::onColumnSegment(int segment)
{
    // Every click counts as a change of the design, even one that then does nothing.
    m_schemaChanged = true;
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

void TableDesignerWindowController::onAddColumn()
{
    // A view takes its columns from its SELECT, so none can be added here.
    if (!m_table || m_table->isView())
        return;
    const std::shared_ptr<SQLiteTableColumn> column = m_table->addDefaultColumn();
    // Entered before the name editor opens, so that a name typed there moves this entry through
    // columnRenamed.
    m_columnRenameDictionary.insert(column->name(), std::nullopt);
    // The grid must know the new row before the editor can be opened on it.
    m_gridModel->reloadData();
    if (m_columnGridView)
        m_columnGridView->editName(m_gridModel->rowCount() - 1);
}

void TableDesignerWindowController::onDeleteColumn()
{
    const int row = m_columnGridView ? m_columnGridView->selectedRow() : -1;
    if (row < 0)
        return;
    VTError error;
    // The model may refuse without setting an error; then the click has no visible effect.
    if (!m_gridModel->canDeleteColumn(row, &error)) {
        if (error.isSet())
            showRefusal(error);
        return;
    }
    deleteColumnAtIndex(row);
}

void TableDesignerWindowController::deleteColumnAtIndex(int row)
{
    // The constraints that name the column go with it: the confirm sheet lists them first.
    const QList<std::shared_ptr<SQLiteChange>> changes =
        m_table ? SQLTableManager::changesForColumnRemoval(*m_table, row) : QList<std::shared_ptr<SQLiteChange>>();
    // With no constraint to remove there is nothing to confirm, and the column goes at once.
    if (changes.isEmpty()) {
        m_gridModel->deleteColumnAtIndex(row);
        return;
    }
    QPointer<TableDesignerWindowController> self(this);
    // The row number means something only for this table, so the table is remembered and compared
    // once the confirm sheet has ended.
    const std::shared_ptr<SQLiteTable> shown = m_table;
    confirmChanges(changes, [self, changes, row, shown](qint64 returnCode) {
        // The column is deleted only if the sheet was accepted, every listed change is applied and
        // the working copy is still the same object. If one change was left out, the column stays,
        // as a constraint would otherwise go on naming a column that is gone.
        if (self && returnCode == 1 && SQLTableManager::allApplied(changes) && self->m_table == shown)
            self->m_gridModel->deleteColumnAtIndex(row);
    });
}

void TableDesignerWindowController::confirmChanges(const QList<std::shared_ptr<SQLiteChange>>& changes,
                                                   const std::function<void(qint64 returnCode)>& done)
{
    auto* confirm = new ConfirmChangesWindowController(this);
    confirm->setChanges(changes);
    // Its previews colour the document's keywords and names.
    confirm->setSqlDocument(m_sqlDocument);
    // A QPointer, so it turns null by itself once the confirm sheet is deleted.
    m_confirmChangesWindowController = confirm;
    confirm->beginSheetModalForWindow(this, [confirm, done](qint64 returnCode) {
        // deleteLater and not delete, because this runs inside the confirm sheet's own end
        // callback. The return code is passed on whatever it is, so each `done` must test it.
        confirm->deleteLater();
        done(returnCode);
    });
}

void TableDesignerWindowController::onMoveColumnUp()
{
    if (m_columnGridView)
        m_gridModel->moveColumnUp(m_columnGridView->selectedRow());
}

void TableDesignerWindowController::onMoveColumnDown()
{
    if (m_columnGridView)
        m_gridModel->moveColumnDown(m_columnGridView->selectedRow());
}

void TableDesignerWindowController::onToggleWithoutRowId()
{
    m_schemaChanged = true;
    if (!m_table)
        return;
    const bool withoutRowId = m_withoutRowIdButton->isChecked();
    m_table->setWithoutRowId(withoutRowId);
    // Clearing the box changes the table's flag alone: the auto increment and null settings
    // altered when it was ticked are not brought back.
    if (withoutRowId) {
        // Such a table has no rowid to count up, and its key is stored as given.
        for (const auto& column : m_table->columns()) {
            column->setAutoIncrement(false);
            if (column->isPrimaryKey())
                column->setAllowsNulls(false);
        }
    }
    // The loop above changed columns behind the model's back, so the grid has to read them again.
    m_gridModel->reloadData();
}

void TableDesignerWindowController::onWithoutRowIdHelp()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.sqlite.org/withoutrowid.html")));
}

// Accept ---------------------------------------------------------------------------------------

void TableDesignerWindowController::onCancel()
{
    // Nothing needs undoing, since the edits were made to the working copy.
    endSheetWithReturnCode(0);
}

void TableDesignerWindowController::onAccept()
{
    if (!m_table || !m_sqlDocument)
        return;
    const QString name = m_tableNameTextField->text().trimmed();
    for (const auto& other : m_sqlDocument->tables()) {
        // The table being altered is exempted by pointer, so m_origionalTable must be the very
        // object in the document's list. A copy of it would make the sheet refuse the table's own
        // unchanged name.
        if (SQLiteLexer::sameText(other->name(), name) && other != m_origionalTable) {
            Blocks::showSheetModalForWindow(this, vtFormat("A table with the name '%@' already exists.", name),
                                            QStringLiteral("Please choose another name."), QMessageBox::Warning,
                                            QString(), {QStringLiteral("OK")}, nullptr, nullptr);
            return;
        }
    }

    // A new table has nothing to rename, and an unchanged name needs no rename. The comparison is
    // exact, so changing "users" to "Users" still takes the rename path below.
    if (!m_origionalTable || m_origionalTable->name() == name) {
        doTableUpdates(name);
        return;
    }

    if (!m_sqlDocument->database())
        return;
    // What SQLite's rename rewrites elsewhere, from a rehearsal of it, worked out on a
    // global queue behind a sheet of its own (Cancel keeps the designer as it is).
    QPointer<TableDesignerWindowController> self(this);
    SQLiteEditDependents::lookUpTableRename(
        m_sqlDocument->database(), m_origionalTable, name, m_sqlDocument->tables(), this, this,
        [self, name](const std::shared_ptr<SQLiteEditDependents>& dependents) {
            // A null result means the look-up was cancelled.
            if (!self || !dependents)
                return;
            if (dependents->error().isSet()) {
                self->showRefusal(dependents->error());
                return;
            }
            // With nothing to confirm, the designer's edits follow the rename whatever they are.
            if (dependents->isEmpty()) {
                self->renameTable(name, {}, true);
                return;
            }
            self->confirmChanges(dependents->changes(), [self, name, dependents](qint64 returnCode) {
                // Passing false leaves the decision to m_schemaChanged: if only the name was
                // changed, the sheet ends after the rename without a rebuild.
                if (self && dependents->confirmed(returnCode, self))
                    self->renameTable(name, dependents->changes(), false);
            });
        });
}

void TableDesignerWindowController::renameTable(const QString& name,
                                                const QList<std::shared_ptr<SQLiteChange>>& changes,
                                                bool thenUpdate)
{
    // The table still carries its old name here, and the copy taken from it tells the rename what
    // to start from. Both objects get the new name only after success, so a failed rename leaves
    // them as they were.
    const std::shared_ptr<SQLiteTable>& renamed = m_origionalTable ? m_origionalTable : m_table;
    // The rename reads its own copy on the queue.
    const std::shared_ptr<SQLiteTable> table = renamed->copyTable();
    QPointer<TableDesignerWindowController> self(this);
    // The document marks itself edited on success, even when no rebuild follows.
    m_sqlDocument->changeSchema(
        [table, name, changes](SQLiteConnection& database, VTError* error) {
            // Runs off the main thread, so it uses only what it captured and touches neither the
            // sheet nor its members.
            return SQLTableManager::executeTableRename(*table, name, changes, database, error);
        },
        this,
        [self, name, thenUpdate] {
            if (!self)
                return;
            // The rename is already in the database, so the working copy and the live table must
            // both follow it before doTableUpdates looks the table up. If the user then cancels
            // the rebuild, the rename stands, and the next Accept finds equal names and goes
            // straight to doTableUpdates.
            self->m_table->setName(name);
            if (self->m_origionalTable)
                self->m_origionalTable->setName(name);
            if (thenUpdate || self->m_schemaChanged) {
                self->doTableUpdates(name);
                return;
            }
            // The end of the sheet is queued so that the document's callback can return first. The
            // sheet may be gone by then, so `self` is tested again.
            VTDispatch::main(
                [self] {
                    if (self)
                        self->endSheetWithReturnCode(1);
                },
                self);
        },
        [self, oldName = table->name()](const VTError& error) {
            // Cancelled: the designer stays open as it was.
            if (!self || !error.isSet())
                return;
            spdlog::error("Renaming {} failed: {}", oldName.toStdString(), error.localizedDescription().toStdString());
            self->showRefusal(error);
        },
        QStringLiteral("Renaming Table"));
}

void TableDesignerWindowController::doTableUpdates(const QString& name)
{
    std::shared_ptr<SQLiteTable> tableToReplace = m_origionalTable;
    if (!tableToReplace) {
        // Nothing of that name exists yet: the rebuild only creates the table.
        m_table->setName(name);
        // The copy stands in for the table to replace. m_origionalTable stays null, so accepting
        // again after a failure still takes this path.
        tableToReplace = m_table->copyTable();
        handOver(tableToReplace);
        return;
    }
    // The views, triggers and tables the edit rewrites or would leave failing are
    // confirmed first, as in the Schema tab.
    if (!m_sqlDocument->database()) {
        handOver(tableToReplace);
        return;
    }
    const std::shared_ptr<SQLiteTable> edited = m_table->copyTable();
    // The live table still holds the real name, so the edited definition gets a unique one to keep
    // the two apart, as in handOver. Naming a copy leaves m_table's name alone.
    edited->setName(SQLTableManager::uniqueName());
    QPointer<TableDesignerWindowController> self(this);
    // The mapping lets the look-up tell a renamed column from one that was dropped and another
    // that was added.
    SQLiteEditDependents::lookUp(
        m_sqlDocument->database(), tableToReplace, edited, m_columnRenameDictionary, this, this,
        [self, tableToReplace](const std::shared_ptr<SQLiteEditDependents>& dependents) {
            // Cancelled: the designer stays open as it was.
            if (!self || !dependents)
                return;
            if (dependents->isEmpty()) {
                self->handOver(tableToReplace);
                return;
            }
            self->confirmChanges(dependents->changes(), [self, dependents, tableToReplace](qint64 returnCode) {
                if (self && dependents->confirmed(returnCode, self))
                    self->handOver(tableToReplace);
            });
        });
}

void TableDesignerWindowController::handOver(const std::shared_ptr<SQLiteTable>& tableToReplace)
{
    // Holding the working copy here keeps it alive for the callback below even if the sheet is
    // destroyed first.
    const std::shared_ptr<SQLiteTable> workingCopy = m_table;
    QPointer<TableDesignerWindowController> self(this);
    m_sqlDocument->updateTable(
        tableToReplace,
        [self, workingCopy](std::optional<SQLiteTableStatements::ColumnMapping>* mapping) {
            // The temporary name goes on a copy, so the working copy keeps its own name if the
            // rebuild fails and the sheet stays open.
            std::shared_ptr<SQLiteTable> definition = workingCopy->copyTable();
            definition->setName(SQLTableManager::uniqueName());
            if (self)
                *mapping = self->m_columnRenameDictionary;
            return definition;
        },
        this,
        [self] {
            // Reached only on success; code 1 tells the opener to read the schema again.
            VTDispatch::main(
                [self] {
                    if (self)
                        self->endSheetWithReturnCode(1);
                },
                self);
        });
}
