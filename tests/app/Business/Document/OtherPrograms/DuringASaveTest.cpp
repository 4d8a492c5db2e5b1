// Another program acts on the user's file at one moment of a save (the saver's moments,
// SQLiteFileSaver::setMomentObserver): it points the link the document opened at another
// file, renames its own copy over the file, commits to that copy, cuts the file short, or
// makes the file or its folder unwritable. A save says "saved" only when the file the name
// leads to holds it; any other outcome names what happened, keeps the document's changes,
// and never writes over the other program's commits without saying that it may have.

#include "ActingProgram.h"
#include "SQLiteConnection.h"
#include "SQLiteFileSaver.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "SQLiteWorkingCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Named, not anonymous: the test program's files are compiled as one.
namespace DuringASave {

using Moment = SQLiteFileSaver::Moment;

const char* nameOf(Moment moment)
{
    switch (moment) {
    case Moment::Started:
        return "Started";
    case Moment::Locked:
        return "Locked";
    case Moment::JournalCounts:
        return "JournalCounts";
    case Moment::PagesWritten:
        return "PagesWritten";
    case Moment::Committed:
        return "Committed";
    case Moment::Finished:
        return "Finished";
    }
    return "?";
}

qint64 monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Sets or clears the immutable attribute of `path` (chattr +i); errno when it cannot.
bool setImmutable(const QString& path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int code = errno;
    ::close(fd);
    errno = code;
    return done;
}

// Whether this process may make files immutable where `folder` is (root, on a file system
// that keeps the attribute): unwritable then even for root, who writes past any mode.
bool canMakeImmutable(const QString& folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral("probe"));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    const bool can = setImmutable(probe, true);
    setImmutable(probe, false);
    QFile::remove(probe);
    return can;
}

// A document on a working copy of `file` with the rows 100000 to 100099 added and, with
// `everyRow`, every old row changed, so that its save writes every page (else only the
// last pages and the first).
struct Document
{
    SQLiteWorkingCopy copy;
    VTError error;
    SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;

    bool open(const QString& file, bool everyRow = true)
    {
        copy.install(SQLiteWorkingCopy::open(file, &error));
        return copy.database()
            && copy.database()->executeUpdate(
                QStringLiteral("INSERT INTO t(a) WITH RECURSIVE c(x) AS (SELECT 100000 UNION ALL SELECT x + 1 FROM c "
                               "WHERE x < 100099) SELECT x FROM c"))
            && (!everyRow
                || copy.database()->executeUpdate(
                    QStringLiteral("UPDATE t SET a = a + 0.5 WHERE a > 0 AND a < 100000")));
    }
    // File > Save; `act` runs at `moment` of it (on the saving thread), once.
    bool save(const QString& file, Moment moment, const std::function<void()>& act, bool force = false)
    {
        std::atomic<bool> acted = false;
        SQLiteFileSaver::setMomentObserver([&](Moment reached) {
            if (reached == moment && !acted.exchange(true))
                act();
        });
        const bool saved = copy.saveTo(file, &error, true, force, &outcome, false);
        SQLiteFileSaver::setMomentObserver({});
        reached = acted;
        return saved;
    }
    [[nodiscard]] std::string said() const { return error.localizedDescription().toStdString(); }
    // Rows of the document's own in the working copy.
    [[nodiscard]] qint64 ownRows() const
    {
        auto cursor = copy.database()->executeQuery(QStringLiteral("SELECT count(*) FROM t WHERE a >= 100000"));
        return cursor && cursor->next() ? cursor->value(0).toLongLong() : -1;
    }
    ~Document()
    {
        if (copy.database()) {
            copy.database()->close();
            SQLiteWorkingCopy::removeFiles(copy.path());
        }
    }
    bool reached = false;
};

class DuringASaveTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A database of 3000 rows at `file` in `mode`.
    static bool make(const QString& file, const QString& mode)
    {
        return SQLiteTestFiles::makeDatabase(file, mode, 3000);
    }
    // Tells the other program `command`; a failure ends the test.
    QString tell(const QString& command)
    {
        const std::optional<QString> answer = other.run(command);
        if (!answer) {
            ADD_FAILURE() << command.toStdString() << ": " << other.failure().toStdString();
            return {};
        }
        return *answer;
    }
    // What the other program finds in its file: rows matching `where`, opened as any
    // program opens it (a journal left hot is rolled back by that opening).
    qint64 count(const QString& file, const QString& where) { return tell("count " + file + ' ' + where).toLongLong(); }
    QString integrity(const QString& file) { return tell("integrity " + file); }
    // The other program's copy of `file` at `copy`, as sync tools and editors write one, with
    // a commit of its own (the row -1) and, `grown`, 500 rows more (a larger file than the
    // one it is to replace); answers its rows (0 when it could not be made).
    qint64 copyWithACommit(const QString& file, const QString& copy, bool grown)
    {
        if (!QFile::copy(file, copy))
            return 0;
        tell("commit " + copy + " -1");
        if (grown
            && !SQLiteTestFiles::runScript(
                copy, QStringLiteral("INSERT INTO t(a) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                     "WHERE x < 500) SELECT -1000 - x FROM c")))
            return 0;
        return SQLiteTestFiles::valueAt(copy, QStringLiteral("SELECT count(*) FROM t")).toLongLong();
    }

    QTemporaryDir dir;
    ActingProgram other;
};

// The other program.
TEST(ActingProgramChild, DoesWhatItIsTold)
{
    if (qEnvironmentVariableIsEmpty("TABULO_ACTING_PROGRAM"))
        GTEST_SKIP() << "runs only as the child of the tests of saves";
    char line[8192];
    while (std::fgets(line, sizeof line, stdin)) {
        const QStringList words = QString::fromUtf8(line).trimmed().split(QLatin1Char(' '));
        const QString& verb = words.value(0);
        const QByteArray first = QFile::encodeName(words.value(1));
        const QByteArray second = QFile::encodeName(words.value(2));
        QString failure;
        QString answer;
        const auto sqlite = [&](const QString& sql, bool read, const QString& on = QString()) {
            auto db = SQLiteConnection::databaseWithPath(on.isEmpty() ? words.value(1) : on);
            if (!db->openExisting() || !db->executeUpdate(QStringLiteral("PRAGMA busy_timeout = 10000"))) {
                failure = db->lastErrorMessage();
                return;
            }
            if (read) {
                auto cursor = db->executeQuery(sql);
                if (cursor && cursor->next())
                    answer = cursor->value(0).toString();
                else
                    failure = db->lastErrorMessage();
            } else if (!db->executeUpdate(sql)) {
                failure = db->lastErrorMessage();
            }
            db->close();
        };
        const auto system = [&](bool done) {
            if (!done)
                failure = QString::fromLocal8Bit(std::strerror(errno));
        };
        if (verb == QLatin1String("retarget")) {
            const QByteArray fresh = first + ".new";
            ::unlink(fresh.constData());
            system(::symlink(second.constData(), fresh.constData()) == 0
                   && ::rename(fresh.constData(), first.constData()) == 0);
        } else if (verb == QLatin1String("rename")) {
            system(::rename(first.constData(), second.constData()) == 0);
        } else if (verb == QLatin1String("remove")) {
            system(::unlink(first.constData()) == 0);
        } else if (verb == QLatin1String("truncate")) {
            system(::truncate(first.constData(), off_t(words.value(2).toLongLong())) == 0);
        } else if (verb == QLatin1String("commit")) {
            sqlite(QStringLiteral("INSERT INTO t(a) VALUES (%1)").arg(words.value(2).toLongLong()), false);
        } else if (verb == QLatin1String("count")) {
            sqlite(QStringLiteral("SELECT count(*) FROM t WHERE ") + words.mid(2).join(QLatin1Char(' ')), true);
        } else if (verb == QLatin1String("integrity")) {
            sqlite(QStringLiteral("PRAGMA integrity_check"), true);
        } else if (verb == QLatin1String("immutable")) {
            system(setImmutable(words.value(1), words.value(2) == QLatin1String("1")));
        } else if (verb == QLatin1String("replace")) {
            std::printf("ok\n");
            std::fflush(stdout);
            ::usleep(useconds_t(words.value(3).toLongLong()));
            // When the rename returned: it may wait for the disk for milliseconds (behind a
            // flush) before it acts, and the name has changed once it returns.
            const bool renamed = ::rename(first.constData(), second.constData()) == 0;
            const qint64 when = monotonicNs();
            if (!renamed) {
                system(false);
            } else {
                sqlite(QStringLiteral("SELECT count(*) FROM t WHERE a = -1"), true, words.value(2));
                const QString rows = answer;
                answer.clear();
                if (failure.isEmpty())
                    sqlite(QStringLiteral("PRAGMA integrity_check"), true, words.value(2));
                answer = QStringLiteral("%1 %2 %3").arg(when).arg(rows.isEmpty() ? QStringLiteral("-1") : rows,
                                                          answer.isEmpty() ? failure.simplified() : answer);
                failure.clear();
            }
        } else if (verb == QLatin1String("chmod")) {
            system(::chmod(first.constData(), mode_t(words.value(2).toUInt(nullptr, 8))) == 0);
        } else {
            failure = QStringLiteral("unknown command");
        }
        if (failure.isEmpty())
            std::printf("ok %s\n", answer.toUtf8().constData());
        else
            std::printf("failed %s\n", failure.simplified().toUtf8().constData());
        std::fflush(stdout);
    }
}

struct LinkCase
{
    const char* mode;
    Moment moment;
};

void PrintTo(const LinkCase& value, std::ostream* os)
{
    *os << value.mode << "_" << nameOf(value.moment);
}

class LinkRetargetedTest : public DuringASaveTest, public ::testing::WithParamInterface<LinkCase>
{
};

// The document opened "link.db", a symbolic link to a.db; another program points the link at
// its own b.db (made from a.db, with a commit of its own, so that its header looks alike)
// at one moment of the save. b.db is never written; the save says the link moved, and
// keeps the changes. Only once the write is committed into a.db is a.db changed, and the
// save says so.
TEST_P(LinkRetargetedTest, TheOtherFileIsNeverWrittenAndTheSaveSaysWhere)
{
    const LinkCase param = GetParam();
    const QString mode = QString::fromLatin1(param.mode);
    const QString a = path("a.db");
    const QString b = path("b.db");
    const QString link = path("link.db");
    ASSERT_TRUE(make(a, mode));
    ASSERT_TRUE(QFile::copy(a, b));
    tell("commit " + b + " -7");
    tell("commit " + a + " 0");
    ASSERT_EQ(::symlink(QFile::encodeName(a).constData(), QFile::encodeName(link).constData()), 0);
    Document document;
    ASSERT_TRUE(document.open(link)) << document.said();

    const bool saved = document.save(link, param.moment, [&] { tell("retarget " + link + ' ' + b); });
    ASSERT_TRUE(document.reached) << "the save never reached " << nameOf(param.moment);
    EXPECT_FALSE(saved);
    EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Changed) << document.said();
    EXPECT_EQ(document.ownRows(), 100) << "the document keeps its changes";
    // b.db, the other program's, as it left it.
    EXPECT_EQ(count(b, QStringLiteral("a = -7")), 1);
    EXPECT_EQ(count(b, QStringLiteral("a >= 100000")), 0);
    EXPECT_EQ(integrity(b), QStringLiteral("ok"));
    // a.db holds the save only where the save says it went there.
    const bool committed = param.moment == Moment::Committed;
    EXPECT_EQ(count(a, QStringLiteral("a >= 100000")), committed ? 100 : 0);
    EXPECT_EQ(integrity(a), QStringLiteral("ok"));
    if (param.moment != Moment::Started) {
        EXPECT_TRUE(document.error.localizedDescription().contains(QStringLiteral("the link “link.db” was pointed at")))
            << document.said();
        EXPECT_EQ(document.error.localizedDescription().contains(QStringLiteral("the changes went into “a.db”")),
                  committed)
            << document.said();
    }
    // The next save asks rather than writing anywhere.
    EXPECT_FALSE(document.copy.saveTo(link, &document.error, true, false, &document.outcome, false));
    EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Changed);
    EXPECT_EQ(count(b, QStringLiteral("a >= 100000")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LinkRetargetedTest,
    ::testing::Values(LinkCase{"delete", Moment::Started}, LinkCase{"delete", Moment::Locked},
                      LinkCase{"delete", Moment::JournalCounts}, LinkCase{"delete", Moment::PagesWritten},
                      LinkCase{"delete", Moment::Committed}, LinkCase{"wal", Moment::Started},
                      LinkCase{"wal", Moment::Locked}, LinkCase{"wal", Moment::PagesWritten},
                      LinkCase{"wal", Moment::Committed}));

class RenamedOverInWalModeTest : public DuringASaveTest, public ::testing::WithParamInterface<Moment>
{
};

void PrintTo(Moment moment, std::ostream* os)
{
    *os << nameOf(moment);
}

// WAL mode: another program renames its copy (with a commit of its own) over the file at
// one moment of the save, and commits to the file it put there (at once where the save
// lets it, else once the save has ended). The save never says "saved"; until it commits,
// the other program's file keeps every commit; once it has committed, the file that took
// the name shares the log beside the name with the save, and the save says that file may
// hold part of it.
TEST_P(RenamedOverInWalModeTest, TheSaveNeverSaysSavedAndTellsWhenTheOtherFileIsAtRisk)
{
    const Moment moment = GetParam();
    const QString file = path("u.db");
    const QString copy = path("u.db.copy");
    ASSERT_TRUE(make(file, QStringLiteral("wal")));
    ASSERT_TRUE(QFile::copy(file, copy));
    tell("commit " + copy + " -1");
    Document document;
    ASSERT_TRUE(document.open(file)) << document.said();
    // While the save holds the log's write lock, a commit would wait for it: the save waits
    // for the other program meanwhile.
    const bool commitsAtOnce = moment == Moment::Started || moment == Moment::Committed;
    const bool saved = document.save(file, moment, [&] {
        tell("rename " + copy + ' ' + file);
        if (commitsAtOnce)
            tell("commit " + file + " -2");
    });
    ASSERT_TRUE(document.reached);
    if (!commitsAtOnce)
        tell("commit " + file + " -2");
    EXPECT_FALSE(saved);
    EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Changed) << document.said();
    EXPECT_EQ(document.ownRows(), 100);
    if (moment == Moment::Committed) {
        EXPECT_TRUE(document.error.localizedDescription().contains(QStringLiteral("another program replaced the file")))
            << document.said();
        EXPECT_TRUE(document.error.localizedDescription().contains(QStringLiteral("may hold part of the save")))
            << document.said();
    } else {
        EXPECT_EQ(count(file, QStringLiteral("a IN (-1, -2)")), 2) << document.said();
        EXPECT_EQ(count(file, QStringLiteral("a >= 100000")), 0);
        EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    }
    EXPECT_FALSE(document.copy.saveTo(file, &document.error, true, false, &document.outcome, false));
    EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Changed);
}

