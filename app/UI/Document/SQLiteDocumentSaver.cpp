#include "SQLiteDocumentSaver.h"

#include "NSAlertBlocks.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTFormat.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <spdlog/spdlog.h>

namespace {

const QString SaveAsTitle = QStringLiteral("Save As…");
const QString ReplaceTitle = QStringLiteral("Replace");
const QString ReloadTitle = QStringLiteral("Reload");
const QString DontSaveTitle = QStringLiteral("Don’t Save");
const QString CancelTitle = QStringLiteral("Cancel");

} // namespace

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
    if (m_result && !m_result->written.version.path.isEmpty())
        SQLiteWorkingCopy::removeFiles(m_result->written.version.path);
}

void SQLiteDocumentSaver::setAutosaveDelay(int milliseconds)
{
    m_autosaveDelayMs = std::max(0, milliseconds);
    m_timer->setInterval(m_autosaveDelayMs);
}

bool SQLiteDocumentSaver::hasOwnFile() const
{
    const QString& path = m_document.filePath();
    return !path.isEmpty() && !(m_document.isMDB() && SQLiteWorkingCopy::looksLikeAccess(path));
}

void SQLiteDocumentSaver::documentChanged()
{
    ++m_generation;
    if (!m_document.isClosed() && m_stop == Stop::None && hasOwnFile())
        m_timer->start();
}

void SQLiteDocumentSaver::documentRead()
{
    m_stop = Stop::None;
    if (m_document.isDocumentEdited())
        documentChanged();
}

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
        m_timer->start();
        return;
    }
    startSave(SaveKind::Automatic);
}

