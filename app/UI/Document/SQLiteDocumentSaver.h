#pragma once

#include "ProgressWindowController.h"
#include "SQLiteWorkingCopy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QTimer;
class SQLiteDocument;
class VTDispatchQueue;
class VTError;

// How a document's changes reach its file: the policy of when to save, when to stop and
// when to ask. The document saves itself: a few seconds after the last change of its
// database, when its window closes, when the program quits and when it is told to end
// (SIGTERM). A save writes the working copy into the user's file
// (SQLiteWorkingCopy::write), and only while the file is as the document last read or
// wrote it: a file that another program changed meanwhile is not written; saving
// automatically stops for the document and the user chooses between reloading the file
// (the document's changes go), saving to another file and replacing the file anyway. The
// questions and notices are shown by the document's window (SQLiteDocumentWindow).
//
// Every save of the document's own file (automatic, File > Save, the save at closing) runs
// on a queue of its own, so that the window never waits for the writing: it repaints and
// its timers run meanwhile, and a statement of the window (an edit) waits for the save as
// for any other claim of the connection. A save the user waits for that takes longer than
// a moment shows the progress sheet until it ends. An automatic save never starts while a
// statement or a transaction of the connection is in progress (it tries again a moment
// later). A file another program keeps locked (a long read) is no failure either: the save
// tries again after a pause that grows each time, and the window says so quietly once the
// file has been busy for a while. A save that fails says so once and keeps the changes;
// nothing is saved automatically again until the user saves. A document without a file of
// its own (untitled, or converted from an Access file) is never saved automatically:
// closing it edited asks first.
//
// At the end nothing is lost without a word: closing waits a few seconds longer for a
// busy file, and a termination signal as well; changes that still cannot be written then
// (the file busy; at a termination signal also changed outside, its last save failed, no
// file of its own) are kept in a file of their own (SQLiteUnsavedChanges), which the next
// start names.
class SQLiteDocumentSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultAutosaveDelayMs = 3000;
    // The pauses between the tries at a busy file: the first, and the longest.
    static constexpr int FirstBusyRetryMs = 500;
    static constexpr int LongestBusyRetryMs = 10000;
    // How long a file stays busy before the window says so.
    static constexpr int DefaultBusyNoticeDelayMs = 30000;
    // How long closing and a termination signal wait for a busy file.
    static constexpr int DefaultFinalBusyWaitMs = 6000;

    SQLiteDocumentSaver(SQLiteDocument& document, SQLiteWorkingCopy& workingCopy);
    ~SQLiteDocumentSaver() override;

    // The pause after the last change before the document saves itself.
    [[nodiscard]] int autosaveDelay() const { return m_autosaveDelayMs; }
    void setAutosaveDelay(int milliseconds);
    // How long a busy file is tried before the window says so, and how long closing and
    // the end wait for it.
    void setBusyNoticeDelay(int milliseconds) { m_busyNoticeDelayMs = milliseconds; }
    void setFinalBusyWait(int milliseconds) { m_finalBusyWaitMs = milliseconds; }

    // Why the document no longer saves itself.
    enum class Stop
    {
        None,
        // Its file was changed by another program since the document last read it.
        ChangedOutside,
        // The last save failed.
        Failed,
    };
    [[nodiscard]] Stop stopped() const { return m_stop; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    // Whether the last tries met the file locked by another program.
    [[nodiscard]] bool isWaitingForBusyFile() const { return m_busySince.isValid(); }

    // The database changed: the document saves itself once the pause has passed.
    void documentChanged();
    // The document read its file again (a reload, a revert): what it holds is the file's
    // state, and saving automatically goes on.
    void documentRead();

    // The document's writeToURL: `path` is its own file (written in place, as long as the
    // file is as last read or written) or a new one (Save As).
    bool writeToURL(const QString& path, VTError* error);
    // File > Save: the document's own file is written on the queue (after the save under
    // way, if any); an outside change is asked about, a failure shown (a busy file is
    // tried again, quietly). A document without a file of its own asks where to save it.
    void saveDocument();
    // Runs `work` once the save under way (if any) has ended, its outcome taken in; at once
    // when none runs.
    void whenSaved(std::function<void()> work);
    // How long a File > Save or the save at closing runs before the progress sheet shows.
    static constexpr int ProgressSheetDelayMs = 400;
    static inline const QString SavingLabel = QStringLiteral("Saving Database");
    // The progress sheet of the save under way, once shown.
    [[nodiscard]] ProgressWindowController* progressWindowController() const { return m_progress; }
    // Closing (the window, or quitting): an edited document saves itself; one that cannot
    // (no file of its own, a failed save, an outside change) asks first. A save under way
    // ends first, the window waiting without freezing. A busy file is waited for a few
    // seconds; then the changes are kept aside and the document closes.
    void canClose(const std::function<void(bool mayClose)>& done);
    // The program is told to end: an edited document that may save itself does, without
    // asking anything (waiting a few seconds for a busy file); changes that cannot be
    // written are kept aside.
    void saveBeforeTermination();
    // Returns once no save runs on the queue, its outcome taken in (quietly: nothing is
    // asked or shown).
    void waitForSave();
    // The question about an outside change (SQLiteDocumentWindow::askAboutOutsideChange).
    // `done` gets whether the document may close (closing) or the change was resolved.
    void askAboutOutsideChange(bool closing, const std::function<void(bool resolved)>& done = {});
    // The message of that question.
    [[nodiscard]] QString outsideChangeMessage() const;
    // Where the last changes kept aside went (empty when none were).
    [[nodiscard]] const QString& keptChangesPath() const { return m_keptChangesPath; }

    // Saves now if an automatic save is due (the timer's work).
    void autosave();

signals:
    // A save of the queue (automatic or File > Save) ended, saved or not.
    void autosaveEnded();

private:
    // The document has a file of its own that it may write.
    [[nodiscard]] bool hasOwnFile() const;
    // Writes the document's file now, on this thread; `force` skips the comparison.
    bool saveInPlace(bool force, VTError* error, bool keepVersion = true,
                     SQLiteWorkingCopy::Written::Outcome* outcome = nullptr);
    enum class SaveKind
    {
        Automatic,
        FileSave,
        // The save before the window closes: it asks and shows nothing itself.
        Closing,
    };
    // Starts writing the document's own file on the queue; `then` gets the outcome, once
    // it has been taken in.
    void startSave(SaveKind kind, std::function<void(const SQLiteWorkingCopy::Written& written)> then = {});
    // The save at closing, tried again while the file is busy until `waited` passes the
    // final wait; then the changes are kept aside.
    void saveBeforeClosing(const std::function<void(bool mayClose)>& done, const QElapsedTimer& waited);
    // Closing without a save of the document's own: the user decides.
    void askBeforeClosing(const std::function<void(bool mayClose)>& done);
    // Takes in a write: on success the document is no longer edited (unless it changed
    // meanwhile) and the watcher sees its own write; a busy file is tried again later;
    // otherwise saving stops. A File > Save that found the connection busy says so.
    void tookIn(const SQLiteWorkingCopy::Written& written, quint64 generation, bool quietly, bool explicitSave);
    void takeResult(bool quietly);
    void endProgressSheet();
    void presentFailure(const VTError& error);
    // A save found the file changed outside (`error` says how): saving stops until the
    // user answers the question.
    void noteChangedOutside(const VTError& error);
    // A try met the file busy: the next one comes after a longer pause.
    void busyAgain();
    void busyEnded();
    // Keeps the changes aside (SQLiteUnsavedChanges); whether they were.
    bool keepChangesAside(const char* reason);

    SQLiteDocument& m_document;
    SQLiteWorkingCopy& m_workingCopy;
    QTimer* m_timer = nullptr;
    int m_autosaveDelayMs = DefaultAutosaveDelayMs;
    int m_busyNoticeDelayMs = DefaultBusyNoticeDelayMs;
    int m_finalBusyWaitMs = DefaultFinalBusyWaitMs;
    Stop m_stop = Stop::None;
    // What the last save found happening to the file while it wrote (the question says it
    // first); empty when the change was found before it wrote.
    QString m_changeReason;
    bool m_saving = false;
    // Since the first try that met the file busy; invalid while it is not.
    QElapsedTimer m_busySince;
    int m_busyRetryMs = 0;
    QString m_keptChangesPath;
    // Counts the changes, so that a save knows whether the document changed meanwhile.
    quint64 m_generation = 0;
    std::unique_ptr<VTDispatchQueue> m_queue;
    SaveKind m_savingKind = SaveKind::Automatic;
    std::function<void(const SQLiteWorkingCopy::Written& written)> m_whenSaved;
    // File > Save was chosen while another save ran: it starts once that one ends.
    bool m_saveRequested = false;
    // Work waiting for the save under way to end (a closing).
    std::vector<std::function<void()>> m_afterSave;
    QTimer* m_progressTimer = nullptr;
    QPointer<ProgressWindowController> m_progress;
    struct Result
    {
        SQLiteWorkingCopy::Written written;
        quint64 generation = 0;
        SaveKind kind = SaveKind::Automatic;
    };
    std::mutex m_resultMutex;
    std::optional<Result> m_result;
};
