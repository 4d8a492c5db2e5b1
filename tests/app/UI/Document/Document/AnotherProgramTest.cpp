// The document and another program on the same file (the sqlite3 shell, or this test
// program run as a child): a commit the other program holds in its log beside a linked
// file is never written over, a reader that holds the file delays the save without a
// failure, and changes that cannot be written at the end are kept aside, never dropped.

#include "DocumentTestSupport.h"
#include "DocumentWindowFixture.h"
#include "EventPump.h"
#include "KilledChild.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteFileSaver.h"
#include "SQLiteFileNameAlias.h"
#include "SQLiteUnsavedChanges.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace DocumentTestSupport;

namespace {

constexpr int Never = 3600 * 1000;

qint64 rowsAt(const QString& path, const QString& where)
{
    return scalarAt(path, QStringLiteral("SELECT count(*) FROM t WHERE ") + where).toLongLong();
}

// The sqlite3 shell as the other program, fed one command at a time; `marker` lines let
// the test wait for a command to have run.
class Shell
{
public:
    // On the file `path` (in the file system's bytes: a name that is no text is opened
    // through the shell's ".open", which takes bytes).
    explicit Shell(const QByteArray& path)
    {
        m_process.start(QStringLiteral("sqlite3"), {});
        m_process.write(".open '" + path + "'\n");
    }
    ~Shell()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Runs `sql` and waits until it has.
    bool run(const QByteArray& sql)
    {
        const QByteArray marker = "done " + QByteArray::number(++m_commands);
        m_process.write(sql + "\nSELECT '" + marker + "';\n");
        QElapsedTimer waited;
        waited.start();
        while (!m_output.contains(marker) && waited.elapsed() < TestSupport::HangBoundMs
               && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(50);
            m_output += m_process.readAllStandardOutput();
        }
        return m_output.contains(marker);
    }
    bool quit()
    {
        m_process.write(".quit\n");
        m_process.closeWriteChannel();
        return m_process.waitForFinished(20000);
    }
    [[nodiscard]] std::string errors() { return m_process.readAllStandardError().toStdString(); }

private:
    QProcess m_process;
    QByteArray m_output;
    int m_commands = 0;
};

qint64 sizeOf(const QByteArray& path)
{
    struct stat about {};
    return ::stat(path.constData(), &about) == 0 ? qint64(about.st_size) : -1;
}

class AnotherProgramTest : public DocumentWindowFixture<>
{
protected:
    void TearDown() override
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                box->reject();
        DocumentWindowFixture::TearDown();
    }

    // A database of one row made at `file` (in bytes) in `journalMode`.
    void make(const QByteArray& file, const QString& journalMode)
    {
        const QString made = dir.filePath(QStringLiteral("made.db"));
        ASSERT_TRUE(makeDatabase(made, journalMode, 1));
        ASSERT_EQ(::rename(QFile::encodeName(made).constData(), file.constData()), 0);
    }

    void edit(int value)
    {
        ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (%1)").arg(value)));
        doc->updateChangeCount(VTDocument::ChangeDone);
    }

    QTemporaryDir dir;
};

struct LinkCase
{
    const char* label;
    // Opened through the alias the program makes for a name that is no text, else
    // through a symbolic link of the user's.
    bool nameIsNoText;
};

void PrintTo(const LinkCase& value, std::ostream* os)
{
    *os << value.label;
}

class LinkedFileTest : public AnotherProgramTest, public ::testing::WithParamInterface<LinkCase>
{
};

} // namespace

