/*
 * Runs one result grid: it builds the table, feeds it from the result set through a model, and
 * carries out the user's edits, copies, exports, finds and filters. Rows arrive through
 * updateResults, which brings the reload to the main thread, and reloadTable then refreshes the
 * model, the line numbers and the column widths. Row numbers passed between the methods are
 * positions as shown, and the model's snapshot turns them into rows of the record. Editing opens
 * up once loadedPrimaryKeysForTable has found the whole key in the result. An edit is written to
 * the database first and shown afterwards, either by patching the row or by reading the result
 * again. loadView has to run before there is a table or model, and cleanup cuts the callbacks
 * before the parts go away.
 */
#include "VTResultSetViewController.h"
#include "VTNull.h"

#include "DatabaseConnectionDetails.h"
#include "DatabaseConnectionPool.h"
#include "EditRowWindowController.h"
#include "MachTimer.h"
#include "NSTableColumnresize.h"
#include "ResultSetViewControllerHelper.h"
#include "SQLCopyAsInsertHelper.h"
#include "VTAssert.h"
#include "VTDatabaseClient.h"
#include "VTDatabaseClientClass.h"
#include "VTDateTimeEditorViewController.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTDisclosureTextFieldCell.h"
#include "VTDispatch.h"
#include "VTEditRowColumn.h"
#include "VTEditRowHelper.h"
#include "VTEnumEditorViewController.h"
#include "VTErrorAlert.h"
#include "VTFilterTableViewController.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTPopover.h"
#include "VTQueryDetails.h"
#include "VTQueryLoader.h"
#include "VTResultSetEditingDelegate.h"
#include "VTResultSetTableModel.h"
#include "VTResultsTableView.h"
#include "VTSQLPreviewSQLConfirmWindowController.h"
#include "VTGridSearch.h"
#include "VTSearchTableViewController.h"
#include "VTSearchWrappedBezelController.h"
#include "VTTableLineNumberRulerView.h"
#include "VTTextEdtiorViewController.h"
#include "VTTextView.h"
#include "VTXMLEditorViewController.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSplitter>
#include <QTime>
#include <QVBoxLayout>

#include <numeric>

using VTNull::isNull;

namespace {

// A literal for engines without connection details (tests, previews): text quoted with
// its quotes doubled, binary data in hexadecimal, numbers as they are.
QString plainLiteral(const QVariant& value)
{
    // The text O'Neil becomes 'O''Neil', the bytes 0a ff become X'0AFF', and the number 12 stays
    // 12. NULL does not reach this switch, because tableViewCopyAsInsertValueForTableColumnIndex
    // returns before calling it.
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex().toUpper()) + QLatin1Char('\'');
    case QMetaType::QString:
        return QLatin1Char('\'') + value.toString().replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\'');
    default:
        return value.toString();
    }
}

// Covers a date, a time and the two together, since the copy as SQL inserts swaps all three for
// their shown text before making a literal.
bool isDate(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::QDateTime || type == QMetaType::QDate || type == QMetaType::QTime;
}

// Cast to int, these values index both the menu titles in buildContextMenu and m_exportMenuItems.
// A format added here therefore needs a title at its own number and a slot in that array.
constexpr VTResultSetExport::Format ExportFormats[] = {VTResultSetExport::Format::CSV, VTResultSetExport::Format::XML,
                                                       VTResultSetExport::Format::JSON};

} // namespace

// Makes just the empty layout; the table and model come with loadView, so the methods that may run
// earlier test m_table or m_model first.
VTResultSetViewController::VTResultSetViewController(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(0);
}

// The child widgets are destroyed later, by the QWidget base, when this class's members are
// already gone. Cutting the callbacks here keeps the table from calling into them in between.
VTResultSetViewController::~VTResultSetViewController()
{
    cleanup();
}

// The position as decimal text, so column 3 is "3". Using the position and not the name keeps two
// result columns of the same name apart; keyColumn and onDeleteRow rely on this form.
QString VTResultSetViewController::columnIdentifier(qsizetype index)
{
    return QString::number(index);
}

// Keeps a copy, not the caller's object. Passing null leaves the grid without a database:
// setObjectValue then reports an error, the edit, insert and delete commands return at once, and
// copied SQL uses plainLiteral.
void VTResultSetViewController::setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    m_details = details ? details->copy() : nullptr;
}

void VTResultSetViewController::setResultSetQueryDetails(const std::shared_ptr<ResultSetViewControllerHelper>& helper)
{
    m_helper = helper;
    // The model holds a bare pointer. The assignment above may have destroyed the previous helper,
    // so the model has to get the new one before it reads another cell.
    if (m_model)
        m_model->setHelper(m_helper.get());
}

// Builds the table, its model, the header and, where the grid offers them, the menu, the find bar
// and the filter. A result set given beforehand is picked up by installModel; a second call
// changes nothing.
void VTResultSetViewController::loadView()
{
    VT_ASSERT_MAIN_THREAD();
    if (m_table)
        return;
    const auto timer = MachTimer::startTimer<MachTimer>();
    m_table = new VTResultsTableView(this);
    layout()->addWidget(m_table);
    m_table->setTableCopyPasteDelegate(this);
    m_table->setResultTableViewDelegate(this);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setMinimumHeight(1);

    // Has to come before the header setup and resizeColumns, which work on the columns of the
    // installed model.
    installModel();

    // A cell the user cannot tell is read-only says why when asked to edit it (the Data tab
    // answers for its own grid).
    connect(m_table, &VTSpreadSheetTable::editRefused, this, [this](const QModelIndex& index) {
        if (m_editingDelegate || !m_helper || !m_model)
            return;
        // The reason is shown just for grids that have their key. Without one the whole grid takes
        // no edits, and a single column's reason would mislead.
        if (const QString reason = m_helper->readOnlyReason(m_model->columnNames().value(index.column()));
            !reason.isEmpty() && !m_primaryKeyColumnIndexes.isEmpty())
            showError(VTError(ErrorDomain, 4, reason));
    });

    // Both callbacks below need this particular delegate class. They capture this object, which is
    // why cleanup replaces them with empty ones.
    auto* cell = qobject_cast<VTDisclosureTextFieldCell*>(m_table->itemDelegate());
    VT_ASSERT(cell, "The grid's table must use disclosure text cells.");
    cell->setParentTable(m_table);
    cell->setWillDisplayCell([this](VTDisclosureTextFieldCell& c, const QModelIndex& index) { willDisplayCell(c, index); });
    cell->setDisclosureAction([this](const QModelIndex& index) { cellDisclosureButtonAction(index.row(), index.column()); });

    QHeaderView* header = m_table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    header->setSectionsMovable(false);
    // Lets repeated clicks on a header end in no sort at all; the model gets this as column -1 and
    // shows the record's own order again.
    header->setSortIndicatorClearable(true);
    // No sort until a header is clicked.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Qt sorts by the header's current indicator as soon as sorting is enabled, so the indicator
    // had to be cleared first.
    m_table->setSortingEnabled(true);

    // Each row is the text's height and 2 points more.
    const int rowHeight = m_table->fontMetrics().height() + 2 + 2;
    // A font 16 pixels high gives sections of 16 + 2 + 2 = 20 pixels. defaultHeight and minHeight
    // read this size back, so a change here also changes the heights they answer.
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_lineNumberView = new VTTableLineNumberRulerView(m_table);

    resizeColumns();
    // Without these commands m_contextMenu, m_export and the two bar controllers stay unset, which
    // is why the handlers further down test for them.
    if (m_offersResultCommands) {
        buildContextMenu();
        buildSearchView();
        m_filterController = new VTFilterTableViewController(this);
        m_filterController->setDelegate(this);
    }
    // The record may have no row list yet at this point; that is logged as 0 rows.
    const qint64 rows = m_resultSet && m_resultSet->rows() ? m_resultSet->rows()->size() : 0;
    VTLogHelper::sharedInstance().logErrorMessage(
        QStringLiteral("Result set initialization"),
        QStringLiteral("com.veltrano.tabulo.slow.vtresultsetviewcontroller.initialize"),
        {{QStringLiteral("ColumnCount"), qint64(m_model->columnCount())}, {QStringLiteral("RowCount"), rows}},
        timer->elapsedSeconds(), SlowInitializationSeconds);
}

// Puts a fresh model on the table, with no sort, filter or key columns. Whatever the old model
// knew of these is lost, so the caller has to bring the header and the key members into line, as
// setResultSet does.
void VTResultSetViewController::installModel()
{
    VTResultSetTableModel* old = m_model;
    m_model = new VTResultSetTableModel(m_resultSet, m_table);
    m_model->setHelper(m_helper.get());
    // The query answers false once the table is gone, instead of following a dangling pointer.
    const QPointer<VTResultsTableView> table(m_table);
    m_model->setCellSelected([table](int row, int column) { return table && table->isCellSelected(row, column); });
    // The editing delegate is looked up at each call, so it may be set or cleared later without
    // installing the handlers again. Both handlers capture this object and are emptied in cleanup.
    m_model->setEditHandlers(
        [this](int row, int column) {
            return m_editingDelegate ? m_editingDelegate->resultSetShouldEditCell(*this, row, column)
                                     : shouldEditTableColumn(row, column);
        },
        [this](const QVariant& value, int row, int column) {
            if (m_editingDelegate)
                m_editingDelegate->resultSetSetObjectValue(*this, value, row, column);
            else
                setObjectValue(value, row, column);
        });
    m_table->setModel(m_model);
    // Deleted after setModel, so that the view goes straight from one model to the next. A view
    // does not own its model, and as a child of the table the old one would otherwise stay until
    // the table dies.
    delete old;
}

// Before loadView this just stores the result. On a loaded grid it clears everything tied to the
// previous result, then installs a new model; the grid stays read-only until the keys are loaded
// for the new result.
void VTResultSetViewController::setResultSet(const std::shared_ptr<VTDatabaseResultSet>& resultSet)
{
    m_resultSet = resultSet;
    if (!m_table)
        return;
    // Another result in a grid on screen: the cells, keys, sort and filter start afresh.
    hideFilterView();
    // Makes hostFilterBar set the bar up again even when the new result has the same column names,
    // since the kinds of its values may differ.
    m_filterBarInitialized = false;
    m_table->deselectAll();
    m_primaryKeyColumnIndexes.clear();
    m_targetTableName.clear();
    m_targetTableSchema.clear();
    // updateResults returns at once while this flag is set, so rows of the new result would not
    // show without clearing it.
    m_finished.store(false);
    m_columnsSized = false;
    // The header outlives the model, so its arrow is cleared by hand to agree with the new,
    // unsorted model.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    installModel();
    m_lineNumberView->updateLines();
    resizeColumns();
}

