#include "SQLiteDataViewController.h"
#include "AppLog.h"

#include "ApplicationIdentity.h"
#include "ApplicationPreferences.h"
#include "EditRowWindowController.h"
#include "MimeHelper.h"
#include "NSStringVeltrano.h"
#include "NSTableColumnresize.h"
#include "NSTableViewRSAutosaving.h"
#include "SQLiteConnection.h"
#include "SQLiteDataFilterBar.h"
#include "SQLiteDataGridHelper.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDocument.h"
#include "SQLiteEditRowHelper.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSavepoint.h"
#include "SQLiteSingleRowStatement.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTimestamp.h"
#include "VTAssert.h"
#include "VTDatabaseResultSet.h"
#include "VTDisclosureTextFieldCell.h"
#include "VTDispatch.h"
#include "VTErrorAlert.h"
#include "VTFormat.h"
#include "VTResultRowsFeed.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTPopover.h"
#include "VTResultsTableView.h"
#include "VTTableLineNumberRulerView.h"
#include "VTTextEdtiorViewController.h"
#include "VTUserDefaults.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

// What one read hands back to the main thread.
struct SQLiteDataViewController::Read
{
    quint64 generation = 0;
    QString statement;
    QVariantMap parameters;
    // The rows carry the rowid after their last column under this name.
    QString rowIdAlias;
    // The columns the statement selects (the rowid last when carried), from this table.
    QString selectList;
    QString tableName;
    bool succeeded = false;
    QString error;
    QStringList columnNames;
    std::shared_ptr<const VTResultRows> rows;
    double seconds = 0;
    // A piece of the rows while the read goes on (the read's end is no piece).
    bool piece = false;
    // How many of the cell edits made during the read the rows hold.
    qsizetype editsApplied = 0;
};

// The cell edits made while a read goes on, in the order they were made: the main thread
// adds, the reader takes them into its rows between two rows.
struct SQLiteDataViewController::StreamEdits
{
    struct Edit
    {
        qsizetype row; // in the read's order
        QVariantList values;
    };
    quint64 generation = 0;
    std::mutex mutex;
    std::vector<Edit> made;
    std::atomic<qsizetype> count{0};
    // Edits written to the table and not yet in `made`: the reader waits for them before it
    // judges a row, which may be an edited row read again at its new place.
    std::atomic<int> pending{0};
};

using AppLog::logInfo;
using AppLog::logError;

namespace {

// Whether a cell of `rows` holds a blob: its description will be asked for.
bool holdsBlob(const VTResultRows& rows)
{
    VTResultRows::Cell cell;
    for (const VTResultRows::Row row : rows) {
        for (qsizetype column = 0; column < row.size(); ++column) {
            if (row.storedCell(column, &cell) && cell.type == VTResultRows::Cell::Binary)
                return true;
        }
    }
    return false;
}

// Runs `sql` once its turn on the connection comes; null when the statement fails or the
// read was stopped before it began.
std::unique_ptr<SQLiteResultCursor> runInTurn(SQLiteConnection& database, const QString& sql,
                                              const QVariantMap& parameters, const std::atomic<bool>& stop,
                                              QString* error)
{
    if (stop) {
        *error = QStringLiteral("The read was stopped.");
        return nullptr;
    }
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(sql, parameters);
    if (!cursor)
        *error = database.lastErrorMessage();
    else
        cursor->setKeepsStorageClass(true);
    return cursor;
}

// The rows of a query of the table, every value as stored (its storage class kept).
std::unique_ptr<SQLiteResultCursor> queryStored(SQLiteConnection& database, const QString& sql,
                                                const QVariantMap& parameters)
{
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(sql, parameters);
    if (cursor)
        cursor->setKeepsStorageClass(true);
    return cursor;
}

// Whether the cursor's row is one of `edited` (as edited) read a second time: a change
// of a row already read may move it ahead of the read. The rows of a table differ in
// their key (or the rowid the read carries), so only that row can read alike.
bool readAgain(const SQLiteResultCursor& cursor, const std::vector<QVariantList>& edited)
{
    const QVariant first = cursor.value(0);
    for (const QVariantList& values : edited) {
        if (values.size() != cursor.columnCount() || values.constFirst() != first)
            continue;
        bool same = true;
        for (int column = 1; same && column < values.size(); ++column)
            same = cursor.value(column) == values.at(column);
        if (same)
            return true;
    }
    return false;
}

} // namespace

QString SQLiteDataViewController::readSelectList(const SQLiteTable& table, QString* rowIdAlias)
{
    // The values as stored: what a cell shows is made from them (SQLiteDataGridHelper).
    QStringList names;
    for (const std::shared_ptr<SQLiteTableColumn>& column : table.columns())
        names.append(column->nameForQuery());
    QString list = names.isEmpty() ? QStringLiteral("*") : names.join(QLatin1Char(','));
    // Rows that only their rowid tells apart carry it after the last column.
    const QString alias = table.keysByRowId() ? table.rowIdAlias() : QString();
    if (!alias.isEmpty())
        list += QLatin1Char(',') + alias;
    if (rowIdAlias)
        *rowIdAlias = alias;
    return list;
}

SQLiteDataViewController::SQLiteDataViewController(QObject* parent)
    : SQLiteTableTabViewController(parent)
    , m_filterBar(new SQLiteDataFilterBar(this))
{
}

SQLiteDataViewController::~SQLiteDataViewController() = default;

QString SQLiteDataViewController::layoutKey(const QString& filePath, const QString& tableName)
{
    const QString file = filePath.isEmpty() ? QStringLiteral("(null)") : QFileInfo(filePath).fileName();
    return vtFormat("DataTableSize_%@_%@", file, tableName);
}

QString SQLiteDataViewController::recordCountText(qint64 rows, const QString& elapsed)
{
    return vtFormat("%ld record%@. %@.", rows, rows == 1 ? QString() : QStringLiteral("s"), elapsed);
}

QWidget* SQLiteDataViewController::loadView()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_grid = new VTResultSetViewController(page);
    connect(m_grid, &QObject::destroyed, this, [this] { m_grid = nullptr; });
    m_grid->setSizesColumnsToContents(false);
    m_grid->setOffersResultCommands(false);
    m_grid->setResultSetQueryDetails(std::make_shared<SQLiteDataGridHelper>());
    m_resultSet = std::make_shared<VTDatabaseResultSet>();
    m_resultSet->setColumnNames(QStringList());
    m_resultSet->setFinished(true);
    m_grid->setResultSet(m_resultSet);
    m_grid->loadView();
    QHeaderView* header = m_grid->resultsTableView()->horizontalHeader();
    header->setMinimumSectionSize(MinimumColumnWidth);
    header->setMaximumSectionSize(MaximumColumnWidth);
    connect(header, &QHeaderView::sectionResized, this, [this] { tableColumnsResized(); });
    layout->addWidget(m_filterBar->loadSplitView(m_grid, page), 1);
    m_grid->setEditingDelegate(this);
    if (auto* cell = qobject_cast<VTDisclosureTextFieldCell*>(m_grid->resultsTableView()->itemDelegate()))
        cell->setEditorCreated([this](QWidget* editor, const QModelIndex& index) { editorCreated(editor, index); });
    connect(m_grid->resultsTableView(), &VTSpreadSheetTable::cellSelectionDidChange, this,
            [this] { updateUIButtons(); });
    // A cell the user cannot tell is read-only says why when asked to edit it.
    connect(m_grid->resultsTableView(), &VTSpreadSheetTable::editRefused, this, [this](const QModelIndex& index) {
        if (const QString reason = readOnlyReason(index.row(), index.column()); !reason.isEmpty())
            showError(VTError(ApplicationIdentity::appTitle(), 0, reason));
    });

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(4, 0, 4, 0);
    bottom->addWidget(m_filterBar->loadControls(page));
    m_dataButtons = new QWidget(page);
    m_dataButtons->setObjectName(QStringLiteral("dataButtonsSegmentedControl"));
    auto* segments = new QHBoxLayout(m_dataButtons);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    const QList<QPair<QString, QString>> titles{{QStringLiteral("+"), QStringLiteral("Add a row")},
                                                {QStringLiteral("\u2212"), QStringLiteral("Remove the selected rows")},
                                                {QStringLiteral("Edit"), QStringLiteral("Edit the selected row")}};
    for (int segment = 0; segment < titles.size(); ++segment) {
        auto* button = new QPushButton(titles.at(segment).first, m_dataButtons);
        button->setToolTip(titles.at(segment).second);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, segment] { onDataSegment(segment); });
        segments->addWidget(button);
        m_dataButtonList << button;
    }
    bottom->addWidget(m_dataButtons);
    m_recordCountTextField = new QLabel(page);
    m_recordCountTextField->setAlignment(Qt::AlignCenter);
    bottom->addWidget(m_recordCountTextField, 1);
    layout->addLayout(bottom);
    m_allowColumnSizeSaving = true;
    restoredFromVersions();
    m_filterBar->initializeFiltering();
    // "Show timestamps as dates" changes what the cells show at once; the rows stay.
    ApplicationPreferences::sharedInstance().follow(this, m_followsPreferences, [this] { applyShownDates(); });
    return page;
}

