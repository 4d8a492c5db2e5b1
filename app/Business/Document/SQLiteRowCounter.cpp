#include "SQLiteRowCounter.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTFormat.h"

#include <QRegularExpression>
#include <QVariant>

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// The module a virtual table is made with ("USING fts5(...)" gives "fts5"), lower case.
QString virtualTableModule(const QString& virtualModDetails)
{
    static const QRegularExpression module(QStringLiteral(R"(^\s*USING\s+([^\s(]+))"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = module.match(virtualModDetails);
    return match.hasMatch() ? SQLiteTable::unescapeTableNamed(match.captured(1)).toLower() : QString();
}

// The shortest time between two hand-overs of counts: a frame at 60 Hz.
constexpr std::chrono::milliseconds HandOverInterval(16);

} // namespace

// One round of counts. `counter` and the delivery are used on the main thread only, and
// only while the round is not cancelled (cancelling happens on the main thread too).
struct SQLiteRowCounter::Round
{
    struct Counted
    {
        std::shared_ptr<SQLiteTable> table;
        std::optional<qint64> count;
    };

    std::atomic<bool> cancelled{false};
    SQLiteRowCounter* counter = nullptr;
    Delivery deliver;
    std::shared_ptr<SQLiteConnection> database;

    // Whether the worker is inside the connection (from the start of a statement, its wait
    // for a turn included, until its cursor is gone), so that a cancel can wait for it to
    // let go. Guarded by `mutex`.
    std::mutex mutex;
    std::condition_variable left;
    bool inside = false;
    // The counts finished and not yet taken by the main thread, in table order, whether
    // a hand-over of them is on its way, and when the main thread took the last ones.
    // Guarded by `mutex`.
    QList<Counted> finished;
    bool handOverQueued = false;
    std::chrono::steady_clock::time_point lastHandOver;

    // Enters the connection unless the round is cancelled.
    bool enter()
    {
        std::lock_guard lock(mutex);
        if (cancelled)
            return false;
        inside = true;
        return true;
    }
    void leave()
    {
        {
            std::lock_guard lock(mutex);
            inside = false;
        }
        left.notify_all();
    }

    // Keeps a count for the main thread. Answers in how long a hand-over should reach
    // the main thread, or nothing when one is on its way already (it takes this count
    // along).
    std::optional<std::chrono::milliseconds> finish(std::shared_ptr<SQLiteTable> table, std::optional<qint64> count)
    {
        std::lock_guard lock(mutex);
        finished.append({std::move(table), count});
        if (handOverQueued)
            return std::nullopt;
        handOverQueued = true;
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastHandOver);
        return std::max(std::chrono::milliseconds(0), HandOverInterval - since);
    }
    // The counts finished since the last hand-over (main thread).
    QList<Counted> takeFinished()
    {
        std::lock_guard lock(mutex);
        handOverQueued = false;
        lastHandOver = std::chrono::steady_clock::now();
        return std::exchange(finished, {});
    }
};

SQLiteRowCounter::SQLiteRowCounter() = default;

SQLiteRowCounter::~SQLiteRowCounter()
{
    cancel();
}

const QSet<QString>& SQLiteRowCounter::countableVirtualTableModules()
{
    // SQLite's own full-text and spatial modules and the application's CSV module.
    static const QSet<QString> modules{
        QStringLiteral("fts3"),      QStringLiteral("fts4"),      QStringLiteral("fts4aux"),
        QStringLiteral("fts5"),      QStringLiteral("fts5vocab"), QStringLiteral("rtree"),
        QStringLiteral("rtree_i32"), QStringLiteral("geopoly"),   QStringLiteral("csvfile"),
    };
    return modules;
}