// Call this after setResultSet on a loaded grid, because that clears both names. The name alone
// does not open the grid for editing; the key columns are needed too.
void VTResultSetViewController::setTargetTable(const QString& name, const QString& schema)
{
    m_targetTableName = name;
    m_targetTableSchema = schema;
}

// Speaks for the grid as a whole. Single cells can still be refused by canEditTableColumn, for
// instance key columns and binary values.
bool VTResultSetViewController::isEditable() const
{
    return !m_targetTableName.isEmpty() && !m_primaryKeyColumnIndexes.isEmpty();
}

// May be called from a thread other than the main one: the flag is atomic and the reload is passed
// to the main thread. After the first call with finished set, further calls do nothing until
// setResultSet clears the flag.
void VTResultSetViewController::updateResults(bool finished)
{
    if (m_finished.load())
        return;
    // Stored before the reload, because reloadTable looks at it to decide whether a sort or filter
    // has to be made again over the complete rows.
    if (finished)
        m_finished.store(true);
    if (VTDispatch::isMainThread()) {
        reloadTable();
        return;
    }
    // The grid may be closed before the main thread gets to this, so the widget is held by a
    // QPointer and tested.
    VTDispatch::main([self = QPointer<VTResultSetViewController>(this)] {
        if (self)
            self->reloadTable();
    }, this);
}

// Brings the grid up to the record's present rows, on the main thread. The model comes first,
// since the line numbers and the column widths are taken from it.
void VTResultSetViewController::reloadTable()
{
    if (!m_model)
        return;
    // The place in the splitter serves the log messages; a grid that is not in a splitter logs -1.
    auto* stack = qobject_cast<QSplitter*>(parentWidget());
    const qint64 position = stack ? stack->indexOf(this) : -1;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Want to reload result set %ld"), position);
    // A sorted or filtered model keeps the rows it had, so afterwards its snapshot pointer can
    // differ from the record's. That difference is the test below for making the sort or filter
    // again.
    m_model->reload();
    // A sort or filter made while the rows streamed in took the rows there were; once
    // every row is in, it is made again over all of them.
    if (m_finished.load() && (m_model->isSorted() || m_model->isFiltered()) && m_resultSet
        && m_model->rowSnapshot() != m_resultSet->rows()) {
        // One branch is enough when both are on: setting the filter again keeps the sort, while
        // sorting alone would merely reorder the rows the earlier filter passed.
        if (m_model->isFiltered() && m_filterController)
            filterTableViewControllerApplyFilter(m_filterController);
        else if (m_model->isSorted())
            m_model->sort(m_model->sortColumn(), m_model->sortOrder());
    }
    m_lineNumberView->updateLines();
    resizeColumns();
    if (m_finished.load())
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Result set %ld has finished with %ld rows."), position,
                                                 qint64(m_model->availableRowCount()));
}

// While rows are still streaming in, refreshes the grid just when the user is at its end, so that
// reading further up is not disturbed.
void VTResultSetViewController::updateResultsIfScrolledToEnd()
{
    if (!m_table || !m_resultSet || m_resultSet->isFinished())
        return;
    const QScrollBar* scroller = m_table->verticalScrollBar();
    // When all rows fit in the viewport, value and maximum are both 0, which also counts as being
    // at the end.
    if (scroller->value() == scroller->maximum())
        updateResults(false);
}

// The height that shows all rows without scrolling, or 0 when there is no table or more than
// NaturalHeightRowLimit rows. With a header of 24, sections of 20 and 3 rows it is 24 + 15 + 3 *
// 22 = 105.
double VTResultSetViewController::defaultHeight() const
{
    if (!m_table)
        return 0;
    const int rows = m_model->rowCount();
    if (rows > NaturalHeightRowLimit)
        return 0;
    const double headerHeight = m_table->horizontalHeader()->sizeHint().height();
    return headerHeight + 15.0 + rows * (m_table->verticalHeader()->defaultSectionSize() + 2.0);
}

// Room for the header and one row: with a header of 24 and sections of 20 that is 24 + 20 + 2 =
// 46. An empty result needs the header alone.
double VTResultSetViewController::minHeight() const
{
    if (!m_table)
        return 0;
    const double headerHeight = m_table->horizontalHeader()->sizeHint().height();
    if (m_model->rowCount() == 0)
        return headerHeight;
    return headerHeight + m_table->verticalHeader()->defaultSectionSize() + 2.0;
}

// Acts just when the grid stands at its left edge, so a position the user scrolled to is kept.
void VTResultSetViewController::fixTableScrollPosition()
{
    if (m_table && m_table->horizontalScrollBar()->value() == 0)
        m_table->fixTableScrollPosition();
}

// Cuts the ties between the grid and its helpers. Each step tests its pointer, so the destructor
// can run it again after an earlier call.
void VTResultSetViewController::cleanup()
{
    m_editingDelegate = nullptr;
    if (m_editorPopover)
        m_editorPopover->close();
    if (m_table) {
        m_table->setTableCopyPasteDelegate(nullptr);
        m_table->setResultTableViewDelegate(nullptr);
        if (auto* cell = qobject_cast<VTDisclosureTextFieldCell*>(m_table->itemDelegate())) {
            cell->setWillDisplayCell({});
            cell->setDisclosureAction({});
        }
    }
    if (m_model) {
        // The model's bare pointer has to go before the helper is released below, or a late
        // repaint would read through it.
        m_model->setHelper(nullptr);
        m_model->setEditHandlers({}, {});
    }
    if (m_searchController)
        m_searchController->setSearchTableViewControllerDelegate(nullptr);
    if (m_filterController)
        m_filterController->setDelegate(nullptr);
    m_details.reset();
    if (m_helper) {
        // Closed explicitly because dropping the pointer may not destroy the helper: a reader made
        // by tableViewRawValueReader can still share it.
        m_helper->close();
        m_helper.reset();
    }
}

// Fits the columns to their contents once per result. Every reload comes through here, and
// m_columnsSized keeps later ones from undoing widths the user has set; setResultSet clears it.
void VTResultSetViewController::resizeColumns()
{
    if (m_columnsSized || !m_table || !m_sizesColumnsToContents)
        return;
    // A finished result passes even without rows, so its columns are still sized once.
    if ((!m_resultSet || !m_resultSet->rows()) && !m_finished.load())
        return; // no rows yet: the next reload tries again
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Resizing columns with %ld entries."),
                                             qint64(m_model->availableRowCount()));
    // MaxColumnWidth is passed as the limit, so that one long text does not push the other columns
    // out of view.
    for (int column = 0; column < m_model->columnCount(); ++column)
        resize::resizeToFitContents(m_table, column, MaxColumnWidth);
    m_columnsSized = true;
}

// The cell the disclosure button and its shortcut refer to. The keyboard's cell wins over the one
// under the mouse, so a resting pointer does not take over while the user moves by keys.
std::optional<VTRowAndCol> VTResultSetViewController::mainRowAndCol() const
{
    if (!m_table)
        return std::nullopt;
    if (const auto keyboard = m_table->keyboardSelectedRowAndCell())
        return keyboard;
    return m_table->mouseOverRowAndCol();
}

// Runs as a cell is about to be painted and decides whether it carries the disclosure button. The
// answer depends on the current cell, so the cells concerned must be repainted when that changes.
void VTResultSetViewController::willDisplayCell(VTDisclosureTextFieldCell& cell, const QModelIndex& index)
{
    if (!m_helper || !m_model)
        return;
    const QVariant value = m_model->value(index.row(), index.column());
    const bool editable = isEditable();
    const QString column = index.column() < m_model->columnNames().size() ? m_model->columnNames().at(index.column())
                                                                           : QString();
    const int code = m_helper->dataTypeForTableColumn(column, value);
    cell.setLightDisclosure(m_table->isCellSelected(index.row(), index.column()));
    // Of the kinds displayDisclosureForRow has an editor for, these three get the button. Xml is
    // not among them.
    bool show = code == ResultSetViewControllerHelper::Text || code == ResultSetViewControllerHelper::DateTime
                || code == ResultSetViewControllerHelper::Enumeration;
    // At most the current cell shows the button, and no cell does during a drag. A NULL in a
    // read-only grid has nothing to look at, so its button is left out; in an editable grid it
    // stays, for typing a value.
    const std::optional<VTRowAndCol> current = mainRowAndCol();
    if (!current || current->row() != index.row() || current->col() != index.column() || m_table->isDragging()
        || (!editable && isNull(value)))
        show = false;
    cell.setShouldDisplayDisclosureIndicator(show);
}

// Matches the table's key columns with the result's columns by name and opens the grid for editing
// if all are there. Needs the helper and the result's column names; until both exist a call does
// nothing.
void VTResultSetViewController::loadedPrimaryKeysForTable(const QString& table, const QString& schema)
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_helper || !m_resultSet)
        return;
    // No value means the keys are not known, and the grid stays as it was. An empty list passes
    // the size test below and sets the target table, but isEditable still answers false, as it
    // also asks for keys.
    const std::optional<QStringList> keys = m_helper->primaryKeyColumnNames();
    if (!keys)
        return;
    const QStringList names = m_resultSet->columnNames().value_or(QStringList());
    QStringList indexes;
    QSet<int> columns;
    for (const QString& key : *keys) {
        const qsizetype found = names.indexOf(key);
        if (found < 0)
            continue;
        indexes.append(columnIdentifier(found));
        columns.insert(int(found));
    }
    // A key of (order, line) with just order in the result gives 1 of 2 columns. Half a key could
    // name several rows, so nothing is set.
    if (indexes.size() != keys->size())
        return; // a key column is missing: the grid stays read-only
    m_primaryKeyColumnIndexes = indexes;
    m_targetTableName = table;
    m_targetTableSchema = schema;
    // isEditable reads the key and table members, so they have to be assigned before the model is
    // told.
    if (m_model) {
        m_model->setEditable(isEditable());
        m_model->setPrimaryKeyColumns(columns);
    }
    if (m_table)
        m_table->viewport()->update();
}

