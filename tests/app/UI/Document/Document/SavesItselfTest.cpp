// The document saves itself: a moment after each change, at closing and on SIGTERM, into
// the user's file as one SQLite transaction; and never over a change that another
// program (here a connection of its own, or a child process) made to the file.

#include "DocumentTestSupport.h"
#include "DocumentWindowFixture.h"
#include "KilledChild.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteFileLayer.h"
#include "SQLiteFileNameAlias.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteQueryViewController.h"
#include "TerminationSignalHandler.h"
#include "VTDocumentController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <sys/stat.h>

using namespace DocumentTestSupport;

namespace {

constexpr int Never = 3600 * 1000;

// Another program's write: a connection of its own on the user's file.
void writeOutside(const QString& path, const QString& sql)
{
    auto other = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(other->open());
    ASSERT_TRUE(other->executeUpdate(sql)) << other->lastErrorMessage().toStdString();
    other->close();
}

qint64 rowsAt(const QString& path, const QString& where)
{
    return scalarAt(path, QStringLiteral("SELECT count(*) FROM t WHERE ") + where).toLongLong();
}

quint64 fileNumber(const QString& path)
{
    struct stat about {};
    return ::stat(QFile::encodeName(path).constData(), &about) == 0 ? quint64(about.st_ino) : 0;
}

// Gives the event loop `milliseconds` to do what it would.
void pumpFor(int milliseconds)
{
    TestSupport::pumpEvents(milliseconds);
}

struct Case
{
    const char* journalMode;
    // Saved by the document itself, or by File > Save.
    bool automatic;
};

void PrintTo(const Case& value, std::ostream* os)
{
    *os << value.journalMode << (value.automatic ? ", automatic" : ", File > Save");
}

// Answers "Cancel" to every alert still shown: one a test left must not be taken for the
// next test's.
void dismissAlerts()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            box->reject();
}

class AutosaveTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        dismissAlerts();
    }

    void TearDown() override
    {
        dismissAlerts();
        DocumentWindowFixture::TearDown();
    }

    // The file is made under a short name (SQLite could not make its journal beside a
    // long one) and then given its own.
    void open(const QString& journalMode, int autosaveDelayMs, const QString& name = QStringLiteral("user.db"))
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(name);
        const QString made = dir.filePath(QStringLiteral("made.db"));
        ASSERT_TRUE(makeDatabase(made, journalMode, 1));
        if (made != path) {
            ASSERT_TRUE(QFile::rename(made, path));
        }
        openInWindow(path);
        ASSERT_NE(doc->database(), nullptr);
        doc->setAutosaveDelay(autosaveDelayMs);
    }

    void edit(int value)
    {
        ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (%1)").arg(value)));
        doc->updateChangeCount(VTDocument::ChangeDone);
    }

    // The version at `index` as a file of its own in the test's folder.
    QString versionFile(qsizetype index)
    {
        const QString file = dir.filePath(QStringLiteral("version-%1.db").arg(index));
        QFile::remove(file);
        VTError error;
        EXPECT_TRUE(doc->copyVersion(index, file, &error)) << error.localizedDescription().toStdString();
        return file;
    }

    // File > Save, until its save on the queue has ended.
    void saveAndWait()
    {
        doc->saveDocument();
        ASSERT_TRUE(pumpUntil([&] { return !doc->saver()->isSaving(); }));
    }

    QMessageBox* waitForOutsideChangeQuestion()
    {
        QMessageBox* box = nullptr;
        pumpUntil([&] { return (box = visibleAlert(doc->saver()->outsideChangeMessage())) != nullptr; });
        return box;
    }

    QTemporaryDir dir;
    QString path;
};

class OutsideChangeTest : public AutosaveTest, public ::testing::WithParamInterface<Case>
{
};

class InPlaceTest : public AutosaveTest, public ::testing::WithParamInterface<const char*>
{
};

} // namespace

