// The edges of a save where another program, or the disk, acts at one exact moment: a
// hard link made to a file in write-ahead-log mode while the save holds it, a disk that
// fails while the save folds its log into the file, and a file put at the name between a
// copy's last check and its rename. None is told as saved; each leaves a state the next
// save goes on from.

#include "SQLiteConnection.h"
#include "SQLiteFileLayer.h"
#include "SQLiteFileSaver.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "SQLiteWorkingCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

// Named, not anonymous: the test program's files are compiled as one.
namespace SaveEdges {

using Moment = SQLiteFileSaver::Moment;

// A document on a working copy of `file` with one row added (the value 100007).
struct EdgeDocument
{
    SQLiteWorkingCopy copy;
    VTError error;
    SQLiteWorkingCopy::Written::Outcome outcome = SQLiteWorkingCopy::Written::Failed;

    bool open(const QString& file)
    {
        copy.install(SQLiteWorkingCopy::open(file, &error));
        return copy.database() && copy.database()->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (100007)"));
    }
    // File > Save; `act` runs once at `moment` of it, on the saving thread.
    bool save(const QString& file, Moment moment = Moment::Finished, const std::function<void()>& act = {})
    {
        std::atomic<bool> acted = false;
        SQLiteFileSaver::setMomentObserver([&](Moment reached) {
            if (act && reached == moment && !acted.exchange(true))
                act();
        });
        const bool saved = copy.saveTo(file, &error, true, false, &outcome, false);
        SQLiteFileSaver::setMomentObserver({});
        return saved;
    }
    [[nodiscard]] std::string said() const { return error.localizedDescription().toStdString(); }
    ~EdgeDocument()
    {
        if (copy.database()) {
            copy.database()->close();
            SQLiteWorkingCopy::removeFiles(copy.path());
        }
    }
};

qint64 rowsOf(const QString& file, const QString& where = QStringLiteral("1"))
{
    return SQLiteTestFiles::valueAt(file, QStringLiteral("SELECT count(*) FROM t WHERE ") + where).toLongLong();
}

struct LinkCase
{
    Moment moment;
    // Whether what was written may be in the file (the link came after the first page).
    bool afterWriting;
};

void PrintTo(const LinkCase& value, std::ostream* os)
{
    *os << (value.moment == Moment::Locked ? "Locked" : "PagesWritten");
}

class LinkedWhileHeldTest : public ::testing::TestWithParam<LinkCase>
{
protected:
    QTemporaryDir dir;
};

// Write-ahead-log mode: another name given to the file while the save holds its lock. A
// program that opens that name keeps a log of its own that this save cannot see: the save
// is refused before it writes, or, once it has written, never told as saved.
TEST_P(LinkedWhileHeldTest, TheSaveIsNeverToldAsSaved)
{
    const LinkCase param = GetParam();
    const QString file = dir.filePath(QStringLiteral("u.db"));
    const QString other = dir.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(SQLiteTestFiles::makeDatabase(file, QStringLiteral("wal"), 300));
    EdgeDocument document;
    ASSERT_TRUE(document.open(file)) << document.said();
    bool linked = false;
    EXPECT_FALSE(document.save(file, param.moment, [&] {
        linked = ::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0;
    }));
    ASSERT_TRUE(linked);
    EXPECT_NE(document.outcome, SQLiteWorkingCopy::Written::Saved);
    EXPECT_TRUE(document.error.localizedDescription().contains(QStringLiteral("(a hard link)"))) << document.said();
    if (!param.afterWriting) {
        EXPECT_EQ(rowsOf(file, QStringLiteral("a = 100007")), 0);
    }
    EXPECT_EQ(SQLiteTestFiles::valueAt(file, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Once the other name is gone, the document saves.
    ASSERT_EQ(::unlink(QFile::encodeName(other).constData()), 0);
    if (param.afterWriting) {
        // What was written may be in the file: the document asks before it writes again.
        EXPECT_FALSE(document.save(file));
        EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Changed) << document.said();
    } else {
        EXPECT_TRUE(document.save(file)) << document.said();
        EXPECT_EQ(rowsOf(file, QStringLiteral("a = 100007")), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, LinkedWhileHeldTest,
                         ::testing::Values(LinkCase{Moment::Locked, false}, LinkCase{Moment::PagesWritten, true}));

// Refuses every write into the file it observes while armed.
class FailingDisk : public SQLiteFileLayer::Observer
{
public:
    std::atomic<bool> armed = false;
    std::atomic<int> refused = 0;
    bool willWrite(qint64, qint64, const Reader&) override { return !refuse(); }
    bool willTruncate(qint64, qint64, const Reader&) override { return !refuse(); }

private:
    bool refuse()
    {
        if (!armed)
            return false;
        ++refused;
        return true;
    }
};

// Write-ahead-log mode: the disk fails while the save folds its log into the file. The save
// is committed in the log, where every reader finds it; the state it keeps is the file's
// with that log, which nothing folds in behind it: the next save, the disk well again, goes
// in without a word of another program.
TEST(FailingFoldTest, TheNextSaveGoesInWithoutAWordOfAnotherProgram)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("u.db"));
    ASSERT_TRUE(SQLiteTestFiles::makeDatabase(file, QStringLiteral("wal"), 300));
    ASSERT_NE(SQLiteFileLayer::vfsName(), nullptr);
    auto disk = std::make_shared<FailingDisk>();
    SQLiteFileLayer::observe(file, disk);
    SQLiteFileLayer::setDefault(true);
    {
        EdgeDocument document;
        ASSERT_TRUE(document.open(file)) << document.said();
        EXPECT_TRUE(document.save(file, Moment::Committed, [&] { disk->armed = true; })) << document.said();
        disk->armed = false;
        EXPECT_GT(disk->refused.load(), 0);
        EXPECT_EQ(rowsOf(file, QStringLiteral("a = 100007")), 1);
        ASSERT_TRUE(document.copy.database()->executeUpdate(QStringLiteral("INSERT INTO t(a) VALUES (100008)")));
        EXPECT_TRUE(document.save(file)) << document.said();
        EXPECT_EQ(document.outcome, SQLiteWorkingCopy::Written::Saved);
    }
    SQLiteFileLayer::setDefault(false);
    SQLiteFileLayer::forget(file);
    EXPECT_EQ(rowsOf(file, QStringLiteral("a IN (100007, 100008)")), 2);
    EXPECT_EQ(rowsOf(file), 302);
    EXPECT_EQ(SQLiteTestFiles::valueAt(file, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// A copy renamed over the file: another program puts its own file at the name after the
// copy's last check and before its rename. What the rename takes out is looked at: not the
// file checked, it goes back in its place, and the save says so.
TEST(RenamedOverBeforeTheRenameTest, TheOtherFileGoesBackInItsPlace)
{
    for (const bool otherActs : {false, true}) {
        SCOPED_TRACE(otherActs ? "another program's file put at the name" : "nobody acts");
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.db"));
        const QString target = dir.filePath(QStringLiteral("target.db"));
        const QString others = dir.filePath(QStringLiteral("others.db"));
        ASSERT_TRUE(SQLiteTestFiles::makeDatabase(source, QStringLiteral("delete"), 30));
        ASSERT_TRUE(SQLiteTestFiles::makeDatabase(target, QStringLiteral("delete"), 20));
        ASSERT_TRUE(SQLiteTestFiles::makeDatabase(others, QStringLiteral("delete"), 10));
        struct stat othersFile {};
        ASSERT_EQ(::stat(QFile::encodeName(others).constData(), &othersFile), 0);
        VTError error;
        const bool replaced = SQLiteFileSaver::replace(source, target, &error, nullptr, nullptr, [&](int) {
            return !otherActs
                   || ::rename(QFile::encodeName(others).constData(), QFile::encodeName(target).constData()) == 0;
        });
        if (!otherActs) {
            EXPECT_TRUE(replaced) << error.localizedDescription().toStdString();
            EXPECT_EQ(rowsOf(target), 30);
        } else {
            EXPECT_FALSE(replaced);
            EXPECT_EQ(error.code(), SQLiteFileSaver::NotReachedCode);
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("put back"))) << error.localizedDescription().toStdString();
            struct stat now {};
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &now), 0);
            EXPECT_EQ(now.st_ino, othersFile.st_ino);
            EXPECT_EQ(rowsOf(target), 10);
        }
        // Nothing of the save's is left beside.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, otherActs ? QStringList({QStringLiteral("source.db"), QStringLiteral("target.db")})
                                  : QStringList({QStringLiteral("others.db"), QStringLiteral("source.db"),
                                                 QStringLiteral("target.db")}));
    }
}

} // namespace SaveEdges