// A repaint is enough, because willDisplayCell asks the helper for the column's type each time a
// cell is painted.
void VTResultSetViewController::resultDetailsAvailable()
{
    if (m_table)
        m_table->viewport()->update();
}

// The identifier is the column's position as text, as columnIdentifier makes it.
QVariant VTResultSetViewController::tableViewRawValueForTableColumn(VTCopyPasteTableView* table,
                                                                    const QString& columnIdentifier, quint64 row)
{
    return tableViewRawValueForTableColumnIndex(table, columnIdentifier.toLongLong(), row);
}

// Answers the cell's shown text in full length, not the stored value. NULL and a row outside the
// result come back as an invalid QVariant, a column outside it as an empty string.
QVariant VTResultSetViewController::tableViewRawValueForTableColumnIndex(VTCopyPasteTableView*, qint64 column,
                                                                         quint64 row)
{
    // Checked against the rows of the snapshot and not those the view has fetched, so a copy can
    // reach rows that were not scrolled to yet.
    if (!m_model || row >= quint64(m_model->availableRowCount())) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Row %lu past end of available rows."), row);
        return {};
    }
    if (column < 0 || column >= m_model->columnCount()) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("ColumnIndex past end of available columns."));
        return QString(QLatin1String(""));
    }
    const QString text = m_model->stringValue(qsizetype(row), column, false);
    // A null string is how the model reports NULL. Testing for null and not for empty keeps an
    // empty text apart from NULL.
    return text.isNull() ? QVariant() : QVariant(text);
}

VTCopyPasteTableViewDelegate::CellReader VTResultSetViewController::tableViewRawValueReader(VTCopyPasteTableView*)
{
    // The rows and their order as shown now; neither changes while the copy runs.
    const VTResultSetTableModel::Snapshot snapshot = m_model ? m_model->snapshot() : VTResultSetTableModel::Snapshot();
    // The helper's display rule reads nothing but its arguments: callable from the queue.
    const std::shared_ptr<const ResultSetViewControllerHelper> helper = m_helper;
    // Captured by value: the shared pointers keep the rows and the helper alive for as long as the
    // reader exists, even if the grid moves on to another result.
    return [snapshot, helper](qint64 column, qint64 row) -> QVariant {
        const QString text = snapshot.stringValue(helper.get(), row, column, false);
        return text.isNull() ? QVariant() : QVariant(text);
    };
}

// The SQL literal for one cell, or an invalid QVariant for NULL, which leaves the spelling of NULL
// to the caller. The model also answers invalid for a row or column outside the result, so those
// come out the same way.
QVariant VTResultSetViewController::tableViewCopyAsInsertValueForTableColumnIndex(VTCopyPasteTableView*, qint64 column,
                                                                                  quint64 row)
{
    QVariant value = m_model ? m_model->value(qsizetype(row), column) : QVariant();
    if (isNull(value))
        return {};
    // A date goes in as the text it shows, quoted; any other value as the engine's
    // literal of the value itself, so that binary data stays binary.
    if (isDate(value))
        value = m_model->stringValue(qsizetype(row), column, false);
    // A date has become a string by now, so plainLiteral puts it in quotes like other text.
    return m_details ? m_details->databaseClientClass().escapeColumnValue(value) : plainLiteral(value);
}

// Without connection details no quoting rules are known, and the name is used as it stands.
QString VTResultSetViewController::tableViewQuoteIdentifier(VTCopyPasteTableView*, const QString& name)
{
    return m_details ? m_details->databaseClientClass().escapeTableNameIfRequired(name) : name;
}

// The engine's own statement builder is used when there is a connection, the general one
// otherwise. Values and names come through the same two methods the single inserts use, so both
// kinds of copy write a cell alike.
QString VTResultSetViewController::tableViewCopyAsBatchInsert(VTCopyPasteTableView* table)
{
    const std::shared_ptr<SQLCopyAsInsertHelper> helper =
        m_details ? m_details->createCopyAsInsertHelper() : std::make_shared<SQLCopyAsInsertHelper>();
    return helper->generateBatchInsertStatement(
        table->selectedCells(), m_targetTableName, m_model ? m_model->columnNames() : QStringList(),
        [this, table](qint64 row, qint64 col) {
            return tableViewCopyAsInsertValueForTableColumnIndex(table, col, quint64(row));
        },
        [this, table](const QString& name) { return tableViewQuoteIdentifier(table, name); });
}

// The signal goes out before the editor opens, and also when an editing delegate will handle the
// cell instead.
void VTResultSetViewController::resultTableViewShouldOpenDisclosure(VTResultsTableView*)
{
    if (const std::optional<VTRowAndCol> cell = mainRowAndCol()) {
        emit cellDisclosureRequested(int(cell->row()), int(cell->col()));
        displayDisclosureForRow(int(cell->row()), int(cell->col()));
    }
}

// Editing ---------------------------------------------------------------------------------

namespace {

void logRowPastEnd()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Row past end of available rows."));
}

} // namespace

// Just the exact capitals count: NULL becomes an invalid QVariant, while null, Null and an empty
// text stay text. Values that are not strings pass unchanged.
QVariant VTResultSetViewController::nullRuleValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString && value.toString() == QLatin1String("NULL"))
        return {};
    return value;
}

// The values of the row at a shown position, read through the sort and filter index: with an order
// of 4, 0, 2, shown row 1 is row 0 of the record. An empty list stands for a missing model or a
// position outside the rows, and callers test for it.
QVariantList VTResultSetViewController::shownRow(int row) const
{
    if (!m_model)
        return {};
    const VTResultSetTableModel::Snapshot snapshot = m_model->snapshot();
    const qsizetype source = snapshot.sourceRow(row);
    if (source < 0)
        return {};
    return snapshot.rows->at(source).toList();
}

// The column's place within the key, or -1 when it is not part of it. With key columns 0 and 2,
// column 2 answers 1, so callers compare with 0 and do not treat the result as a boolean.
int VTResultSetViewController::keyColumn(int column) const
{
    return m_primaryKeyColumnIndexes.indexOf(columnIdentifier(column));
}

// Whether a cell's value may be changed at all, in place or in a popover. displayDisclosureForRow
// also uses the answer to open an editor read-only.
bool VTResultSetViewController::canEditTableColumn(int row, int column) const
{
    if (m_primaryKeyColumnIndexes.isEmpty() || !m_model)
        return false;
    const QVariantList values = shownRow(row);
    if (values.isEmpty() || column < 0 || column >= values.size() || column >= m_model->columnCount()) {
        logRowPastEnd();
        return false;
    }
    // Key columns are refused because the UPDATE finds its row by the key values the grid shows.
    if (keyColumn(column) >= 0)
        return false;
    if (m_helper && !m_helper->readOnlyReason(m_model->columnNames().value(column)).isEmpty())
        return false;
    // Binary values are refused, as the editors here hand back text or a date written as text.
    return values.at(column).typeId() != QMetaType::QByteArray;
}

// The stricter rule for typing into the cell itself. Enumerations are left to the popover, where
// displayDisclosureForRow offers the permitted choices.
bool VTResultSetViewController::shouldEditTableColumn(int row, int column)
{
    if (!canEditTableColumn(row, column))
        return false;
    const QString name = m_model->columnNames().value(column);
    return !m_helper || m_helper->dataTypeForTableColumn(name, m_model->value(row, column))
                            != ResultSetViewControllerHelper::Enumeration;
}