TEST_P(OutsideChangeTest, NothingIsWrittenTheUserIsAskedAndReplaceWritesOnlyWhenChosen)
{
    ASSERT_NO_FATAL_FAILURE(open(QString::fromLatin1(GetParam().journalMode), GetParam().automatic ? 50 : Never));
    writeOutside(path, QStringLiteral("INSERT INTO t VALUES (2)"));
    edit(3);
    if (!GetParam().automatic) {
        ASSERT_NO_FATAL_FAILURE(saveAndWait());
    }

    QMessageBox* box = waitForOutsideChangeQuestion();
    ASSERT_NE(box, nullptr);
    // The other program's row is there, the document's is not.
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 0);
    EXPECT_EQ(doc->saver()->stopped(), SQLiteDocumentSaver::Stop::ChangedOutside);
    EXPECT_TRUE(doc->isDocumentEdited());
    QStringList buttons;
    for (QAbstractButton* button : box->buttons())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Reload")) && buttons.contains(QStringLiteral("Save As…"))
                && buttons.contains(QStringLiteral("Replace")))
        << buttons.join(QLatin1Char(',')).toStdString();

    // Saving automatically has stopped: a further change writes nothing either.
    edit(4);
    pumpFor(300);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 4")), 0);

    pressButton(box, QStringLiteral("Replace"));
    ASSERT_TRUE(pumpUntil([&] { return !visibleAlert(doc->saver()->outsideChangeMessage()); }));
    EXPECT_EQ(rowsAt(path, QStringLiteral("a IN (3, 4)")), 2);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 0);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(doc->saver()->stopped(), SQLiteDocumentSaver::Stop::None);
    EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    // Saving goes on by itself from there.
    doc->setAutosaveDelay(20);
    edit(5);
    ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 5")), 1);
}

INSTANTIATE_TEST_SUITE_P(Writers, OutsideChangeTest,
                         ::testing::Values(Case{"delete", false}, Case{"delete", true}, Case{"wal", false},
                                           Case{"wal", true}));

TEST_F(AutosaveTest, ReloadDropsTheDocumentsChangesAndShowsTheOtherPrograms)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), Never));
    writeOutside(path, QStringLiteral("INSERT INTO t VALUES (2)"));
    edit(3);
    doc->saveDocument();
    QMessageBox* box = waitForOutsideChangeQuestion();
    ASSERT_NE(box, nullptr);
    pressButton(box, QStringLiteral("Reload"));
    ASSERT_TRUE(pumpUntil([&] {
        return !doc->isDocumentEdited() && !doc->isReloading()
            && scalar(*doc->database(), QStringLiteral("SELECT count(*) FROM t WHERE a = 2")).toLongLong() == 1;
    }));
    EXPECT_EQ(scalar(*doc->database(), QStringLiteral("SELECT count(*) FROM t WHERE a = 3")).toLongLong(), 0);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 0);
    EXPECT_EQ(doc->saver()->stopped(), SQLiteDocumentSaver::Stop::None);
    // The file the document read again is the state it now saves over.
    edit(6);
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a IN (2, 6)")), 2);
}

TEST_F(AutosaveTest, KeepMyChangesMakesTheNextWriteAQuestionNotAnOverwrite)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), Never));
    writeOutside(path, QStringLiteral("INSERT INTO t VALUES (2)"));
    edit(3);
    // The watcher's report of the change, with the document edited.
    doc->onReloadDatabase();
    QMessageBox* reloadQuestion = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        return (reloadQuestion = visibleAlert(QStringLiteral("The database was changed by another program."))) != nullptr;
    }));
    pressButton(reloadQuestion, QStringLiteral("Keep My Changes"));
    ASSERT_TRUE(pumpUntil([&] { return !doc->isReloading(); }));

    doc->saveDocument();
    ASSERT_NE(waitForOutsideChangeQuestion(), nullptr);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 0);
}

// The write goes into the file a reader holds open: the reader sees the new rows through
// its own connection, and the file keeps its number.
TEST_P(InPlaceTest, AnEditIsSavedAfterThePauseIntoTheFileOthersHoldOpen)
{
    ASSERT_NO_FATAL_FAILURE(open(QString::fromLatin1(GetParam()), 100));
    const quint64 number = fileNumber(path);
    auto reader = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(reader->open());
    ASSERT_EQ(scalar(*reader, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 1);

    edit(2);
    EXPECT_TRUE(doc->isDocumentEdited());
    ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); })) << "saved with no save command";
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);
    EXPECT_EQ(scalar(*reader, QStringLiteral("SELECT count(*) FROM t WHERE a = 2")).toLongLong(), 1);
    EXPECT_EQ(fileNumber(path), number);
    // The reader, the last to close the file, folds what is left of a log into it: no
    // change of another program's, so the next save goes through without a question.
    reader->close();
    EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    edit(3);
    ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
    EXPECT_EQ(doc->saver()->stopped(), SQLiteDocumentSaver::Stop::None);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 1);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, InPlaceTest, ::testing::Values("delete", "wal"));