INSTANTIATE_TEST_SUITE_P(Moments, RenamedOverInWalModeTest,
                         ::testing::Values(Moment::Started, Moment::Locked, Moment::PagesWritten, Moment::Committed));

struct CutCase
{
    Moment moment;
    // What is left of the file: none, or half of it.
    bool half;
    const char* mode = "delete";
};

void PrintTo(const CutCase& value, std::ostream* os)
{
    *os << value.mode << "_" << nameOf(value.moment) << (value.half ? "_half" : "_empty");
}

class CutShortTest : public DuringASaveTest, public ::testing::WithParamInterface<CutCase>
{
};

// Another program cuts the file short during a save: before it writes (a change of the file
// like any other), while its journal counts, right after it committed, or as it ends (its
// last look, in either journal mode, finds the file shorter than it states). The save says so
// instead of "saved", the document keeps its changes, and replacing the file with them (the
// user's answer) makes it whole, even where SQLite finds the file malformed.
TEST_P(CutShortTest, TheSaveSaysTheFileWasCutShortAndKeepsTheChanges)
{
    const CutCase param = GetParam();
    const QString file = path("u.db");
    ASSERT_TRUE(make(file, QString::fromLatin1(param.mode)));
    const qint64 size = QFileInfo(file).size();
    // (A save that rewrites every page makes a cut file whole again: it is saved.)
    Document document;
    ASSERT_TRUE(document.open(file, false)) << document.said();
    const bool saved = document.save(file, param.moment, [&] {
        tell("truncate " + file + ' ' + QString::number(param.half ? size / 2 : 0));
    });
    ASSERT_TRUE(document.reached);
    EXPECT_FALSE(saved);
    EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Changed) << document.said();
    const bool beforeWriting = param.moment == Moment::Started || param.moment == Moment::Locked;
    EXPECT_TRUE(document.error.localizedDescription().contains(
        beforeWriting ? QStringLiteral("the file was changed by another program")
                      : QStringLiteral("another program cut the file short")))
        << document.said();
    EXPECT_EQ(document.ownRows(), 100);
    // Replace: the whole file again, from the document.
    ASSERT_TRUE(document.copy.saveTo(file, &document.error, true, true, &document.outcome, false)) << document.said();
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    EXPECT_EQ(count(file, QStringLiteral("a >= 100000")), 100);
    EXPECT_EQ(count(file, QStringLiteral("1")), 3100);
}

