/*
 * Writes a document's working copy back to the user's file: a delay after changes, on File > Save,
 * at closing and at the end of the program. Background saves go from startSave() to a queue, which
 * leaves one result under a mutex; takeResult() collects it on the main thread and tookIn() turns
 * the outcome into state, a retry or an alert. writeToURL() and saveInPlace() are synchronous and
 * first call waitForSave(), so that two writes do not overlap. m_stop holds automatic saves back
 * after a failure or an outside change, and m_generation tells whether the data changed while a
 * save ran.
 */
#include "SQLiteDocumentSaver.h"

#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteFileSaver.h"
#include "SQLiteUnsavedChanges.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTFormat.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>


SQLiteDocumentSaver::SQLiteDocumentSaver(SQLiteDocument& document, SQLiteWorkingCopy& workingCopy)
    : QObject(&document)
    , m_document(document)
    , m_workingCopy(workingCopy)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_autosaveDelayMs);
    connect(m_timer, &QTimer::timeout, this, &SQLiteDocumentSaver::autosave);
    m_progressTimer = new QTimer(this);
    m_progressTimer->setSingleShot(true);
    m_progressTimer->setInterval(ProgressSheetDelayMs);
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        QWidget* window = m_document.windowForSheet();
        // Everything is checked again here, because the save may have ended or the document closed
        // since the timer started. Automatic saves stay without a sheet.
        if (!m_saving || m_savingKind == SaveKind::Automatic || m_progress || !window || m_document.isClosed())
            return;
        auto* progress = new ProgressWindowController;
        m_progress = progress;
        progress->setLabelString(SavingLabel);
        progress->beginSheetModalForWindow(window, nullptr);
    });
}

SQLiteDocumentSaver::~SQLiteDocumentSaver()
{
    // The queue's work ends before the queue goes; its outcome is nobody's any more.
    m_queue.reset();
}

void SQLiteDocumentSaver::setAutosaveDelay(int milliseconds)
{
    // A negative delay becomes 0, which makes the try due on the next turn of the event loop.
    m_autosaveDelayMs = std::max(0, milliseconds);
    m_timer->setInterval(m_autosaveDelayMs);
}

// A converted Access document whose path still looks like an Access file counts as having none, so
// that automatic saves and File > Save do not write a database over the Access file.
bool SQLiteDocumentSaver::hasOwnFile() const
{
    const QString& path = m_document.filePath();
    return !path.isEmpty() && !(m_document.isMDB() && SQLiteWorkingCopy::looksLikeAccess(path));
}

void SQLiteDocumentSaver::documentChanged()
{
    // Counted even when no save is scheduled, since a save under way compares this number at its
    // end. Each start of the timer below begins the delay anew: with 2000 ms, changes at 0 and
    // 1500 ms lead to one try at 3500 ms.
    ++m_generation;
    // A file that is busy is tried again on its own pause, however often the data changes.
    if (!m_document.isClosed() && m_stop == Stop::None && hasOwnFile() && !isWaitingForBusyFile())
        m_timer->start(m_autosaveDelayMs);
}

void SQLiteDocumentSaver::documentRead()
{
    m_stop = Stop::None;
    m_changeReason.clear();
    // Must come before documentChanged(), which arms no timer while a busy file is being waited
    // for.
    busyEnded();
    if (m_document.isDocumentEdited())
        documentChanged();
}

// The conditions are tested at the time of the try, not when it was scheduled: the document may
// have been saved, closed or stopped in between.
void SQLiteDocumentSaver::autosave()
{
    if (m_document.isClosed() || !m_document.isDocumentEdited() || m_stop != Stop::None || !hasOwnFile())
        return;
    const std::shared_ptr<SQLiteConnection> database = m_document.database();
    if (!database)
        return;
    // Never in the middle of a statement, a transaction, a reload or a save: a moment later.
    if (m_saving || m_document.isReloading() || m_document.isBrowsingVersions() || database->isBusy()
        || database->inTransaction()) {
        // Without a new start the change would stay unsaved until the next edit, as the timer is
        // single shot.
        m_timer->start(m_autosaveDelayMs);
        return;
    }
    startSave(SaveKind::Automatic);
}

