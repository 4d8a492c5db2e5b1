#pragma once

#include "SQLiteStructuralEdit.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ProgressWindowController;
class QWidget;
class SQLiteDocument;
class SQLiteTable;

// What the user sees of a document's structural edits (SQLiteStructuralEdit), the
// rebuilds of a table and the other changes of the schema alike: each edit runs on a
// global queue, one to its end before the next, behind a progress sheet on the
// given window (by default the document's), so that the window keeps answering however
// wide the schema is. The sheet's Cancel stops the edit: nothing of it is kept (every
// commit of the connection is refused from then on until the edit has ended), and no
// error is shown. A failure ends the sheet and shows the error as a sheet on that window.
class SQLiteStructuralEditRunner : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteStructuralEditRunner(SQLiteDocument& document);
    ~SQLiteStructuralEditRunner() override;

    // Returns at once. The block runs later on the main thread (it may read the caller's
    // widgets), the rebuild then runs on a global queue. On success: `success`, then the
    // document's tableStructureUpdated(), then the document is marked edited; the sheet
    // ends afterwards. On failure: the sheet ends, the error is shown, then `failure`
    // (optional) runs. On a cancel: the sheet ends, then `failure` runs.
    void run(const std::shared_ptr<SQLiteTable>& table, SQLiteStructuralEdit::EditBlock block, QWidget* window,
             std::function<void()> success, std::function<void()> failure, const QString& progressTitle);
    // Another change of the schema (a table renamed, a table or a column dropped), run as
    // run() runs an edit: on the global queue, in turn with the edits, behind the progress
    // sheet and its Cancel, with the same ends on success. On failure the sheet ends and
    // `failure` gets the error, which the caller shows (the runner does not); on a cancel
    // it gets no error. `change` and what it holds are read on the queue: the caller hands
    // over copies or objects it does not change meanwhile.
    using ChangeFailure = std::function<void(const VTError& error)>;
    void runChange(SQLiteStructuralEdit::Change change, QWidget* window, std::function<void()> success,
                   ChangeFailure failure, const QString& progressTitle);

    // Whether an edit is running or waiting.
    [[nodiscard]] bool isBusy() const { return m_running || !m_pending.empty(); }
    // Cancels the running edit as the sheet's Cancel does (nothing of it is kept) and drops
    // the waiting ones: the document closes. Its connection's close waits for the edit.
    void cancelAll();

private:
    struct Job
    {
        std::shared_ptr<SQLiteTable> table;
        SQLiteStructuralEdit::EditBlock block;
        QPointer<QWidget> window;
        std::function<void()> success;
        std::function<void()> failure;
        QString progressTitle;
        // A change other than a rebuild, and its failure handler, which shows the error.
        SQLiteStructuralEdit::Change change;
        ChangeFailure changeFailure;
    };

    // Puts the job in the queue; it starts in turn, from the main thread's loop.
    void enqueue(Job job);
    // Starts the first waiting edit unless one runs.
    void startNext();
    // The running edit's end, back on the main thread.
    void ended(bool updated, bool cancelled, const VTError& error);
    void finish(const Job& job, bool updated, bool cancelled, const VTError& error, QWidget* sheetWindow);

    SQLiteDocument& m_document;
    std::deque<Job> m_pending;
    bool m_running = false;
    // The running edit, its progress sheet and the window for its error.
    std::optional<Job> m_current;
    QPointer<ProgressWindowController> m_sheet;
    QPointer<QWidget> m_errorWindow;
    // The running edit's cancel.
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    // Expires with the runner: work that comes back later finds it gone.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