void SQLiteDataViewController::restoredFromVersions()
{
    m_requiresUpdate = false;
    updateUIButtons();
    m_filterBar->forgetAllTables();
}

void SQLiteDataViewController::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    if (table == this->table())
        return;
    // What was typed into a cell of this table is written before another table shows.
    commitOpenEditor();
    // The same table read again with the schema (the file read again, a change of the
    // schema elsewhere) keeps its sort.
    const bool sameTable = table && this->table() && table->name() == this->table()->name();
    if (this->table())
        m_filterBar->saveConditions(this->table()->name());
    SQLiteTableTabViewController::setTable(table);
    // A read of the table before is no answer for this one.
    ++m_readGeneration;
    m_reading = false;
    if (m_grid && !sameTable)
        m_grid->resultsTableView()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The columns are built anew with the next read's names (the same table's, when its
    // columns changed).
    if (table && !sameTable)
        m_columnsStale = true;
    updateUIButtons();
    m_filterBar->initializeFiltering();
}

void SQLiteDataViewController::reloadColumns()
{
    m_columnsStale = true;
}

qint64 SQLiteDataViewController::shownRowCount() const
{
    const std::shared_ptr<const VTResultRows> rows = m_resultSet ? m_resultSet->rows() : nullptr;
    return rows ? rows->size() : 0;
}

void SQLiteDataViewController::reloadData(bool reloadTable)
{
    VT_ASSERT_MAIN_THREAD();
    m_requiresUpdate = false;
    view(); // the grid must exist to show what is read
    // The rows read replace those shown: a value typed into one of them is written first.
    commitOpenEditor();
    const quint64 generation = ++m_readGeneration;
    const std::shared_ptr<SQLiteTable> shown = table();
    if (!shown) {
        // No table: no rows and no columns.
        m_reading = false;
        m_columnNames.clear();
        m_columnsStale = true;
        m_resultSet = std::make_shared<VTDatabaseResultSet>();
        m_resultSet->setColumnNames(QStringList());
        m_resultSet->setFinished(true);
        m_grid->setResultSet(m_resultSet);
        m_recordCountTextField->clear();
        return;
    }
    SQLiteDocument* owner = document();
    const std::shared_ptr<SQLiteConnection> database = owner ? owner->database() : nullptr;
    if (!database)
        return;

    if (!m_grid->databaseConnectionDetails())
        m_grid->setDatabaseConnectionDetails(owner->databaseConnectionDetails());
    m_grid->resultsTableView()->deselectAll();
    m_grid->lineNumberView()->updateLines();

    QString rowIdAlias;
    const QString selectList = readSelectList(*shown, &rowIdAlias);
    const QString tableName = shown->name();
    // The filter bar's clause comes between the table and the end; its values are bound.
    const FilterDetails& filter = m_filterBar->filterDetailsForTableNamed(shown->name());
    const QVariantMap parameters = filter.appliedFilterParameter();
    const QString probe = vtFormat("SELECT * FROM %@ %@ LIMIT 1", shown->nameForQuery(), filter.appliedFilter());
    const QString statement = vtFormat("SELECT %@ FROM %@ %@", selectList, shown->nameForQuery(), filter.appliedFilter());

    m_reading = true;
    auto edits = std::make_shared<StreamEdits>();
    edits->generation = generation;
    m_streamEdits = edits;
    const QPointer<SQLiteDataViewController> self(this);
    const std::shared_ptr<Readers> readers = m_readers;
    {
        // Counted before the job is queued, so that endReads() also waits for a job that
        // has not started yet.
        std::lock_guard<std::mutex> lock(readers->mutex);
        ++readers->running;
    }
    VTDispatch::global([self, readers, edits, database, generation, probe, statement, parameters, reloadTable, rowIdAlias,
                        selectList, tableName] {
        // Declared first, so it runs last: after every cursor of this read is gone.
        const auto finished = qScopeGuard([readers] {
            std::lock_guard<std::mutex> lock(readers->mutex);
            --readers->running;
            readers->done.notify_all();
        });
        const std::atomic<bool>& stop = readers->stop;
        auto read = std::make_shared<Read>();
        read->generation = generation;
        read->statement = statement;
        read->parameters = parameters;
        read->rowIdAlias = rowIdAlias;
        read->selectList = selectList;
        read->tableName = tableName;
        QElapsedTimer timer;
        timer.start();
        {
            // The names the grid shows are the columns' own, not the read's expressions.
            std::unique_ptr<SQLiteResultCursor> names = runInTurn(*database, probe, parameters, stop, &read->error);
            if (names) {
                for (int column = 0; column < names->columnCount(); ++column)
                    read->columnNames.append(names->columnName(column));
            }
        }
        if (read->error.isEmpty()) {
            if (std::unique_ptr<SQLiteResultCursor> cursor = runInTurn(*database, statement, parameters, stop, &read->error)) {
                // The first screen shows as soon as it is read, the rest as it comes.
                qsizetype applied = 0;
                VTResultRowsFeed feed([&](std::shared_ptr<const VTResultRows> rows, bool first) {
                    // The window describes the first screen's blobs: libmagic and its
                    // rules load meanwhile, elsewhere.
                    if (first && holdsBlob(*rows))
                        MimeHelper::prepareDescriptions();
                    auto piece = std::make_shared<Read>(*read);
                    piece->piece = true;
                    piece->succeeded = true;
                    piece->rows = std::move(rows);
                    piece->editsApplied = applied;
                    piece->seconds = double(timer.nsecsElapsed()) / 1e9;
                    VTDispatch::main([self, piece, reloadTable] {
                        if (self)
                            self->showRead(piece, reloadTable);
                    });
                });
                // Cells edited meanwhile: the rows read take their new values, and each
                // such row is looked out for in what is still to come.
                std::vector<QVariantList> edited;
                const auto takeEdits = [&] {
                    if (edits->count.load(std::memory_order_acquire) == applied)
                        return;
                    std::lock_guard lock(edits->mutex);
                    for (; applied < qsizetype(edits->made.size()); ++applied) {
                        const StreamEdits::Edit& edit = edits->made[size_t(applied)];
                        if (edit.row < feed.rows().size())
                            feed.rows() = feed.rows().replacing(edit.row, edit.values);
                        edited.push_back(edit.values);
                    }
                };
                while (!stop && cursor->next()) {
                    while (edits->pending.load(std::memory_order_acquire) > 0 && !stop)
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                    takeEdits();
                    if (!edited.empty() && readAgain(*cursor, edited))
                        continue;
                    cursor->appendRow(feed.rows());
                    feed.rowAppended();
                }
                takeEdits();
                read->editsApplied = applied;
                if (stop)
                    read->error = QStringLiteral("The read was stopped.");
                else if (cursor->stepError().isSet())
                    read->error = cursor->stepError().localizedDescription();
                else
                    read->rows = feed.finish();
            }
        }
        read->succeeded = read->error.isEmpty() && read->rows;
        read->seconds = double(timer.nsecsElapsed()) / 1e9;
        VTDispatch::main([self, read, reloadTable] {
            if (self)
                self->showRead(read, reloadTable);
        });
    });
}