// Callers make sure that the document has a database and that no save is under way. `then` gets
// the outcome on the main thread, whatever it is, unless the document closed after a quiet wait.
void SQLiteDocumentSaver::startSave(SaveKind kind, std::function<void(const SQLiteWorkingCopy::Written&)> then)
{
    const std::shared_ptr<SQLiteConnection> database = m_document.database();
    if (!m_queue)
        m_queue = std::make_unique<VTDispatchQueue>(QStringLiteral("com.veltrano.tabulo.autosave"));
    m_saving = true;
    m_savingKind = kind;
    m_whenSaved = std::move(then);
    // These are taken on the main thread before the work is queued. The user can go on editing
    // while the file is written, and the generation noted here shows afterwards whether that
    // happened.
    const quint64 generation = m_generation;
    const QString target = m_document.filePath();
    const SQLiteFileFingerprint expected = m_workingCopy.fingerprint();
    // Every File > Save keeps what it wrote as a version, automatic saves now and then; the
    // versions go with the document, so none is kept of the save at closing.
    const bool keepVersion = kind == SaveKind::FileSave
                             || (kind == SaveKind::Automatic && m_workingCopy.wantsAutomaticVersion());
    const std::shared_ptr<SQLiteVersionStore> versions = keepVersion ? m_workingCopy.versionStore() : nullptr;
    spdlog::info("{}", vtFormat("Saving database: %@. Temp path is: %@.", target, m_document.tempDatabasePath())
                           .toStdString());
    // The user waits for these: past a moment, the progress sheet says so.
    if (kind != SaveKind::Automatic)
        m_progressTimer->start();
    const QPointer<SQLiteDocumentSaver> self(this);
    // The block uses `this` for the mutex and the result, which holds because the destructor ends
    // the queue first. The shared pointer keeps the connection alive for the length of the write.
    m_queue->async([this, self, database, target, expected, generation, versions, kind] {
        SQLiteWorkingCopy::Written written = SQLiteWorkingCopy::write(database, target, expected, true, versions);
        {
            std::lock_guard lock(m_resultMutex);
            m_result.emplace(Result{std::move(written), generation, kind});
        }
        VTDispatch::main([self] {
            if (self)
                self->takeResult(false);
        }, this);
    });
}

// Called by the job startSave() posts and by waitForSave(), whichever comes first. The swap
// empties the slot, so the later caller finds nothing and returns, and an outcome is not taken in
// twice.
void SQLiteDocumentSaver::takeResult(bool quietly)
{
    std::optional<Result> result;
    {
        std::lock_guard lock(m_resultMutex);
        result.swap(m_result);
    }
    if (!result)
        return;
    // Cleared before any callback runs, because callbacks such as canClose() look at it and may
    // start the next save.
    m_saving = false;
    endProgressSheet();
    // The save at closing asks nothing itself: what follows it does.
    tookIn(result->written, result->generation, quietly || result->kind == SaveKind::Closing,
           result->kind == SaveKind::FileSave);
    emit autosaveEnded();
    std::function<void(const SQLiteWorkingCopy::Written&)> then = std::exchange(m_whenSaved, {});
    // Moved out before the loop below, since the work may queue more. With two closings waiting,
    // the first may start a new save and the second then puts itself into the fresh m_afterSave,
    // not into the list being walked.
    std::vector<std::function<void()>> after = std::exchange(m_afterSave, {});
    const bool requested = std::exchange(m_saveRequested, false);
    if (quietly) {
        // Whoever waited has taken the outcome in (a closing, a Save As): a File > Save
        // asked for meanwhile is theirs, and what waited for the save goes on afterwards.
        if (then || !after.empty()) {
            const QPointer<SQLiteDocumentSaver> self(this);
            // Posted instead of called, so that the waiting caller finishes its own write first.
            // If that caller closed the document, the callbacks are dropped.
            VTDispatch::main([self, then, after, written = result->written] {
                if (!self || self->m_document.isClosed())
                    return;
                if (then)
                    then(written);
                for (const std::function<void()>& work : after)
                    work();
            }, this);
        }
        return;
    }
    if (then)
        then(result->written);
    for (const std::function<void()>& work : after)
        work();
    // If a callback has already started another save, the request is not repeated on top of it.
    if (requested && !m_saving && !m_document.isClosed())
        saveDocument();
}

