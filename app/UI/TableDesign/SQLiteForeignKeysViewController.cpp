/*
 * Shows the foreign keys of one table and turns add, edit and remove commands into rebuilds of
 * that table. Adding and editing work on a copy of the table: the sheet gets the copy and one of
 * its keys, and code 1 from the sheet starts the rebuild, after which the copy becomes the shown
 * table. Removal skips the sheet and passes a small edit function to the shared list support.
 * Sheets and rebuilds report back through callbacks, so these hold guarded pointers to the
 * controller and check them before use. Resetting the model drops the selection, so the selected
 * row is read before a reset and restored after it.
 */
#include "SQLiteForeignKeysViewController.h"
#include "SQLiteLexer.h"

#include "ForeignKeyWindowController.h"
#include "SQLiteDocument.h"
#include "SQLiteForeignKeyListModel.h"
#include "SQLiteSchemaListSupport.h"
#include "SQLiteSegmentedControl.h"
#include "SQLiteTable.h"
#include "SQLiteTableForeignKey.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QVBoxLayout>

SQLiteForeignKeysViewController::SQLiteForeignKeysViewController(QObject* parent)
    : SQLiteDocumentViewController(parent), m_model(new SQLiteForeignKeyListModel(this))
{
}

SQLiteForeignKeysViewController::~SQLiteForeignKeysViewController() = default;

QWidget* SQLiteForeignKeysViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("SQLiteForeignKeysViewController"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_foreignKeyTableView =
        SQLiteSchemaListSupport::makeListView(QStringLiteral("foreignKeyTableView"), m_model, view);
    m_foreignKeyTableView->setColumnWidth(SQLiteForeignKeyListModel::LocalColumnsColumn, 200);
    m_foreignKeyTableView->setColumnWidth(SQLiteForeignKeyListModel::TargetTableColumn, 200);
    m_foreignKeyTableView->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_foreignKeyTableView, 1);
    // An invalid index becomes row -1, which the range check in editForeignKeyAtRow() turns away.
    connect(m_foreignKeyTableView, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        onDoubleClickedForeignKeyRow(index.isValid() ? index.row() : -1);
    });
    // The selection model belongs to the model set on the view, so this connection has to follow
    // makeListView(); giving the view another model later would leave it tied to the old one.
    connect(m_foreignKeyTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SQLiteForeignKeysViewController::toggleUIButtons);

    // The order must match the Segment enum, because toggleUIButtons() and onForeignKeysSegment()
    // address the buttons by position: 0 adds, 1 removes, 2 edits.
    m_segmentedControl =
        new SQLiteSegmentedControl({{QStringLiteral("+"), QStringLiteral("Add Foreign Key")},
                                    {QStringLiteral("\u2212"), QStringLiteral("Remove Foreign Key")},
                                    {QStringLiteral("Edit"), QStringLiteral("Edit Foreign Key")}},
                                   view);
    m_segmentedControl->setObjectName(QStringLiteral("foreignKeySegmentedControl"));
    connect(m_segmentedControl, &SQLiteSegmentedControl::segmentClicked, this,
            &SQLiteForeignKeysViewController::onForeignKeysSegment);
    layout->addWidget(m_segmentedControl);
    return view;
}

QWidget* SQLiteForeignKeysViewController::foreignKeySegmentedControl() const
{
    // The conversion to QWidget needs the full type of the control, which the header only
    // declares.
    return m_segmentedControl;
}

QToolButton* SQLiteForeignKeysViewController::segment(int segment) const
{
    return m_segmentedControl ? m_segmentedControl->segment(segment) : nullptr;
}

ForeignKeyWindowController* SQLiteForeignKeysViewController::foreignKeyWindowController() const
{
    // The pointer is guarded, so this gives null before the first sheet and again once a sheet has
    // been deleted.
    return qobject_cast<ForeignKeyWindowController*>(m_foreignKeyWindowController.data());
}

void SQLiteForeignKeysViewController::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    // The list widget is created in loadView(), so the view has to exist before the selection is
    // touched.
    view();
    const QString oldName = m_table ? m_table->name() : QString();
    const QString newName = table ? table->name() : QString();
    if (!SQLiteLexer::sameText(oldName, newName))
        m_foreignKeyTableView->clearSelection();
    // Read after the possible clearing and before the reset: a table of another name yields no row
    // to restore, while a new object for the same table yields the old row.
    const int selected = selectedRow();
    m_table = table;
    m_model->setTable(table);
    // A reset loses the selection; a table of the same name keeps its row.
    if (selected >= 0 && selected < m_model->rowCount())
        m_foreignKeyTableView->selectRow(selected);
    // Needed even if no row was selected again, because a selection model that is cleared by a
    // model reset emits no selectionChanged.
    toggleUIButtons();
}

void SQLiteForeignKeysViewController::reloadData()
{
    view();
    // Saved as a number, since the reset makes existing indexes invalid. With row 2 selected and
    // only two keys left, 2 < 2 fails and nothing is selected.
    const int selected = selectedRow();
    m_model->reloadData();
    if (selected >= 0 && selected < m_model->rowCount())
        m_foreignKeyTableView->selectRow(selected);
    toggleUIButtons();
}