// The file in WAL mode, opened through a link: another program's row waits in the log
// beside the file the link leads to. The save finds it there, writes nothing and asks.
TEST_P(LinkedFileTest, AnotherProgramsCommitInTheLogIsAskedAboutNeverWrittenOver)
{
    QByteArray real;
    QString opened;
    if (GetParam().nameIsNoText) {
        real = QFile::encodeName(dir.path()) + QByteArray("/caf\xe9.db");
        ASSERT_NO_FATAL_FAILURE(make(real, QStringLiteral("wal")));
        opened = SQLiteFileNameAlias::pathFor(real);
    } else {
        real = QFile::encodeName(dir.filePath(QStringLiteral("real.db")));
        ASSERT_NO_FATAL_FAILURE(make(real, QStringLiteral("wal")));
        opened = dir.filePath(QStringLiteral("link.db"));
        ASSERT_EQ(::symlink(real.constData(), QFile::encodeName(opened).constData()), 0);
    }
    ASSERT_FALSE(opened.isEmpty());
    openInWindow(opened);
    ASSERT_NE(doc->database(), nullptr);
    doc->setAutosaveDelay(Never);

    Shell other(real);
    ASSERT_TRUE(other.run("INSERT INTO t VALUES (2);")) << other.errors();
    ASSERT_GT(sizeOf(real + "-wal"), 0) << "the row waits in the log beside the file linked to";

    edit(3);
    doc->saveDocument();
    QMessageBox* question = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (question = visibleAlert(doc->saver()->outsideChangeMessage())) != nullptr; }));
    EXPECT_EQ(doc->saver()->stopped(), SQLiteDocumentSaver::Stop::ChangedOutside);
    pressButton(question, QStringLiteral("Cancel"));
    ASSERT_TRUE(other.quit());
    EXPECT_EQ(rowsAt(opened, QStringLiteral("a = 2")), 1) << "the other program's row is kept";
    EXPECT_EQ(rowsAt(opened, QStringLiteral("a = 3")), 0);
    EXPECT_EQ(scalarAt(opened, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedFileTest,
                         ::testing::Values(LinkCase{"a symbolic link", false},
                                           LinkCase{"a name that is no text", true}));

// A file of two names (a hard link) in WAL mode: the opening says so; the document does
// not save into it (another program that opened the other name keeps a log of its own),
// says why, and counts as not saved; that program's rows stay.
TEST_F(AnotherProgramTest, AFileOfTwoNamesInWalModeIsToldOfAndNotSavedInPlace)
{
    const QByteArray real = QFile::encodeName(dir.filePath(QStringLiteral("real.db")));
    ASSERT_NO_FATAL_FAILURE(make(real, QStringLiteral("wal")));
    const QString hard = dir.filePath(QStringLiteral("hard.db"));
    ASSERT_EQ(::link(real.constData(), QFile::encodeName(hard).constData()), 0);
    Shell other(real);
    ASSERT_TRUE(other.run("SELECT count(*) FROM t;")) << other.errors();

    openInWindow(hard);
    doc->setAutosaveDelay(Never);
    QMessageBox* told = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        return (told = visibleAlert(SQLiteDocumentWindow::otherNamesMessage(QStringLiteral("hard.db")))) != nullptr;
    }));
    EXPECT_TRUE(told->informativeText().contains(QStringLiteral("Save As"))) << told->informativeText().toStdString();
    pressButton(told, QStringLiteral("OK"));

    edit(3);
    doc->saveDocument();
    QMessageBox* failure = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        failure = visibleAlert(QStringLiteral("The document “hard.db” could not be saved."));
        return failure != nullptr;
    }));
    EXPECT_TRUE(failure->informativeText().contains(QStringLiteral("more than one name")))
        << failure->informativeText().toStdString();
    pressButton(failure, QStringLiteral("OK"));
    EXPECT_TRUE(doc->isDocumentEdited());
    ASSERT_TRUE(other.run("INSERT INTO t VALUES (2); PRAGMA wal_checkpoint(TRUNCATE);")) << other.errors();
    ASSERT_TRUE(other.quit());
    EXPECT_EQ(rowsAt(hard, QStringLiteral("a = 2")), 1) << "the other program's row stays";
    EXPECT_EQ(rowsAt(hard, QStringLiteral("a = 3")), 0);
    EXPECT_EQ(scalarAt(hard, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// A reader holds a read transaction for five seconds: the automatic save waits for it
// without an alert (the window says so quietly once it has waited a while), writes once
// the reader lets go, and the document goes on saving itself.
TEST_F(AnotherProgramTest, AReaderThatHoldsTheFileDelaysTheSaveWithoutAFailure)
{
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_NO_FATAL_FAILURE(make(QFile::encodeName(path), QStringLiteral("delete")));
    openInWindow(path);
    doc->setAutosaveDelay(50);
    doc->saver()->setBusyNoticeDelay(1000);

    Shell reader(QFile::encodeName(path));
    ASSERT_TRUE(reader.run("BEGIN; SELECT count(*) FROM t;")) << reader.errors();
    QElapsedTimer held;
    held.start();
    edit(2);
    bool noticed = false;
    bool alerted = false;
    pumpUntil([&] {
        noticed = noticed || !doc->documentWindow()->savingNotice().isEmpty();
        alerted = alerted || visibleAlert() != nullptr;
        return held.elapsed() >= 5000;
    });
    EXPECT_FALSE(alerted) << "a busy file is no failure";
    EXPECT_TRUE(noticed) << "the window said so quietly";
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(doc->saver()->isWaitingForBusyFile());
    EXPECT_EQ(doc->saver()->stopped(), SQLiteDocumentSaver::Stop::None);

    ASSERT_TRUE(reader.run("COMMIT;")) << reader.errors();
    ASSERT_TRUE(reader.quit());
    ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1);
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_TRUE(doc->documentWindow()->savingNotice().isEmpty());
    EXPECT_FALSE(doc->saver()->isWaitingForBusyFile());

    edit(3);
    ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 1);
}