// Writes one cell to the database and then shows the outcome. The UPDATE names the row by its key
// and by the other values shown, runs in a transaction, and is committed when it did not change
// zero or several rows. On an error the grid keeps what it showed. After success either the whole
// result or the one row is read back, and rowsEdited is emitted.
void VTResultSetViewController::setObjectValue(const QVariant& value, int row, int column)
{
    VT_ASSERT_MAIN_THREAD();
    // Checked here as well as in canEditTableColumn, because a save from a popover calls this
    // method directly.
    if (m_primaryKeyColumnIndexes.isEmpty() || !m_model || keyColumn(column) >= 0)
        return;
    // The row as the user saw it supplies the WHERE conditions and, if nothing can be read back,
    // the values for the grid.
    const QVariantList old = shownRow(row);
    if (old.isEmpty() || column < 0 || column >= old.size() || column >= m_model->columnCount()) {
        logRowPastEnd();
        return;
    }
    const QVariant processed = m_helper ? m_helper->processSetObject(value, column) : value;
    const QStringList& names = m_model->columnNames();
    // The word NULL is NULL where the column allows it, else the word.
    const QVariant stored = m_helper && !m_helper->allowsNull(names.value(column)) ? processed : nullRuleValue(processed);
    // Filled by the function run on the connection, at most one of the two. If both stay empty,
    // the typed value is put into the shown row instead.
    QVariantList readBack;
    std::shared_ptr<const VTResultRows> readAgain;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Want to setObjectValue: %@ to be: %@ (row %ld)."),
                                             names.value(column), processed.toString(), qint64(row));
    VTError error;
    if (!m_details) {
        error = VTError(ErrorDomain, 1, QStringLiteral("The grid has no database to write to."));
    } else {
        const std::shared_ptr<ResultSetViewControllerHelper> helper = m_helper;
        const QString table = m_targetTableName;
        const QString schema = m_targetTableSchema;
        const VTDatabaseClientClass& rules = m_details->databaseClientClass();
        // Whether the change may reach other rows, as the schema tells it (the engine's
        // counters may miss rows its conflict resolution removes).
        const bool mayReachOtherRows = helper && helper->changeMayReachOtherRows(table, schema);
        // The function captures locals by reference, and its results are read right after the
        // call, so ExecuteQuery must have finished running it by the time it returns.
        DatabaseConnectionPool::ExecuteQuery(
            [&](const std::shared_ptr<VTDatabaseClient>& client, VTError* runError) {
                const QString set = vtFormat("%@ = %@", rules.escapeTableNameIfRequired(names.value(column)),
                                             client->escapeColumnValue(stored));
                QStringList parts;
                // The row is written only while it still holds every other value the grid
                // shows: one changed since it was read (its key taken over by another row) is
                // not. The edited cell's own value is the user's to type over.
                QStringList shownParts;
                // Key columns are tested here too, as just the edited column is skipped. Without a
                // helper no such conditions are made.
                for (int other = 0; helper && other < names.size() && other < old.size(); ++other) {
                    if (other == column)
                        continue;
                    const QVariant& shownValue = old.at(other);
                    // A row added through the sheet shows a placeholder for what it did not type.
                    if (shownValue.typeId() == QMetaType::QString && shownValue.toString() == InsertedValuePlaceholder)
                        continue;
                    const QString condition = helper->shownValueCondition(
                        names.at(other), rules.escapeTableNameIfRequired(names.at(other)), shownValue,
                        client->escapeColumnValue(shownValue));
                    // An empty condition means the helper offers no test for this column; adding
                    // it would leave a bare AND in the statement.
                    if (!condition.isEmpty())
                        shownParts << condition;
                }
                // Collects the conditions that name the row. They are kept apart from shownParts
                // because the read-back further down uses them on their own.
                for (int key = 0; key < names.size(); ++key) {
                    if (key == column || keyColumn(key) < 0 || key >= old.size())
                        continue;
                    const QVariant& keyValue = old.at(key);
                    const QString name = rules.escapeTableNameIfRequired(names.at(key));
                    // A NULL key equals nothing: it is found with IS NULL.
                    if (!keyValue.isValid() || keyValue.isNull())
                        parts << vtFormat("%@ IS NULL", name);
                    else if (helper)
                        parts << helper->keyCondition(names.at(key), name, keyValue, client->escapeColumnValue(keyValue));
                    else
                        parts << vtFormat("%@ = %@", name, client->escapeColumnValue(keyValue));
                }
                if (parts.isEmpty())
                    return;
                // The key conditions come first, then the shown values, all joined by AND.
                // Changing name in a row with key id 7 and city Rome asks for id 7 and for city
                // Rome, but not for the old name.
                const QString statement = helper ? helper->updateQueryForTable(table, schema, set,
                                                                               (parts + shownParts).join(QStringLiteral(" AND ")))
                                                 : QString();
                VTLogHelper::sharedInstance().logMessage(QStringLiteral("Resultset update query is:\r\n%@"), statement);
                // Meant for the one row shown: a statement that changes no row, or more (a
                // key that several rows share, as NULLs do), is undone.
                if (!client->beginTransaction(runError))
                    return;
                // Starts at -1, which neither test below takes for an error: 0 rows gives error 2,
                // 3 rows give error 3, and 1 row goes through.
                qint64 changed = -1;
                if (client->executeNonQueryCountingRows(statement, &changed, runError)) {
                    if (changed == 0)
                        *runError = VTError(ErrorDomain, 2, NoRowChangedMessage);
                    else if (changed > 1)
                        *runError = VTError(ErrorDomain, 3, vtFormat(ManyRowsChangedMessage, changed));
                }
                // Set by a failed statement as well as by a wrong row count. The rollback reports
                // into a separate error, so that the first cause is what the user gets to see.
                if (runError->isSet()) {
                    VTError ignored;
                    client->rollbackTransaction(&ignored);
                    return;
                }
                // Read before the commit, while the UPDATE is still the client's last statement.
                const qint64 otherChanges = client->lastStatementOtherChanges();
                if (!client->commitTransaction(runError))
                    return;
                // The grid shows what the file holds now: the edited row read back by its
                // key (the column's affinity, generated columns, a trigger's work on the row),
                // every row read again where triggers or foreign key actions changed others.
                if (otherChanges > 0 || mayReachOtherRows) {
                    // Runs the query that made the result once more, on the same connection. If
                    // that gives nothing, readAgain stays null and the typed value is shown.
                    readAgain = rowsOf(*client, m_resultSet ? m_resultSet->executedQuery() : QString());
                } else {
                    QStringList columns;
                    for (const QString& name : names)
                        columns << rules.escapeTableNameIfRequired(name);
                    // Looks the row up by its key alone. A trigger or a generated column may have
                    // changed other values, and the shown-value conditions would then miss the
                    // row.
                    const std::shared_ptr<const VTResultRows> back = rowsOf(
                        *client, vtFormat("SELECT %@ FROM %@ WHERE %@", columns.join(QStringLiteral(", ")),
                                          rules.escapeTableNameIfRequired(table), parts.join(QStringLiteral(" AND "))));
                    // Taken over just when exactly one row of the expected width comes back, since
                    // replaceRow puts it in the place of the whole shown row.
                    if (back && back->size() == 1 && back->at(0).size() == old.size())
                        readBack = back->at(0).toList();
                }
            },
            m_details, &error);
    }
    if (error.isSet()) {
        showError(error);
        return;
    }
    // In order of preference: the whole result read again, the single row read back, or the old
    // row with the new value put in.
    if (readAgain) {
        showRowsReadAgain(readAgain);
    } else if (!readBack.isEmpty()) {
        m_model->replaceRow(row, readBack);
    } else {
        QVariantList values = old;
        // Uses the value after the NULL rule, so a typed NULL shows as a real NULL and not as the
        // word.
        values[column] = stored;
        m_model->replaceRow(row, values);
    }
    emit rowsEdited();
}

// Runs one statement on the given client and answers its rows. Null means there is nothing to use:
// an empty text, an error, or a number of result sets other than one. Callers then keep the rows
// they have.
std::shared_ptr<const VTResultRows> VTResultSetViewController::rowsOf(VTDatabaseClient& client, const QString& sql)
{
    if (sql.trimmed().isEmpty())
        return nullptr;
    auto results = std::make_shared<VTDatabaseResultSetHelper>();
    // Both ranges cover the whole text, so the SQL runs as a single statement.
    const VTQueryDetails statement(sql, VTRange(0, sql.size()), VTRange(0, sql.size()), 0);
    VTError error;
    client.executeQueryDetails({statement}, results, {}, &error);
    const auto records = results->resultSets();
    if (error.isSet() || !records || records->size() != 1)
        return nullptr;
    return records->first()->rows();
}

// Run after a delete to find out whether rows are still in the table and to refresh the grid when
// they are, or when the delete may have touched other rows. Each entry of rows starts with the key
// values in the order of keyColumns; what follows them is ignored. True means the grid already
// shows new rows, so the caller must not remove any by position.
bool VTResultSetViewController::readAgainAfterDelete(const QString& table, const QString& schema,
                                                     const QStringList& keyColumns, const QList<QVariantList>& rows,
                                                     bool* stayed)
{
    *stayed = false;
    if (!m_details || !m_helper || !m_resultSet || keyColumns.isEmpty())
        return false;
    const std::shared_ptr<ResultSetViewControllerHelper> helper = m_helper;
    const VTDatabaseClientClass& rules = m_details->databaseClientClass();
    const bool mayReachOtherRows = helper->changeMayReachOtherRows(table, schema);
    std::shared_ptr<const VTResultRows> readAgain;
    VTError error;
    DatabaseConnectionPool::ExecuteQuery(
        [&](const std::shared_ptr<VTDatabaseClient>& client, VTError*) {
            // A row whose key is still there was not deleted: it no longer held what the
            // grid showed (a REPLACE gave its key to another row, another program changed it).
            // Asked a hundred rows at a time, so that a long OR stays shallow.
            constexpr qsizetype RowsAQuestion = 100;
            // 250 rows are asked for in three questions, of 100, 100 and 50 rows. The first
            // question that finds a row ends the loop, as one is enough for the answer.
            for (qsizetype first = 0; first < rows.size() && !*stayed; first += RowsAQuestion) {
                QStringList named;
                for (const QVariantList& row : rows.mid(first, RowsAQuestion)) {
                    QStringList parts;
                    for (qsizetype key = 0; key < keyColumns.size() && key < row.size(); ++key) {
                        const QVariant& value = row.at(key);
                        const QString name = rules.escapeTableNameIfRequired(keyColumns.at(key));
                        if (!value.isValid() || value.isNull())
                            parts << vtFormat("%@ IS NULL", name);
                        else
                            parts << helper->keyCondition(keyColumns.at(key), name, value,
                                                          client->escapeColumnValue(value));
                    }
                    // Each row is a group in brackets, joined by OR: with a key of a and b, two
                    // rows give (a = 1 AND b = 2) OR (a = 1 AND b = 3).
                    named << QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
                }
                // Just the existence of a row matters, so a constant is selected and the search
                // stops at the first hit.
                const std::shared_ptr<const VTResultRows> found =
                    rowsOf(*client, vtFormat("SELECT 1 FROM %@ WHERE %@ LIMIT 1", rules.escapeTableNameIfRequired(table),
                                             named.join(QStringLiteral(" OR "))));
                *stayed = found && found->size() > 0;
            }
            // If all rows are gone and the schema rules out side effects, the query is not run
            // again; the caller takes the rows out of the grid, which costs less.
            if (*stayed || mayReachOtherRows)
                readAgain = rowsOf(*client, m_resultSet->executedQuery());
        },
        m_details, &error);
    if (!readAgain)
        return false;
    // The result as the file holds it now.
    showRowsReadAgain(readAgain);
    // Unlike showResultReadAgain, this does not emit rowsEdited; onDeleteRow does so itself.
    return true;
}

// The result's query run again and its rows shown, after an edit that may have reached other
// rows; false where it could not be read (the rows shown stay).
bool VTResultSetViewController::showResultReadAgain()
{
    if (!m_details || !m_resultSet)
        return false;
    std::shared_ptr<const VTResultRows> rows;
    VTError error;
    // The record keeps the text of the query that made it, so the same rows and columns are asked
    // for again.
    const QString query = m_resultSet->executedQuery();
    DatabaseConnectionPool::ExecuteQuery(
        [&](const std::shared_ptr<VTDatabaseClient>& client, VTError*) { rows = rowsOf(*client, query); }, m_details,
        &error);
    if (!rows)
        return false;
    showRowsReadAgain(rows);
    // Emitted here, so a caller that gets true returns without emitting it a second time.
    emit rowsEdited();
    return true;
}

