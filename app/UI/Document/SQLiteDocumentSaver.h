#pragma once

#include "SQLiteWorkingCopy.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;
class SQLiteDocument;
class VTDispatchQueue;
class VTError;

// How a document's changes reach its file. The document saves itself: a few seconds after
// the last change of its database, when its window closes, when the program quits and when
// it is told to end (SIGTERM). A save writes the working copy into the user's file
// (SQLiteWorkingCopy::write), and only while the file is as the document last read or
// wrote it: a file that another program changed meanwhile is not written; saving
// automatically stops for the document and the user chooses between reloading the file
// (the document's changes go), saving to another file and replacing the file anyway.
//
// An automatic save runs on a queue of its own, so that the window never waits for the
// writing, and never while a statement or a transaction of the connection is in progress
// (it tries again a moment later). A save that fails says so once and keeps the changes;
// nothing is saved automatically again until the user saves. A document without a file of
// its own (untitled, or converted from an Access file) is never saved automatically:
// closing it edited asks first.
class SQLiteDocumentSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultAutosaveDelayMs = 3000;

    SQLiteDocumentSaver(SQLiteDocument& document, SQLiteWorkingCopy& workingCopy);
    ~SQLiteDocumentSaver() override;

    // The pause after the last change before the document saves itself.
    [[nodiscard]] int autosaveDelay() const { return m_autosaveDelayMs; }
    void setAutosaveDelay(int milliseconds);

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

    // The database changed: the document saves itself once the pause has passed.
    void documentChanged();
    // The document read its file again (a reload, a revert): what it holds is the file's
    // state, and saving automatically goes on.
    void documentRead();

    // The document's writeToURL: `path` is its own file (written in place, as long as the
    // file is as last read or written) or a new one (Save As).
    bool writeToURL(const QString& path, VTError* error);
    // File > Save: an outside change is asked about, a failure shown.
    void saveDocument();
    // Closing (the window, or quitting): an edited document saves itself; one that cannot
    // (no file of its own, a failed save, an outside change) asks first.
    void canClose(const std::function<void(bool mayClose)>& done);
    // The program is told to end: an edited document that may save itself does, without
    // asking anything; otherwise the reason is logged.
    void saveBeforeTermination();
    // Returns once no automatic save runs, its outcome taken in.
    void waitForSave();
    // The question about an outside change. While closing: "Save As…", "Replace", "Don’t
    // Save", "Cancel"; otherwise "Reload", "Save As…", "Replace", "Cancel". `done` gets
    // whether the document may close (closing) or the change was resolved.
    void askAboutOutsideChange(bool closing, const std::function<void(bool resolved)>& done = {});
    // The message of that question.
    [[nodiscard]] QString outsideChangeMessage() const;

    // Saves now if an automatic save is due (the timer's work).
    void autosave();

signals:
    // An automatic save ended (saved or not).
    void autosaveEnded();

private:
    // The document has a file of its own that it may write.
    [[nodiscard]] bool hasOwnFile() const;
    // Writes the document's file now, on this thread; `force` skips the comparison.
    bool saveInPlace(bool force, VTError* error, bool keepVersion = true);
    // Takes in a write: on success the document is no longer edited (unless it changed
    // meanwhile) and the watcher sees its own write; otherwise saving stops.
    void tookIn(const SQLiteWorkingCopy::Written& written, quint64 generation, bool quietly);
    void takeResult(bool quietly);
    void presentFailure(const VTError& error);

    SQLiteDocument& m_document;
    SQLiteWorkingCopy& m_workingCopy;
    QTimer* m_timer = nullptr;
    int m_autosaveDelayMs = DefaultAutosaveDelayMs;
    Stop m_stop = Stop::None;
    bool m_saving = false;
    // Counts the changes, so that a save knows whether the document changed meanwhile.
    quint64 m_generation = 0;
    std::unique_ptr<VTDispatchQueue> m_queue;
    std::mutex m_resultMutex;
    std::optional<std::pair<SQLiteWorkingCopy::Written, quint64>> m_result;
};