void SQLiteDataViewController::endReads()
{
    VT_ASSERT_MAIN_THREAD();
    std::unique_lock<std::mutex> lock(m_readers->mutex);
    if (m_readers->running == 0)
        return;
    m_readers->stop = true;
    const std::shared_ptr<SQLiteConnection> database = document() ? document()->database() : nullptr;
    // A long step notices the flag only between rows: interrupt it (the statement itself
    // holds the connection, so the interrupt cannot land on a closed handle).
    while (!m_readers->done.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_readers->running == 0; })) {
        if (database)
            database->interrupt();
    }
    m_readers->stop = false;
    ++m_readGeneration; // what the stopped reads hand back is not shown
    m_reading = false;
}

void SQLiteDataViewController::showRead(const std::shared_ptr<Read>& read, bool reloadTable)
{
    if (read->generation != m_readGeneration || !m_grid)
        return; // a newer read is under way or done
    if (read->piece) {
        showPiece(*read, reloadTable);
        return;
    }
    m_reading = false;
    const bool streamed = m_streamedGeneration == read->generation;
    const QString elapsed = Veltrano::stringFromSeconds(read->seconds, true);
    if (!read->succeeded) {
        logError(vtFormat("Failed to run query (%@).\r\nError was: %@", read->statement, read->error));
        // What was shown stays, and the line says so.
        const qint64 shown = shownRowCount();
        if (shown == 0)
            m_recordCountTextField->setText(vtFormat("0 records. %@. The rows could not be read: %@", elapsed,
                                                     read->error));
        else
            m_recordCountTextField->setText(vtFormat("The rows could not be read: %@. The %ld record%@ shown %@ read before. %@.",
                                                     read->error, shown, shown == 1 ? QString() : QStringLiteral("s"),
                                                     shown == 1 ? QStringLiteral("was") : QStringLiteral("were"), elapsed));
        updateUIButtons();
        for (const std::function<void()>& work : std::exchange(m_afterRead, {}))
            work();
        emit rowsShown(false);
        return;
    }
    if (streamed) {
        // The grid has shown this read's pieces: the whole takes their place, and a grid
        // sorted meanwhile is sorted again over every row.
        m_resultSet->setRows(withStreamEdits(*read));
        VTResultSetTableModel* model = m_grid->model();
        model->reload();
        if (model->isSorted()) {
            // The pieces are the first rows of the whole, so a row keeps its place in the
            // record: an editor open on one follows it to where the sort puts it.
            keepOpenEditorThrough([model] { model->sort(model->sortColumn(), model->sortOrder()); });
        }
        m_grid->lineNumberView()->updateLines();
        m_grid->resultsTableView()->viewport()->update();
    } else {
        showRows(*read);
    }
    m_partial = false;
    m_streamEdits.reset();
    m_recordCountTextField->setText(recordCountText(read->rows->size(), elapsed));
    applySavedLayout();
    updateUIButtons();
    // Rows shown piece by piece were settled when they first showed: what the user has
    // selected or scrolled to since then stays.
    if (reloadTable && !streamed)
        settleShownRows();
    for (const std::function<void()>& work : std::exchange(m_afterRead, {}))
        work();
    emit rowsShown(true);
}

void SQLiteDataViewController::commitOpenEditor()
{
    // Not while a typed value is being written: that edit is the editor's own.
    if (m_grid && !m_writingValue)
        m_grid->resultsTableView()->commitEditing();
}

void SQLiteDataViewController::keepOpenEditorThrough(const std::function<void()>& reorder)
{
    VTResultsTableView* grid = m_grid->resultsTableView();
    auto* field = qobject_cast<QLineEdit*>(grid->openCellEditor());
    const QModelIndex at = grid->currentIndex();
    const qsizetype source = field && at.isValid() ? m_grid->model()->snapshot().sourceRow(at.row()) : -1;
    if (source < 0) {
        reorder();
        return;
    }
    const int column = at.column();
    const QString text = field->text();
    const bool modified = field->isModified();
    const int cursor = field->cursorPosition();
    const int selectionStart = field->selectionStart();
    const int selectionLength = field->selectionLength();
    reorder();
    const VTResultSetTableModel::Snapshot shown = m_grid->model()->snapshot();
    for (qsizetype row = 0; row < shown.size(); ++row) {
        if (shown.sourceRow(row) != source)
            continue;
        m_grid->model()->showRowsUpTo(row + 1);
        startEditing(int(row), column);
        grid->scrollTo(m_grid->model()->index(int(row), column));
        if (auto* reopened = qobject_cast<QLineEdit*>(grid->openCellEditor())) {
            reopened->setText(text);
            reopened->setModified(modified);
            if (selectionStart >= 0)
                reopened->setSelection(selectionStart, selectionLength);
            else
                reopened->setCursorPosition(cursor);
        }
        return;
    }
}

void SQLiteDataViewController::settleShownRows()
{
    const QPointer<SQLiteDataViewController> self(this);
    VTDispatch::after(100, [self] {
        if (!self || !self->m_grid)
            return;
        self->m_grid->resultsTableView()->fixTableScrollPosition();
        self->m_grid->resultsTableView()->deselectAll();
    }, this);
}

void SQLiteDataViewController::showPiece(const Read& read, bool reloadTable)
{
    if (m_streamedGeneration != read.generation) {
        // The rows shown again after an edit are replaced whole at the read's end, so the
        // grid keeps its place; other rows show from their first screen on.
        if (!m_partial && !m_columnsStale && read.columnNames == m_columnNames && read.statement == m_shownStatement
            && read.parameters == m_shownParameters)
            return;
        m_streamedGeneration = read.generation;
        m_partial = true;
        showRows(read);
        applySavedLayout();
        updateUIButtons();
        if (reloadTable)
            settleShownRows();
    } else {
        m_resultSet->setRows(withStreamEdits(read));
        // A sorted grid keeps the rows it sorted until the read ends.
        m_grid->model()->reload();
        m_grid->lineNumberView()->updateLines();
    }
    const qint64 count = read.rows->size();
    m_recordCountTextField->setText(vtFormat("%ld record%@ read so far.", count,
                                             count == 1 ? QString() : QStringLiteral("s")));
}

std::shared_ptr<const VTResultRows> SQLiteDataViewController::withStreamEdits(const Read& read) const
{
    if (!m_streamEdits || m_streamEdits->generation != read.generation || !read.rows)
        return read.rows;
    std::lock_guard lock(m_streamEdits->mutex);
    if (read.editsApplied >= qsizetype(m_streamEdits->made.size()))
        return read.rows;
    // Edits the reader had not taken in yet when it handed these rows out.
    VTResultRows rows = *read.rows;
    for (size_t index = size_t(read.editsApplied); index < m_streamEdits->made.size(); ++index) {
        const StreamEdits::Edit& edit = m_streamEdits->made[index];
        if (edit.row < rows.size())
            rows = rows.replacing(edit.row, edit.values);
    }
    return std::make_shared<const VTResultRows>(std::move(rows));
}

bool SQLiteDataViewController::isStreaming() const
{
    return m_reading && m_streamedGeneration == m_readGeneration;
}

