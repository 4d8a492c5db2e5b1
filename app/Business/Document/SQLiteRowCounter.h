#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SQLiteConnection;
class SQLiteTable;
class VTDispatchQueue;

// Counts the rows of the tables of a schema load, one table after another, on a queue of
// its own, and hands the counts to the main thread.
//
// The counts are background work of the connection (SQLiteConnection::BackgroundWork):
// they never keep another statement from running. A statement that comes while a count
// runs interrupts it, and the table is counted again once the connection is free.
//
// Delivery: exactly one call of the delivery function per table of a round, on the main
// thread, in the order of the tables, with the table and its count (none when it could
// not be counted or its module is not a known one). A round that is cancelled delivers
// nothing more from that moment on. A round with counting switched off delivers nothing.
//
// Small tables are counted by the thousand a second. The counts reach the main thread in
// hand-overs, each carrying every count finished since the one before, at most one
// waiting at a time and at least a frame apart: a posted event per count would come as a
// flood that the event loop delivers in one pass, keeping its timers and the keyboard
// waiting.
class SQLiteRowCounter
{
public:
    using Delivery = std::function<void(const std::shared_ptr<SQLiteTable>& table, std::optional<qint64> count)>;

    SQLiteRowCounter();
    // Cancels the running round.
    ~SQLiteRowCounter();
    SQLiteRowCounter(const SQLiteRowCounter&) = delete;
    SQLiteRowCounter& operator=(const SQLiteRowCounter&) = delete;

    // Starts a round over `tables` on `database`, cancelling the earlier one (main thread).
    // Everything the queue needs is taken here: the models belong to the main thread.
    void start(const std::shared_ptr<SQLiteConnection>& database, const QList<std::shared_ptr<SQLiteTable>>& tables,
               bool enabled, Delivery deliver);
    // Cancels the running round (main thread): a count in progress is interrupted, and
    // the call returns once the round's worker has let go of the connection, so that the
    // caller may read from it or close it at once.
    void cancel();
    // Whether the count of `table` is still awaited.
    [[nodiscard]] bool isCounting(const SQLiteTable* table) const { return m_pending.contains(table); }
    // Whether any count is still awaited.
    [[nodiscard]] bool isCountingAny() const { return !m_pending.isEmpty(); }

    // Virtual tables are counted only when their module is one of these (lower case):
    // counting runs the module's own code, which may read a whole file or never end.
    [[nodiscard]] static const QSet<QString>& countableVirtualTableModules();

private:
    struct Round;
    // Delivers the counts that the round's worker finished since the last hand-over.
    void handOver(const std::shared_ptr<Round>& round);

    std::shared_ptr<Round> m_round;
    std::unique_ptr<VTDispatchQueue> m_queue;
    QSet<const SQLiteTable*> m_pending;
};