void SQLiteDocumentSaver::endProgressSheet()
{
    m_progressTimer->stop();
    if (ProgressWindowController* progress = m_progress) {
        m_progress = nullptr;
        if (progress->isVisible())
            progress->endSheetWithReturnCode(0);
        progress->deleteLater();
    }
}

// Blocks until the work queued so far has run, relying on the queue keeping its order, and takes
// the outcome in quietly: m_stop and the change count are up to date on return, and no alert or
// question appears.
void SQLiteDocumentSaver::waitForSave()
{
    if (m_queue)
        m_queue->sync([] {});
    takeResult(true);
}

// Translates an outcome into the next step. `quietly` suppresses alerts, questions and the retries
// of a busy save, which are then the caller's business; m_stop is set either way.
void SQLiteDocumentSaver::tookIn(const SQLiteWorkingCopy::Written& written, quint64 generation, bool quietly,
                                 bool explicitSave)
{
    switch (written.outcome) {
    case SQLiteWorkingCopy::Written::Saved:
        if (m_document.isClosed())
            return;
        m_workingCopy.wrote(written);
        m_stop = Stop::None;
        busyEnded();
        // The document's own write is no outside change.
        m_document.syncFileModificationDate();
        // The document is clean only if nothing changed since the save began. Started at
        // generation 7 and ended at 8, it stays edited and another automatic save follows, because
        // the file may lack the last change.
        if (generation == m_generation)
            m_document.updateChangeCountForced(VTDocument::ChangeCleared);
        else
            m_timer->start(m_autosaveDelayMs);
        return;
    case SQLiteWorkingCopy::Written::FileBusy:
        // Another program reads or writes the file: no failure, a later try.
        spdlog::info("Saving once the file is free: {}", written.error.localizedDescription().toStdString());
        if (!quietly && !m_document.isClosed())
            busyAgain();
        return;
    case SQLiteWorkingCopy::Written::Busy:
        if (explicitSave) {
            // The user asked for this save: it says why it could not be made now.
            spdlog::warn("Not saved: {}", written.error.localizedDescription().toStdString());
            if (!quietly && !m_document.isClosed())
                presentFailure(written.error);
            return;
        }
        spdlog::info("Saving later: {}", written.error.localizedDescription().toStdString());
        if (!quietly && !m_document.isClosed())
            m_timer->start(m_autosaveDelayMs);
        return;
    case SQLiteWorkingCopy::Written::Changed:
        // Set even when quiet: askBeforeClosing() chooses its question by m_stop, and automatic
        // saves must not go on against a file someone else changed.
        noteChangedOutside(written.error);
        busyEnded();
        spdlog::warn("{}", written.error.localizedDescription().toStdString());
        // One outside change, one question: while the file watcher asks about it (a
        // reload waits for the answer), the save asks nothing on top of that.
        if (!quietly && !m_document.isClosed() && !m_document.isReloading())
            askAboutOutsideChange(false);
        return;
    case SQLiteWorkingCopy::Written::Failed:
        if (!m_document.isClosed())
            m_workingCopy.wrote(written);
        m_stop = Stop::Failed;
        busyEnded();
        spdlog::error("Saving failed: {}", written.error.localizedDescription().toStdString());
        if (!quietly && !m_document.isClosed())
            presentFailure(written.error);
        return;
    }
}

void SQLiteDocumentSaver::noteChangedOutside(const VTError& error)
{
    m_stop = Stop::ChangedOutside;
    // What happened during the save, when it was more than a change found before it.
    m_changeReason = error.code() == SQLiteFileSaver::NotReachedCode ? error.localizedDescription() : QString();
}

