/*
 * Drives a real document window through the steps of a save-race round: open and edit, run
 * statements, save, close. Each step starts something on the document and then runs the event loop
 * on this thread until a message box appears or the step has ended, and wordOnceEnded turns what
 * it finds into a Word and answers the box. The steps share the guarded document pointer and
 * m_trouble. Once m_trouble is set, saves and further statements are refused until openAndEdit
 * clears it, so openAndEdit comes first in a round.
 */
#include "DocumentSaveDriver.h"

#include "EventPump.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteFileSaver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QThread>

namespace {

using SaveRaceModel::Moment;
using SaveRaceModel::Word;

// Only a hang takes this long.
constexpr int HangMs = 120000;

// Runs the window's events until `done` holds, for at most `HangMs` by the wall clock.
bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock and before any event runs, so one that already
    // holds returns true at once.
    while (!done()) {
        if (clock.elapsed() > HangMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns as soon as nothing is pending; the short sleep keeps the wait from
        // spinning a processor.
        QThread::usleep(200);
    }
    return true;
}

Moment modelMoment(SQLiteFileSaver::Moment moment)
{
    // Two moments change name on the way: JournalCounts becomes JournalWritten, and Committed
    // becomes JournalRemoved. Finished leaves the switch for the return below, so every path
    // returns a value.
    switch (moment) {
    case SQLiteFileSaver::Moment::Started:
        return Moment::Started;
    case SQLiteFileSaver::Moment::Locked:
        return Moment::Locked;
    case SQLiteFileSaver::Moment::JournalCounts:
        return Moment::JournalWritten;
    case SQLiteFileSaver::Moment::PagesWritten:
        return Moment::PagesWritten;
    case SQLiteFileSaver::Moment::Committed:
        return Moment::JournalRemoved;
    case SQLiteFileSaver::Moment::Finished:
        break;
    }
    return Moment::Finished;
}

// The alert or question shown on the document's window, if any.
QMessageBox* shownOn(const SQLiteDocument& document)
{
    // All widgets are searched because a box may have no parent. A visible box parented to some
    // other widget is passed over, unless the document has no window, when any visible box counts.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()
            && (!document.documentWindow() || box->parentWidget() == document.documentWindow()
                || box->parentWidget() == nullptr))
            return box;
    }
    return nullptr;
}

bool press(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons()) {
        // The text must match exactly. With no such button nothing is clicked and the answer is
        // false, which lets a caller try another title.
        if (button->text() == title) {
            button->click();
            return true;
        }
    }
    return false;
}

} // namespace

DocumentSaveDriver::~DocumentSaveDriver()
{
    discard();
}

void DocumentSaveDriver::discard()
{
    // Cleared before the early return, because the observer is set on the class and not on this
    // document: it must not outlive the callback's caller.
    SQLiteFileSaver::setMomentObserver({});
    if (!m_document)
        return;
    // An alert still up goes with the window.
    while (QMessageBox* box = shownOn(*m_document))
        box->done(0);
    if (!m_document->isClosed())
        m_document->close();
    // The QPointer turns null when the document is destroyed, so a second discard, or a close that
    // already deleted it, does no harm here.
    delete m_document.data();
    TestSupport::pumpEvents(1);
}

void DocumentSaveDriver::openAndEdit(const QString& path, int rows, int firstId)
{
    discard();
    m_trouble.clear();
    auto* document = new SQLiteDocument;
    m_document = document;
    document->setFilePath(path);
    bool loaded = false;
    QObject::connect(document, &SQLiteDocument::schemaLoaded, document, [&loaded] { loaded = true; });
    document->makeWindowControllers();
    document->showWindows();
    // A document that closes or vanishes also ends the wait, so `loaded` is tested again
    // afterwards to tell success from that.
    if (!pumpUntil([&] { return loaded || !m_document || document->isClosed(); }) || !loaded
        || !document->database()) {
        m_trouble = QStringLiteral("the document did not open %1").arg(path);
        return;
    }
    // Only the saves the model asks for.
    document->setAutosaveDelay(24 * 3600 * 1000);
    const std::shared_ptr<SQLiteConnection> database = document->database();
    // The bound values are the first and last id: 50 rows from 100 give ids 100 to 149. The
    // recursion's first row is unconditional, so even 0 rows inserts one.
    const bool added = database->executeUpdate(QStringLiteral("BEGIN"))
                       && database->executeUpdate(
                           QStringLiteral("INSERT INTO doc(id, v) WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 "
                                          "FROM n WHERE i < ?) SELECT i, 'document row ' || i FROM n"),
                           {firstId, firstId + rows - 1})
                       && database->executeUpdate(QStringLiteral("COMMIT"));
    if (!added) {
        database->executeUpdate(QStringLiteral("ROLLBACK"));
        m_trouble = QStringLiteral("the rows could not be added: %1").arg(database->lastErrorMessage());
        return;
    }
    // The rows went in through the connection, so the document is told of the change here;
    // wordOnceEnded relies on the edited mark.
    document->updateChangeCount(VTDocument::ChangeDone);
}

