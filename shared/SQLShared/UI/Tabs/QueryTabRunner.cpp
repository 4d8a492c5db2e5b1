#include "QueryTabRunner.h"

#include "DatabaseConnectionDetails.h"
#include "DatabaseConnectionPool.h"
#include "VTAssert.h"
#include "VTAttributedString.h"
#include "VTDatabaseClient.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTPowerManagementHelper.h"

#include <mutex>

// What the queue shares with the GUI thread. `owner` is read and written on the GUI
// thread only: work posted back from the queue finds the runner through it, and finds
// nothing once the runner is gone.
struct QueryTabRunner::Shared
{
    mutable std::mutex mutex;
    std::shared_ptr<VTDatabaseClient> client;
    // The run the client works for.
    quint64 clientGeneration = 0;
    quint64 cancelledGeneration = 0;
    QueryTabRunner* owner = nullptr;
};

namespace {

// Lowers the process-wide sleep-prevention count again however the work ends.
class SleepPrevention
{
public:
    SleepPrevention() { VTPowerManagementHelper::sharedInstance().increase(); }
    ~SleepPrevention() { VTPowerManagementHelper::sharedInstance().decrease(); }
    SleepPrevention(const SleepPrevention&) = delete;
    SleepPrevention& operator=(const SleepPrevention&) = delete;
};

QString rangeString(VTRange range)
{
    return vtFormat("{%ld, %ld}", qint64(range.location), qint64(range.length));
}

} // namespace

QueryTabRunner::QueryTabRunner(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_shared(std::make_shared<Shared>())
    , m_queue(std::make_shared<VTDispatchQueue>(QueryExecutionQueueLabel))
{
    m_shared->owner = this;
}

QueryTabRunner::~QueryTabRunner()
{
    m_shared->owner = nullptr;
    if (!m_queue->hasWork())
        return;
    cancel();
    // The queue joins its thread when it goes; that waits for the engine, so it goes on
    // a thread of the pool instead of this one.
    VTDispatch::global([queue = std::move(m_queue)]() mutable { queue.reset(); });
}

std::shared_ptr<QueryTabRunner::Run> QueryTabRunner::start(const QueryStatementChoice::EditorSnapshot& editor,
                                                           const DatabaseConnectionDetails& details)
{
    VT_ASSERT_MAIN_THREAD();
    auto run = std::make_shared<Run>();
    run->generation = ++m_generation;
    run->editor = editor;
    run->details = details.copy();
    run->resultSetHelper = std::make_shared<VTDatabaseResultSetHelper>();
    run->cancelledError = m_hooks.cancelledError ? m_hooks.cancelledError()
                                                 : VTError(QStringLiteral("QueryTab"), 1, QStringLiteral("Query cancelled."));
    m_run = run;

    m_queue->async([shared = m_shared, run, logName = m_hooks.logName] {
        VTError error;
        beginExecute(shared, *run, logName, &error);
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Finished execution"));
        VTDispatch::main([shared, run, error] {
            if (shared->owner && shared->owner->m_hooks.finished)
                shared->owner->m_hooks.finished(run, error);
        });
    });
    return run;
}

bool QueryTabRunner::beginExecute(const std::shared_ptr<Shared>& shared, Run& run, const QString& logName,
                                  VTError* error)
{
    VT_ASSERT(error != nullptr, "errorOutput cannot be nil.");
    VT_ASSERT(run.details != nullptr, "databaseConnectionDetails cannot be nil.");

    const QList<VTQueryDetails> queries = QueryStatementChoice::queriesToExecute(run.editor, *run.details);
    const QString runText = QueryStatementChoice::runText(run.editor.text, queries);
    if (runText.isNull())
        return false;
    VTLogHelper::sharedInstance().logEvent(QStringLiteral("QueryTabViewController"),
                                           {{QStringLiteral("Action"), QStringLiteral("executeQuery")},
                                            {QStringLiteral("ExecuteQuery-Length"), qint64(runText.size())}});
    VTDispatch::main([shared, runText] {
        if (shared->owner && shared->owner->m_hooks.addQueryToHistory)
            shared->owner->m_hooks.addQueryToHistory(runText);
    });
    run.totalQueriesToExecute = quint64(queries.size());

    VTLogHelper::sharedInstance().logMessage(
        QStringLiteral("User is going to execute a query of %ld length. Selection range is: %@."),
        qint64(runText.size()), rangeString(run.editor.selection));
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("%@ is going to begin executing user query."), logName);

    const std::shared_ptr<VTDatabaseResultSetHelper>& helper = run.resultSetHelper;
    DatabaseConnectionPool::ExecuteQuery(
        [&](const std::shared_ptr<VTDatabaseClient>& client, VTError* runError) {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->cancelledGeneration >= run.generation) {
                    *runError = run.cancelledError;
                    return;
                }
                shared->client = client;
                shared->clientGeneration = run.generation;
            }
            {
                SleepPrevention awake;
                client->executeQueryDetails(queries, helper, [&run] { ++run.currentQueryIndex; }, runError);
            }
            // The client goes back to the pool after this: a cancel must not reach it.
            std::lock_guard lock(shared->mutex);
            if (shared->client == client)
                shared->client.reset();
        },
        run.details, error);

    if (error->isSet()) {
        std::lock_guard lock(helper->monitor());
        const auto sets = helper->resultSets();
        if (!sets || sets->isEmpty()) {
            // Failed before any statement had its record (no connection, cancelled):
            // the Messages tab still tells why.
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("Error connecting to database: %@."),
                                                     error->localizedDescription());
            auto record = std::make_shared<VTDatabaseResultSet>();
            record->setMessages({VTAttributedString::error(sentence(error->localizedDescription()))});
            record->setFinished(true);
            helper->addResultSet(record);
        }
    }
    return error->isSet();
}

void QueryTabRunner::cancel()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->cancelledGeneration = m_generation;
    }
    if (m_run)
        m_run->cancelled = true;
    interruptCancelledRun(m_shared);
}

void QueryTabRunner::interruptCancelledRun(const std::shared_ptr<Shared>& shared)
{
    // Under the lock the work cannot let go of its client meanwhile, so the interrupt
    // reaches this tab's statement or nothing.
    std::lock_guard lock(shared->mutex);
    if (!shared->client || shared->clientGeneration > shared->cancelledGeneration)
        return;
    VTError error;
    if (!shared->client->cancelCurrentQuery(&error) && error.isSet())
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Failed to cancel query: %@"), error.localizedDescription());
    // An interrupt that comes before the engine started its statement is lost: it is
    // repeated until the cancelled run lets go of its client.
    VTDispatch::after(CancelRepeatInterval, [shared] { interruptCancelledRun(shared); });
}

void QueryTabRunner::cancelAndWait()
{
    if (!m_queue || !m_queue->hasWork())
        return;
    cancel();
    m_queue->sync([] {});
}

bool QueryTabRunner::hasWork() const
{
    return m_queue && m_queue->hasWork();
}

bool QueryTabRunner::hasClient() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->client != nullptr;
}

QList<VTRange> QueryTabRunner::errorRanges(const VTError& error)
{
    QList<VTRange> ranges;
    for (const QVariant& value : error.userInfo().value(VTDatabaseClient::QueryErrorRangesKey).toList()) {
        if (value.canConvert<VTRange>())
            ranges << value.value<VTRange>();
    }
    return ranges;
}

QString QueryTabRunner::sentence(const QString& text)
{
    QString line = text.trimmed();
    if (!line.isEmpty() && !line.endsWith(QLatin1Char('.')))
        line += QLatin1Char('.');
    return line;
}
