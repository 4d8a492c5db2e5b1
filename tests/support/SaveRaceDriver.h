#pragma once
// A document saving its changes into a file while another program acts on that file: the
// only door through which the independent save-race model (SaveRaceModel) reaches the
// program. The other program, the moments it acts at and the oracle know nothing else of
// the program.

#include <QString>
#include <QStringList>

#include <functional>

namespace SaveRaceModel {

// Moments of a save at which the driver lets the other program act (on the saving thread,
// the save waiting until the callback returns). A save passes those it reaches, in order.
enum class Moment
{
    Started,           // the save is under way, nothing written yet
    Locked,            // the save holds SQLite's write lock on the file
    JournalWritten,    // the originals of the pages about to change are in the journal
    PagesWritten,      // every page of the save is written, the journal still there
    JournalRemoved,    // the journal is gone (the save is committed)
    Finished,          // the save has ended, before the user is told anything
};

// What the user was told when the save ended.
struct Word
{
    enum class Kind
    {
        Saved,          // nothing: the document counts as saved
        NotSaved,       // an alert: the changes did not reach the file (the document keeps them)
        AskedChanged,   // the question: the file was changed by another program (reload, save elsewhere, replace)
        KeptAside,      // the changes kept in a file of their own (where the file could not be written)
    };
    Kind kind = Kind::Saved;
    QString text;           // what the alert or question said, word for word
    bool changesKept = true; // the document still holds its changes (edited mark, or kept aside)
};

class SaveDriver
{
public:
    virtual ~SaveDriver() = default;
    // A document opened on `path` (the file's journal mode as it is), with `rows` rows added to
    // the table `doc(id INTEGER PRIMARY KEY, v)` (ids from `firstId`), not yet saved.
    virtual void openAndEdit(const QString& path, int rows, int firstId) = 0;
    // Runs the user's `statements` in the open document (its Query tab), after the edit and
    // before the save. A driver without a document of SQLite's ignores them.
    virtual void runInDocument(const QStringList& statements) { (void)statements; }
    // File > Save; `atMoment` is called at each moment the save reaches, on the saving thread.
    virtual Word save(const std::function<void(Moment)>& atMoment) = 0;
    // Closes the document the way the user closes its window, answering "no" to any question;
    // the word of the close, as `save` gives it.
    virtual Word close() = 0;
};

} // namespace SaveRaceModel