// Puts freshly read rows into the record and lets the grid follow. The selection is dropped first,
// because its cells are positions and may name other rows afterwards.
void VTResultSetViewController::showRowsReadAgain(const std::shared_ptr<const VTResultRows>& rows)
{
    if (!m_resultSet || !m_model)
        return;
    // The whole result as it is now, sorted and filtered as the grid was.
    m_table->deselectAll();
    // Gives the record a new row list. For a finished result, reloadTable sees the changed pointer
    // and makes the sort and filter again.
    m_resultSet->setRows(rows);
    reloadTable();
    m_lineNumberView->updateLines();
    m_table->viewport()->update();
}

void VTResultSetViewController::showError(const VTError& error)
{
    VTErrorAlert::showSheetModalForWindow(window(), error);
}

// Changes what the grid shows and writes nothing to the database. The word NULL becomes NULL here
// without asking whether the column allows it.
void VTResultSetViewController::updateRow(int row, const QVariant& value, int column)
{
    QVariantList values = shownRow(row);
    // Also catches a missing model and a row outside the result, since shownRow answers an empty
    // list for both.
    if (column < 0 || column >= values.size())
        return; // never past a row's last value
    values[column] = nullRuleValue(value);
    m_model->replaceRow(row, values);
}

// Takes the row out of the grid alone; the database is not touched.
void VTResultSetViewController::removeRow(int row)
{
    if (m_model)
        m_model->removeRows({row});
}

// Appends a row to the grid after it was inserted in the table. Values are matched by column name:
// with grid columns id, name, city and just name typed as Ann, the row shows the placeholder, Ann
// and the placeholder again.
void VTResultSetViewController::addRow(const QList<VTEditRowColumn>& columns)
{
    if (!m_model)
        return;
    QVariantList values;
    for (const QString& name : m_model->columnNames()) {
        QVariant value = InsertedValuePlaceholder;
        for (const VTEditRowColumn& column : columns) {
            // A column without a current value keeps the placeholder. This is what editRow and
            // setObjectValue look for later, so that the placeholder is not taken for a stored
            // value.
            if (column.columnName == name && column.columnCurrentValue)
                value = *column.columnCurrentValue;
        }
        values << value;
    }
    m_model->appendRow(values);
}

void VTResultSetViewController::cellDisclosureButtonAction(int row, int column)
{
    if (!m_table)
        return;
    // An invalid index comes in as -1. A click that ends a drag, or one made with several cells
    // selected, belongs to the selection and opens nothing.
    if (row < 0 || column < 0 || m_table->isDragging() || m_table->selectedCellCount() >= 2)
        return;
    emit cellDisclosureRequested(row, column);
    displayDisclosureForRow(row, column);
}

VTCellEditorViewController* VTResultSetViewController::currentCellEditor() const
{
    return m_cellEditor;
}

VTPopover* VTResultSetViewController::editorPopover() const
{
    return m_editorPopover;
}

EditRowWindowController* VTResultSetViewController::editRowWindowController() const
{
    return m_editRowWindowController;
}

VTSQLPreviewSQLConfirmWindowController* VTResultSetViewController::sqlConfirmWindow() const
{
    return m_sqlConfirmWindow;
}

// Opens the editor that fits the cell's kind in a popover, or hands the whole task to the editing
// delegate if there is one. A cell that may not be changed still opens, read-only, so that long
// values can be looked at.
void VTResultSetViewController::displayDisclosureForRow(int row, int column)
{
    if (m_editingDelegate) {
        m_editingDelegate->resultSetDisplayDisclosure(*this, row, column);
        return;
    }
    if (!m_model || !m_table)
        return;
    m_editorPopoverRowAndCol = VTRowAndCol(row, column);
    if (m_editorPopover) {
        VTPopover* open = m_editorPopover;
        // Cleared before closing, so that popoverDidClose sees a popover that is no longer the
        // current one and leaves the cell just stored above alone.
        m_editorPopover = nullptr;
        open->close();
    }
    const bool editable = canEditTableColumn(row, column);
    const QVariant value = m_model->value(row, column);
    const QString name = m_model->columnNames().value(column);
    // Without a helper the kind is unknown, and PlainValue leads to the default case, which opens
    // no editor.
    const int code = m_helper ? m_helper->dataTypeForTableColumn(name, value) : ResultSetViewControllerHelper::PlainValue;
    const bool null = !value.isValid() || value.isNull();
    VTCellEditorViewController* editor = nullptr;
    switch (code) {
    case ResultSetViewControllerHelper::Text: {
        auto* text = new VTTextEdtiorViewController();
        text->setIsReadOnly(!editable);
        text->setReadOnlyReason(m_helper ? m_helper->readOnlyReason(name) : QString());
        text->loadView();
        // The full text is asked for, because saving a shortened one would lose the rest of the
        // value.
        text->setText(null ? QString() : m_model->stringValue(row, column, false));
        // No value means nothing was changed, and saveBlockFor then skips the write. The other
        // editors follow the same rule.
        text->setSaveBlock(saveBlockFor([text]() -> std::optional<QVariant> {
            return text->hasChanged() ? std::optional<QVariant>(text->text()) : std::nullopt;
        }, row, column));
        editor = text;
        break;
    }
    case ResultSetViewControllerHelper::DateTime: {
        auto* date = new VTDateTimeEditorViewController();
        date->setIsReadOnly(!editable);
        // Starts with no date. A value that is not a QDateTime, such as a date stored as text,
        // opens with none chosen.
        date->setDateTime(std::nullopt);
        if (value.typeId() == QMetaType::QDateTime)
            date->setDateTime(value.toDateTime());
        date->loadView();
        date->setSaveBlock(saveBlockFor([date]() -> std::optional<QVariant> {
            const std::optional<QDateTime> chosen = date->dateTime();
            if (!date->hasChanged() || !chosen)
                return std::nullopt;
            // The date goes on as text in local time, in the helper's format, so setObjectValue
            // gets a string as it does from the other editors.
            return chosen->toLocalTime().toString(ResultSetViewControllerHelper::DateFormat);
        }, row, column));
        editor = date;
        break;
    }
    case ResultSetViewControllerHelper::Xml: {
        auto* xml = new VTXMLEditorViewController();
        xml->setIsReadOnly(!editable);
        xml->loadView();
        // Takes the stored value's text and not the display rule's, so that what is saved starts
        // from the XML itself.
        xml->textView()->setPlainText(null ? QString() : value.toString());
        xml->setSaveBlock(saveBlockFor([xml]() -> std::optional<QVariant> {
            return xml->hasChanged() ? std::optional<QVariant>(xml->textView()->toPlainText()) : std::nullopt;
        }, row, column));
        editor = xml;
        break;
    }
    case ResultSetViewControllerHelper::Enumeration: {
        auto* choice = new VTEnumEditorViewController();
        choice->setIsReadOnly(!editable);
        choice->setSelectedValue(null ? std::nullopt : std::optional<QString>(value.toString()));
        choice->setEnumHelper(m_helper ? m_helper->enumDetailsForColumn(name) : nullptr);
        choice->loadView();
        // No choice is NULL.
        choice->setSaveBlock(saveBlockFor([choice]() -> std::optional<QVariant> {
            if (!choice->hasChanged())
                return std::nullopt;
            const std::optional<QString> selected = choice->selectedValue();
            // Passes the word and not an invalid value, so that setObjectValue applies its rule of
            // NULL where the column allows it.
            return selected ? QVariant(*selected) : QVariant(QStringLiteral("NULL"));
        }, row, column));
        editor = choice;
        break;
    }
    default:
        // No editor: the grid's current cell follows the keyboard and the mouse again.
        m_editorPopoverRowAndCol.reset();
        return;
    }
    showEditor(editor, row, column);
}

// Wraps an editor's way of telling its new value into the action run on save: read the value,
// close the popover, write the cell. Row and column are those of the cell the editor was opened
// on.
std::function<void()>
VTResultSetViewController::saveBlockFor(std::function<std::optional<QVariant>()> changedValue, int row, int column)
{
    const QPointer<VTResultSetViewController> self(this);
    return [self, changedValue = std::move(changedValue), row, column] {
        // Read before the popover closes: closing drops the editor.
        const std::optional<QVariant> value = changedValue();
        // The grid may be gone by the time the user saves, so it is tested before its popover or
        // cells are used.
        if (!self)
            return;
        if (self->m_editorPopover)
            self->m_editorPopover->close();
        if (value)
            self->setObjectValue(*value, row, column);
    };
}

// Places the editor in a popover below its cell. The rectangle is in viewport coordinates, so the
// viewport and not the table has to be passed with it.
void VTResultSetViewController::showEditor(VTCellEditorViewController* editor, int row, int column)
{
    m_cellEditor = editor;
    auto* popover = new VTPopover(editor, m_table);
    m_editorPopover = popover;
    // The handler gets the popover it was made for, which lets popoverDidClose tell a replaced one
    // from the current one.
    connect(popover, &VTPopover::popoverDidClose, this, [this, popover] { popoverDidClose(popover); });
    const QRect cell = m_table->visualRect(m_model->index(row, column));
    popover->showRelativeToRect(cell, m_table->viewport(), Qt::BottomEdge);
}

void VTResultSetViewController::popoverDidClose(VTPopover* popover)
{
    // The late close of a popover that displayDisclosureForRow has replaced must not clear the
    // cell of its successor.
    if (popover != m_editorPopover)
        return;
    m_editorPopover = nullptr;
    m_editorPopoverRowAndCol.reset();
}

// Edits the row the mouse was pressed on, which need not be the whole selection; without such a
// row nothing opens.
void VTResultSetViewController::onEditRow()
{
    if (!m_table)
        return;
    const std::optional<VTRowAndCol> clicked = m_table->mouseDownRowAndCol();
    if (!clicked)
        return;
    editRow(int(clicked->row()));
}