void SQLiteDataViewController::showRows(const Read& read)
{
    logInfo(vtFormat("There are %d columns", int(read.columnNames.size())));
    m_rowIdAlias = read.rowIdAlias;
    QTableView* table = m_grid->resultsTableView();
    if (m_columnsStale || read.columnNames != m_columnNames) {
        m_columnNames = read.columnNames;
        m_resultSet = std::make_shared<VTDatabaseResultSet>();
        m_resultSet->setColumnNames(m_columnNames);
        m_resultSet->setRows(read.rows);
        m_resultSet->setFinished(true);
        m_grid->setResultSet(m_resultSet);
        buildColumns();
        m_columnsStale = false;
    } else {
        // The same columns: the grid keeps its widths and its sort.
        m_resultSet->setRows(read.rows);
        VTResultSetTableModel* model = m_grid->model();
        model->reload();
        if (model->isSorted())
            model->sort(model->sortColumn(), model->sortOrder());
    }
    // The table's keys in the key colour; copies as INSERT statements name the table.
    QSet<int> keys;
    if (const std::shared_ptr<SQLiteTable> shown = this->table()) {
        m_grid->setTargetTable(shown->name(), QString());
        for (const std::shared_ptr<SQLiteTableColumn>& key : shown->primaryKeys()) {
            const qsizetype found = m_columnNames.indexOf(key->name());
            if (found >= 0)
                keys.insert(int(found));
        }
    }
    m_grid->model()->setPrimaryKeyColumns(keys);
    m_grid->lineNumberView()->updateLines();
    // Other rows (another table, filter or Clear) start at their top; the same rows read
    // again (after an edit) stay where the user was.
    if (read.statement != m_shownStatement || read.parameters != m_shownParameters) {
        table->scrollToTop();
        table->horizontalScrollBar()->setValue(0);
    }
    m_shownStatement = read.statement;
    m_shownParameters = read.parameters;
    m_shownSelectList = read.selectList;
    m_shownTableName = read.tableName;
    applyShownDates();
}

void SQLiteDataViewController::applyShownDates()
{
    if (!m_grid)
        return;
    QStringList dates;
    const std::shared_ptr<SQLiteTable> shown = table();
    if (shown && shown->name() == m_shownTableName && ApplicationPreferences::sharedInstance().displayTimestampAsDate()) {
        for (const std::shared_ptr<SQLiteTableColumn>& column : shown->columns()) {
            if (SQLiteTimestamp::isTimestampColumn(*column))
                dates << column->name();
        }
    }
    m_grid->setResultSetQueryDetails(std::make_shared<SQLiteDataGridHelper>(m_columnNames, dates));
    m_grid->resultsTableView()->viewport()->update();
}

void SQLiteDataViewController::buildColumns()
{
    QTableView* table = m_grid->resultsTableView();
    m_allowColumnSizeSaving = false;
    // Each column fits its header and the values of the first rows, those the grid opens
    // on, within the cap: the rows below are never measured, however many there are.
    for (int column = 0; column < int(m_columnNames.size()); ++column) {
        resize::resizeToFitContents(table, column, VTResultSetViewController::MaxColumnWidth);
        if (table->columnWidth(column) < MinimumColumnWidth)
            table->setColumnWidth(column, MinimumColumnWidth);
    }
    m_allowColumnSizeSaving = true;
}

void SQLiteDataViewController::applySavedLayout()
{
    const std::shared_ptr<SQLiteTable> shown = table();
    if (!shown || m_columnNames.isEmpty())
        return;
    const QString key = layoutKey(document() ? document()->filePath() : QString(), shown->name());
    const QVariantMap layout = VTUserDefaults::standardUserDefaults().dictionaryForKey(key);
    // Applying a layout is no resize of the user's.
    m_allowColumnSizeSaving = false;
    RSAutosaving::adjustLayoutForAutosavedDictionary(m_grid->resultsTableView(), layout);
    m_allowColumnSizeSaving = true;
}

void SQLiteDataViewController::tableColumnsResized()
{
    const std::shared_ptr<SQLiteTable> shown = table();
    if (!m_allowColumnSizeSaving || !shown || m_columnNames.isEmpty())
        return;
    const QString key = layoutKey(document() ? document()->filePath() : QString(), shown->name());
    VTUserDefaults::standardUserDefaults().setObject(
        RSAutosaving::dictionaryForAutosavingLayout(m_grid->resultsTableView()), key);
}

// Editing -----------------------------------------------------------------------------------