void SQLiteDocumentSaver::startSave(SaveKind kind, std::function<void(bool saved)> then)
{
    const std::shared_ptr<SQLiteConnection> database = m_document.database();
    if (!m_queue)
        m_queue = std::make_unique<VTDispatchQueue>(QStringLiteral("com.veltrano.tabulo.autosave"));
    m_saving = true;
    m_savingKind = kind;
    m_whenSaved = std::move(then);
    const quint64 generation = m_generation;
    const QString target = m_document.filePath();
    const SQLiteFileFingerprint expected = m_workingCopy.fingerprint();
    // Every File > Save keeps what it wrote as a version, automatic saves now and then; the
    // versions go with the document, so none is kept of the save at closing.
    const bool keepVersion = kind == SaveKind::FileSave
                             || (kind == SaveKind::Automatic && m_workingCopy.wantsAutomaticVersion());
    spdlog::info("{}", vtFormat("Saving database: %@. Temp path is: %@.", target, m_document.tempDatabasePath())
                           .toStdString());
    // The user waits for these: past a moment, the progress sheet says so.
    if (kind != SaveKind::Automatic)
        m_progressTimer->start();
    const QPointer<SQLiteDocumentSaver> self(this);
    m_queue->async([this, self, database, target, expected, generation, keepVersion, kind] {
        SQLiteWorkingCopy::Written written = SQLiteWorkingCopy::write(database, target, expected, true, keepVersion);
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

void SQLiteDocumentSaver::takeResult(bool quietly)
{
    std::optional<Result> result;
    {
        std::lock_guard lock(m_resultMutex);
        result.swap(m_result);
    }
    if (!result)
        return;
    m_saving = false;
    endProgressSheet();
    // The save at closing asks nothing itself: what follows it does.
    tookIn(result->written, result->generation, quietly || result->kind == SaveKind::Closing,
           result->kind == SaveKind::FileSave);
    emit autosaveEnded();
    const bool saved = result->written.outcome == SQLiteWorkingCopy::Written::Saved;
    std::function<void(bool)> then = std::exchange(m_whenSaved, {});
    std::vector<std::function<void()>> after = std::exchange(m_afterSave, {});
    const bool requested = std::exchange(m_saveRequested, false);
    if (quietly) {
        // Whoever waited has taken the outcome in (a closing, a Save As): a File > Save
        // asked for meanwhile is theirs, and what waited for the save goes on afterwards.
        if (then || !after.empty()) {
            const QPointer<SQLiteDocumentSaver> self(this);
            VTDispatch::main([self, then, after, saved] {
                if (!self || self->m_document.isClosed())
                    return;
                if (then)
                    then(saved);
                for (const std::function<void()>& work : after)
                    work();
            }, this);
        }
        return;
    }
    if (then)
        then(saved);
    for (const std::function<void()>& work : after)
        work();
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

void SQLiteDocumentSaver::waitForSave()
{
    if (m_queue)
        m_queue->sync([] {});
    takeResult(true);
}

void SQLiteDocumentSaver::tookIn(const SQLiteWorkingCopy::Written& written, quint64 generation, bool quietly,
                                 bool explicitSave)
{
    switch (written.outcome) {
    case SQLiteWorkingCopy::Written::Saved:
        if (m_document.isClosed()) {
            if (!written.version.path.isEmpty())
                SQLiteWorkingCopy::removeFiles(written.version.path);
            return;
        }
        m_workingCopy.wrote(written);
        m_stop = Stop::None;
        // The document's own write is no outside change.
        m_document.syncFileModificationDate();
        if (generation == m_generation)
            m_document.updateChangeCountForced(VTDocument::ChangeCleared);
        else
            m_timer->start();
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
            m_timer->start();
        return;
    case SQLiteWorkingCopy::Written::Changed:
        m_stop = Stop::ChangedOutside;
        spdlog::warn("{}", written.error.localizedDescription().toStdString());
        if (!quietly && !m_document.isClosed())
            askAboutOutsideChange(false);
        return;
    case SQLiteWorkingCopy::Written::Failed:
        m_stop = Stop::Failed;
        spdlog::error("Saving failed: {}", written.error.localizedDescription().toStdString());
        if (!quietly && !m_document.isClosed())
            presentFailure(written.error);
        return;
    }
}

bool SQLiteDocumentSaver::writeToURL(const QString& path, VTError* error)
{
    waitForSave();
    const bool inPlace = path == m_document.filePath();
    SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;
    if (!m_workingCopy.saveTo(path, error, inPlace, false, &outcome)) {
        if (inPlace && outcome == SQLiteWorkingCopy::Written::Changed)
            m_stop = Stop::ChangedOutside;
        else if (inPlace && outcome == SQLiteWorkingCopy::Written::Failed)
            m_stop = Stop::Failed;
        return false;
    }
    m_stop = Stop::None;
    m_timer->stop();
    if (inPlace)
        m_document.syncFileModificationDate();
    return true;
}

bool SQLiteDocumentSaver::saveInPlace(bool force, VTError* error, bool keepVersion)
{
    waitForSave();
    SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;
    if (!m_workingCopy.saveTo(m_document.filePath(), error, true, force, &outcome, keepVersion)) {
        if (outcome == SQLiteWorkingCopy::Written::Changed)
            m_stop = Stop::ChangedOutside;
        else if (outcome == SQLiteWorkingCopy::Written::Failed)
            m_stop = Stop::Failed;
        return false;
    }
    m_stop = Stop::None;
    m_timer->stop();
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
        m_document.VTDocument::saveDocument();
        return;
    }
    if (m_document.isClosed() || !m_document.database())
        return;
    m_timer->stop();
    startSave(SaveKind::FileSave);
}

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
        // On the queue like every save, behind the progress sheet past a moment.
        m_timer->stop();
        const QPointer<SQLiteDocumentSaver> self(this);
        startSave(SaveKind::Closing, [self, done](bool saved) {
            if (!self) {
                done(saved);
            } else if (saved) {
                self->canClose(done); // closes unless it changed meanwhile
            } else {
                spdlog::warn("Saving at closing failed.");
                self->askBeforeClosing(done);
            }
        });
        return;
    }
    askBeforeClosing(done);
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

void SQLiteDocumentSaver::saveBeforeTermination()
{
    waitForSave();
    if (!m_document.isDocumentEdited())
        return;
    if (m_stop != Stop::None || !hasOwnFile()) {
        spdlog::error("The changes of {} are not saved at the end: {}", m_document.displayName().toStdString(),
                      m_stop == Stop::ChangedOutside ? "its file was changed by another program"
                      : m_stop == Stop::Failed       ? "its last save failed"
                                                     : "it has no file of its own");
        return;
    }
    VTError error;
    if (!saveInPlace(false, &error, false))
        spdlog::error("The changes of {} could not be saved at the end: {}", m_document.displayName().toStdString(),
                      error.localizedDescription().toStdString());
}

QString SQLiteDocumentSaver::outsideChangeMessage() const
{
    return vtFormat("The file “%@” was changed by another program since this document last read it.",
                    m_document.displayName());
}

void SQLiteDocumentSaver::askAboutOutsideChange(bool closing, const std::function<void(bool)>& done)
{
    m_timer->stop();
    const auto answer = [done](bool resolved) {
        if (done)
            done(resolved);
    };
    QWidget* window = m_document.windowForSheet();
    if (!window) {
        answer(false);
        return;
    }
    const QString informative =
        closing ? QStringLiteral("Your changes are not saved. Save them to another file, replace the file with them, "
                                 "or close without them?")
                : QStringLiteral("The document no longer saves itself. Reload the file and lose your changes, save "
                                 "your changes to another file, or replace the file with them?");
    const QStringList buttons = closing ? QStringList{SaveAsTitle, ReplaceTitle, DontSaveTitle}
                                        : QStringList{ReloadTitle, SaveAsTitle, ReplaceTitle};
    const QPointer<SQLiteDocumentSaver> self(this);
    Blocks::showSheetModalForWindow(
        window, outsideChangeMessage(), informative, QMessageBox::Warning, CancelTitle, buttons,
        [self, buttons, answer](qint64 index) {
            if (!self || self->m_document.isClosed())
                return;
            SQLiteDocument& document = self->m_document;
            const QString choice = buttons.value(int(index));
            if (choice == DontSaveTitle) {
                answer(true);
            } else if (choice == ReloadTitle) {
                document.reloadDiscardingChanges();
                answer(true);
            } else if (choice == ReplaceTitle) {
                VTError error;
                const bool saved = self->saveInPlace(true, &error);
                if (!saved)
                    self->presentFailure(error);
                answer(saved);
            } else if (choice == SaveAsTitle) {
                const QString path = document.askForSavePath();
                VTError error;
                const bool saved = !path.isEmpty() && document.saveAs(path, &error);
                if (saved)
                    self->m_stop = Stop::None;
                else if (error.isSet())
                    self->presentFailure(error);
                answer(saved);
            }
        },
        [answer] { answer(false); });
}

void SQLiteDocumentSaver::presentFailure(const VTError& error)
{
    Blocks::showSheetModalForWindow(
        m_document.windowForSheet(), vtFormat("The document “%@” could not be saved.", m_document.displayName()),
        error.localizedDescription()
            + QStringLiteral("\n\nYour changes are kept. The document saves itself again once you save it with File > "
                             "Save."),
        QMessageBox::Warning, QString(), {QStringLiteral("OK")}, nullptr, nullptr);
}
