/*
 * Shows the triggers of a table or view with coloured SQL, and applies adding, editing and
 * removing them. Adding and editing work on a copy: a sheet gets one trigger of that copy, and
 * once it is accepted the table is rebuilt from the copy and the schema is read again. Removing
 * needs no sheet and is repeated on the live table after the database has it. The list model and
 * m_table hold the same table; setTable sets both, and the buttons follow from that table and the
 * selected row.
 */
#include "SQLiteTriggersViewController.h"
#include "SQLiteLexer.h"

#include "CoderTheme.h"
#include "SQLHighlighter.h"
#include "SQLiteColoredSQLCellView.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDocument.h"
#include "SQLiteSchemaListSupport.h"
#include "SQLiteSegmentedControl.h"
#include "SQLiteTable.h"
#include "SQLiteTableTrigger.h"
#include "SQLiteTriggerListModel.h"
#include "TriggerWindowController.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QVBoxLayout>

SQLiteTriggersViewController::SQLiteTriggersViewController(QObject* parent)
    : SQLiteDocumentViewController(parent), m_model(new SQLiteTriggerListModel(this)),
      m_sqlHighlighter(new SQLHighlighter(this))
{
    SQLMetadataTokenizerOptions options;
    // In SQLite a hash mark starts no comment and block comments do not nest. With either option
    // on, the comment colour could run over text that is still part of the statement.
    options.setHashMarksAreComments(false);
    options.setAllowNestedMultilineComments(false);
    m_sqlHighlighter->setSqlPreParsingOptions(options);
    m_model->setColourer([this](const QString& line, int row) { return colouredSQL(line, row); });
}

SQLiteTriggersViewController::~SQLiteTriggersViewController() = default;

QWidget* SQLiteTriggersViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("SQLiteTriggersViewController"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_triggerTableView = SQLiteSchemaListSupport::makeListView(QStringLiteral("triggerTableView"), m_model, view);
    m_triggerTableView->setWordWrap(false);
    m_triggerTableView->setColumnWidth(SQLiteTriggerListModel::NameColumn, 180);
    m_triggerTableView->horizontalHeader()->setStretchLastSection(true);
    // A view does not take ownership of a column delegate, so the delegate gets the view as its
    // parent and is deleted with it.
    m_triggerTableView->setItemDelegateForColumn(SQLiteTriggerListModel::SQLColumn,
                                                 new SQLiteColoredSQLCellView(m_triggerTableView));
    layout->addWidget(m_triggerTableView, 1);
    connect(m_triggerTableView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { onDoubleClickedTriggerRow(index.isValid() ? index.row() : -1); });
    // The selection model exists because makeListView has already set the model. Setting a model
    // on the view again would bring a new selection model, without this connection.
    connect(m_triggerTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SQLiteTriggersViewController::toggleUIButtons);

    // The order of these entries fixes the numbers the control reports, so it has to agree with
    // AddSegment, RemoveSegment and EditSegment.
    m_segmentedControl = new SQLiteSegmentedControl({{QStringLiteral("+"), QStringLiteral("Add Trigger")},
                                                     {QStringLiteral("\u2212"), QStringLiteral("Remove Trigger")},
                                                     {QStringLiteral("Edit"), QStringLiteral("Edit Trigger")}},
                                                    view);
    m_segmentedControl->setObjectName(QStringLiteral("triggerSegmentedControl"));
    connect(m_segmentedControl, &SQLiteSegmentedControl::segmentClicked, this,
            &SQLiteTriggersViewController::onTriggerSegment);
    layout->addWidget(m_segmentedControl);
    // The selection signal comes only with a change, so the first state of the buttons is set
    // here.
    toggleUIButtons();
    return view;
}

QWidget* SQLiteTriggersViewController::triggerSegmentedControl() const
{
    return m_segmentedControl;
}

QToolButton* SQLiteTriggersViewController::segment(int segment) const
{
    return m_segmentedControl ? m_segmentedControl->segment(segment) : nullptr;
}

TriggerWindowController* SQLiteTriggersViewController::triggerWindowController() const
{
    return qobject_cast<TriggerWindowController*>(m_triggerWindowController.data());
}

void SQLiteTriggersViewController::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    view();
    const QString oldName = m_table ? m_table->name() : QString();
    const QString newName = table ? table->name() : QString();
    // A table of the same name, such as the one a schema reload brings, keeps the selected row;
    // under another name the row would point to an unrelated trigger.
    if (!SQLiteLexer::sameText(oldName, newName))
        m_triggerTableView->clearSelection();
    // Read before the model is reset, because the reset clears the selection. Row 2 is selected
    // again only if the new table has at least three triggers.
    const int selected = selectedRow();
    m_table = table;
    m_model->setTable(table);
    if (selected >= 0 && selected < m_model->rowCount())
        m_triggerTableView->selectRow(selected);
    toggleUIButtons();
}

void SQLiteTriggersViewController::reloadData()
{
    view();
    // The row is carried over the reset by position, not by trigger, so a caller whose edit moves
    // the rows has to set the selection itself.
    const int selected = selectedRow();
    m_model->reloadData();
    if (selected >= 0 && selected < m_model->rowCount())
        m_triggerTableView->selectRow(selected);
    toggleUIButtons();
}

bool SQLiteTriggersViewController::isEditable() const
{
    // Views pass too, since SQLite lets them have INSTEAD OF triggers. A missing table gives
    // false, which is why the methods below can use m_table without a check of their own once this
    // has returned true.
    return SQLiteSchemaListSupport::canApplyEdits(m_table.get(), true);
}

int SQLiteTriggersViewController::selectedRow() const
{
    return SQLiteSchemaListSupport::selectedRow(m_triggerTableView);
}