namespace {

// The value of `column` the file holds now for the row named by `row` (its key, a view's
// row by all its values); none where that names no one row.
std::optional<QVariant> storedValue(const SQLiteTable& table, SQLiteConnection& database,
                                    const SQLiteTableColumn& column, const QVariantMap& row)
{
    QVariantMap parameters;
    const QString clause = table.generateClauseForRow(row, &parameters);
    std::unique_ptr<SQLiteResultCursor> cursor = queryStored(
        database, vtFormat("SELECT %@ FROM %@ WHERE%@ LIMIT 2", column.nameForQuery(), table.nameForQuery(), clause),
        parameters);
    if (!cursor || !cursor->next())
        return std::nullopt;
    const QVariant stored = cursor->value(0);
    if (cursor->next())
        return std::nullopt;
    return stored;
}

// The whole row as the read shows it (`selectList`, the rowid last when carried), read
// back through its key (a view's row through all its values); empty where it cannot be
// read back alone (values that name no one row).
QVariantList rowAsRead(const SQLiteTable& table, SQLiteConnection& database, const QString& selectList,
                       const QVariantMap& row)
{
    if (selectList.isEmpty())
        return {};
    QVariantMap parameters;
    const QString clause = table.generateClauseForRow(row, &parameters);
    std::unique_ptr<SQLiteResultCursor> cursor = queryStored(
        database, vtFormat("SELECT %@ FROM %@ WHERE%@ LIMIT 2", selectList, table.nameForQuery(), clause), parameters);
    if (!cursor || !cursor->next())
        return {};
    QVariantList values;
    for (int column = 0; column < cursor->columnCount(); ++column)
        values << cursor->value(column);
    return cursor->next() ? QVariantList() : values;
}

// What running a statement meant for one row did beyond that row.
struct OneRowChange
{
    // Rows the statement changed itself (a view's row counts as one).
    int changed = 0;
    // The counters saw triggers or foreign key actions change further rows (of this table
    // or others), or the table is a view, whose triggers SQLite does not count. They miss
    // the rows a REPLACE deletes: the caller asks the schema too.
    bool reachedOtherRows = false;
};

// Runs a statement meant for the one row of `table` named by `row`. A table's statement
// that changes another number of rows than one is undone before anything is kept, with an
// error that says how many it changed. A view's triggers write rows SQLite does not count:
// its row is named by all its values, which must match exactly one row of the view before
// anything runs.
// Whether the view shows the values of `row` exactly once: a view's row is named by all
// its values. Otherwise the reason (no row, or how many).
bool viewRowIsUnique(SQLiteConnection& database, const SQLiteTable& view, const QVariantMap& row, VTError* error)
{
    const std::optional<qint64> named = SQLiteSingleRowStatement::rowsNamed(database, view, row, error);
    if (!named)
        return false;
    const qint64 matching = *named;
    if (matching == 1)
        return true;
    *error = matching == 0
        ? VTError(QStringLiteral("SQLiteDataViewController"), 1, SQLiteDataViewController::NoRowChangedMessage)
        : VTError(QStringLiteral("SQLiteDataViewController"), 3,
                  vtFormat(SQLiteDataViewController::AmbiguousViewRowMessage, matching));
    return false;
}

bool changeOneRow(SQLiteConnection& database, const SQLiteTable& table, const QVariantMap& row, const QString& sql,
                  const QVariantMap& parameters, OneRowChange* change, VTError* error)
{
    change->changed = 1;
    change->reachedOtherRows = table.isView();
    if (table.isView() && !viewRowIsUnique(database, table, row, error)) {
        change->changed = 0;
        return false;
    }
    SQLiteSavepoint savepoint(database, QStringLiteral("dataTabRow"));
    if (!savepoint.isActive()) {
        *error = savepoint.error();
        return false;
    }
    const int totalBefore = database.totalChanges();
    if (!database.executeUpdate(sql, parameters) || database.hadError()) {
        *error = database.lastError();
        savepoint.rollback();
        return false;
    }
    if (!table.isView()) {
        change->changed = database.changes();
        change->reachedOtherRows = database.totalChanges() - totalBefore != change->changed;
    }
    if (change->changed != 1) {
        savepoint.rollback();
        *error = change->changed == 0
            ? VTError(QStringLiteral("SQLiteDataViewController"), 1, SQLiteDataViewController::NoRowChangedMessage)
            : VTError(QStringLiteral("SQLiteDataViewController"), 2,
                      vtFormat(SQLiteDataViewController::ManyRowsChangedMessage, qint64(change->changed)));
        return false;
    }
    if (!savepoint.release()) {
        *error = savepoint.error();
        savepoint.rollback();
        return false;
    }
    return true;
}

bool isNullValue(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

bool isBlob(const QVariant& value)
{
    return value.typeId() == QMetaType::QByteArray;
}

QString describe(const QVariant& value)
{
    return isNullValue(value) ? QStringLiteral("(null)") : value.toString();
}

QString describe(const QVariantMap& row)
{
    QStringList parts;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        parts << vtFormat("%@ = %@", it.key(), describe(it.value()));
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

// The values of the row shown at `row`, as read (the rowid included when carried).
QVariantList shownValues(const VTResultSetViewController* grid, int row)
{
    if (!grid || !grid->model())
        return {};
    const VTResultSetTableModel::Snapshot snapshot = grid->model()->snapshot();
    const qsizetype source = snapshot.sourceRow(row);
    return source < 0 ? QVariantList() : snapshot.rows->at(source).toList();
}

} // namespace

bool SQLiteDataViewController::resultSetShouldEditCell(VTResultSetViewController&, int row, int column)
{
    return shouldEditTableColumn(row, column);
}

void SQLiteDataViewController::resultSetSetObjectValue(VTResultSetViewController&, const QVariant& value, int row,
                                                       int column)
{
    setObjectValue(value, row, column);
}

void SQLiteDataViewController::resultSetDisplayDisclosure(VTResultSetViewController&, int row, int column)
{
    displayDisclosureForRow(row, column);
}

bool SQLiteDataViewController::shouldEditTableColumn(int row, int column) const
{
    if (document() && document()->isMDB())
        return false;
    const std::shared_ptr<SQLiteTable> shown = table();
    // The rows shown must be this table's (another table's rows stay until the first
    // screen of its own has been read). A view's rows need not differ from each other: a
    // row its triggers move could not be told from another, so its cells wait for the
    // read's end.
    if (!shown || shown->name() != m_shownTableName || (isStreaming() && shown->isView()))
        return false;
    const QVariantList values = shownValues(m_grid, row);
    // The rowid after the last column is never a cell to edit.
    if (!shown || values.isEmpty() || column < 0 || column >= values.size() || column >= m_columnNames.size())
        return false;
    const std::shared_ptr<SQLiteTableColumn> modelColumn = shown->getColumnByName(m_columnNames.at(column));
    if (!modelColumn || modelColumn->isGenerated() || !shown->acceptsChange(SQLiteTableTrigger::Event::Update))
        return false;
    return !isBlob(values.at(column));
}

QString SQLiteDataViewController::readOnlyReason(int row, int column) const
{
    const std::shared_ptr<SQLiteTable> shown = table();
    if (!shown || shown->name() != m_shownTableName || column < 0 || column >= m_columnNames.size()
        || shownValues(m_grid, row).isEmpty())
        return {};
    const std::shared_ptr<SQLiteTableColumn> modelColumn = shown->getColumnByName(m_columnNames.at(column));
    return modelColumn ? modelColumn->readOnlyReason() : QString();
}

QVariantMap SQLiteDataViewController::rowDictionary(int row) const
{
    QVariantMap dictionary;
    const QVariantList values = shownValues(m_grid, row);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i < m_columnNames.size())
            dictionary.insert(m_columnNames.at(i), values.at(i));
        else if (i == m_columnNames.size() && !m_rowIdAlias.isEmpty())
            dictionary.insert(m_rowIdAlias, values.at(i));
    }
    return dictionary;
}

void SQLiteDataViewController::showError(const VTError& error)
{
    SQLiteDocument* owner = document();
    VTErrorAlert::showSheetModalForWindow(owner ? owner->windowForSheet() : view()->window(), error);
}