int SQLiteForeignKeysViewController::selectedRow() const
{
    return SQLiteSchemaListSupport::selectedRow(m_foreignKeyTableView);
}

bool SQLiteForeignKeysViewController::shouldEditTableColumn() const
{
    return SQLiteSchemaListSupport::canApplyEdits(m_table.get(), true);
}

void SQLiteForeignKeysViewController::toggleUIButtons()
{
    // The control is missing until loadView() has built it, and the guarded pointer also turns
    // null when the widget is destroyed.
    if (!m_segmentedControl)
        return;
    const bool editable = SQLiteSchemaListSupport::canApplyEdits(m_table.get(), false);
    // Remove and Edit need a selected row as well as an editable table, so a selection in a table
    // that cannot be changed enables neither.
    const bool selected = editable && selectedRow() >= 0;
    segment(AddSegment)->setEnabled(editable);
    segment(RemoveSegment)->setEnabled(selected);
    segment(EditSegment)->setEnabled(selected);
}

void SQLiteForeignKeysViewController::onForeignKeysSegment(int segment)
{
    switch (segment) {
    case AddSegment:
        addForeignKey();
        break;
    case RemoveSegment:
        removeForeignKeyAtRow(selectedRow());
        break;
    case EditSegment:
        editForeignKeyAtRow(selectedRow());
        break;
    default:
        break;
    }
}

void SQLiteForeignKeysViewController::onDoubleClickedForeignKeyRow(int row)
{
    editForeignKeyAtRow(row);
}

void SQLiteForeignKeysViewController::addForeignKey()
{
    // The buttons say the same; a double click or a stale command must not slip past them.
    if (!SQLiteSchemaListSupport::canApplyEdits(m_table.get(), false))
        return;
    // The new key goes into a copy, so cancelling the sheet leaves the shown table without it.
    const std::shared_ptr<SQLiteTable> workingCopy = m_table->copyTable();
    workingCopy->addDefaultForeignKey();
    // The default key is taken to be the last one: with two keys before, the copy holds three and
    // the sheet opens on row 2.
    editForeignKey(workingCopy, int(workingCopy->foreignKeys().size()) - 1);
}

void SQLiteForeignKeysViewController::editForeignKeyAtRow(int row)
{
    // The row is checked against the table as it is now, because editForeignKey() reads the key at
    // that row without a check of its own.
    if (!SQLiteSchemaListSupport::canApplyEdits(m_table.get(), false) || row < 0 ||
        row >= m_table->foreignKeys().size())
        return;
    editForeignKey(m_table->copyTable(), row);
}

void SQLiteForeignKeysViewController::editForeignKey(const std::shared_ptr<SQLiteTable>& workingCopy, int row)
{
    SQLiteDocument* owner = document();
    if (!owner)
        return;
    // The last sheet is kept after it closes so that foreignKeyWindowController() can still return
    // it, and is released here when the next one opens. deleteLater() lets events still running in
    // it finish first.
    if (ForeignKeyWindowController* previous = foreignKeyWindowController())
        previous->deleteLater();
    auto* sheet = new ForeignKeyWindowController;
    sheet->setSqlDocument(owner);
    sheet->setLocalTable(workingCopy);
    // The key has to come from the copy and not from m_table, since the rebuild below reads the
    // copy.
    sheet->setForeignKey(workingCopy->foreignKeys().at(row));
    m_foreignKeyWindowController = sheet;
    // Held apart from m_table, which setTable() may replace while the sheet is open; the rebuild
    // still gets the table the copy was made from.
    const std::shared_ptr<SQLiteTable> live = m_table;
    QPointer<SQLiteForeignKeysViewController> self(this);
    QPointer<SQLiteDocument> document(owner);
    sheet->beginSheetModalForWindow(owner->windowForSheet(), [self, document, live, workingCopy](qint64 code) {
        // Any code other than 1 ends here, and the copy goes away with the handler.
        if (code != 1 || !document)
            return;
        SQLiteSchemaListSupport::rebuildFromWorkingCopy(*document, live, workingCopy, [self, document, workingCopy] {
            // The copy is shown before the schema is reloaded. Each pointer is tested again right
            // before its use, because the steps in between run code that may end the controller or
            // the document.
            if (self) {
                self->m_table = workingCopy;
                self->m_model->setTable(workingCopy);
            }
            if (document)
                document->reloadSchema(false);
            if (self)
                self->reloadData();
        });
    });
}

void SQLiteForeignKeysViewController::removeForeignKeyAtRow(int row)
{
    SQLiteDocument* owner = document();
    if (!owner || !SQLiteSchemaListSupport::canApplyEdits(m_table.get(), false) || row < 0 ||
        row >= m_table->foreignKeys().size())
        return;
    QPointer<SQLiteForeignKeysViewController> self(this);
    SQLiteSchemaListSupport::removeAtOnce(
        *owner, m_table,
        [row](SQLiteTable& table) {
            // The row is tested again against the table handed to this function, which need not be
            // the state checked above.
            if (row < table.foreignKeys().size())
                table.removeForeignKeyAtIndex(row);
        },
        [self] {
            if (!self)
                return;
            // Without this, reloadData() would select the same row number again, now a different
            // key: after removing row 1 of three, row 1 is the former row 2.
            self->m_foreignKeyTableView->clearSelection();
            self->reloadData();
        });
}