INSTANTIATE_TEST_SUITE_P(Moments, CutShortTest,
                         ::testing::Values(CutCase{Moment::Started, false}, CutCase{Moment::Started, true},
                                           CutCase{Moment::Locked, true}, CutCase{Moment::JournalCounts, false},
                                           CutCase{Moment::JournalCounts, true},
                                           CutCase{Moment::PagesWritten, true}, CutCase{Moment::Committed, false},
                                           CutCase{Moment::Finished, true}, CutCase{Moment::Finished, true, "wal"}));

struct RenameCase
{
    Moment moment;
    // The other program's copy grew with its commit (its file is larger than the one it
    // replaces: a journal rolled back into it cuts it to the old size).
    bool grown;
    // The other program opens its file right after the rename, inside the save.
    bool readsAtOnce;
    // The document changed the page size before the save, so that every page is written.
    bool pageSizeChanged = false;
};

void PrintTo(const RenameCase& value, std::ostream* os)
{
    *os << nameOf(value.moment) << (value.grown ? "_grown" : "_same") << (value.readsAtOnce ? "_readsAtOnce" : "")
        << (value.pageSizeChanged ? "_pageSizeChanged" : "");
}

class RenamedOverWhileTheJournalCountsTest : public DuringASaveTest, public ::testing::WithParamInterface<RenameCase>
{
};