void SQLiteDataViewController::setObjectValue(const QVariant& value, int row, int column)
{
    VT_ASSERT_MAIN_THREAD();
    const QScopedValueRollback<bool> writing(m_writingValue, true);
    const std::shared_ptr<SQLiteTable> shown = table();
    SQLiteDocument* owner = document();
    const QVariantList values = shownValues(m_grid, row);
    // The rows shown must be this table's: an edit of another table's row, still shown
    // while this one's first screen is read, would name the wrong row.
    if (!shown || !owner || row < 0 || values.isEmpty() || shown->name() != m_shownTableName)
        return;
    const QString title = m_columnNames.value(column);
    logInfo(vtFormat("Want to setObjectValue: %@ to be: %@ (row %ld).", title, describe(value), qint64(row)));
    const std::shared_ptr<SQLiteTableColumn> modelColumn = shown->getColumnByName(title);
    if (!modelColumn || column < 0 || column >= values.size() || column >= m_columnNames.size())
        return;
    const QVariant old = values.at(column);
    if (isBlob(old) || modelColumn->isGenerated())
        return;
    QVariant newValue = value;
    // An editor emptied is the empty text, never NULL.
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        newValue = QStringLiteral("");
    if (value.typeId() == QMetaType::QString && value.toString() == QLatin1String("NULL") && modelColumn->allowsNulls())
        newValue = QVariant();
    const std::shared_ptr<SQLiteConnection> database = owner->database();
    VTError error;
    // What the file would hold: a date typed into a date column is stored as its number.
    const std::optional<QVariant> stored = SQLiteTable::valueToStore(*modelColumn, newValue, &error);
    if (!stored) {
        m_grid->resultsTableView()->viewport()->update();
        showError(error);
        return;
    }
    QVariantMap oldRow = rowDictionary(row);
    // A view's row that the view shows more than once (or no more) is refused before
    // anything else, unchanged or not.
    if (shown->isView() && database && !viewRowIsUnique(*database, *shown, oldRow, &error)) {
        m_grid->resultsTableView()->viewport()->update();
        showError(error);
        if (error.localizedDescription() == NoRowChangedMessage)
            reloadData();
        return;
    }
    // Judged against what the file holds now, which a trigger or another program may have
    // changed since the rows were read: the grid's copy only where the row cannot be read.
    const std::optional<QVariant> now = database ? storedValue(*shown, *database, *modelColumn, oldRow) : std::nullopt;
    const QVariant current = now.value_or(old);
    oldRow.insert(modelColumn->name(), current);
    logInfo(vtFormat("OldObject: [%@] newObject: [%@]", describe(current), describe(*stored)));
    const auto gridHelper = std::dynamic_pointer_cast<SQLiteDataGridHelper>(m_grid->resultSetQueryDetails());
    const QString currentText = gridHelper ? gridHelper->shownText(column, current) : describe(current);
    bool same = false;
    if (isNullValue(current) || isNullValue(*stored)) {
        same = isNullValue(current) == isNullValue(*stored);
    } else if (current == *stored || current.toString() == stored->toString()) {
        same = true;
    } else if (newValue.typeId() == QMetaType::QString && newValue.toString() == currentText) {
        // Typed as the value shows (a date, a text that is no UTF-8).
        same = true;
    }
    if (same) {
        logInfo(QStringLiteral("Objects are the same. No update needed."));
        // A value the file holds otherwise than shown is shown as it is.
        if (now && !(isNullValue(*now) ? isNullValue(old) : *now == old && now->typeId() == old.typeId()))
            refreshRow(row, oldRow);
        return;
    }
    QVariantMap newRow = oldRow;
    newRow.insert(modelColumn->name(), *stored);
    QVariantMap parameters;
    // The row is changed only while it still holds every other value the grid shows (and
    // the edited column what the file held a moment ago): a row that changed since it was
    // read, or whose key another row took over, is not written.
    const QString update = shown->generateUpdateForRow(oldRow, newRow, &parameters, &error);
    logInfo(vtFormat("Update for inline edit is: %@. With params: %@", update, describe(parameters)));
    if (!error.isSet() && update.isEmpty()) {
        logInfo(QStringLiteral("No column changed. No update needed."));
        return;
    }
    // The read under way may reach the row's new place as soon as the change is written:
    // it waits until the edit is handed to it (or the change fails).
    std::shared_ptr<StreamEdits> handedTo = isStreaming() ? m_streamEdits : nullptr;
    if (handedTo)
        handedTo->pending.fetch_add(1, std::memory_order_acq_rel);
    const auto handOver = [&handedTo] {
        if (const std::shared_ptr<StreamEdits> edits = std::exchange(handedTo, nullptr))
            edits->pending.fetch_sub(1, std::memory_order_acq_rel);
    };
    const auto handOverAtLast = qScopeGuard(handOver);
    OneRowChange change;
    if (!error.isSet()) {
        if (!database)
            error = SQLiteConnection::notOpenError();
        else
            changeOneRow(*database, *shown, oldRow, update, parameters, &change, &error);
        error = SQLiteSingleRowStatement::explained(*shown, {{modelColumn->name(), *stored}}, error);
    }
    if (error.isSet()) {
        handOver();
        // The row in memory keeps its old value; the cell shows it again.
        m_grid->resultsTableView()->viewport()->update();
        showError(error);
        if (error.localizedDescription() == NoRowChangedMessage)
            reloadData();
        logInfo(QStringLiteral("Finished setObjectValue"));
        return;
    }
    owner->updateChangeCount(VTDocument::ChangeDone);
    if (change.reachedOtherRows || SQLiteSingleRowStatement::mayReachOtherRows(*database, shown->name())) {
        // Triggers or foreign key actions changed other rows too (a view's triggers its
        // tables'), or may have, as the schema tells it (a REPLACE deletes rows SQLite counts
        // nowhere): every row is read again, so that none shows what the file no longer holds.
        handOver();
        reloadData();
        logInfo(QStringLiteral("Finished setObjectValue"));
        return;
    }
    // The row as a read shows it now, read back by what was stored; where it cannot be read
    // back alone, the value stored in the cell.
    QVariantList changed = rowAsRead(*shown, *database, m_shownSelectList, newRow);
    if (changed.size() != values.size()) {
        changed = values;
        changed[column] = storedValue(*shown, *database, *modelColumn, newRow).value_or(*stored);
    }
    const qsizetype source = m_grid->model()->snapshot().sourceRow(row);
    m_grid->model()->replaceRow(row, changed);
    const bool intoTheRead = isStreaming() && m_streamEdits && source >= 0;
    if (intoTheRead) {
        // The read under way takes the new values into its own rows too.
        std::lock_guard lock(m_streamEdits->mutex);
        m_streamEdits->made.push_back({source, changed});
        m_streamEdits->count.store(qsizetype(m_streamEdits->made.size()), std::memory_order_release);
    }
    handOver();
    if (!intoTheRead && m_reading) {
        // A read of these rows again, whose rows replace them at its end, may have
        // passed the row before the change: it starts over.
        reloadData();
    }
    logInfo(QStringLiteral("Finished setObjectValue"));
}

bool SQLiteDataViewController::refreshRow(int row, const QVariantMap& rowValues)
{
    const std::shared_ptr<SQLiteTable> shown = table();
    const std::shared_ptr<SQLiteConnection> database = document() ? document()->database() : nullptr;
    const QVariantList values = shownValues(m_grid, row);
    if (!shown || !database || values.isEmpty() || isStreaming())
        return false;
    const QVariantList now = rowAsRead(*shown, *database, m_shownSelectList, rowValues);
    if (now.size() != values.size())
        return false;
    m_grid->model()->replaceRow(row, now);
    return true;
}

void SQLiteDataViewController::editorCreated(QWidget* editor, const QModelIndex& index)
{
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        field->setProperty("dataRow", index.row());
        field->setProperty("dataColumn", index.column());
        field->installEventFilter(this);
    }
}

bool SQLiteDataViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (auto* field = qobject_cast<QLineEdit*>(watched); field && field->property("dataRow").isValid()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() & ~(Qt::KeypadModifier))
                return false;
            return moveEdit(key->key(), field, field->property("dataRow").toInt(),
                            field->property("dataColumn").toInt());
        }
    }
    return SQLiteTableTabViewController::eventFilter(watched, event);
}

bool SQLiteDataViewController::moveEdit(int key, QLineEdit* field, int row, int column)
{
    if (!m_grid || !field)
        return false;
    const int rows = m_grid->model()->rowCount();
    // The columns shown: the rowid some rows carry is no column to move to.
    const int columns = rows > 0 ? int(m_columnNames.size()) : 0;
    std::optional<VTRowAndCol> target;
    switch (key) {
    case Qt::Key_Down:
        if (row + 1 < rows && column < columns)
            target = VTRowAndCol(row + 1, column);
        break;
    case Qt::Key_Up:
        if (row > 0 && row - 1 < rows && column < columns)
            target = VTRowAndCol(row - 1, column);
        break;
    case Qt::Key_Right:
        if (field->hasSelectedText() || field->cursorPosition() != field->text().size())
            return false; // the caret moves inside the text
        if (row < rows && column + 1 < columns)
            target = VTRowAndCol(row, column + 1);
        break;
    case Qt::Key_Left:
        if (field->hasSelectedText() || field->cursorPosition() != 0)
            return false;
        if (row < rows && column - 1 >= 0 && column - 1 < columns)
            target = VTRowAndCol(row, column - 1);
        break;
    default:
        logInfo(vtFormat("Control: %@ not processed (command: %@)", QString::fromLatin1(field->metaObject()->className()),
                         QKeySequence(key).toString()));
        return false;
    }
    if (target) {
        // The edited text is written as the editor closes, then the next cell is edited.
        QAbstractItemDelegate* cell = m_grid->resultsTableView()->itemDelegate();
        emit cell->commitData(field);
        emit cell->closeEditor(field, QAbstractItemDelegate::NoHint);
        startEditing(int(target->row()), int(target->col()));
    }
    return true;
}

void SQLiteDataViewController::startEditing(int row, int column)
{
    VTResultsTableView* grid = m_grid->resultsTableView();
    if (row < 0 || row >= m_grid->model()->rowCount() || column < 0 || column >= m_columnNames.size())
        return; // no edit starts beyond the last column or row
    grid->deselectAll();
    grid->selectRowIndexes({row}, false);
    const QModelIndex target = m_grid->model()->index(row, column);
    grid->setCurrentIndex(target);
    grid->edit(target);
    if (auto* field = qobject_cast<QLineEdit*>(grid->indexWidget(target) ? grid->indexWidget(target) : grid->focusWidget()))
        field->selectAll();
}