// Closing while another program keeps the file locked: the document waits a few seconds,
// then keeps its changes aside in the program's data folder and says so with that file's
// place before its window goes (with the only window, the program would end with it); it
// closes once the alert is answered; the file is as the other program has it.
TEST_F(AnotherProgramTest, ClosingWhileAnotherProgramKeepsTheFileKeepsTheChangesAside)
{
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_NO_FATAL_FAILURE(make(QFile::encodeName(path), QStringLiteral("delete")));
    openInWindow(path);
    doc->setAutosaveDelay(Never);
    doc->saver()->setFinalBusyWait(1000);
    Shell reader(QFile::encodeName(path));
    ASSERT_TRUE(reader.run("BEGIN; SELECT count(*) FROM t;")) << reader.errors();
    bool lastWindowClosed = false;
    QObject watching;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &watching, [&] { lastWindowClosed = true; });

    edit(5);
    doc->documentWindow()->close();
    QMessageBox* told = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        return (told = visibleAlert(SQLiteDocumentWindow::changesKeptAsideMessage(QStringLiteral("user.db")))) != nullptr;
    })) << "the close says where the changes are";
    const QString kept = doc->saver()->keptChangesPath();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_TRUE(told->informativeText().contains(kept)) << told->informativeText().toStdString();
    EXPECT_FALSE(doc->isClosed()) << "the window waits for the alert to be read";
    EXPECT_TRUE(doc->documentWindow()->isVisible());
    EXPECT_EQ(told->parentWidget(), doc->documentWindow()) << "a sheet of the window";
    EXPECT_FALSE(lastWindowClosed);
    pressButton(told, QStringLiteral("OK"));
    ASSERT_TRUE(pumpUntil([&] { return doc->isClosed(); }));
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_TRUE(kept.startsWith(SQLiteUnsavedChanges::folder())) << kept.toStdString();
    EXPECT_EQ(rowsAt(kept, QStringLiteral("a = 5")), 1);
    ASSERT_TRUE(reader.run("COMMIT;"));
    ASSERT_TRUE(reader.quit());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 5")), 0);
    EXPECT_TRUE(SQLiteUnsavedChanges::takeUntold().contains(kept)) << "the next start names it";
    QFile::remove(kept);
}