// Rollback-journal mode: another program renames its copy (with a commit of its own) over
// the file while the save's journal counts. The journal is taken back: the other program,
// opening its file afterwards, finds its commit. One that opens its file at once, racing
// the save, may have the journal rolled back into it; the save never says the other file
// was left as it was unless it was.
TEST_P(RenamedOverWhileTheJournalCountsTest, TheJournalIsTakenBackOrTheUserIsToldItMayHaveBeenUsed)
{
    const RenameCase param = GetParam();
    const QString file = path("u.db");
    const QString copy = path("u.db.copy");
    ASSERT_TRUE(make(file, QStringLiteral("delete")));
    const qint64 otherRows = copyWithACommit(file, copy, param.grown);
    ASSERT_GT(otherRows, 0);
    Document document;
    ASSERT_TRUE(document.open(file)) << document.said();
    if (param.pageSizeChanged) {
        ASSERT_TRUE(document.copy.database()->executeUpdate(QStringLiteral("PRAGMA page_size = 8192")));
        ASSERT_TRUE(document.copy.database()->executeUpdate(QStringLiteral("VACUUM")));
    }
    qint64 seenAtOnce = -1;
    const bool saved = document.save(file, param.moment, [&] {
        tell("rename " + copy + ' ' + file);
        // (Racing the save, its read may meet an error of SQLite's: the journal it was
        // rolling back taken away under it. What its file holds tells the rest.)
        if (param.readsAtOnce) {
            const std::optional<QString> seen = other.run("count " + file + " a = -1");
            seenAtOnce = seen ? seen->toLongLong() : -2;
        }
    });
    ASSERT_TRUE(document.reached);
    EXPECT_FALSE(saved);
    EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Changed) << document.said();
    EXPECT_EQ(document.ownRows(), 100);
    EXPECT_TRUE(document.error.localizedDescription().contains(QStringLiteral("another program replaced the file")))
        << document.said();
    const bool intact = count(file, QStringLiteral("a = -1")) == 1 && integrity(file) == QLatin1String("ok")
                        && count(file, QStringLiteral("1")) == otherRows && seenAtOnce != 0;
    const bool toldLeftAsItWas = document.error.localizedDescription().contains(QStringLiteral("left as it was"));
    const bool toldMayHave = document.error.localizedDescription().contains(QStringLiteral("may have been rolled back"));
    EXPECT_TRUE(toldLeftAsItWas != toldMayHave) << document.said();
    if (!param.readsAtOnce) {
        // Nobody opened the file before the save took its journal back.
        EXPECT_TRUE(intact);
        EXPECT_TRUE(toldLeftAsItWas) << document.said();
    } else {
        EXPECT_TRUE(intact || toldMayHave) << "the other program's file was damaged without a word: "
                                           << document.said();
        std::printf("[ figures ] %s: the other program's file %s; the save said: %s\n",
                    ::testing::PrintToString(param).c_str(), intact ? "intact" : "rolled back", document.said().c_str());
    }
    EXPECT_FALSE(document.copy.saveTo(file, &document.error, true, false, &document.outcome, false));
    EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Changed);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RenamedOverWhileTheJournalCountsTest,
    ::testing::Values(RenameCase{Moment::JournalCounts, false, false}, RenameCase{Moment::JournalCounts, true, false},
                      RenameCase{Moment::PagesWritten, true, false}, RenameCase{Moment::JournalCounts, false, true},
                      RenameCase{Moment::JournalCounts, true, true}, RenameCase{Moment::PagesWritten, true, true},
                      RenameCase{Moment::JournalCounts, true, false, true},
                      RenameCase{Moment::PagesWritten, true, false, true},
                      RenameCase{Moment::JournalCounts, true, true, true}));

