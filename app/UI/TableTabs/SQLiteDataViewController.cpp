#include "SQLiteDataViewController.h"

#include "ApplicationPreferences.h"
#include "NSStringVeltrano.h"
#include "NSTableViewRSAutosaving.h"
#include "SQLiteConnection.h"
#include "SQLiteDataFilterBar.h"
#include "SQLiteDataGridHelper.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTAssert.h"
#include "VTDatabaseResultSet.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTTableLineNumberRulerView.h"
#include "VTUserDefaults.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

// What one read hands back to the main thread.
struct SQLiteDataViewController::Read
{
    quint64 generation = 0;
    QString statement;
    bool succeeded = false;
    QString error;
    QStringList columnNames;
    std::shared_ptr<const VTResultRows> rows;
    double seconds = 0;
};

namespace {

void logInfo(const QString& line)
{
    spdlog::info("{}", line.toStdString());
}

void logError(const QString& line)
{
    spdlog::error("{}", line.toStdString());
}

// Runs `sql` as soon as the connection is free (it waits a while for another statement);
// null when the statement fails or the connection stays busy.
std::unique_ptr<SQLiteResultCursor> runWhenFree(SQLiteConnection& database, const QString& sql,
                                                const QVariantMap& parameters, const std::atomic<bool>& stop,
                                                QString* error)
{
    for (int attempt = 0; attempt < SQLiteDataViewController::BusyRetryCount && !stop; ++attempt) {
        if (!database.isBusy()) {
            if (std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(sql, parameters))
                return cursor;
            if (!database.isBusy() && database.lastErrorCode() != SQLiteConnection::ResultBusy) {
                *error = database.lastErrorMessage();
                return nullptr;
            }
        }
        QThread::msleep(SQLiteDataViewController::BusyRetryMilliseconds);
    }
    *error = QStringLiteral("The database connection is in use by another statement.");
    return nullptr;
}

} // namespace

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

QString SQLiteDataViewController::columnExpression(const SQLiteTableColumn& column, bool timestampsAsDates)
{
    const QString name = column.nameForQuery();
    const QString& type = column.dataType();
    const bool timestamp = type.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0
                           || type.compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0;
    if (!timestampsAsDates || !timestamp)
        return name;
    return vtFormat("IFNULL(strftime('%%Y/%%m/%%d %%H:%%M:%%S',datetime(%@, 'unixepoch','31 years','localtime')), %@)",
                    name, name);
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
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(m_filterBar->loadControls(page));
    m_recordCountTextField = new QLabel(page);
    m_recordCountTextField->setAlignment(Qt::AlignCenter);
    bottom->addWidget(m_recordCountTextField, 1);
    layout->addLayout(bottom);
    m_allowColumnSizeSaving = true;
    restoredFromVersions();
    m_filterBar->initializeFiltering();
    return page;
}

void SQLiteDataViewController::restoredFromVersions()
{
    m_requiresUpdate = false;
    m_filterBar->forgetAllTables();
}

void SQLiteDataViewController::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    if (table == this->table())
        return;
    if (this->table())
        m_filterBar->saveConditions(this->table()->name());
    SQLiteTableTabViewController::setTable(table);
    // A read of the table before is no answer for this one.
    ++m_readGeneration;
    m_reading = false;
    if (m_grid)
        m_grid->resultsTableView()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The columns are built anew with the next read's names.
    if (table)
        m_columnsStale = true;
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

    const bool asDates = ApplicationPreferences::sharedInstance().displayTimestampAsDate();
    QStringList expressions;
    for (const std::shared_ptr<SQLiteTableColumn>& column : shown->columns())
        expressions.append(columnExpression(*column, asDates));
    const QString list = expressions.isEmpty() ? QStringLiteral("*") : expressions.join(QLatin1Char(','));
    // The filter bar's clause comes between the table and the end; its values are bound.
    const FilterDetails& filter = m_filterBar->filterDetailsForTableNamed(shown->name());
    const QVariantMap parameters = filter.appliedFilterParameter();
    const QString probe = vtFormat("SELECT * FROM %@ %@ LIMIT 1", shown->nameForQuery(), filter.appliedFilter());
    const QString statement = vtFormat("SELECT %@ FROM %@ %@", list, shown->nameForQuery(), filter.appliedFilter());

    m_reading = true;
    const QPointer<SQLiteDataViewController> self(this);
    const std::shared_ptr<Readers> readers = m_readers;
    {
        // Counted before the job is queued, so that endReads() also waits for a job that
        // has not started yet.
        std::lock_guard<std::mutex> lock(readers->mutex);
        ++readers->running;
    }
    VTDispatch::global([self, readers, database, generation, probe, statement, parameters, reloadTable] {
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
        QElapsedTimer timer;
        timer.start();
        {
            // The names the grid shows are the columns' own, not the read's expressions.
            std::unique_ptr<SQLiteResultCursor> names = runWhenFree(*database, probe, parameters, stop, &read->error);
            if (names) {
                for (int column = 0; column < names->columnCount(); ++column)
                    read->columnNames.append(names->columnName(column));
            }
        }
        if (read->error.isEmpty()) {
            if (std::unique_ptr<SQLiteResultCursor> cursor = runWhenFree(*database, statement, parameters, stop, &read->error)) {
                auto rows = std::make_shared<VTResultRows>();
                while (!stop && cursor->next())
                    cursor->appendRow(*rows);
                if (stop)
                    read->error = QStringLiteral("The read was stopped.");
                else if (cursor->stepError().isSet())
                    read->error = cursor->stepError().localizedDescription();
                else
                    read->rows = std::move(rows);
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
    if (read->generation != m_readGeneration)
        return; // a newer read is under way or done
    m_reading = false;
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
        emit rowsShown(false);
        return;
    }
    logInfo(vtFormat("There are %d columns", int(read->columnNames.size())));
    QTableView* table = m_grid->resultsTableView();
    if (m_columnsStale || read->columnNames != m_columnNames) {
        m_columnNames = read->columnNames;
        m_resultSet = std::make_shared<VTDatabaseResultSet>();
        m_resultSet->setColumnNames(m_columnNames);
        m_resultSet->setRows(read->rows);
        m_resultSet->setFinished(true);
        m_grid->setResultSet(m_resultSet);
        buildColumns();
        m_columnsStale = false;
    } else {
        // The same columns: the grid keeps its widths and its sort.
        m_resultSet->setRows(read->rows);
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
    table->viewport()->update();
    m_recordCountTextField->setText(recordCountText(read->rows->size(), elapsed));
    applySavedLayout();
    if (reloadTable) {
        const QPointer<SQLiteDataViewController> self(this);
        VTDispatch::after(100, [self] {
            if (!self || !self->m_grid)
                return;
            self->m_grid->resultsTableView()->fixTableScrollPosition();
            self->m_grid->resultsTableView()->deselectAll();
        }, this);
    }
    emit rowsShown(true);
}

void SQLiteDataViewController::buildColumns()
{
    QTableView* table = m_grid->resultsTableView();
    const int count = int(m_columnNames.size());
    m_allowColumnSizeSaving = false;
    const double share = count > 0 ? double(float(table->viewport()->width()) / float(count)) : DefaultColumnWidth;
    const int width = count <= EvenShareColumnLimit ? int(share) : DefaultColumnWidth;
    for (int column = 0; column < count; ++column)
        table->setColumnWidth(column, std::clamp(width, MinimumColumnWidth, MaximumColumnWidth));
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
