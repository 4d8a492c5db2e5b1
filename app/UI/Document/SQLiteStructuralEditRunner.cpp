#include "SQLiteStructuralEditRunner.h"

#include "ApplicationPreferences.h"
#include "ProgressWindowController.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTErrorAlert.h"

#include <spdlog/spdlog.h>

#include <atomic>

SQLiteStructuralEditRunner::SQLiteStructuralEditRunner(SQLiteDocument& document)
    : QObject(&document)
    , m_document(document)
{
}

SQLiteStructuralEditRunner::~SQLiteStructuralEditRunner()
{
    // An edit's sheet still up goes with the document's runner.
    if (m_sheet) {
        if (m_sheet->isVisible())
            m_sheet->endSheetWithReturnCode(0);
        m_sheet->deleteLater();
    }
}

void SQLiteStructuralEditRunner::run(const std::shared_ptr<SQLiteTable>& table, SQLiteStructuralEdit::EditBlock block,
                                     QWidget* window, std::function<void()> success, std::function<void()> failure,
                                     const QString& progressTitle)
{
    VT_ASSERT(success != nullptr, "updateTable needs a success handler.");
    Job job;
    job.table = table;
    job.block = std::move(block);
    job.window = window;
    job.success = std::move(success);
    job.failure = std::move(failure);
    job.progressTitle = progressTitle;
    enqueue(std::move(job));
}

void SQLiteStructuralEditRunner::runChange(SQLiteStructuralEdit::Change change, QWidget* window,
                                           std::function<void()> success, ChangeFailure failure,
                                           const QString& progressTitle)
{
    VT_ASSERT(change != nullptr && success != nullptr, "A schema change needs its work and a success handler.");
    Job job;
    job.window = window;
    job.success = std::move(success);
    job.progressTitle = progressTitle;
    job.change = std::move(change);
    job.changeFailure = std::move(failure);
    enqueue(std::move(job));
}

void SQLiteStructuralEditRunner::enqueue(Job job)
{
    m_pending.push_back(std::move(job));
    VTDispatch::main([this] { startNext(); }, this);
}

void SQLiteStructuralEditRunner::startNext()
{
    if (m_running || m_pending.empty())
        return;
    if (m_document.isClosed()) {
        m_pending.clear();
        return;
    }
    Job job = std::move(m_pending.front());
    m_pending.pop_front();
    m_running = true;

    QWidget* sheetWindow = job.window ? job.window.data() : m_document.windowForSheet();
    auto* progress = new ProgressWindowController;
    progress->setLabelString(job.progressTitle);
    const std::shared_ptr<SQLiteConnection> database = m_document.database();
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_cancelled = cancelled;
    progress->setCancelHandler([cancelled, database] {
        cancelled->store(true);
        // Stops a long step at once; whatever step comes next, the commit guard keeps
        // nothing of the edit.
        if (database)
            database->interrupt();
    });
    if (sheetWindow)
        progress->beginSheetModalForWindow(sheetWindow, nullptr);
    m_sheet = progress;
    m_errorWindow = sheetWindow;

    // The block is the caller's: it reads the caller's state, so it runs here; the rebuild
    // gets what it made. What the caller gave stays on this thread.
    SQLiteStructuralEdit::Change change = job.change;
    if (!change) {
        std::optional<SQLiteStructuralEdit::ColumnMapping> mapping;
        const std::shared_ptr<SQLiteTable> edited = job.block ? job.block(&mapping) : nullptr;
        change = SQLiteStructuralEdit::rebuild(job.table, edited, mapping);
    }
    const bool enforceForeignKeys = ApplicationPreferences::sharedInstance().enforceForeignKeys();
    m_current = std::move(job);
    const std::weak_ptr<bool> alive = m_alive;
    VTDispatch::global([this, alive, database, change = std::move(change), enforceForeignKeys, cancelled]() mutable {
        VTError error;
        bool updated = false;
        // The document's close waits for the edit (its statements interrupted, so that
        // nothing of it is kept) before it closes the connection; an edit that would begin
        // after the close began does nothing.
        std::optional<SQLiteConnection::Use> use;
        if (database)
            use.emplace(*database);
        if (use && use->isOpen()) {
            database->setCommitGuard([cancelled] { return !cancelled->load(); });
            updated = SQLiteStructuralEdit::runChange(*database, change, enforceForeignKeys, &error);
            database->setCommitGuard({});
        } else {
            error = SQLiteConnection::notOpenError();
        }
        use.reset();
        // A cancel that came after the edit was kept is too late: the edit stands.
        const bool stopped = !updated && cancelled->load();
        // What the change holds is the caller's: it is let go on the main thread.
        VTDispatch::main([this, alive, updated, stopped, error, change = std::move(change)] {
            // The runner goes with its document, on this thread.
            if (alive.expired())
                return;
            ended(updated, stopped, error);
        });
    });
}

void SQLiteStructuralEditRunner::cancelAll()
{
    m_pending.clear();
    if (!m_running || !m_cancelled)
        return;
    m_cancelled->store(true);
    if (const std::shared_ptr<SQLiteConnection> database = m_document.database())
        database->interrupt();
}

void SQLiteStructuralEditRunner::ended(bool updated, bool cancelled, const VTError& error)
{
    const Job job = std::move(*m_current);
    m_current.reset();
    const QPointer<ProgressWindowController> sheet = m_sheet;
    const auto endSheet = [sheet] {
        if (!sheet)
            return;
        if (sheet->isVisible())
            sheet->endSheetWithReturnCode(0);
        sheet->deleteLater();
    };
    const QPointer<QWidget> errorWindow = m_errorWindow;
    if (m_document.isClosed()) {
        endSheet();
        m_pending.clear();
        m_running = false;
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    if (updated) {
        finish(job, true, false, error, errorWindow);
        // Tied to the sheet, not to the runner: a document closed by the handlers takes its
        // runner with it, and the sheet must still go.
        if (sheet)
            VTDispatch::main(endSheet, sheet.data());
    } else {
        endSheet();
        finish(job, false, cancelled, error, errorWindow);
    }
    // What the handlers did may have closed the document.
    if (alive.expired())
        return;
    m_running = false;
    startNext();
}

void SQLiteStructuralEditRunner::finish(const Job& job, bool updated, bool cancelled, const VTError& error,
                                        QWidget* sheetWindow)
{
    if (updated) {
        job.success();
        m_document.tableStructureUpdated();
        // An edit of the structure is a change of the file whichever widget has the focus.
        m_document.updateChangeCountForced(VTDocument::ChangeDone);
        return;
    }
    if (job.changeFailure) {
        if (cancelled) {
            spdlog::info("Schema change cancelled.");
            job.changeFailure(VTError());
            return;
        }
        const VTError shown = error.isSet() ? error
                                            : VTError(SQLiteStructuralEdit::ErrorDomain, 0,
                                                      QStringLiteral("The change of the schema could not be made."));
        spdlog::error("Schema change failed: {}", shown.localizedDescription().toStdString());
        job.changeFailure(shown);
        return;
    }
    if (cancelled) {
        spdlog::info("Structural edit cancelled.");
    } else {
        if (SQLiteStructuralEdit::isUniqueConstraintFailure(error))
            spdlog::info("Possible pk violation");
        spdlog::error("Structural edit failed: {}", error.localizedDescription().toStdString());
        VTErrorAlert::showSheetModalForWindow(sheetWindow ? sheetWindow : m_document.windowForSheet(), error);
    }
    if (job.failure)
        job.failure();
}
