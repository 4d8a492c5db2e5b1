#include "DocumentTestSupport.h"
#include "FileSizeLimit.h"
#include "SQLiteWorkingFolder.h"
#include "TestSupport.h"

#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DocumentTestSupport;

namespace {

struct SaveCase
{
    const char* journalMode;
};

void PrintTo(const SaveCase& value, std::ostream* os)
{
    *os << value.journalMode;
}

class SaveTest : public ::testing::TestWithParam<SaveCase>
{
protected:
    QTemporaryDir dir;
};

// A document whose "Save As" location is chosen in advance (empty: cancelled).
class DocumentWithSavePath : public SQLiteDocument
{
public:
    QString answer;
    int asked = 0;

protected:
    QString askForSavePath() override
    {
        ++asked;
        return answer;
    }
};

} // namespace

TEST_P(SaveTest, EditsReachTheUsersFileAndNoStaleCompanionIsLeft)
{
    const QString path = dir.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(makeDatabase(path, QString::fromLatin1(GetParam().journalMode)));
    auto doc = openDocument(path);
    ASSERT_NE(doc->database(), nullptr);
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2), (3)")));
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE added(x)")));
    doc->updateChangeCount(VTDocument::ChangeDone);

    VTError error;
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(doc->isDocumentEdited());
    // An independent connection sees every edit.
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 3);
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'added'")).toLongLong(), 1);
    EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));

    // Saving again after more edits works on the same copy.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("DELETE FROM t WHERE a = 1")));
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 2);
    doc->close();
}

TEST_P(SaveTest, StaleCompanionsOfTheUsersFileAreRemoved)
{
    const QString path = dir.filePath(QStringLiteral("stale.db"));
    ASSERT_TRUE(makeDatabase(path, QString::fromLatin1(GetParam().journalMode)));
    // Companions that belong to no current state of the file must not survive the save.
    // (Made before the opening: made afterwards they are a change by another program,
    // which no save writes over.)
    for (const char* suffix : {"-wal", "-shm"}) {
        QFile stale(path + QLatin1String(suffix));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(64, '\x7f'));
    }
    auto doc = openDocument(path);
    ASSERT_NE(doc->database(), nullptr);
    VTError error;
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    doc->close();
}

INSTANTIATE_TEST_SUITE_P(JournalModes, SaveTest, ::testing::Values(SaveCase{"delete"}, SaveCase{"wal"}));

TEST(SaveFailureTest, AFailedCheckpointFailsTheSaveAndLeavesTheFileUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("busy.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("wal"), 50));
    const QByteArray before = TestSupport::fileContents(path);
    auto doc = openDocument(path);
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (99)")));
    // A statement still walking its rows holds a read transaction: the log cannot be folded in.
    auto reader = doc->database()->executeQuery(QStringLiteral("SELECT a FROM t"));
    ASSERT_TRUE(reader && reader->next());

    VTError error;
    EXPECT_FALSE(doc->save(&error));
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(TestSupport::fileContents(path), before);

    reader.reset();
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 51);
    doc->close();
}

TEST(SaveFailureTest, AFailedWriteLeavesTheUsersFileIntact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete"), 20000));
    const QByteArray before = TestSupport::fileContents(path);
    ASSERT_GT(before.size(), 128 * 1024);
    auto doc = openDocument(path);
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("UPDATE t SET a = -a")));

    // The process may write no file beyond 64 KiB: the new file cannot be written whole.
    VTError error;
    const auto saved_ok = [&] {
        const FileSizeLimit limit(64 * 1024);
        EXPECT_TRUE(limit.isSet());
        return doc->save(&error);
    }();

    EXPECT_FALSE(saved_ok);
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(TestSupport::fileContents(path), before);
    const QStringList leftovers = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(leftovers, QStringList{QStringLiteral("big.db")}) << "no half-written file stays beside it";
    doc->close();
}

