#pragma once

#include "QueryStatementChoice.h"
#include "VTError.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class DatabaseConnectionDetails;
class VTDatabaseResultSetHelper;
class VTDispatchQueue;

// The engine side of a query tab's runs, shared by every query tab: one serial queue per
// tab, the statements chosen from a copy of the editor taken when the run starts, the
// work handed to the connection pool, the client kept for a cancel, and the failure
// before any statement reported as a red record of its own.
//
// Threads: start and cancel are called on the GUI thread; the run goes on the queue and
// touches no widget; the hooks are called on the GUI thread, and never after the runner
// is gone. The client that runs a statement is known under a lock only while the work
// runs on it: a cancel that comes after the work ended finds no client, so it cannot
// interrupt a statement that the pool's next borrower runs on that client.
class QueryTabRunner : public QObject
{
    Q_OBJECT
public:
    static inline const QString QueryExecutionQueueLabel = QStringLiteral("com.veltrano.tabulo.queryexecution");
    // How often a cancel is repeated while the cancelled run still holds its client.
    static constexpr int CancelRepeatInterval = 100;

    // One run: made on the GUI thread when it starts; the queue only reads it, but for the
    // counters, which the engine's progress callback moves.
    struct Run
    {
        quint64 generation = 0;
        QueryStatementChoice::EditorSnapshot editor;
        // The copy of the tab's connection handed to the pool; the engine may change it
        // while it connects, and the tab may adopt it afterwards.
        std::shared_ptr<DatabaseConnectionDetails> details;
        std::shared_ptr<VTDatabaseResultSetHelper> resultSetHelper;
        // The error a run gets when it is cancelled before the pool had a client for it.
        VTError cancelledError;
        // Statements handed to the engine (0 until then), and statements begun so far.
        std::atomic<quint64> totalQueriesToExecute{0};
        std::atomic<quint64> currentQueryIndex{0};
        // The user cancelled the run (it may still have ended on its own first).
        std::atomic<bool> cancelled{false};
    };

    struct Hooks
    {
        // The text of a run that reaches the engine, before the run ends.
        std::function<void(const QString& runText)> addQueryToHistory;
        // The end of a run, with the error it ended with (clear after success).
        std::function<void(const std::shared_ptr<Run>& run, const VTError& error)> finished;
        // The error of a run cancelled before it had a client; the engine's own
        // "interrupted" error where it has one.
        std::function<VTError()> cancelledError;
        // The tab's name in the log line that precedes the engine call.
        QString logName = QStringLiteral("QueryViewController");
    };

    explicit QueryTabRunner(Hooks hooks, QObject* parent = nullptr);
    // Cancels a run that goes on without waiting for it: the queue ends its last work on
    // its own and lets go of it off the GUI thread.
    ~QueryTabRunner() override;

    // Starts a run of the statements `editor` chooses on `details` (copied) with a new
    // record collection. GUI thread.
    std::shared_ptr<Run> start(const QueryStatementChoice::EditorSnapshot& editor,
                               const DatabaseConnectionDetails& details);
    // Interrupts the statement the latest run is executing, or keeps that run from
    // starting when the pool has not handed it a client yet. GUI thread.
    void cancel();
    // Cancels and waits until the queue is idle (for owners that close the database
    // right after).
    void cancelAndWait();

    [[nodiscard]] const std::shared_ptr<Run>& currentRun() const { return m_run; }
    // Whether a run is queued or executing.
    [[nodiscard]] bool hasWork() const;
    // Whether a client is executing statements of this tab now.
    [[nodiscard]] bool hasClient() const;

    // The ranges an engine's error names, in the text the run took.
    [[nodiscard]] static QList<VTRange> errorRanges(const VTError& error);
    // An error text as one finished line: trimmed, ending in a full stop unless empty.
    [[nodiscard]] static QString sentence(const QString& text);

private:
    struct Shared;

    // The run's body, on the queue; answers whether the run ended with an error.
    static void interruptCancelledRun(const std::shared_ptr<Shared>& shared);
    static bool beginExecute(const std::shared_ptr<Shared>& shared, Run& run, const QString& logName, VTError* error);

    Hooks m_hooks;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Run> m_run;
    quint64 m_generation = 0;
    std::shared_ptr<VTDispatchQueue> m_queue;
};