TEST_F(AutosaveTest, NoSaveRunsInTheMiddleOfATransaction)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), 20));
    VTError error;
    ASSERT_TRUE(doc->database()->executeBatch(QStringLiteral("BEGIN; INSERT INTO t VALUES (7);"), &error));
    doc->updateChangeCount(VTDocument::ChangeDone);
    pumpFor(400);
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 7")), 0);
    ASSERT_TRUE(doc->database()->executeBatch(QStringLiteral("COMMIT"), &error));
    ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 7")), 1);
}

TEST_F(AutosaveTest, ClosingTheWindowSavesWithoutAsking)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), Never));
    edit(5);
    doc->documentWindow()->close();
    ASSERT_TRUE(pumpUntil([&] { return doc->isClosed(); }));
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 5")), 1);
}

TEST_F(AutosaveTest, ClosingAfterAnOutsideChangeAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), Never));
    writeOutside(path, QStringLiteral("INSERT INTO t VALUES (2)"));
    edit(5);
    doc->documentWindow()->close();
    QMessageBox* box = waitForOutsideChangeQuestion();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(doc->isClosed());
    pressButton(box, QStringLiteral("Cancel"));
    ASSERT_TRUE(pumpUntil([&] { return !visibleAlert(doc->saver()->outsideChangeMessage()); }));
    EXPECT_FALSE(doc->isClosed());
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 5")), 0);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);
}

TEST_F(AutosaveTest, TypingInTheQueryEditorWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), 20));
    const QByteArray before = TestSupport::fileContents(path);
    doc->onQuery();
    QWidget* editor = doc->queryViewController()->queryTextView();
    ASSERT_NE(editor, nullptr);
    for (const QChar character : QStringLiteral("DELETE FROM t")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(editor, &press);
    }
    pumpFor(300);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(TestSupport::fileContents(path), before);
    EXPECT_EQ(doc->versions().size(), 1) << "only the file as opened";
}

TEST_F(AutosaveTest, TheFileAsOpenedIsOfferedAfterASaveAndRestoresTheOriginalPages)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), Never));
    const QByteArray original = TestSupport::fileContents(path);
    ASSERT_EQ(doc->versions().size(), 1);
    edit(2);
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    ASSERT_FALSE(doc->isDocumentEdited());
    ASSERT_EQ(doc->versions().size(), 2);
    EXPECT_LE(doc->versions().at(0).date, doc->versions().at(1).date);
    EXPECT_EQ(TestSupport::fileContents(versionFile(0)), original);

    VTError error;
    ASSERT_TRUE(doc->restoreVersion(0, &error)) << error.localizedDescription().toStdString();
    // Every page as opened. SQLite moves its change counter, schema cookie and library
    // version on in the header (bytes 24-27, 40-43, 92-99), so that the programs that
    // hold the file open notice the change.
    QByteArray restored = TestSupport::fileContents(path);
    ASSERT_EQ(restored.size(), original.size());
    QByteArray expected = original;
    for (const auto& [from, to] : {std::pair{24, 28}, std::pair{40, 44}, std::pair{92, 100}})
        for (int at = from; at < to; ++at)
            restored[at] = expected[at] = 0;
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(rowsAt(path, QStringLiteral("1")), 1);
}