TEST(SaveFailureTest, AConvertedAccessDocumentAsksForANewLocation)
{
    QTemporaryDir dir;
    const QString access = dir.filePath(QStringLiteral("legacy.mdb"));
    const QByteArray head = makeAccessFile(access);
    ASSERT_FALSE(head.isEmpty());
    // The converted database stands in as the document's working copy.
    const QString converted = dir.filePath(QStringLiteral("converted.db"));
    ASSERT_TRUE(makeDatabase(converted, QStringLiteral("delete"), 3));
    auto doc = openDocument<DocumentWithSavePath>(converted);
    ASSERT_NE(doc->database(), nullptr);
    doc->setFilePath(access);
    doc->setIsMDB(true);

    VTError error;
    doc->answer = QString();
    EXPECT_FALSE(doc->save(&error)) << "cancelled";
    EXPECT_EQ(doc->asked, 1);
    EXPECT_EQ(TestSupport::fileContents(access), head);

    // Saving straight over the Access file is refused whatever the route.
    EXPECT_FALSE(doc->saveAs(access, &error));
    EXPECT_EQ(TestSupport::fileContents(access), head);

    const QString target = dir.filePath(QStringLiteral("converted-copy.sqlite"));
    doc->answer = target;
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(doc->filePath(), target);
    EXPECT_EQ(TestSupport::fileContents(access), head);
    EXPECT_EQ(scalarAt(target, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 3);
    // The new file is SQLite: later saves write to it without asking.
    ASSERT_TRUE(doc->save(&error));
    EXPECT_EQ(doc->asked, 2);
    doc->setIsMDB(false);
    doc->close();
}

TEST(VersionsTest, EachSaveIsListedAndCanBeRestored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("versions.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("wal"), 1));
    auto doc = openDocument(path);
    // Before any save: the file as it was opened.
    EXPECT_EQ(doc->versions().size(), 1);
    VTError error;
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
    ASSERT_TRUE(doc->save(&error));
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (3)")));
    ASSERT_TRUE(doc->save(&error));
    ASSERT_EQ(doc->versions().size(), 3);
    EXPECT_LE(doc->versions().at(0).date, doc->versions().at(1).date);
    EXPECT_LE(doc->versions().at(1).date, doc->versions().at(2).date);

    ASSERT_TRUE(doc->restoreVersion(1, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 2);
    // The document re-reads the restored file on a fresh working copy.
    ASSERT_TRUE(pumpUntil([&] {
        return doc->database() && scalar(*doc->database(), QStringLiteral("SELECT count(*) FROM t")).toLongLong() == 2;
    }));
    EXPECT_FALSE(doc->restoreVersion(5, &error));

    // The versions' files go with the document.
    EXPECT_GT(doc->versionStore()->bytes(), 0);
    const QDir working(SQLiteWorkingFolder::path());
    EXPECT_FALSE(working.entryList({QStringLiteral("*.version")}, QDir::Files).isEmpty());
    doc->close();
    EXPECT_TRUE(working.entryList({QStringLiteral("*.version")}, QDir::Files).isEmpty());
}

TEST(ChangeCountTest, TypingInTheQueryEditorIsExemptButChangesCountEvenWhileItHasTheFocus)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edits.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete")));
    auto doc = openDocument(path);
    QMainWindow window;
    auto* editor = new QPlainTextEdit(&window);
    window.setCentralWidget(editor);
    window.show();
    QApplication::setActiveWindow(&window);
    editor->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return editor->hasFocus(); }));
    doc->setQueryEditor(editor);
    EXPECT_TRUE(doc->isQueryFirstResponder());

    // Typing changes the editor's text only.
    for (const QChar character : QStringLiteral("SELECT 1")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(editor, &press);
    }
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("SELECT 1"));
    EXPECT_FALSE(doc->isDocumentEdited());

    // A change of the database counts even while the editor has the focus, so that it is
    // saved (and asked about at closing).
    doc->updateChangeCount(VTDocument::ChangeDone);
    EXPECT_TRUE(doc->isDocumentEdited());
    doc->updateChangeCountForced(VTDocument::ChangeCleared);
    EXPECT_FALSE(doc->isDocumentEdited());

    // A run of statements that changed the database marks the document and reads the
    // schema again.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE added(x)")));
    int loads = 0;
    QObject::connect(doc.get(), &SQLiteDocument::schemaLoaded, [&loads] { ++loads; });
    doc->queryDidChangeDatabase();
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(loads, 1);
    EXPECT_NE(doc->tableFromTableName(QStringLiteral("added")), nullptr);
    doc->close();
}