void DocumentSaveDriver::runInDocument(const QStringList& statements)
{
    if (!m_document || !m_document->database() || !m_trouble.isEmpty())
        return;
    const std::shared_ptr<SQLiteConnection> database = m_document->database();
    // Statements run in order up to the first failure, which leaves the change count untouched.
    for (const QString& statement : statements) {
        if (!database->executeUpdate(statement)) {
            m_trouble = QStringLiteral("the document did not run %1: %2").arg(statement, database->lastErrorMessage());
            return;
        }
    }
    m_document->updateChangeCount(VTDocument::ChangeDone);
}

Word DocumentSaveDriver::wordOnceEnded(const std::function<bool()>& ended)
{
    // Whether the step can lose anything: changes not yet saved when it began.
    const bool unsaved = m_document && m_document->isDocumentEdited();
    Word word;
    QMessageBox* box = nullptr;
    // The order of the tests matters: a vanished document is never searched, and a visible box
    // wins over `ended`.
    const bool answered = pumpUntil(
        [&] { return !m_document || (box = shownOn(*m_document)) != nullptr || ended(); });
    if (!answered)
        m_trouble = QStringLiteral("the window never told the end of the save");
    if (!box && m_document)
        box = shownOn(*m_document);
    if (!box) {
        word.kind = Word::Kind::Saved;
        return word;
    }
    // A box was only found while the document existed, and no events have run since, so the
    // pointer is still good here.
    const QString name = m_document->displayName();
    // Read before any button is pressed, since answering may take the box away.
    word.text = box->text() + QStringLiteral("\n\n") + box->informativeText();
    if (box->text() == SQLiteDocumentWindow::outsideChangeMessage(name)) {
        word.kind = Word::Kind::AskedChanged;
        press(box, QStringLiteral("Cancel"));
    } else if (box->text() == SQLiteDocumentWindow::changesKeptAsideMessage(name)) {
        word.kind = Word::Kind::KeptAside;
        press(box, QStringLiteral("OK"));
    } else {
        // A failed save ("could not be saved"), or at closing the question whether to save.
        word.kind = Word::Kind::NotSaved;
        // Cancel is tried first, so that a question about saving leaves the document open; an
        // alert without that button gets OK.
        if (!press(box, QStringLiteral("Cancel")))
            press(box, QStringLiteral("OK"));
    }
    // The answer taken in: a close that goes on once its alert is answered, for one.
    pumpUntil([&] { return !m_document || !shownOn(*m_document) || box != shownOn(*m_document); });
    TestSupport::pumpEvents(5);
    // Kept: nothing was unsaved, or the changes were kept aside, or the document still holds
    // them (its edited mark).
    word.changesKept = !unsaved || word.kind == Word::Kind::KeptAside
                       || (m_document && !m_document->isClosed() && m_document->isDocumentEdited());
    return word;
}

Word DocumentSaveDriver::save(const std::function<void(Moment)>& atMoment)
{
    if (!m_document || m_document->isClosed() || !m_trouble.isEmpty()) {
        // An earlier trouble is kept, since it explains why there is nothing to save.
        if (m_trouble.isEmpty())
            m_trouble = QStringLiteral("no document to save");
        return Word{Word::Kind::NotSaved, m_trouble, true};
    }
    SQLiteFileSaver::setMomentObserver([atMoment](SQLiteFileSaver::Moment moment) {
        if (atMoment)
            atMoment(modelMoment(moment));
    });
    SQLiteDocumentSaver* saver = m_document->saver();
    int ended = 0;
    // Connected before the save starts, so that an end signalled from within saveDocument is
    // counted too.
    const QMetaObject::Connection counting =
        QObject::connect(saver, &SQLiteDocumentSaver::autosaveEnded, saver, [&ended] { ++ended; });
    m_document->saveDocument();
    // A file another program keeps locked is tried again quietly until it is free.
    const Word word = wordOnceEnded(
        [&] { return ended > 0 && !saver->isSaving() && !saver->isWaitingForBusyFile(); });
    // The slot writes to the local `ended`, so it must be gone before this function returns.
    QObject::disconnect(counting);
    SQLiteFileSaver::setMomentObserver({});
    return word;
}

Word DocumentSaveDriver::close()
{
    if (!m_document || m_document->isClosed())
        return Word{Word::Kind::Saved, QString(), false};
    // Closes the window, not the document as discard does, so that any question raised by closing
    // is met and answered.
    m_document->documentWindow()->close();
    const Word word = wordOnceEnded([&] { return !m_document || m_document->isClosed(); });
    return word;
}