// File > Save while another program (mv) renames its own copy over the file, the save's
// journal counting: the question says first that the file was replaced while it was being
// saved; the document keeps its changes, and closing it asks again; the other program's
// file keeps its commit.
TEST_F(AnotherProgramTest, AFileReplacedDuringASaveIsAskedAboutWithWhatHappened)
{
    const QString path = dir.filePath(QStringLiteral("user.db"));
    const QString copy = dir.filePath(QStringLiteral("user.db.copy"));
    ASSERT_NO_FATAL_FAILURE(make(QFile::encodeName(path), QStringLiteral("delete")));
    ASSERT_TRUE(QFile::copy(path, copy));
    {
        Shell other(QFile::encodeName(copy));
        ASSERT_TRUE(other.run("INSERT INTO t VALUES (-1);")) << other.errors();
        ASSERT_TRUE(other.quit());
    }
    openInWindow(path);
    doc->setAutosaveDelay(Never);
    std::atomic<bool> moved = false;
    SQLiteFileSaver::setMomentObserver([&](SQLiteFileSaver::Moment moment) {
        if (moment == SQLiteFileSaver::Moment::JournalCounts && !moved.exchange(true))
            QProcess::execute(QStringLiteral("mv"), {copy, path});
    });
    edit(3);
    doc->saveDocument();
    QMessageBox* question = nullptr;
    const bool asked =
        pumpUntil([&] { return (question = visibleAlert(doc->saver()->outsideChangeMessage())) != nullptr; }, 20000);
    SQLiteFileSaver::setMomentObserver({});
    ASSERT_TRUE(asked);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(question->informativeText().startsWith(
        QStringLiteral("The document “user.db” was not saved: another program replaced the file while it was being "
                       "saved")))
        << question->informativeText().toStdString();
    EXPECT_TRUE(question->informativeText().contains(QStringLiteral("Reload"))) << "then the choices";
    pressButton(question, QStringLiteral("Cancel"));
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = -1")), 1);
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 0);
    EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    doc->documentWindow()->close();
    ASSERT_TRUE(pumpUntil([&] { return (question = visibleAlert(doc->saver()->outsideChangeMessage())) != nullptr; }))
        << "closing asks";
    EXPECT_TRUE(question->informativeText().contains(QStringLiteral("replaced the file while it was being saved")));
    pressButton(question, QStringLiteral("Cancel"));
    EXPECT_FALSE(doc->isClosed());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 3")), 0);
}