TEST(CloseTest, ClosingLeavesNothingOfTheDocumentInThePrivateFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("close.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("wal")));
    const QStringList before = QDir(SQLiteDocument::temporaryFolder()).entryList(QDir::Files);
    auto doc = openDocument(path);
    auto database = doc->database();
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
    VTError error;
    ASSERT_TRUE(doc->save(&error));
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (3)")));
    doc->close();
    EXPECT_EQ(QDir(SQLiteDocument::temporaryFolder()).entryList(QDir::Files), before);
    // No statement reaches the closed connection.
    EXPECT_FALSE(database->isOpen());
    EXPECT_EQ(database->executeQuery(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_FALSE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (4)")));
    EXPECT_FALSE(database->executeBatch(QStringLiteral("INSERT INTO t VALUES (4)"), &error));
}

namespace {

struct ModeCase
{
    const char* name;
    mode_t mode;
    // Owner and group given to the file first; -1 keeps the process's.
    int owner;
    int group;
};

void PrintTo(const ModeCase& value, std::ostream* os)
{
    *os << value.name;
}

class SaveModeTest : public ::testing::TestWithParam<ModeCase>
{
};

} // namespace

// Saving writes into the user's file: it keeps its number, mode, owner and group.
TEST_P(SaveModeTest, TheSavedFileKeepsTheModeOwnerAndGroupOfTheOriginal)
{
    const ModeCase& c = GetParam();
    if ((c.owner >= 0 || c.group >= 0) && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file away needs root";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete")));
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_EQ(::chown(encoded.constData(), uid_t(c.owner), gid_t(c.group)), 0);
    ASSERT_EQ(::chmod(encoded.constData(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(encoded.constData(), &before), 0);
    if (::access(encoded.constData(), W_OK) != 0)
        GTEST_SKIP() << "the file must stay writable for this user";

    auto doc = openDocument(path);
    ASSERT_NE(doc->database(), nullptr);
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
    VTError error;
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    doc->close();

    struct stat after {};
    ASSERT_EQ(::stat(encoded.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveModeTest,
                         ::testing::Values(ModeCase{"read_only_for_all", 0444, -1, -1},
                                           ModeCase{"group_readable", 0640, -1, -1},
                                           ModeCase{"private", 0600, -1, -1},
                                           ModeCase{"everyone_writes", 0666, -1, -1},
                                           ModeCase{"another_owner_and_group", 0664, 4242, 4343}));

// What a save or an upgrade of an SQLite 2 file killed between naming its new file and the
// rename leaves beside the user's file: a database under the writer's naming, maybe with
// SQLite's journal of it. The next save or opening removes them, but never the file of a
// writer that still runs (it holds the file's lock) nor its journal, nor a file of
// another naming (the user's own backup among them).
TEST(SaveLeftoversTest, TheNextSaveOrOpeningRemovesWhatAKilledSaveOrUpgradeLeft)
{
    for (const char* kind : {"tabulo-save", "upgrade"}) {
        for (const bool bySaving : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (bySaving ? ", saving" : ", opening"));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("user.db"));
            ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete")));
            const QString prefix = dir.filePath(QStringLiteral(".user.db.%1-").arg(QLatin1String(kind)));
            const QString abandoned = prefix + QStringLiteral("Ab3xZ9");
            const QString running = prefix + QStringLiteral("Run123");
            const QStringList abandonedFiles{abandoned, abandoned + QStringLiteral("-journal"),
                                             prefix + QStringLiteral("Orph4n-journal")};
            const QStringList others{prefix + QStringLiteral("longer7"),
                                     prefix + QStringLiteral("Ab3xZ9-journal2"),
                                     running + QStringLiteral("-journal"),
                                     dir.filePath(QStringLiteral(".other.db.%1-Ab3xZ9").arg(QLatin1String(kind))),
                                     dir.filePath(QStringLiteral("user.db.Ab3xZ9")),
                                     dir.filePath(QStringLiteral("user.db.bak"))};
            for (const QString& file : QStringList{running} + abandonedFiles + others)
                ASSERT_TRUE(QFile::copy(path, file));
            const int held = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

            auto doc = openDocument(path);
            ASSERT_NE(doc->database(), nullptr);
            if (bySaving) {
                // Made again after the opening removed them.
                for (const QString& file : abandonedFiles)
                    ASSERT_TRUE(QFile::copy(path, file));
                VTError error;
                ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
            }
            doc->close();
            for (const QString& file : abandonedFiles)
                EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
            EXPECT_TRUE(QFileInfo::exists(running));
            for (const QString& file : others)
                EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
            ::close(held);
        }
    }
}

// A save killed right after SQLite made the user's file's journal leaves it empty: SQLite
// ignores such a journal but never removes it. The next opening does, unless another
// program is writing the file.
TEST(SaveLeftoversTest, AJournalWithNothingToRollBackGoesUnlessSomeoneWrites)
{
    struct Case
    {
        const char* label;
        QByteArray journal;
        bool writerRuns;
        bool removed;
    };
    const Case cases[] = {
        {"empty", QByteArray(), false, true},
        {"zeroed header", QByteArray(512, '\0'), false, true},
        {"empty, another program writing", QByteArray(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("user.db"));
        ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete")));
        SQLiteConnection writer(path);
        ASSERT_TRUE(writer.open());
        if (c.writerRuns) {
            ASSERT_TRUE(writer.executeUpdate(QStringLiteral("BEGIN IMMEDIATE")));
        }
        const QString journal = path + QStringLiteral("-journal");
        {
            QFile file(journal);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.journal), c.journal.size());
        }
        auto doc = openDocument(path);
        ASSERT_NE(doc->database(), nullptr);
        doc->close();
        EXPECT_EQ(QFileInfo::exists(journal), !c.removed);
        if (c.writerRuns) {
            EXPECT_TRUE(writer.executeUpdate(QStringLiteral("ROLLBACK")));
        }
        writer.close();
    }
}
