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
}

SQLiteDocumentSaver::~SQLiteDocumentSaver()
{
    // The queue's work ends before the queue goes; its outcome is nobody's any more.
    m_queue.reset();
    if (m_result && !m_result->first.version.path.isEmpty())
        SQLiteWorkingCopy::removeFiles(m_result->first.version.path);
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
    if (!m_queue)
        m_queue = std::make_unique<VTDispatchQueue>(QStringLiteral("com.veltrano.tabulo.autosave"));
    m_saving = true;
    const quint64 generation = m_generation;
    const QString target = m_document.filePath();
    const SQLiteFileFingerprint expected = m_workingCopy.fingerprint();
    const bool keepVersion = m_workingCopy.wantsAutomaticVersion();
    spdlog::info("{}", vtFormat("Saving database: %@. Temp path is: %@.", target, m_document.tempDatabasePath())
                           .toStdString());
    const QPointer<SQLiteDocumentSaver> self(this);
    m_queue->async([this, self, database, target, expected, generation, keepVersion] {
        SQLiteWorkingCopy::Written written = SQLiteWorkingCopy::write(database, target, expected, true, keepVersion);
        {
            std::lock_guard lock(m_resultMutex);
            m_result.emplace(std::move(written), generation);
        }
        VTDispatch::main([self] {
            if (self)
                self->takeResult(false);
        }, this);
    });
}

void SQLiteDocumentSaver::takeResult(bool quietly)
{
    std::optional<std::pair<SQLiteWorkingCopy::Written, quint64>> result;
    {
        std::lock_guard lock(m_resultMutex);
        result.swap(m_result);
    }
    if (!result)
        return;
    m_saving = false;
    tookIn(result->first, result->second, quietly);
    emit autosaveEnded();
}

void SQLiteDocumentSaver::waitForSave()
{
    if (m_queue)
        m_queue->sync([] {});
    takeResult(true);
}

void SQLiteDocumentSaver::tookIn(const SQLiteWorkingCopy::Written& written, quint64 generation, bool quietly)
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
    waitForSave();
    if (!hasOwnFile()) {
        m_document.VTDocument::saveDocument();
        return;
    }
    VTError error;
    if (m_document.save(&error))
        return;
    if (m_stop == Stop::ChangedOutside)
        askAboutOutsideChange(false);
    else if (error.isSet())
        presentFailure(error);
}

void SQLiteDocumentSaver::canClose(const std::function<void(bool)>& done)
{
    waitForSave();
    if (!m_document.isDocumentEdited()) {
        done(true);
        return;
    }
    if (m_stop == Stop::None && hasOwnFile()) {
        VTError error;
        // The versions go with the document: none is kept of this last save.
        if (saveInPlace(false, &error, false)) {
            done(true);
            return;
        }
        spdlog::warn("Saving at closing failed: {}", error.localizedDescription().toStdString());
    }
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