// Arms the next try with a doubling pause: a first pause p is followed by 2p, 4p and so on up to
// LongestBusyRetryMs. autosave() is what the timer calls, so a File > Save that met a busy file is
// carried on by automatic tries.
void SQLiteDocumentSaver::busyAgain()
{
    if (!m_busySince.isValid())
        m_busySince.start();
    m_busyRetryMs = m_busyRetryMs == 0 ? FirstBusyRetryMs : std::min(2 * m_busyRetryMs, LongestBusyRetryMs);
    m_timer->start(m_busyRetryMs);
    // Measured from the first busy try of the series, not from the last one, so short locks pass
    // without a notice in the window.
    if (m_busySince.elapsed() >= m_busyNoticeDelayMs)
        if (SQLiteDocumentWindow* window = m_document.documentWindow())
            window->showSavingDelayed(m_document.displayName());
}

// Resets the pause and the start of the series, so that the next busy file begins again with the
// shortest pause and a full wait before the notice.
void SQLiteDocumentSaver::busyEnded()
{
    m_busySince.invalidate();
    m_busyRetryMs = 0;
    if (SQLiteDocumentWindow* window = m_document.documentWindow())
        window->clearSavingDelayed();
}

// Writes to the document's own file or to another path. `error` must not be null, as an outside
// change of the own file is read from it. A failure at another path leaves m_stop alone, since it
// says nothing about the document's own file.
bool SQLiteDocumentSaver::writeToURL(const QString& path, VTError* error)
{
    waitForSave();
    const bool inPlace = path == m_document.filePath();
    // Begins as Failed, so that a write that ends without reporting an outcome counts as a
    // failure.
    SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;
    if (!m_workingCopy.saveTo(path, error, inPlace, false, &outcome)) {
        if (inPlace && outcome == SQLiteWorkingCopy::Written::Changed)
            noteChangedOutside(*error);
        else if (inPlace && outcome == SQLiteWorkingCopy::Written::Failed)
            m_stop = Stop::Failed;
        else if (inPlace && outcome == SQLiteWorkingCopy::Written::FileBusy)
            busyAgain();
        return false;
    }
    m_stop = Stop::None;
    m_timer->stop();
    if (inPlace) {
        busyEnded();
        m_document.syncFileModificationDate();
    }
    return true;
}

// `force` is what the Replace answer passes to write despite an outside change. Unlike
// writeToURL() it schedules no retry for a busy file: the caller sees FileBusy in `outcome` and
// decides. `error` must not be null here either.
bool SQLiteDocumentSaver::saveInPlace(bool force, VTError* error, bool keepVersion,
                                      SQLiteWorkingCopy::Written::Outcome* outcome)
{
    waitForSave();
    SQLiteWorkingCopy::Written::Outcome written = SQLiteWorkingCopy::Written::Failed;
    const bool saved = m_workingCopy.saveTo(m_document.filePath(), error, true, force, &written, keepVersion);
    if (outcome)
        *outcome = written;
    if (!saved) {
        if (written == SQLiteWorkingCopy::Written::Changed)
            noteChangedOutside(*error);
        else if (written == SQLiteWorkingCopy::Written::Failed)
            m_stop = Stop::Failed;
        return false;
    }
    m_stop = Stop::None;
    m_timer->stop();
    busyEnded();
    m_document.syncFileModificationDate();
    m_document.updateChangeCountForced(VTDocument::ChangeCleared);
    return true;
}

void SQLiteDocumentSaver::saveDocument()
{
    if (m_saving) {
        // Once the save under way has ended.
        m_saveRequested = true;
        return;
    }
    if (!hasOwnFile()) {
        // The qualified call runs the base class's own save, whatever the document class
        // overrides.
        m_document.VTDocument::saveDocument();
        return;
    }
    if (m_document.isClosed() || !m_document.database())
        return;
    // This save covers the change the timer was waiting for. If more changes come while it runs,
    // tookIn() arms the timer again.
    m_timer->stop();
    startSave(SaveKind::FileSave);
}

// Runs the work at once when no save is under way, otherwise after it in the order of the calls.
// The work also runs after a save that failed.
void SQLiteDocumentSaver::whenSaved(std::function<void()> work)
{
    if (m_saving)
        m_afterSave.push_back(std::move(work));
    else
        work();
}