QList<int> SQLiteDataViewController::selectedRows() const
{
    if (!m_grid)
        return {};
    const VTResultsTableView* grid = m_grid->resultsTableView();
    QList<int> rows;
    for (const auto& [first, last] : grid->selectedRowRuns()) {
        for (qint64 row = first; row <= last; ++row)
            rows << int(row);
    }
    return rows;
}

std::optional<int> SQLiteDataViewController::firstSelectedRow() const
{
    if (!m_grid)
        return std::nullopt;
    const QList<std::pair<qint64, qint64>> runs = m_grid->resultsTableView()->selectedRowRuns();
    if (runs.isEmpty())
        return std::nullopt;
    return int(runs.first().first);
}

QPushButton* SQLiteDataViewController::dataButton(DataSegment segment) const
{
    return m_dataButtonList.value(int(segment));
}

EditRowWindowController* SQLiteDataViewController::addRowWindowController() const
{
    return m_addRowWindowController;
}

VTPopover* SQLiteDataViewController::editorPopover() const
{
    return m_editorPopover;
}

VTTextEdtiorViewController* SQLiteDataViewController::textEditorViewController() const
{
    return m_textEditorViewController;
}

void SQLiteDataViewController::updateUIButtons()
{
    if (!m_dataButtons)
        return;
    m_dataButtons->setVisible(!(document() && document()->isMDB()));
    // A view takes only the changes its INSTEAD OF triggers stand in for.
    const std::shared_ptr<SQLiteTable> shown = table();
    const auto accepts = [&shown](SQLiteTableTrigger::Event event) { return shown && shown->acceptsChange(event); };
    const bool rowSelected = firstSelectedRow().has_value();
    // Rows still coming in are not changed: the read would hand back the old values.
    const bool settled = !isStreaming();
    dataButton(AddSegment)->setEnabled(settled && accepts(SQLiteTableTrigger::Event::Insert));
    dataButton(RemoveSegment)->setEnabled(settled && rowSelected && accepts(SQLiteTableTrigger::Event::Delete));
    dataButton(EditSegment)->setEnabled(settled && rowSelected && accepts(SQLiteTableTrigger::Event::Update));
}

void SQLiteDataViewController::onDataSegment(int segment)
{
    switch (segment) {
    case AddSegment:
        onAddRow();
        break;
    case RemoveSegment:
        onRemoveRow();
        break;
    case EditSegment:
        onEditRow();
        break;
    default:
        break;
    }
}

void SQLiteDataViewController::afterNextRead(std::function<void()> work)
{
    m_afterRead.push_back(std::move(work));
}

void SQLiteDataViewController::onAddRow()
{
    VT_ASSERT_MAIN_THREAD();
    if (isStreaming())
        return;
    const std::shared_ptr<SQLiteTable> shown = table();
    SQLiteDocument* owner = document();
    if (!shown || !owner || !shown->acceptsChange(SQLiteTableTrigger::Event::Insert))
        return;
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = shown->columns();
    if (columns.isEmpty()) {
        showError(VTError(ApplicationIdentity::appTitle(), 0, NoColumnsMessage));
        return;
    }
    logInfo(QStringLiteral("Started addRow"));
    QVariantMap blank;
    for (const std::shared_ptr<SQLiteTableColumn>& column : columns) {
        if (column->isPrimaryKey()) {
            if (!column->autoIncrement() && column->allowsNulls())
                blank.insert(column->name(), QVariant());
        } else if (column->defaultValue().has_value()) {
            // The database fills in the default.
        } else if (column->allowsNulls()) {
            blank.insert(column->name(), QVariant());
        }
        // A NOT NULL column without a default has no blank value: the INSERT is refused
        // and the sheet asks for one.
    }
    QVariantMap parameters;
    VTError error;
    const QString insert = shown->generateInsertForRow(blank, &parameters, &error);
    const std::shared_ptr<SQLiteConnection> database = owner->database();
    // The rows shown before, for telling the new row apart where it has no rowid to read it by.
    const std::shared_ptr<const VTResultRows> rowsBefore = m_resultSet ? m_resultSet->rows() : nullptr;
    const bool inserted = !error.isSet() && database && database->executeUpdate(insert, parameters)
                          && !database->hadError();
    if (inserted) {
        // The new row as the read shows it, read back by its rowid; empty without one.
        QVariantList added;
        if (const QString rowid = shown->rowIdAlias(); !rowid.isEmpty()) {
            std::unique_ptr<SQLiteResultCursor> cursor = queryStored(
                *database,
                vtFormat("SELECT %@ FROM %@ WHERE %@ = :rowid", readSelectList(*shown, nullptr), shown->nameForQuery(),
                         rowid),
                QVariantMap{{QStringLiteral("rowid"), database->lastInsertRowId()}});
            if (cursor && cursor->next()) {
                for (int column = 0; column < cursor->columnCount(); ++column)
                    added << cursor->value(column);
            }
        }
        owner->updateChangeCount(VTDocument::ChangeDone);
        if (const std::optional<qint64> count = shown->rowCount())
            shown->setRowCount(*count + 1);
        owner->reloadSchema(true);
        owner->recountViews();
        // The edit starts in the first column after the leading key columns.
        int n = 0;
        while (n < columns.size() && columns.at(n)->isPrimaryKey())
            ++n;
        const QString firstEditable = n < columns.size() ? columns.at(n)->name() : QString();
        m_grid->resultsTableView()->deselectAll();
        const QPointer<SQLiteDataViewController> self(this);
        const QString tableName = shown->name();
        afterNextRead([self, firstEditable, added, rowsBefore, tableName] {
            VTDispatch::after(250, [self, firstEditable, added, rowsBefore, tableName] {
                if (!self || !self->m_grid || self->m_shownTableName != tableName || !self->table()
                    || self->table()->name() != tableName)
                    return; // another table is shown by now
                const int column = int(self->m_columnNames.indexOf(firstEditable));
                if (column < 0)
                    return; // every column is part of the key: nothing to edit
                // The editor opens on the new row wherever the sort put it; a row the
                // filter hides is shown anyway until the rows are read again.
                const std::optional<int> row = self->shownNewRow(added, rowsBefore);
                if (!row) {
                    self->showError(VTError(ApplicationIdentity::appTitle(), 0, NewRowNotShownMessage));
                    return;
                }
                self->m_grid->resultsTableView()->selectRow(*row, column);
                self->startEditing(*row, column);
            }, self);
        });
        reloadData();
    } else {
        logInfo(vtFormat("Failed to create new row. Error was: %@. Query was: %@. Parameters: %@",
                         error.isSet() ? error.localizedDescription()
                                       : database ? database->lastErrorMessage() : QString(),
                         insert, describe(parameters)));
        auto helper = std::make_shared<SQLiteEditRowHelper>();
        helper->setTableName(shown->name());
        helper->setInitialColumnValues(std::nullopt);
        helper->setDatabaseConnectionDetails(owner->databaseConnectionDetails());
        auto* sheet = new EditRowWindowController(owner->windowForSheet());
        sheet->setEditRowHelper(helper);
        m_addRowWindowController = sheet;
        const QPointer<SQLiteDataViewController> self(this);
        sheet->beginSheetModalForWindow(owner->windowForSheet(), [self, shown](qint64 code) {
            if (!self || code != 1 || !self->document())
                return;
            self->document()->updateChangeCount(VTDocument::ChangeDone);
            if (const std::optional<qint64> count = shown->rowCount())
                shown->setRowCount(*count + 1);
            self->document()->reloadSchema(true);
            self->document()->recountViews();
            self->reloadData();
        });
    }
    logInfo(QStringLiteral("FinishedAddRow"));
}