// SIGTERM after an edit, the file changed by another program meanwhile: the document does
// not write over that change, and its edit is kept in the program's data folder.
// (The child is the one of TerminationTest, told to wait for the outside change.)
TEST(TerminationTest, AnEditThatCannotBeSavedAtSIGTERMIsKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete"), 1));
    const QString home = dir.filePath(QStringLiteral("child"));
    QProcess child;
    QProcessEnvironment environment = KilledChild::environment(QStringLiteral("TABULO_TERMINATION_FILE"), path, home);
    environment.insert(QStringLiteral("TABULO_TERMINATION_AFTER_OUTSIDE_CHANGE"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TerminationChild.EditsAndWaits")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    const auto waitFor = [&](const QByteArray& line) {
        while (!output.contains(line) && child.state() == QProcess::Running && child.waitForReadyRead(30000))
            output += child.readAllStandardOutput();
        return output.contains(line);
    };
    ASSERT_TRUE(waitFor("opened 1")) << output.toStdString() << child.readAllStandardError().toStdString();
    auto other = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(other->open());
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
    other->close();
    QFile marker(path + QStringLiteral(".changed"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    ASSERT_TRUE(waitFor("edited 1")) << output.toStdString() << child.readAllStandardError().toStdString();

    child.terminate();
    ASSERT_TRUE(child.waitForFinished(30000));
    output += child.readAllStandardOutput();
    const QByteArray said = output + child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 2")), 1) << "the other program's change stands";
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 42")), 0);

    QStringList kept;
    for (QDirIterator it(home, {QStringLiteral("*.sqlite")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        if (QFileInfo(file).path().endsWith(QStringLiteral("/Unsaved Changes")))
            kept << file;
    }
    ASSERT_EQ(kept.size(), 1) << said.right(3000).toStdString();
    EXPECT_EQ(rowsAt(kept.constFirst(), QStringLiteral("a = 42")), 1) << "the edit is kept";
    EXPECT_EQ(QFileInfo(kept.constFirst()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// SIGTERM while another program keeps the file locked, with an automatic save waiting for
// it: the whole end, that save included, is over by the deadline (a session's end or a
// service manager kills a few seconds later), and the edit is kept aside.
TEST(TerminationTest, SIGTERMWithTheFileHeldEndsByTheDeadlineAndKeepsTheEdit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete"), 1));
    const QString home = dir.filePath(QStringLiteral("child"));
    QProcess child;
    QProcessEnvironment environment = KilledChild::environment(QStringLiteral("TABULO_TERMINATION_FILE"), path, home);
    environment.insert(QStringLiteral("TABULO_TERMINATION_AUTOSAVE_MS"), QStringLiteral("300"));
    child.setProcessEnvironment(environment);
    auto holder = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(holder->open());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TerminationChild.EditsAndWaits")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("edited 1") && child.state() == QProcess::Running && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("edited 1")) << output.toStdString() << child.readAllStandardError().toStdString();
    // Nobody else may read or write the file from now on.
    ASSERT_TRUE(holder->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE")));
    // The automatic save starts and waits for the lock.
    QThread::msleep(1000);

    QElapsedTimer stopping;
    stopping.start();
    child.terminate();
    ASSERT_TRUE(child.waitForFinished(30000));
    const qint64 stopMs = stopping.elapsed();
    holder->executeUpdate(QStringLiteral("ROLLBACK"));
    holder->close();
    const QByteArray said = output + child.readAllStandardOutput() + child.readAllStandardError();
    std::printf("[ figures ] the end took %lld ms with the file held\n", static_cast<long long>(stopMs));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << said.right(3000).toStdString();
    // The deadline is six seconds; a killer that waits ten must find the edit kept.
    EXPECT_LT(stopMs, 9000) << said.right(3000).toStdString();
    EXPECT_EQ(rowsAt(path, QStringLiteral("a = 42")), 0);
    QStringList kept;
    for (QDirIterator it(home, {QStringLiteral("*.sqlite")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        if (QFileInfo(file).path().endsWith(QStringLiteral("/Unsaved Changes")))
            kept << file;
    }
    ASSERT_EQ(kept.size(), 1) << said.right(3000).toStdString();
    EXPECT_EQ(rowsAt(kept.constFirst(), QStringLiteral("a = 42")), 1) << "the edit is kept";
}

// Another program left its last commit in the log (nobody holds the file open): opening
// reads that commit and changes nothing beside the file, so that the first save is no
// question about a change of another program's.
TEST_F(AnotherProgramTest, OpeningLeavesAnotherProgramsLogAsItIs)
{
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_NO_FATAL_FAILURE(make(QFile::encodeName(path), QStringLiteral("wal")));
    {
        auto other = SQLiteConnection::databaseWithPath(path);
        ASSERT_TRUE(other->open());
        ASSERT_TRUE(other->setCheckpointsOnClose(false));
        ASSERT_TRUE(other->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
        other->close();
    }
    const QByteArray log = QFile::encodeName(path + QStringLiteral("-wal"));
    const qint64 logged = sizeOf(log);
    ASSERT_GT(logged, 0);
    const QByteArray before = TestSupport::fileContents(path);

    openInWindow(path);
    doc->setAutosaveDelay(Never);
    EXPECT_EQ(scalar(*doc->database(), QStringLiteral("SELECT count(*) FROM t WHERE a = 2")).toLongLong(), 1);
    EXPECT_EQ(sizeOf(log), logged) << "the log stays as the other program left it";
    EXPECT_EQ(TestSupport::fileContents(path), before);

    edit(3);
    doc->saveDocument();
    ASSERT_TRUE(pumpUntil([&] { return !doc->saver()->isSaving(); }));
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(rowsAt(path, QStringLiteral("a IN (2, 3)")), 2);
}