// Answers true when the document may close. It waits for a save under way and then decides afresh:
// nothing edited closes, a document with its own file and no stop is saved first, anything else is
// a question for the user.
void SQLiteDocumentSaver::canClose(const std::function<void(bool)>& done)
{
    if (m_saving) {
        const QPointer<SQLiteDocumentSaver> self(this);
        m_afterSave.push_back([self, done] {
            if (self)
                self->canClose(done);
            else
                done(true);
        });
        return;
    }
    if (!m_document.isDocumentEdited()) {
        done(true);
        return;
    }
    if (m_stop == Stop::None && hasOwnFile() && m_document.database()) {
        // Started once and handed by value through every retry, so all tries of one closing share
        // a single time budget.
        QElapsedTimer waited;
        waited.start();
        saveBeforeClosing(done, waited);
        return;
    }
    askBeforeClosing(done);
}

void SQLiteDocumentSaver::saveBeforeClosing(const std::function<void(bool)>& done, const QElapsedTimer& waited)
{
    // On the queue like every save, behind the progress sheet past a moment.
    m_timer->stop();
    const QPointer<SQLiteDocumentSaver> self(this);
    startSave(SaveKind::Closing, [self, done, waited](const SQLiteWorkingCopy::Written& written) {
        if (!self) {
            done(written.outcome == SQLiteWorkingCopy::Written::Saved);
            return;
        }
        if (written.outcome == SQLiteWorkingCopy::Written::Saved) {
            // A clean document is answered with true there; one edited during the save has another
            // generation, is still marked as edited and is saved once more.
            self->canClose(done); // closes unless it changed meanwhile
            return;
        }
        if (written.outcome == SQLiteWorkingCopy::Written::FileBusy) {
            // With a limit of 3000 ms, a busy outcome at 2900 ms is tried again and one at 3100 ms
            // is not. The pause runs on the event loop, so the window stays responsive.
            if (waited.elapsed() < self->m_finalBusyWaitMs) {
                QTimer::singleShot(FirstBusyRetryMs, self, [self, done, waited] {
                    if (self && !self->m_document.isClosed())
                        self->saveBeforeClosing(done, waited);
                });
                return;
            }
            // If the changes cannot be kept either, control falls through to the question below,
            // and the document does not close without the user knowing.
            if (self->keepChangesAside("its file stayed in use by another program")) {
                // Said now, where the changes are, not only at the next start: the window
                // (and with the last one the program) goes once the alert is answered.
                SQLiteDocumentWindow* window = self->m_document.documentWindow();
                if (!window) {
                    done(true);
                    return;
                }
                window->showChangesKeptAside(self->m_document.displayName(), self->m_keptChangesPath,
                                             [done] { done(true); });
                return;
            }
        }
        spdlog::warn("Saving at closing failed: {}", written.error.localizedDescription().toStdString());
        self->askBeforeClosing(done);
    });
}

void SQLiteDocumentSaver::askBeforeClosing(const std::function<void(bool)>& done)
{
    if (m_stop == Stop::ChangedOutside) {
        askAboutOutsideChange(true, done);
        return;
    }
    // No file of its own, a failed save, a statement still running: the user decides.
    m_document.VTDocument::canClose(done);
}

// Synchronous and without questions. Changes that cannot be written to the user's file go to
// keepChangesAside().
void SQLiteDocumentSaver::saveBeforeTermination()
{
    // The whole end is over by the deadline, a save under way included: every wait for a
    // file another program keeps locked ends there, whatever try it belongs to. The end
    // of the program may have set one deadline for all its documents already.
    const QDeadlineTimer shared = SQLiteFileSaver::busyDeadline();
    // A deadline already set is used as it is, so several documents share one limit instead of
    // adding theirs up. The guard below puts the former value back on each way out.
    const QDeadlineTimer deadline = shared.isForever() ? QDeadlineTimer(m_finalBusyWaitMs, Qt::PreciseTimer) : shared;
    SQLiteFileSaver::setBusyDeadline(deadline);
    const auto noDeadline = qScopeGuard([shared] { SQLiteFileSaver::setBusyDeadline(shared); });
    waitForSave();
    if (!m_document.isDocumentEdited())
        return;
    // Chosen after waitForSave(), which may just have changed m_stop. The last text fits a
    // document without a file; for the others the loop below replaces it.
    const char* reason = m_stop == Stop::ChangedOutside ? "its file was changed by another program"
                       : m_stop == Stop::Failed         ? "its last save failed"
                                                        : "it has no file of its own";
    if (m_stop == Stop::None && hasOwnFile()) {
        for (;;) {
            VTError error;
            SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;
            if (saveInPlace(false, &error, false, &outcome))
                return;
            spdlog::error("The changes of {} could not be saved at the end: {}", m_document.displayName().toStdString(),
                          error.localizedDescription().toStdString());
            if (outcome == SQLiteWorkingCopy::Written::FileBusy && !deadline.hasExpired()) {
                // Sleeps no longer than the time left: with 30 ms remaining and a longer retry
                // pause, it is 30 ms. The lower bound keeps a negative number out of the unsigned
                // cast.
                QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 0, FirstBusyRetryMs)));
                continue;
            }
            reason = outcome == SQLiteWorkingCopy::Written::FileBusy ? "its file stayed in use by another program"
                   : outcome == SQLiteWorkingCopy::Written::Changed ? "its file was changed by another program"
                                                                    : "it could not be saved";
            break;
        }
    }
    keepChangesAside(reason);
}