struct UnwritableCase
{
    // The file itself, or its folder.
    bool folder;
    Moment moment;
};

void PrintTo(const UnwritableCase& value, std::ostream* os)
{
    *os << (value.folder ? "folder_" : "file_") << nameOf(value.moment);
}

class UnwritableTest : public DuringASaveTest, public ::testing::WithParamInterface<UnwritableCase>
{
};

// The file, or its folder, made unwritable during a save (the save cannot write its pages,
// or cannot remove its journal: a hot journal is left): the save fails and says so. Once
// writable again, the next save goes in: nobody else changed the file.
TEST_P(UnwritableTest, OnceWritableAgainTheNextSaveGoesIn)
{
    const UnwritableCase param = GetParam();
    const QString folder = path("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("u.db"));
    ASSERT_TRUE(make(file, QStringLiteral("delete")));
    const QString target = param.folder ? folder : file;
    // Root writes past any mode: only the immutable attribute stops it.
    const bool immutable = canMakeImmutable(folder);
    if (!immutable && ::geteuid() == 0)
        GTEST_SKIP() << "root, on a file system without the immutable attribute: nothing makes the file unwritable";
    if (!immutable && !param.folder && param.moment != Moment::Started)
        GTEST_SKIP() << "without the immutable attribute, a mode taken away does not stop a descriptor already open";
    if (!immutable)
        std::printf("[ note ] the immutable attribute is out of reach here: a read-only mode stands in for it\n");
    const auto unwritable = [&](bool on) {
        if (immutable)
            tell("immutable " + target + (on ? " 1" : " 0"));
        else
            tell("chmod " + target + (on ? (param.folder ? " 555" : " 444") : (param.folder ? " 755" : " 644")));
    };
    Document document;
    ASSERT_TRUE(document.open(file)) << document.said();
    const bool saved = document.save(file, param.moment, [&] { unwritable(true); });
    unwritable(false);
    ASSERT_TRUE(document.reached);
    EXPECT_FALSE(saved);
    EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Failed) << document.said();
    EXPECT_TRUE(document.error.localizedDescription().contains(QStringLiteral("could not be saved"))) << document.said();
    EXPECT_EQ(document.ownRows(), 100);
    // Any program's opening rolls a journal left hot back: the file as it was.
    EXPECT_EQ(count(file, QStringLiteral("a >= 100000")), 0);
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));

    EXPECT_TRUE(document.copy.saveTo(file, &document.error, true, false, &document.outcome, false)) << document.said();
    EXPECT_EQ(count(file, QStringLiteral("a >= 100000")), 100);
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(Moments, UnwritableTest,
                         ::testing::Values(UnwritableCase{false, Moment::Started},
                                           UnwritableCase{false, Moment::JournalCounts},
                                           UnwritableCase{true, Moment::Started},
                                           UnwritableCase{true, Moment::JournalCounts},
                                           UnwritableCase{true, Moment::PagesWritten}));