// A saved version, restored or copied, against the file as that save left it: every page
// the same; in page 1 only the fields every save moves on differ (the change counter, the
// schema cookie, the version fields), the restore's one past the file's before it, so
// that the programs that hold the file open see a new state.
TEST_F(AutosaveTest, ARestoredVersionIsTheSavesPagesWithItsCountersAdvanced)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), Never));
    edit(2);
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    const QByteArray afterFirstSave = TestSupport::fileContents(path);
    edit(3);
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    ASSERT_EQ(doc->versions().size(), 3);
    const QByteArray beforeRestore = TestSupport::fileContents(path);
    const auto counter = [](const QByteArray& file, int at) {
        return (quint32(quint8(file[at])) << 24) | (quint32(quint8(file[at + 1])) << 16)
            | (quint32(quint8(file[at + 2])) << 8) | quint32(quint8(file[at + 3]));
    };
    const auto withoutCounters = [](QByteArray file) {
        for (const auto& [from, to] : {std::pair{24, 28}, std::pair{40, 44}, std::pair{92, 100}})
            for (int at = from; at < to; ++at)
                file[at] = 0;
        return file;
    };
    const QByteArray copied = TestSupport::fileContents(versionFile(1));
    EXPECT_EQ(withoutCounters(copied), withoutCounters(afterFirstSave));

    VTError error;
    ASSERT_TRUE(doc->restoreVersion(1, &error)) << error.localizedDescription().toStdString();
    const QByteArray restored = TestSupport::fileContents(path);
    EXPECT_EQ(withoutCounters(restored), withoutCounters(afterFirstSave));
    EXPECT_EQ(counter(restored, 24), counter(beforeRestore, 24) + 1) << "the change counter moves on";
    EXPECT_EQ(counter(restored, 40), counter(beforeRestore, 40) + 1) << "the schema cookie moves on";
    EXPECT_EQ(counter(restored, 92), counter(restored, 24)) << "the page count stays valid";
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 0);
}

// Saves seconds apart keep one version, an explicit save keeps its own, and versions that
// outgrow their share of the free space go, the oldest first; the save itself is never
// held back.
TEST_F(AutosaveTest, VersionsAreKeptSparinglyAndNeverWithoutRoom)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), 20));
    for (int value = 2; value <= 4; ++value) {
        edit(value);
        ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
        EXPECT_EQ(rowsAt(path, QStringLiteral("a = %1").arg(value)), 1);
    }
    ASSERT_EQ(doc->versions().size(), 2) << "the file as opened and the first automatic save";
    EXPECT_EQ(scalarAt(versionFile(1), QStringLiteral("SELECT max(a) FROM t")).toLongLong(), 2);

    doc->setAutosaveDelay(Never);
    edit(5);
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    ASSERT_FALSE(doc->isDocumentEdited());
    ASSERT_EQ(doc->versions().size(), 3);
    EXPECT_EQ(scalarAt(versionFile(2), QStringLiteral("SELECT max(a) FROM t")).toLongLong(), 5);

    // No room at all: the versions kept so far go, the save and its own version stay.
    const qint64 reserve = SQLiteVersionStore::spaceReserve();
    SQLiteVersionStore::setSpaceReserve(std::numeric_limits<qint64>::max() / 4);
    edit(6);
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    SQLiteVersionStore::setSpaceReserve(reserve);
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 6")), 1) << "the save itself is not held back";
    ASSERT_EQ(doc->versions().size(), 1);
    EXPECT_EQ(scalarAt(versionFile(0), QStringLiteral("SELECT max(a) FROM t")).toLongLong(), 6);
}

namespace {

// Holds the saves of this process into the file at `path` at their first page until
// released (or, should nothing release it, for ten seconds), so that a test sees a save
// under way: SQLite's file layer (SQLiteFileLayer) stands under every connection opened
// while this lives, and waits at the first write into that file.
class HeldSave
{
public:
    explicit HeldSave(const QString& path) : m_path(path), m_hold(std::make_shared<Hold>())
    {
        SQLiteFileLayer::setDefault(true);
        SQLiteFileLayer::observe(path, m_hold);
    }
    ~HeldSave()
    {
        release();
        SQLiteFileLayer::forget(m_path);
        SQLiteFileLayer::setDefault(false);
    }
    HeldSave(const HeldSave&) = delete;
    HeldSave& operator=(const HeldSave&) = delete;

    [[nodiscard]] bool entered() const { return m_hold->entered; }
    void release() { m_hold->released = true; }

private:
    struct Hold : SQLiteFileLayer::Observer
    {
        bool willWrite(qint64, qint64, const Reader&) override
        {
            entered = true;
            QElapsedTimer waited;
            waited.start();
            while (!released && waited.elapsed() < 10000)
                QThread::msleep(2);
            return true;
        }
        bool willTruncate(qint64, qint64, const Reader&) override { return true; }

        std::atomic<bool> entered{false};
        std::atomic<bool> released{false};
    };

    QString m_path;
    std::shared_ptr<Hold> m_hold;
};

} // namespace