// Returns false when the connection is missing or closed, or when nothing could be kept. On
// success the path stays in m_keptChangesPath for the alert saveBeforeClosing() shows.
bool SQLiteDocumentSaver::keepChangesAside(const char* reason)
{
    const std::shared_ptr<SQLiteConnection> database = m_document.database();
    VTError error;
    const QString kept = database && database->isOpen()
        ? SQLiteUnsavedChanges::keep(*database, m_document.displayName(), &error)
        : QString();
    if (kept.isEmpty()) {
        spdlog::error("The changes of {} are not saved ({}), and could not be kept: {}",
                      m_document.displayName().toStdString(), reason, error.localizedDescription().toStdString());
        return false;
    }
    m_keptChangesPath = kept;
    spdlog::warn("The changes of {} are not saved ({}); they are kept in {}", m_document.displayName().toStdString(),
                 reason, kept.toStdString());
    return true;
}

QString SQLiteDocumentSaver::outsideChangeMessage() const
{
    return SQLiteDocumentWindow::outsideChangeMessage(m_document.displayName());
}

void SQLiteDocumentSaver::askAboutOutsideChange(bool closing, const std::function<void(bool)>& done)
{
    // No automatic try may start while the question is open.
    m_timer->stop();
    // `done` is empty when the question comes from a save and not from a closing. It gets true
    // when the conflict is settled and false when the document should stay open.
    const auto answer = [done](bool resolved) {
        if (done)
            done(resolved);
    };
    SQLiteDocumentWindow* window = m_document.documentWindow();
    if (!window) {
        // With nobody to ask, the conflict counts as unsettled and a closing does not go on.
        answer(false);
        return;
    }
    using Answer = SQLiteDocumentWindow::OutsideChangeAnswer;
    const QPointer<SQLiteDocumentSaver> self(this);
    window->askAboutOutsideChange(m_document.displayName(), closing, [self, answer](Answer choice) {
        if (!self || self->m_document.isClosed())
            return;
        SQLiteDocument& document = self->m_document;
        switch (choice) {
        case Answer::DontSave:
            answer(true);
            return;
        case Answer::Reload:
            document.reloadDiscardingChanges();
            answer(true);
            return;
        case Answer::Replace: {
            VTError error;
            const bool saved = self->saveInPlace(true, &error);
            if (!saved)
                self->presentFailure(error);
            answer(saved);
            return;
        }
        case Answer::SaveAs: {
            const QString path = document.askForSavePath();
            VTError error;
            // A cancelled panel gives an empty path and leaves the error unset, so it answers
            // false without an alert.
            const bool saved = !path.isEmpty() && document.saveAs(path, &error);
            if (saved)
                self->m_stop = Stop::None;
            else if (error.isSet())
                self->presentFailure(error);
            answer(saved);
            return;
        }
        case Answer::Cancel:
            answer(false);
            return;
        }
    }, m_changeReason);
}

void SQLiteDocumentSaver::presentFailure(const VTError& error)
{
    if (SQLiteDocumentWindow* window = m_document.documentWindow())
        window->showSaveFailure(m_document.displayName(), error);
}