void SQLiteTriggersViewController::toggleUIButtons()
{
    if (!m_segmentedControl)
        return;
    const bool editable = isEditable();
    // Removing and editing need a selected row as well as a table that can be changed.
    const bool selected = editable && selectedRow() >= 0;
    segment(AddSegment)->setEnabled(editable);
    segment(RemoveSegment)->setEnabled(selected);
    segment(EditSegment)->setEnabled(selected);
}

VTMutableAttributedString SQLiteTriggersViewController::colouredSQL(const QString& line, int row)
{
    // The colours depend on the selection, as a selected row takes another theme, so the text is
    // coloured at each request.
    const bool selected = m_triggerTableView && m_triggerTableView->selectionModel()->isRowSelected(row, QModelIndex());
    const CoderTheme::Pointer theme = CoderTheme::tableRowTheme(selected);
    if (!theme)
        return VTMutableAttributedString(line);
    m_sqlHighlighter->setTheme(theme);
    // The keyword lists of SQLite are fixed: the word colours are built once, not per cell.
    if (!m_keywordsCached) {
        m_keywordsCached = true;
        m_sqlHighlighter->updateKeywordCache(SQLiteDatabaseConnectionDetails::keywordSet(),
                                             SQLiteDatabaseConnectionDetails::functionSet());
    }
    return m_sqlHighlighter->highlightString(line, *theme);
}

void SQLiteTriggersViewController::onTriggerSegment(int segment)
{
    switch (segment) {
    case AddSegment:
        addTrigger();
        break;
    case RemoveSegment:
        // With nothing selected the row is -1, which the methods for removing and editing turn
        // away.
        removeTriggerAtRow(selectedRow());
        break;
    case EditSegment:
        editTriggerAtRow(selectedRow());
        break;
    default:
        break;
    }
}

void SQLiteTriggersViewController::onDoubleClickedTriggerRow(int row)
{
    editTriggerAtRow(row);
}

void SQLiteTriggersViewController::addTrigger()
{
    if (!isEditable())
        return;
    // The new trigger goes into a copy, so a cancelled sheet leaves the live table as it was.
    const std::shared_ptr<SQLiteTable> workingCopy = m_table->copyTable();
    workingCopy->addDefaultTrigger();
    // The new trigger is taken to be the last one: if there were two before, the count is now
    // three and row 2 is edited.
    editTrigger(workingCopy, int(workingCopy->triggers().size()) - 1);
}

void SQLiteTriggersViewController::editTriggerAtRow(int row)
{
    if (!isEditable() || row < 0 || row >= m_table->triggers().size())
        return;
    editTrigger(m_table->copyTable(), row);
}

void SQLiteTriggersViewController::editTrigger(const std::shared_ptr<SQLiteTable>& workingCopy, int row)
{
    SQLiteDocument* owner = document();
    if (!owner)
        return;
    if (TriggerWindowController* previous = triggerWindowController())
        previous->deleteLater();
    auto* sheet = new TriggerWindowController;
    sheet->setDocument(owner);
    // The trigger is shared with the working copy, so what the sheet changes in it is part of the
    // table the rebuild takes.
    const std::shared_ptr<SQLiteTableTrigger> trigger = workingCopy->triggers().at(row);
    sheet->setTrigger(trigger);
    m_triggerWindowController = sheet;
    // Captured now, because m_table may hold another table by the time the sheet is answered.
    const std::shared_ptr<SQLiteTable> live = m_table;
    QPointer<SQLiteTriggersViewController> self(this);
    QPointer<SQLiteDocument> document(owner);
    sheet->beginSheetModalForWindow(owner->windowForSheet(), [self, document, live, workingCopy, trigger](qint64 code) {
        // Only the document is required at this point: an accepted edit goes ahead even if this
        // pane no longer exists.
        if (code != 1 || !document)
            return;
        SQLiteSchemaListSupport::rebuildFromWorkingCopy(*document, live, workingCopy, [self, document, trigger] {
            // The schema read hands the pane the table as it is now; the list takes it from
            // there.
            if (document)
                document->reloadSchema(false);
            // The schema has been reloaded by now either way; only the list work below needs the
            // pane.
            if (!self)
                return;
            self->reloadData();
            // m_table is read afresh, since the reload may have put another table object there.
            // The edited trigger belongs to the working copy, so it is looked for by name and not
            // by pointer; without a match the selection stays as reloadData left it.
            const auto triggers =
                self->m_table ? self->m_table->triggers() : QList<std::shared_ptr<SQLiteTableTrigger>>();
            for (qsizetype i = 0; i < triggers.size(); ++i) {
                if (SQLiteLexer::sameText(triggers.at(i)->name(), trigger->name())) {
                    self->m_triggerTableView->selectRow(int(i));
                    break;
                }
            }
        });
    });
}

void SQLiteTriggersViewController::removeTriggerAtRow(int row)
{
    SQLiteDocument* owner = document();
    if (!owner || !isEditable() || row < 0 || row >= m_table->triggers().size())
        return;
    QPointer<SQLiteTriggersViewController> self(this);
    SQLiteSchemaListSupport::removeAtOnce(
        *owner, m_table,
        [row](SQLiteTable& table) {
            // This runs on the copy and later on the live table, either of which may have fewer
            // triggers than when the row was checked above.
            if (row < table.triggers().size())
                table.removeTriggerAtIndex(row);
        },
        [self] {
            if (!self)
                return;
            // Cleared before reloadData, which would otherwise select the same position again:
            // after row 1 of three is removed, that would be the trigger that came after it.
            self->m_triggerTableView->clearSelection();
            self->reloadData();
        });
}