// File > Save returns at once and writes on the document's queue: the window's events go
// on (its timers tick), a save that takes longer than a moment shows the progress sheet,
// and once it ends the sheet goes and the document is saved.
TEST_F(AutosaveTest, FileSaveWritesOffTheWindowsThreadBehindTheProgressSheet)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), Never));
    edit(2);
    HeldSave held(path);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(5);
    doc->saveDocument();
    EXPECT_TRUE(doc->saver()->isSaving()) << "File > Save waited for the writing";
    ASSERT_TRUE(pumpUntil([&] { return held.entered(); }));
    ASSERT_TRUE(pumpUntil([&] {
        return doc->saver()->progressWindowController() && doc->saver()->progressWindowController()->isVisible();
    }));
    EXPECT_EQ(doc->saver()->progressWindowController()->labelString(), SQLiteDocumentSaver::SavingLabel);
    const int ticksBefore = ticks;
    pumpFor(50);
    EXPECT_GT(ticks, ticksBefore) << "the window's timers stood still during the save";
    EXPECT_TRUE(doc->isDocumentEdited());

    held.release();
    ASSERT_TRUE(pumpUntil([&] { return !doc->saver()->isSaving(); }));
    EXPECT_EQ(doc->saver()->progressWindowController(), nullptr);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);
    EXPECT_EQ(doc->versions().size(), 2) << "File > Save keeps its version";
}

// File > Save chosen while an automatic save runs is made once that one has ended, and
// closing the window while a save runs waits for it without freezing, then closes with
// everything saved.
TEST_F(AutosaveTest, FileSaveAndClosingDuringASaveWaitForItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), 20));
    {
        HeldSave held(path);
        edit(2);
        ASSERT_TRUE(pumpUntil([&] { return held.entered(); })) << "the automatic save did not start";
        doc->setAutosaveDelay(Never);
        QSignalSpy ended(doc->saver(), &SQLiteDocumentSaver::autosaveEnded);
        doc->saveDocument();
        pumpFor(50);
        EXPECT_TRUE(ended.isEmpty());
        held.release();
        ASSERT_TRUE(pumpUntil([&] { return ended.size() == 2 && !doc->saver()->isSaving(); }))
            << "File > Save did not follow the automatic save";
    }
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);
    EXPECT_EQ(doc->versions().size(), 3) << "the file as opened, the automatic save's and File > Save's";
    EXPECT_EQ(visibleAlert(), nullptr);

    HeldSave held(path);
    edit(4);
    doc->saveDocument();
    ASSERT_TRUE(pumpUntil([&] { return held.entered(); }));
    doc->documentWindow()->close();
    pumpFor(50);
    EXPECT_FALSE(doc->isClosed()) << "the window closed before its save ended";
    held.release();
    ASSERT_TRUE(pumpUntil([&] { return doc->isClosed(); }));
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 4")), 1);
}

namespace {

struct NameCase
{
    int bytes;
};

void PrintTo(const NameCase& value, std::ostream* os)
{
    *os << value.bytes << " bytes";
}

class LongNameTest : public AutosaveTest, public ::testing::WithParamInterface<NameCase>
{
};

} // namespace

// Names that leave no room for ".<name>.tabulo-save-XXXXXX", or for SQLite's "-journal".
TEST_P(LongNameTest, AFileWithALongNameOpensSavesAndSavesItself)
{
    const QString name = QString(GetParam().bytes - 3, QLatin1Char('n')) + QStringLiteral(".db");
    ASSERT_EQ(QFile::encodeName(name).size(), GetParam().bytes);
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), Never, name));
    ASSERT_NE(doc->database(), nullptr);
    edit(2);
    ASSERT_NO_FATAL_FAILURE(saveAndWait());
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);

    doc->setAutosaveDelay(20);
    edit(3);
    ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name}) << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(Names, LongNameTest,
                         ::testing::Values(NameCase{236}, NameCase{247}, NameCase{248}, NameCase{250},
                                           NameCase{255}));