// Opens the sheet for a whole row, filled with the values shown. The sheet's helper does the
// writing, and the callback then brings the grid into line.
void VTResultSetViewController::editRow(int row)
{
    if (!m_model || !m_details)
        return;
    const QVariantList values = shownRow(row);
    if (values.isEmpty()) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Row %lu past end of available rows."), quint64(row));
        return;
    }
    // Keyed by column name because the sheet works on the table's columns, whose order and number
    // may differ from the result's.
    QVariantMap initial;
    const QStringList& names = m_model->columnNames();
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) {
        // A row added through the sheet shows a placeholder for what was not typed: no
        // value of the row.
        const QVariant& value = values.at(i);
        if (value.typeId() == QMetaType::QString && value.toString() == InsertedValuePlaceholder)
            continue;
        initial.insert(names.at(i), value);
    }
    const std::shared_ptr<VTEditRowHelper> helper = m_details->createEditRowHelper();
    helper->setDatabaseConnectionDetails(m_details);
    helper->setTableName(m_targetTableName);
    helper->setTableSchema(m_targetTableSchema);
    helper->setInitialColumnValues(initial);
    auto* sheet = new EditRowWindowController(window());
    sheet->setEditRowHelper(helper);
    m_editRowWindowController = sheet;
    const QPointer<VTResultSetViewController> self(this);
    // The helper is captured so that it lives until the sheet closes, when its values are read. A
    // code other than 1 leaves the grid as it was.
    sheet->beginSheetModalForWindow(window(), [self, helper, row](qint64 code) {
        if (!self || code != 1)
            return;
        // Triggers or foreign key actions changed other rows too: every row read again.
        if (helper->changedOtherRows() && self->showResultReadAgain())
            return;
        // The sheet's columns are the table's; the grid's are the result's: by name. The
        // sheet read the row back as stored, its unmodified columns too.
        const QStringList gridNames = self->m_model ? self->m_model->columnNames() : QStringList();
        QVariantList values = self->shownRow(row);
        for (const VTEditRowColumn& column : helper->tableColumns().value_or(QList<VTEditRowColumn>())) {
            // A table column that the result does not show is not found and is skipped. With grid
            // columns name, id, the sheet's id goes to position 1.
            const qsizetype at = gridNames.indexOf(column.columnName);
            if (at >= 0 && at < values.size() && column.columnCurrentValue)
                values[at] = *column.columnCurrentValue;
        }
        // The shown row is read anew when the sheet closes; if that position no longer exists, the
        // list is empty and nothing is replaced.
        if (!values.isEmpty())
            self->m_model->replaceRow(row, values);
        self->m_table->viewport()->update();
        emit self->rowsEdited();
    });
}

// Uses the same sheet as editRow but gives it no initial values. The callback adds the new row to
// the grid unless the whole result was read again.
void VTResultSetViewController::onInsertRow()
{
    if (!m_model || !m_details)
        return;
    const std::shared_ptr<VTEditRowHelper> helper = m_details->createEditRowHelper();
    helper->setDatabaseConnectionDetails(m_details);
    helper->setTableName(m_targetTableName);
    helper->setTableSchema(m_targetTableSchema);
    auto* sheet = new EditRowWindowController(window());
    sheet->setEditRowHelper(helper);
    m_editRowWindowController = sheet;
    const QPointer<VTResultSetViewController> self(this);
    sheet->beginSheetModalForWindow(window(), [self, helper](qint64 code) {
        if (!self || code != 1)
            return;
        // The new row may have replaced others (a key or a UNIQUE value the table resolves by
        // REPLACE), or triggers wrote more: every row read again.
        if (helper->changedOtherRows() && self->showResultReadAgain())
            return;
        self->addRow(helper->tableColumns().value_or(QList<VTEditRowColumn>()));
        self->m_lineNumberView->updateLines();
        // appendRow shows the new row last, on a sorted grid too, so the end is where the user
        // finds it.
        self->m_table->scrollToBottom();
        emit self->rowsEdited();
    });
}

// Deletes the selected rows after a confirmation. The rows, their key values and the other values
// shown are gathered before the sheet opens, and the sheet gets a loader made from them. Once it
// reports success, readAgainAfterDelete checks the outcome, and the grid either shows a new result
// or drops the rows by position.
void VTResultSetViewController::onDeleteRow()
{
    if (!m_table || !m_model || !m_details || !m_helper || m_primaryKeyColumnIndexes.isEmpty())
        return; // without the key in the result no row can be named
    QList<int> rows;
    // A run includes both its ends: the run from 2 to 4 gives rows 2, 3 and 4. Several selected
    // cells of one row count once.
    for (const auto& [first, last] : m_table->selectedRowAndCols().rowRuns()) {
        for (qint64 row = first; row <= last; ++row)
            rows << int(row);
    }
    if (rows.isEmpty())
        return;
    const qint64 n = rows.size();
    const QString s = n == 1 ? QString() : QStringLiteral("s");
    const QString question = vtFormat("Do you really want to delete %ld row%@ from the table '%@'?", n, s,
                                      m_targetTableName);
    const QString progress = vtFormat("Dropping %ld row%@ from '%@'", n, s, m_targetTableName);
    std::unique_ptr<VTSQLPreviewSQLConfirmWindowController> made = m_details->createQueryPreviewViewContoller();
    VTSQLPreviewSQLConfirmWindowController* sheet = made.release();
    // The window takes over the sheet released above. The flags are passed along because setParent
    // without them resets the flags, and the sheet would become a plain child widget.
    sheet->setParent(window(), sheet->windowFlags());
    m_sqlConfirmWindow = sheet;
    sheet->setTitle(question, QStringLiteral("Once the rows have been removed, they cannot be recovered."),
                    QStringLiteral("Delete"), progress);
    QStringList columns;
    QList<int> keyColumns;
    for (const QString& identifier : m_primaryKeyColumnIndexes) {
        const int column = identifier.toInt();
        columns << m_model->columnNames().value(column);
        keyColumns << column;
    }
    // Marks where the key ends in columns and in each row of data; the callback cuts the key names
    // off with it.
    const qsizetype keyCount = keyColumns.size();
    // After the keys, the other columns shown: a row is deleted only while it still holds
    // what the grid shows of it.
    QList<int> namedColumns = keyColumns;
    // Keeps columns and namedColumns in step: the name at a place in one belongs to the column
    // number at the same place in the other.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (!keyColumns.contains(column)) {
            columns << m_model->columnNames().value(column);
            namedColumns << column;
        }
    }
    QList<QVariantList> data;
    for (const int row : rows) {
        const QVariantList values = shownRow(row);
        QVariantList named;
        // For columns id, name, city with city as the key, namedColumns is 2, 0, 1, and the row 7,
        // Ann, Rome becomes Rome, 7, Ann. A missing value goes in as invalid, so the places stay
        // aligned.
        for (const int column : namedColumns)
            named << values.value(column);
        data << named;
    }
    sheet->setQueryLoader(m_helper->createQueryLoaderForDeleteFromTable(m_targetTableName, columns, data));
    const QPointer<VTResultSetViewController> self(this);
    const QString table = m_targetTableName;
    const QString schema = m_targetTableSchema;
    // Everything is captured by value, so that the check after the delete asks for the rows that
    // were confirmed, whatever the grid shows by then.
    sheet->beginSheetModalForWindow(window(), [self, rows, columns, data, keyCount, table, schema](qint64 code) {
        if (!self || code != 1)
            return;
        bool stayed = false;
        const bool readAgain = self->readAgainAfterDelete(table, schema, columns.mid(0, keyCount), data, &stayed);
        if (stayed)
            self->showError(VTError(ErrorDomain, 4, RowsNotDeletedMessage));
        // The grid has new rows now, and the positions in rows would name others, so the removal
        // below must not run.
        if (readAgain) {
            emit self->rowsEdited();
            return;
        }
        self->m_table->deselectAll();
        QList<qsizetype> removed;
        for (const int row : rows)
            removed << row;
        // All rows go in one call. Taken out singly, removing row 2 would move row 3 up, and the
        // next removal would hit the wrong row.
        self->m_model->removeRows(removed);
        self->m_lineNumberView->updateLines();
        emit self->rowsEdited();
    });
}

// -- The context menu and its commands ---------------------------------------------------

void VTResultSetViewController::buildContextMenu()
{
    m_contextMenu = new QMenu(this);
    // Title and handler stand side by side, so a further copy command needs just one more line
    // here.
    const struct
    {
        const char* title;
        void (VTResultSetViewController::*action)();
    } copies[] = {
        {"Copy as CSV", &VTResultSetViewController::onCopyRowsAsCSV},
        {"Copy as TSV", &VTResultSetViewController::onCopyRowsAsTSV},
        {"Copy as CSV with Headers", &VTResultSetViewController::onCopyRowsWithHeadersAsCSV},
        {"Copy as TSV with Headers", &VTResultSetViewController::onCopyRowsWithHeadersAsTSV},
        {"Copy as SQL Inserts", &VTResultSetViewController::onCopyAsSQLInserts},
        {"Copy as SQL Batch Insert", &VTResultSetViewController::onCopyAsSQLInsertsBatch},
    };
    for (const auto& copy : copies)
        connect(m_contextMenu->addAction(tr(copy.title)), &QAction::triggered, this, copy.action);

    // Gets a function and not the rows, so that an export works on the rows shown when it asks for
    // them and not on those present when the menu was built.
    m_export = new VTResultSetExport(this, [this] { return exportRows(); }, this);
    m_contextMenu->addSeparator();
    const char* exportTitles[] = {"Export to CSV…", "Export to XML…", "Export to JSON…"};
    for (const VTResultSetExport::Format format : ExportFormats) {
        QAction* item = m_contextMenu->addAction(tr(exportTitles[int(format)]));
        connect(item, &QAction::triggered, this, [this, format] { m_export->beginExport(format); });
        m_exportMenuItems[int(format)] = item;
    }

    m_contextMenu->addSeparator();
    m_editMenuItem = m_contextMenu->addAction(tr("Edit Row…"));
    m_insertMenuItem = m_contextMenu->addAction(tr("Insert Row…"));
    m_deleteRowMenuItem = m_contextMenu->addAction(DeleteRowTitle);
    connect(m_editMenuItem, &QAction::triggered, this, [this] { onEditRow(); });
    connect(m_insertMenuItem, &QAction::triggered, this, [this] { onInsertRow(); });
    connect(m_deleteRowMenuItem, &QAction::triggered, this, [this] { onDeleteRow(); });
    m_table->setMenu(m_contextMenu);
}