// A program that saves by writing a copy and renaming it over the file (editors and sync
// tools do), at a random moment of a save, and that reads its file at once afterwards, as
// it goes on working. Tallied by where the rename fell (by when it returned: before the save
// locked the file, locked with the journal not counting yet, while it counts, after the
// commit; the journal's header makes it count a little before the moment is heard, once
// flushed): how often the other program's file was damaged anyway (rows lost or malformed
// when read afterwards), how often only its read at once failed (its file intact), and
// whether the save said so. The oracle: no damage without a word; never "saved" unless the
// file the name led to held the save. TABULO_RENAME_WINDOW_ROUNDS and
// TABULO_RENAME_WINDOW_SEED set a longer run; TABULO_RENAME_WINDOW_VERBOSE prints every
// round that damaged something.
TEST_F(DuringASaveTest, RenamesAtRandomMomentsDamageNothingWithoutAWord)
{
    const int rounds = qEnvironmentVariableIsSet("TABULO_RENAME_WINDOW_ROUNDS")
                           ? qEnvironmentVariableIntValue("TABULO_RENAME_WINDOW_ROUNDS")
                           : 8;
    const quint64 seed = qEnvironmentVariableIsSet("TABULO_RENAME_WINDOW_SEED")
                             ? qEnvironmentVariable("TABULO_RENAME_WINDOW_SEED").toULongLong()
                             : 8191;
    const bool verbose = qEnvironmentVariableIsSet("TABULO_RENAME_WINDOW_VERBOSE");
    std::mt19937_64 random(seed);
    enum Phase { BeforeLock, Locked, Counting, AfterCommit, Phases };
    static const char* const phaseNames[Phases] = {"before the lock", "locked, journal not counting",
                                                   "journal counting", "after the commit"};
    struct Tally
    {
        int renames = 0;
        int fileDamaged = 0;
        int readFailed = 0;
        int told = 0;
        int saved = 0;
    };
    std::array<Tally, Phases> tallies {};
    int silent = 0;
    qint64 saveUs = 0;
    std::vector<qint64> durationsUs;
    for (int round = 0; round < rounds; ++round) {
        const QString folder = dir.filePath(QStringLiteral("round-%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("u.db"));
        const QString copy = QDir(folder).filePath(QStringLiteral("u.db.copy"));
        ASSERT_TRUE(make(file, QStringLiteral("delete")));
        const qint64 otherRows = copyWithACommit(file, copy, random() % 2 == 0);
        ASSERT_GT(otherRows, 0);
        Document document;
        ASSERT_TRUE(document.open(file, random() % 2 == 0)) << document.said();
        // The first round, undisturbed, times a save; the others rename at a moment within
        // one (or a little after), as long as the saves so far took, halfway.
        std::array<std::atomic<qint64>, size_t(Moment::Finished) + 1> heard {};
        SQLiteFileSaver::setMomentObserver([&](Moment moment) { heard[size_t(moment)] = monotonicNs(); });
        std::vector<qint64> sorted = durationsUs;
        std::sort(sorted.begin(), sorted.end());
        saveUs = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        const qint64 delayUs = round == 0 ? 0 : qint64(random() % quint64(saveUs * 12 / 10 + 1));
        if (round > 0) {
            ASSERT_TRUE(other.tell(QStringLiteral("replace %1 %2 %3").arg(copy, file).arg(delayUs)));
            ASSERT_TRUE(other.answer()) << other.failure().toStdString();
        }
        const qint64 started = monotonicNs();
        const bool wasSaved = document.copy.saveTo(file, &document.error, true, false, &document.outcome, false);
        const qint64 ended = monotonicNs();
        SQLiteFileSaver::setMomentObserver({});
        if (round == 0 || wasSaved)
            durationsUs.push_back((ended - started) / 1000);
        if (round == 0) {
            ASSERT_TRUE(wasSaved) << document.said();
            continue;
        }
        const std::optional<QString> report = other.answer();
        ASSERT_TRUE(report) << other.failure().toStdString();
        const QStringList words = report->split(QLatin1Char(' '));
        const qint64 renamedAt = words.value(0).toLongLong();
        const qint64 locked = heard[size_t(Moment::Locked)];
        const qint64 counts = heard[size_t(Moment::JournalCounts)];
        const qint64 committed = heard[size_t(Moment::Committed)];
        const Phase phase = locked == 0 || renamedAt < locked           ? BeforeLock
                            : counts == 0 || renamedAt < counts         ? Locked
                            : committed == 0 || renamedAt <= committed ? Counting
                                                                        : AfterCommit;
        const QString integrityNow = integrity(file);
        const qint64 rowsNow = integrityNow == QLatin1String("ok") ? count(file, QStringLiteral("1")) : -1;
        const bool fileIntact = rowsNow == otherRows;
        const bool readAtOnce = words.value(1) == QLatin1String("1") && words.value(2) == QLatin1String("ok");
        const bool may = document.error.localizedDescription().contains(QStringLiteral("may have been rolled back"));
        Tally& tally = tallies[phase];
        ++tally.renames;
        tally.fileDamaged += fileIntact ? 0 : 1;
        tally.readFailed += fileIntact && !readAtOnce ? 1 : 0;
        tally.told += may ? 1 : 0;
        tally.saved += wasSaved ? 1 : 0;
        const auto usAfterStart = [&](qint64 at) { return static_cast<long long>(at ? (at - started) / 1000 : -1); };
        const std::string told = wasSaved ? std::string("saved") : document.said();
        if ((!fileIntact || !readAtOnce) && verbose)
            std::printf("[ damaged ] round %d (%s): renamed %lld us after the save began (locked at %lld us, the "
                        "journal counted at %lld us, committed at %lld us, ended at %lld us); it read at once: %s; "
                        "now %lld rows of %lld, %s; the save said: %s\n",
                        round, phaseNames[phase], usAfterStart(renamedAt), usAfterStart(locked), usAfterStart(counts),
                        usAfterStart(committed), usAfterStart(ended), qPrintable(words.mid(1).join(QLatin1Char(' '))),
                        static_cast<long long>(rowsNow), static_cast<long long>(otherRows), qPrintable(integrityNow),
                        told.c_str());
        if ((!fileIntact || !readAtOnce) && !may) {
            ++silent;
            ADD_FAILURE() << "round " << round << " (rename " << delayUs << " us into the save, returned "
                          << usAfterStart(renamedAt) << " us after it began; locked at " << usAfterStart(locked)
                          << " us, the journal counted from " << usAfterStart(counts) << " us to "
                          << usAfterStart(committed) << " us; it ended at " << usAfterStart(ended)
                          << " us): the other program's file was damaged without a word (it read "
                          << report->toStdString() << ", now " << rowsNow << " rows of " << otherRows << ", "
                          << integrityNow.toStdString() << "); the save said: " << told;
        }
        if (wasSaved && renamedAt > started && renamedAt < ended && phase != AfterCommit)
            ADD_FAILURE() << "round " << round << ": saved although the file was replaced before the commit";
    }
    Tally all;
    for (const Tally& tally : tallies) {
        all.renames += tally.renames;
        all.fileDamaged += tally.fileDamaged;
        all.readFailed += tally.readFailed;
        all.told += tally.told;
        all.saved += tally.saved;
    }
    std::printf("[ figures ] seed %llu, %d renames at random moments of a save (%lld us long, halfway): the other "
                "program's file damaged %d times, only its read at once failed %d times, the save said it may have "
                "been %d times, damaged without a word %d times, %d saved\n",
                static_cast<unsigned long long>(seed), all.renames, static_cast<long long>(saveUs), all.fileDamaged,
                all.readFailed, all.told, silent, all.saved);
    std::printf("%-30s %8s %12s %12s %6s %6s\n", "the rename fell", "renames", "file damaged", "read failed", "told",
                "saved");
    for (int phase = 0; phase < Phases; ++phase)
        std::printf("%-30s %8d %12d %12d %6d %6d\n", phaseNames[phase], tallies[phase].renames,
                    tallies[phase].fileDamaged, tallies[phase].readFailed, tallies[phase].told, tallies[phase].saved);
    RecordProperty("inWindow", tallies[Counting].renames);
    RecordProperty("damaged", all.fileDamaged);
    EXPECT_EQ(silent, 0);
}

} // namespace DuringASave