// A name whose bytes are no UTF-8 text (a Latin-1 "é") opens through its alias, and the
// saves reach the file of that name.
TEST_F(AutosaveTest, AFileWhoseNameIsNoTextOpensAndSaves)
{
    ASSERT_TRUE(dir.isValid());
    const QString made = dir.filePath(QStringLiteral("made.db"));
    ASSERT_TRUE(makeDatabase(made, QStringLiteral("delete"), 1));
    const QByteArray raw = QFile::encodeName(dir.path()) + QByteArray("/caf\xe9.db");
    ASSERT_EQ(std::rename(QFile::encodeName(made).constData(), raw.constData()), 0);
    EXPECT_FALSE(SQLiteFileNameAlias::isText(raw));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(raw))) << "the name does not come back from a QString";

    const QString alias = SQLiteFileNameAlias::pathFor(raw);
    ASSERT_FALSE(alias.isEmpty());
    openInWindow(alias);
    ASSERT_NE(doc->database(), nullptr);
    EXPECT_EQ(doc->displayName(), QStringLiteral("caf?.db"));
    doc->setAutosaveDelay(20);
    edit(2);
    ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
    EXPECT_EQ(visibleAlert(), nullptr);
    doc->close();

    // The file of that very name holds the edit, and nothing was made beside it.
    const QString named = dir.filePath(QStringLiteral("check.db"));
    // (Counted in bytes: QDir passes over names that are no text.)
    int entries = 0;
    if (DIR* folder = ::opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent* entry = ::readdir(folder))
            entries += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
        ::closedir(folder);
    }
    EXPECT_EQ(entries, 1);
    ASSERT_EQ(std::rename(raw.constData(), QFile::encodeName(named).constData()), 0);
    EXPECT_EQ(rowsAt(named, QStringLiteral("a = 2")), 1);
}

// A converted Access document has no file of its own: it never saves itself, and closing
// it edited asks.
TEST_F(AutosaveTest, AConvertedAccessDocumentAsksBeforeClosing)
{
    ASSERT_TRUE(dir.isValid());
    const QString access = dir.filePath(QStringLiteral("legacy.mdb"));
    const QByteArray head = makeAccessFile(access);
    ASSERT_FALSE(head.isEmpty());
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("delete"), 20, QStringLiteral("converted.db")));
    doc->setIsMDB(true);
    doc->setFilePath(access);
    edit(2);
    pumpFor(300);
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(TestSupport::fileContents(access), head);
    doc->documentWindow()->close();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        box = visibleAlert();
        return box != nullptr;
    }));
    EXPECT_TRUE(box->text().contains(QStringLiteral("Do you want to save the changes"))) << box->text().toStdString();
    EXPECT_FALSE(doc->isClosed());
    pressButton(box, QStringLiteral("Cancel"));
    EXPECT_EQ(TestSupport::fileContents(access), head);
    doc->setIsMDB(false);
}

// SIGTERM to a real process: the child is this test program, which opens the file, makes
// an edit, reports it and waits in its event loop.
TEST(TerminationChild, EditsAndWaits)
{
    const QString path = qEnvironmentVariable("TABULO_TERMINATION_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of TerminationTest";
    TerminationSignalHandler handler;
    ASSERT_TRUE(handler.install());
    SQLiteDocument* doc = openDocument(path).release();
    ASSERT_NE(doc->database(), nullptr);
    VTDocumentController::sharedDocumentController().addDocument(doc);
    // Told to, the document saves itself soon after the edit (a save is under way when the
    // signal comes).
    doc->setAutosaveDelay(qEnvironmentVariableIsSet("TABULO_TERMINATION_AUTOSAVE_MS")
                              ? qEnvironmentVariableIntValue("TABULO_TERMINATION_AUTOSAVE_MS")
                              : Never);
    const auto edit = [doc] {
        ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (42)")));
        doc->updateChangeCount(VTDocument::ChangeDone);
        std::printf("edited 1\n");
        std::fflush(stdout);
    };
    // Told to, the edit waits until the parent has changed the file (a file beside it
    // says so).
    QTimer poll;
    if (qEnvironmentVariableIsSet("TABULO_TERMINATION_AFTER_OUTSIDE_CHANGE")) {
        std::printf("opened 1\n");
        std::fflush(stdout);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QFileInfo::exists(path + QStringLiteral(".changed"))) {
                poll.stop();
                edit();
            }
        });
        poll.start(20);
    } else {
        edit();
    }
    QCoreApplication::exec();
    EXPECT_TRUE(doc->isClosed());
}

TEST(TerminationTest, AnEditFollowedBySIGTERMIsSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete"), 1));
    QProcess child;
    child.setProcessEnvironment(KilledChild::environment(QStringLiteral("TABULO_TERMINATION_FILE"), path, dir.path()));
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TerminationChild.EditsAndWaits")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("edited 1") && child.state() == QProcess::Running && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("edited 1")) << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 42")), 0);
    child.terminate();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 42")), 1);
    EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}