namespace {

// A row's values as one text, each with its kind, for telling rows apart.
QString rowKey(const QVariantList& values)
{
    QString key;
    for (const QVariant& value : values) {
        key += QString::number(value.isNull() ? -1 : value.typeId());
        key += QLatin1Char(':');
        key += value.typeId() == QMetaType::QByteArray ? QString::fromLatin1(value.toByteArray().toHex())
                                                       : value.toString();
        key += QChar(0x1f);
    }
    return key;
}

} // namespace

std::optional<int> SQLiteDataViewController::shownNewRow(const QVariantList& added,
                                                         const std::shared_ptr<const VTResultRows>& rowsBefore)
{
    VTResultSetTableModel* model = m_grid->model();
    const VTResultSetTableModel::Snapshot shown = model->snapshot();
    const qsizetype count = shown.size();
    if (!added.isEmpty()) {
        // Read back by its rowid: the shown row with its values.
        for (qsizetype row = 0; row < count; ++row) {
            if (rowKey(shown.rows->at(shown.sourceRow(row)).toList()) == rowKey(added))
                return int(row);
        }
        // The filter hides it: it shows last until the rows are read again.
        model->appendRow(added);
        const int last = model->rowCount() - 1;
        const VTResultSetTableModel::Snapshot after = model->snapshot();
        if (last >= 0 && after.sourceRow(last) >= 0 && rowKey(after.rows->at(after.sourceRow(last)).toList()) == rowKey(added))
            return last;
        return std::nullopt;
    }
    // No rowid to read it by: the one row the read holds beyond those shown before.
    QHash<QString, qsizetype> before;
    if (rowsBefore) {
        for (qsizetype row = 0; row < rowsBefore->size(); ++row)
            ++before[rowKey(rowsBefore->at(row).toList())];
    }
    std::optional<int> found;
    for (qsizetype row = 0; row < count; ++row) {
        const QString key = rowKey(shown.rows->at(shown.sourceRow(row)).toList());
        auto seen = before.find(key);
        if (seen != before.end() && seen.value() > 0) {
            --seen.value();
            continue;
        }
        if (found)
            return std::nullopt; // more than one new row: none of them is surely the one added
        found = int(row);
    }
    return found;
}

void SQLiteDataViewController::onRemoveRow()
{
    VT_ASSERT_MAIN_THREAD();
    if (isStreaming())
        return;
    const std::shared_ptr<SQLiteTable> shown = table();
    SQLiteDocument* owner = document();
    const QList<int> rows = selectedRows();
    if (!shown || !owner || rows.isEmpty() || rows.last() >= m_grid->model()->availableRowCount()
        || !shown->acceptsChange(SQLiteTableTrigger::Event::Delete)) {
        logInfo(QStringLiteral("Invalid row"));
        return;
    }
    owner->updateChangeCount(VTDocument::ChangeDone);
    struct Delete
    {
        QString query;
        QVariantMap params;
        QVariantMap values;
        int row;
    };
    QList<Delete> deletes;
    for (const int row : rows) {
        Delete one;
        one.row = row;
        one.values = rowDictionary(row);
        one.query = shown->generateDeleteForRow(one.values, &one.params);
        logInfo(vtFormat("Delete Query: %@. Params: %@", one.query, describe(one.params)));
        deletes << one;
    }
    const std::shared_ptr<SQLiteConnection> database = owner->database();
    if (!database || !database->beginTransaction()) {
        showError(database ? database->lastError() : SQLiteConnection::notOpenError());
        return;
    }
    const std::optional<qint64> countBefore = shown->rowCount();
    VTError error;
    for (const Delete& one : deletes) {
        OneRowChange change;
        if (!changeOneRow(*database, *shown, one.values, one.query, one.params, &change, &error))
            break;
        if (const std::optional<qint64> count = shown->rowCount(); count && !shown->isView()) {
            shown->setRowCount(*count - change.changed);
            logInfo(vtFormat("After delete, new row count is: %ld", *shown->rowCount()));
        }
    }
    if (error.isSet()) {
        database->rollback();
        // Nothing was removed after all.
        shown->setRowCount(countBefore);
        showError(error);
        // A row that no longer holds what the grid shows: the grid shows the file again.
        if (error.localizedDescription() == NoRowChangedMessage)
            reloadData();
        return;
    }
    database->commit();
    owner->reloadSchema(true);
    owner->recountViews();
    reloadData();
}

void SQLiteDataViewController::onEditRow()
{
    VT_ASSERT_MAIN_THREAD();
    if (isStreaming())
        return;
    const std::shared_ptr<SQLiteTable> shown = table();
    SQLiteDocument* owner = document();
    const std::optional<int> first = firstSelectedRow();
    if (!shown || !owner || !first || !shown->acceptsChange(SQLiteTableTrigger::Event::Update))
        return;
    m_grid->resultsTableView()->selectRowIndexes({*first}, false);
    auto helper = std::make_shared<SQLiteEditRowHelper>();
    helper->setTableName(shown->name());
    helper->setDatabaseConnectionDetails(owner->databaseConnectionDetails());
    helper->setInitialColumnValues(rowDictionary(*first));
    auto* sheet = new EditRowWindowController(owner->windowForSheet());
    sheet->setEditRowHelper(helper);
    m_addRowWindowController = sheet;
    const QPointer<SQLiteDataViewController> self(this);
    sheet->beginSheetModalForWindow(owner->windowForSheet(), [self](qint64 code) {
        if (!self || code != 1 || !self->document())
            return;
        self->document()->updateChangeCount(VTDocument::ChangeDone);
        self->reloadData();
    });
}

void SQLiteDataViewController::displayDisclosureForRow(int row, int column)
{
    if (!m_grid)
        return;
    m_editorPopoverRowAndCol = VTRowAndCol(row, column);
    if (m_editorPopover) {
        VTPopover* open = m_editorPopover;
        m_editorPopover = nullptr;
        open->close();
    }
    const bool editable = shouldEditTableColumn(row, column);
    const QVariantList values = shownValues(m_grid, row);
    const std::shared_ptr<ResultSetViewControllerHelper> helper = m_grid->resultSetQueryDetails();
    if (values.isEmpty() || column < 0 || column >= values.size() || column >= m_columnNames.size() || !helper
        || helper->dataTypeForTableColumn(m_columnNames.at(column), values.at(column))
               != ResultSetViewControllerHelper::Text)
        return; // only cells that show a text open a popover
    auto* editor = new VTTextEdtiorViewController();
    m_textEditorViewController = editor;
    editor->setIsReadOnly(!editable);
    editor->setReadOnlyReason(readOnlyReason(row, column));
    editor->loadView();
    editor->setText(m_grid->model()->stringValue(row, column, false));
    const QPointer<SQLiteDataViewController> self(this);
    editor->setSaveBlock([self, editor, row, column] {
        const bool changed = editor->hasChanged();
        const QString text = editor->text();
        if (!self)
            return;
        if (self->m_editorPopover)
            self->m_editorPopover->close();
        if (changed)
            self->setObjectValue(text, row, column);
    });
    VTResultsTableView* grid = m_grid->resultsTableView();
    auto* popover = new VTPopover(editor, grid);
    {
        std::lock_guard<std::mutex> lock(m_popoverLock);
        m_editorPopovers << popover;
    }
    m_editorPopover = popover;
    connect(popover, &VTPopover::popoverDidClose, this, [this, popover] { popoverDidClose(popover); });
    popover->showRelativeToRect(grid->visualRect(m_grid->model()->index(row, column)), grid->viewport(),
                                Qt::BottomEdge);
}

void SQLiteDataViewController::popoverDidClose(VTPopover* popover)
{
    std::lock_guard<std::mutex> lock(m_popoverLock);
    if (popover != m_editorPopover)
        return;
    m_editorPopovers.removeAll(QPointer<VTPopover>(popover));
    m_editorPopover = nullptr;
    m_editorPopoverRowAndCol.reset();
}