void SQLiteRowCounter::cancel()
{
    m_pending.clear();
    const std::shared_ptr<Round> round = std::exchange(m_round, nullptr);
    if (!round)
        return;
    std::unique_lock lock(round->mutex);
    round->cancelled = true;
    // A count of a large table can take seconds: interrupt it rather than wait for it, and
    // wake it when it waits for its turn. Only background work is interrupted, never a
    // statement of the user. An interrupt that lands before the statement steps is
    // forgotten by SQLite, hence the repeat until the worker has let go of the connection.
    while (round->inside) {
        round->database->interruptBackgroundWork();
        round->left.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void SQLiteRowCounter::start(const std::shared_ptr<SQLiteConnection>& database,
                             const QList<std::shared_ptr<SQLiteTable>>& tables, bool enabled, Delivery deliver)
{
    VT_ASSERT_MAIN_THREAD();
    cancel();
    auto round = std::make_shared<Round>();
    round->counter = this;
    round->deliver = std::move(deliver);
    round->database = database;
    m_round = round;

    // Only shared copies of what the queue needs are taken here; the statements and the
    // modules are made on the queue, so that a schema of tens of thousands of tables does
    // not hold the main thread while they are.
    struct Entry
    {
        std::shared_ptr<SQLiteTable> table;
        QString name;
        QString virtualModDetails;
    };
    QList<Entry> entries;
    entries.reserve(tables.size());
    for (const auto& table : tables)
        entries.append({table, table->name(), table->virtualModDetails()});
    if (enabled) {
        m_pending.reserve(tables.size());
        for (const auto& table : tables)
            m_pending.insert(table.get());
    }

    // Rounds run one after another on this queue: a cancelled round ends before the next
    // one starts, so two rounds never race for the connection.
    if (!m_queue)
        m_queue = std::make_unique<VTDispatchQueue>(QStringLiteral("com.veltrano.tabulo.rowcounts"));
    m_queue->async([round, entries = std::move(entries), enabled] {
        if (spdlog::should_log(spdlog::level::info)) {
            QStringList names;
            names.reserve(entries.size());
            for (const Entry& entry : entries)
                names << entry.name;
            spdlog::info("{}", vtFormat("Want to load row counts for tables %@.", QVariant(names)).toStdString());
        }
        const std::shared_ptr<SQLiteConnection>& database = round->database;
        if (!enabled || !database)
            return;
        // The counts yield to every other statement on the connection: one that comes
        // interrupts the count running, which is made again once the connection is free.
        SQLiteConnection::BackgroundWork background(*database, [&round] { return round->cancelled.load(); });
        for (const Entry& entry : entries) {
            if (round->cancelled)
                return;
            std::optional<qint64> count;
            const QString module =
                entry.virtualModDetails.isEmpty() ? QString() : virtualTableModule(entry.virtualModDetails);
            if (!entry.virtualModDetails.isEmpty() && !countableVirtualTableModules().contains(module)) {
                spdlog::info("{}", vtFormat("Rows of %@ are not counted: its module %@ is not a known one.", entry.name,
                                            module)
                                       .toStdString());
            } else {
                const QString statement = vtFormat("SELECT COUNT(*) FROM %@", SQLiteTable::escapeTableNamed(entry.name));
                VTError failure;
                for (;;) {
                    if (!round->enter())
                        return;
                    std::unique_ptr<SQLiteResultCursor> cursor = database->executeQuery(statement);
                    if (!cursor)
                        failure = background.lastError();
                    else if (cursor->next())
                        count = cursor->value(0).toLongLong();
                    else
                        failure = cursor->stepError().isSet() ? cursor->stepError() : background.lastError();
                    cursor.reset();
                    round->leave();
                    // Interrupted for another statement (or by a cancel of the user's own
                    // statement): count again when the turn comes back. Anything else is final.
                    if (count || round->cancelled || !SQLiteConnection::isInterruptedError(failure))
                        break;
                }
                if (round->cancelled)
                    return;
                if (!count)
                    spdlog::info("{}", vtFormat("Failed to get a count(*) result set for table %@. Error: %@", entry.name,
                                                failure.localizedDescription())
                                           .toStdString());
            }
            if (const auto delay = round->finish(entry.table, count)) {
                auto handOver = [round] {
                    if (!round->cancelled)
                        round->counter->handOver(round);
                };
                if (delay->count() > 0)
                    VTDispatch::after(int(delay->count()), std::move(handOver));
                else
                    VTDispatch::main(std::move(handOver));
            }
        }
    });
}

void SQLiteRowCounter::handOver(const std::shared_ptr<Round>& round)
{
    for (const Round::Counted& counted : round->takeFinished()) {
        // A delivery may end the round (by starting a schema load): nothing more then.
        if (round->cancelled)
            return;
        m_pending.remove(counted.table.get());
        // The set grew to the whole schema: its room goes with the last count.
        if (m_pending.isEmpty())
            m_pending = {};
        round->deliver(counted.table, counted.count);
    }
}