QAction* VTResultSetViewController::exportMenuItem(VTResultSetExport::Format format) const
{
    return m_exportMenuItems[int(format)];
}

// Brings the menu's items up to date just before it opens, as selection, keys and export state may
// have changed since the last time.
void VTResultSetViewController::resultTableViewWillShowMenu(VTResultsTableView*)
{
    VTLogHelper::sharedInstance().logEvent(QStringLiteral("ResultSetViewController-ContextMenu"), {});
    if (!m_contextMenu)
        return;
    const QList<std::pair<qint64, qint64>> runs = m_table->selectedRowAndCols().rowRuns();
    // One run from 4 to 4 is a single row; a run from 4 to 5, or two separate runs, gets the
    // plural title.
    const bool oneRow = runs.size() == 1 && runs.first().first == runs.first().second;
    m_deleteRowMenuItem->setText(oneRow ? DeleteRowTitle : DeleteRowsTitle);
    // The three row commands share one condition, so inserting also asks for a selected cell,
    // besides the key and the target table.
    const bool rowItems = m_table->selectedCellCount() > 0 && !m_primaryKeyColumnIndexes.isEmpty()
                          && !m_targetTableName.isEmpty();
    for (QAction* item : {m_editMenuItem, m_deleteRowMenuItem, m_insertMenuItem})
        item->setEnabled(rowItems);
    for (const VTResultSetExport::Format format : ExportFormats)
        m_exportMenuItems[int(format)]->setEnabled(m_export->canExport(format));
}

void VTResultSetViewController::noticeIfCopied(VTCopyPasteTableView::CopyOutcome outcome)
{
    // Only a copy that reached the clipboard says so.
    if (outcome == VTCopyPasteTableView::CopyOutcome::Copied)
        displayCopyToClipboardNotification();
}

void VTResultSetViewController::onCopyRowsAsCSV()
{
    noticeIfCopied(m_table->copySelectionWithHeaders(false, QLatin1Char(',')));
}

void VTResultSetViewController::onCopyRowsAsTSV()
{
    noticeIfCopied(m_table->copySelectionWithHeaders(false, QLatin1Char('\t')));
}

void VTResultSetViewController::onCopyRowsWithHeadersAsCSV()
{
    noticeIfCopied(m_table->copySelectionWithHeaders(true, QLatin1Char(',')));
}

void VTResultSetViewController::onCopyRowsWithHeadersAsTSV()
{
    noticeIfCopied(m_table->copySelectionWithHeaders(true, QLatin1Char('\t')));
}

void VTResultSetViewController::onCopyAsSQLInserts()
{
    noticeIfCopied(m_table->copySelectionAsSQLInserts(m_targetTableName, false));
}

void VTResultSetViewController::onCopyAsSQLInsertsBatch()
{
    noticeIfCopied(m_table->copySelectionAsSQLInserts(m_targetTableName, true));
}

void VTResultSetViewController::displayCopyToClipboardNotification()
{
    m_table->displayCopiedToClipboardNotification();
}

// Like the other two export commands and doExport, this does nothing on a grid without result
// commands, where m_export is not made.
void VTResultSetViewController::onExportCSV()
{
    if (m_export)
        m_export->beginExport(VTResultSetExport::Format::CSV);
}

void VTResultSetViewController::onExportXML()
{
    if (m_export)
        m_export->beginExport(VTResultSetExport::Format::XML);
}

void VTResultSetViewController::onExportJson()
{
    if (m_export)
        m_export->beginExport(VTResultSetExport::Format::JSON);
}

void VTResultSetViewController::doExport(const VTResultSetExport::RowExporter& exporter, const QString& title,
                                         const QString& path)
{
    if (m_export)
        m_export->doExport(exporter, title, path);
}

// Answers the rows as shown, sorted and filtered, with the column names for the headers. The rows
// are not copied: the returned function holds the snapshot and builds each row when asked.
std::pair<VTResultSetExport::Rows, QStringList> VTResultSetViewController::exportRows() const
{
    const VTResultSetTableModel::Snapshot snapshot = m_model ? m_model->snapshot() : VTResultSetTableModel::Snapshot();
    VTResultSetExport::Rows rows;
    rows.count = snapshot.size();
    rows.row = [snapshot](qsizetype row) -> QVariantList {
        const qsizetype source = snapshot.sourceRow(row);
        // A position outside the rows gives an empty list.
        return source < 0 ? QVariantList() : snapshot.rows->at(source).toList();
    };
    const QStringList headers = m_resultSet ? m_resultSet->columnNames().value_or(QStringList()) : QStringList();
    return {std::move(rows), headers};
}

// -- The find bar --------------------------------------------------------------------------

void VTResultSetViewController::buildSearchView()
{
    // Makes the find bar's controller and the one container that both the find bar and the filter
    // bar use. The container and its line stay hidden and outside the layout until placeBar puts
    // them there.
    m_searchController = new VTSearchTableViewController(this);
    m_searchController->setSearchTableViewControllerDelegate(this);
    m_sfContainerView = new QWidget(this);
    m_sfContainerView->setObjectName(QStringLiteral("sfContainerView"));
    auto* container = new QVBoxLayout(m_sfContainerView);
    container->setContentsMargins(0, 0, 0, 0);
    m_sfContainerView->hide();
    m_filterAndSearchHorizontalLine = new QFrame(this);
    m_filterAndSearchHorizontalLine->setFrameShape(QFrame::HLine);
    m_filterAndSearchHorizontalLine->setFrameShadow(QFrame::Sunken);
    m_filterAndSearchHorizontalLine->setFixedHeight(2);
    m_filterAndSearchHorizontalLine->hide();
}

void VTResultSetViewController::resultTableViewToggleFinder(VTResultsTableView*)
{
    if (!m_searchController)
        return;
    // Both bars share one container, so the filter has to leave before the find bar comes in.
    hideFilterView();
    if (m_searchController->isHidden())
        showSearchView();
    // Runs also when the bar is already open, so the command brings the user back to it and does
    // not close it.
    m_searchController->activate();
}

void VTResultSetViewController::resultTableViewToggleFilter(VTResultsTableView*)
{
    if (!m_filterController)
        return;
    hideSearchView();
    if (m_filterController->isHidden())
        showFilterView();
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Should display filter"));
}

void VTResultSetViewController::searchTableViewControllerFinished(VTSearchTableViewController*)
{
    hideSearchView();
    // The bar had the keyboard; giving it back to the table lets the user go on from the cell that
    // was found.
    if (m_table)
        m_table->setFocus(Qt::OtherFocusReason);
}

void VTResultSetViewController::showSearchView()
{
    if (!m_searchController)
        return;
    hideFilterView();
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Showing search view."));
    QWidget* bar = m_searchController->view();
    placeBar(bar);
    // Set after the bar was placed. The filter bar sets its own height in resizeFilterView, as it
    // can grow and shrink.
    m_sfContainerView->setFixedHeight(bar->height());
}

// Puts a bar above the table. The caller has to hide the other bar first and give the container
// its height afterwards.
void VTResultSetViewController::placeBar(QWidget* bar)
{
    // The cast holds because the constructor gives this widget a QVBoxLayout.
    auto* grid = static_cast<QVBoxLayout*>(layout());
    m_sfContainerView->layout()->addWidget(bar);
    bar->show();
    // The bar over the table, the separator between them; the table gives up the height.
    if (grid->indexOf(m_sfContainerView) < 0) {
        // Positions 0 and 1 push the table down to third place. They are inserted once, until
        // removeBar takes them out again.
        grid->insertWidget(0, m_sfContainerView);
        grid->insertWidget(1, m_filterAndSearchHorizontalLine);
    }
    m_sfContainerView->show();
    m_filterAndSearchHorizontalLine->show();
}

// Undoes placeBar step by step. The container and the line leave the layout too, so that the table
// gets back the full height.
void VTResultSetViewController::removeBar(QWidget* bar)
{
    m_sfContainerView->hide();
    m_filterAndSearchHorizontalLine->hide();
    layout()->removeWidget(m_sfContainerView);
    layout()->removeWidget(m_filterAndSearchHorizontalLine);
    m_sfContainerView->layout()->removeWidget(bar);
    bar->hide();
    // Without a parent the bar no longer belongs to the container, which is then empty for the
    // next one.
    bar->setParent(nullptr);
}

void VTResultSetViewController::hideSearchView()
{
    if (!m_searchController || m_searchController->isHidden())
        return;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Hiding searchView"));
    removeBar(m_searchController->view());
}

void VTResultSetViewController::showFilterView()
{
    // The grid's own filter command stops here: the bar is shown by a host that wants it
    // (hostFilterBar), so a plain grid keeps its whole height for the rows.
}

// Shows the filter bar above the table for a host that wants it, in place of the find bar. Needs
// the model, so loadView must have run.
void VTResultSetViewController::hostFilterBar()
{
    if (!m_filterController || !m_model)
        return;
    hideSearchView();
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Showing filter view."));
    const QStringList columns = m_model->columnNames();
    // The bar is set up for a new result or changed columns; otherwise it is put back without a
    // new setup.
    if (!m_filterBarInitialized || columns != m_filterController->columnNames()) {
        // Every row of the result tells its columns' kinds, shown or filtered out.
        const auto rows = m_resultSet ? m_resultSet->rows() : nullptr;
        m_filterController->initializeWithColumnNames(columns, filterColumnTypes(rows.get(), columns.size()));
        m_filterBarInitialized = true;
    }
    placeBar(m_filterController->view());
    // Comes after placeBar, since the container takes its fixed height from the bar's present
    // contents.
    resizeFilterView();
    m_filterController->activate();
}

void VTResultSetViewController::hideFilterView()
{
    if (!m_filterController || m_filterController->isHidden())
        return;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Hiding filterView"));
    removeBar(m_filterController->view());
}

void VTResultSetViewController::resizeFilterView()
{
    if (!m_filterController || !m_sfContainerView)
        return;
    // The container is as high as the bar's rows and buttons; the table takes the rest.
    m_sfContainerView->setFixedHeight(m_filterController->requiredHeight());
}

// Finds one type number per column from the kinds of value in it. Integers alone give 8; reals, or
// integers and reals together, give 9; dates alone give 2 and binary data alone 0. Text, a mixture
// of other kinds, or no value but NULL gives 1.
QList<int> VTResultSetViewController::filterColumnTypes(const VTResultRows* rows, qsizetype columns)
{
    using Kind = VTResultSetTableModel::ValueKind;
    // One bit per kind: Integer is 1 and gives 2, Real is 2 and gives 4, so the mask for numbers
    // is 6. A column's kinds can then be gathered in one unsigned number.
    const auto bit = [](Kind kind) { return 1u << unsigned(kind); };
    const unsigned numbers = bit(Kind::Integer) | bit(Kind::Real);
    const unsigned text = bit(Kind::Text) | bit(Kind::Other);
    // The kinds each column showed, NULL aside.
    std::vector<unsigned> seen(size_t(std::max<qsizetype>(columns, 0)), 0);
    // A column that showed text, or kinds no one type holds, is text whatever follows:
    // only the others are read on, so that wide text results are not read in full.
    const auto settled = [&](unsigned kinds) {
        // Integers and reals count as one group, so a column with both stays open. An integer and
        // a date make two groups, which settles the column as text.
        const int groups = ((kinds & numbers) != 0) + ((kinds & bit(Kind::Date)) != 0)
                           + ((kinds & bit(Kind::Binary)) != 0);
        return (kinds & text) != 0 || groups > 1;
    };
    std::vector<qsizetype> open(seen.size());
    // Starts with all column numbers and loses each as it settles; once it is empty the loop over
    // the rows ends early.
    std::iota(open.begin(), open.end(), 0);
    const qsizetype count = rows ? rows->size() : 0;
    for (qsizetype row = 0; row < count && !open.empty(); ++row) {
        const VTResultRows::Row values = rows->at(row);
        for (auto column = open.begin(); column != open.end();) {
            // A row shorter than the result counts as NULL in its missing columns.
            const Kind kind = *column < values.size() ? VTResultSetTableModel::valueKind(values.at(*column)) : Kind::Null;
            unsigned& kinds = seen[size_t(*column)];
            if (kind != Kind::Null)
                kinds |= bit(kind);
            // erase answers the iterator after the removed entry, so the loop moves on either by
            // erasing or by stepping, not by both.
            column = settled(kinds) ? open.erase(column) : column + 1;
        }
    }
    QList<int> types;
    types.reserve(qsizetype(seen.size()));
    for (const unsigned kinds : seen) {
        // The test for 9 also asks that kinds is not 0, because a column of nothing but NULL would
        // pass the mask test too; it ends at 1 instead.
        if (kinds == bit(Kind::Integer))
            types << 8;
        else if (kinds != 0 && (kinds & ~numbers) == 0)
            types << 9;
        else if (kinds == bit(Kind::Date))
            types << 2;
        else if (kinds == bit(Kind::Binary))
            types << 0;
        else
            types << 1;
    }
    return types;
}

void VTResultSetViewController::filterTableViewControllerApplyFilter(VTFilterTableViewController* controller)
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_model || !m_table || !controller)
        return;
    // Selected cells are addresses of rows as shown: after the filter they would name others.
    m_table->deselectAll();
    // The model keeps the indexes of the rows that passed and not this function. The controller is
    // therefore used during the call alone, and rows that come later need the filter set again, as
    // reloadTable does.
    const qsizetype count =
        m_model->setFilter([controller](const QVariantList& row) { return controller->doesRowMatchFilter(row); });
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Filter resulted in %ld rows."), qint64(count));
    m_lineNumberView->updateLines();
    m_table->viewport()->update();
}

void VTResultSetViewController::filterTableViewControllerClearFilters(VTFilterTableViewController*)
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_model || !m_table)
        return;
    // The selection goes for the same reason as when a filter is set: its positions would name
    // other rows among all of them.
    m_table->deselectAll();
    m_model->clearFilter();
    m_lineNumberView->updateLines();
    m_table->viewport()->update();
}

void VTResultSetViewController::filterTableViewControllerFinished(VTFilterTableViewController*)
{
    hideFilterView();
    if (m_table)
        m_table->setFocus(Qt::OtherFocusReason);
}

void VTResultSetViewController::filterTableViewControllerNumberOfRowsChanged(VTFilterTableViewController*)
{
    // While the bar is hidden its container takes no room, and hostFilterBar works out the height
    // when it is shown again.
    if (m_filterController && !m_filterController->isHidden())
        resizeFilterView();
}

// Ignores case, so ann is found in Joanna. A null entry stands for NULL and does not match, even
// when the user looks for the word NULL that the grid displays.
bool VTResultSetViewController::doesEntry(const QString& entry, const QString& text)
{
    return !entry.isNull() && entry.contains(text, Qt::CaseInsensitive);
}

// Compares with the text as displayed but in full length, so a match can lie in a part the cell
// cuts off.
bool VTResultSetViewController::searchMatches(const VTResultSetTableModel::Snapshot& rows, const QString& text,
                                              qint64 row, qint64 column) const
{
    return doesEntry(rows.stringValue(m_helper.get(), row, column, false), text);
}

// The search sets out from the first selected cell; without a selection there is no start, and
// VTGridSearch has to choose one.
std::optional<VTRowAndCol> VTResultSetViewController::searchStart() const
{
    if (!m_table || m_table->selectedCellCount() == 0)
        return std::nullopt;
    return m_table->selectedCells().constFirst();
}

// Looks for the next match in the rows as shown, so rows the filter hides are not found.
// searchWrapped may be null; otherwise it tells whether the search went past the end and began
// again.
std::optional<VTRowAndCol> VTResultSetViewController::searchForwardFor(const QString& text,
                                                                       const VTResultSetTableModel::Snapshot& rows,
                                                                       bool* searchWrapped) const
{
    // The width is taken from the first row shown; with no rows it is 0, and no row is read.
    const qint64 columns = rows.size() > 0 ? rows.rows->at(rows.sourceRow(0)).size() : 0;
    const VTGridSearch::Found found = VTGridSearch::forward(
        rows.size(), columns, searchStart(),
        [&](qint64 row, qint64 column) { return searchMatches(rows, text, row, column); });
    if (searchWrapped)
        *searchWrapped = found.wrapped;
    return found.cell;
}

// The counterpart of searchForwardFor, with the same rows and start but going towards the first
// cell.
std::optional<VTRowAndCol> VTResultSetViewController::searchBackwardsFor(const QString& text,
                                                                         const VTResultSetTableModel::Snapshot& rows,
                                                                         bool* searchWrapped) const
{
    const qint64 columns = rows.size() > 0 ? rows.rows->at(rows.sourceRow(0)).size() : 0;
    const VTGridSearch::Found found = VTGridSearch::backward(
        rows.size(), columns, searchStart(),
        [&](qint64 row, qint64 column) { return searchMatches(rows, text, row, column); });
    if (searchWrapped)
        *searchWrapped = found.wrapped;
    return found.cell;
}

// Finds, selects and scrolls to the next or previous match. Answers false for an empty text, an
// empty grid or no match, and then leaves the selection as it was.
bool VTResultSetViewController::searchForString(const QString& text, bool searchForward)
{
    VT_ASSERT_MAIN_THREAD();
    if (text.isEmpty() || !m_model || !m_table)
        return false;
    // One snapshot serves the whole search, including rows the view has not fetched yet.
    const VTResultSetTableModel::Snapshot rows = m_model->snapshot();
    if (rows.size() == 0) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("No search entries. Unable to search."));
        return false;
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Want to search for: %@"), text);
    VTLogHelper::sharedInstance().logEvent(searchForward ? QStringLiteral("ResultSetViewController-SearchForward")
                                                         : QStringLiteral("ResultSetViewController-SearchBackwards"),
                                           {});
    bool wrapped = false;
    const std::optional<VTRowAndCol> found =
        searchForward ? searchForwardFor(text, rows, &wrapped) : searchBackwardsFor(text, rows, &wrapped);
    if (!found)
        return false;
    if (wrapped)
        VTSearchWrappedBezelController::displayFloatingPanelAt(mapToGlobal(rect().center()));
    // Comes after the search, because searchStart reads the selection; clearing it sooner would
    // start every search afresh.
    m_table->deselectAll();
    // A match beyond the rows the view has so far brings them in first.
    m_model->showRowsUpTo(found->row() + 1);
    // The match in row 2500 has a model index just when 2501 rows have been handed over, so
    // selecting and scrolling have to wait for the line above.
    m_table->selectRow(found->row(), found->col());
    m_table->scrollTo(m_model->index(int(found->row()), int(found->col())));
    m_table->viewport()->update();
    return true;
}

// Lays a yellow patch over a cell and fades it out. A cell outside the rows the view already has
// is ignored, as it has no place on screen.
void VTResultSetViewController::performHighlight(const VTRowAndCol& cell)
{
    if (!m_table || !m_model || cell.row() < 0 || cell.col() < 0 || cell.row() >= m_model->rowCount()
        || cell.col() >= m_model->columnCount())
        return;
    // One highlight at a time: a patch still fading is removed, and its animation goes with it as
    // its child.
    delete m_highlightLayer;
    auto* layer = new QFrame(m_table->viewport());
    layer->setObjectName(QStringLiteral("highlightLayer"));
    // Lets clicks through to the cells while the patch lies over them.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setStyleSheet(QStringLiteral("#highlightLayer { background-color: rgb(254, 249, 53); border-radius: 10px; }"));
    const QRect cellRect = m_table->visualRect(m_model->index(int(cell.row()), int(cell.col())));
    // Five pixels more on each side: a cell of 100 by 20 gets a patch of 110 by 30.
    layer->setGeometry(cellRect.adjusted(-5, -5, 5, 5));
    auto* opacity = new QGraphicsOpacityEffect(layer);
    opacity->setOpacity(0.8);
    layer->setGraphicsEffect(opacity);
    layer->show();
    m_highlightLayer = layer;

    auto* fade = new QPropertyAnimation(opacity, "opacity", layer);
    fade->setDuration(HighlightMilliseconds);
    fade->setStartValue(0.8);
    fade->setEndValue(0.0);
    // The patch removes itself after the fade, together with its effect and animation, which
    // belong to it.
    connect(fade, &QPropertyAnimation::finished, layer, &QObject::deleteLater);
    fade->start();
}
