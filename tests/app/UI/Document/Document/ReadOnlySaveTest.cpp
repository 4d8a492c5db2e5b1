#include "DocumentTestSupport.h"
#include "FileModesEnforced.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace DocumentTestSupport;

namespace {

// The ways a save reaches the user's file.
enum class Road
{
    // Rollback-journal mode, the page size kept: only the pages that differ.
    PageWriter,
    // The page size changed in the document: every page through SQLite's backup.
    Backup,
    // Write-ahead-log mode: into the log, folded in.
    LogInPlace,
    // A name with no room for "-journal": a copy renamed over the file.
    CopyRenamedOver,
};

struct ReadOnlyCase
{
    const char* name;
    Road road;
    // The file turns read-only only once the document has it open.
    bool whileOpen;
    // Another user's file (writable by that user only) rather than one of mode 0444.
    bool anotherUsers;
};

void PrintTo(const ReadOnlyCase& value, std::ostream* os)
{
    *os << value.name;
}

class ReadOnlySaveTest : public ::testing::TestWithParam<ReadOnlyCase>
{
};

void makeUnwritable(const QByteArray& file, bool anotherUsers)
{
    if (anotherUsers) {
        ASSERT_EQ(::chown(file.constData(), 4242, 4343), 0);
        ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    } else {
        ASSERT_EQ(::chmod(file.constData(), 0444), 0);
    }
}

} // namespace

// A file the user may not write is refused before anything is written beside it: the
// user is told it is read-only (or whose it is), the edits stay in the document, no
// journal is left, and every program can still open the file. Once the file is writable
// again, the same document saves them.
TEST_P(ReadOnlySaveTest, TheSaveIsRefusedBeforeAnyJournalAndTheEditsStay)
{
    const ReadOnlyCase& c = GetParam();
    if (c.anotherUsers && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file away needs root";
    QTemporaryDir dir;
    const QString name = c.road == Road::CopyRenamedOver ? QString(247, QLatin1Char('r')) + QStringLiteral(".db")
                                                         : QStringLiteral("u.db");
    const QString path = dir.filePath(name);
    const QByteArray file = QFile::encodeName(path);
    // Made under a short name: SQLite makes no file whose journal's name is too long.
    const QString made = dir.filePath(QStringLiteral("made.db"));
    ASSERT_TRUE(makeDatabase(made, c.road == Road::LogInPlace ? QStringLiteral("wal") : QStringLiteral("delete")));
    ASSERT_TRUE(QFile::rename(made, path));
    if (!c.whileOpen)
        makeUnwritable(file, c.anotherUsers);

    auto doc = openDocument(path);
    ASSERT_NE(doc->database(), nullptr);
    if (c.road == Road::Backup)
        ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("PRAGMA page_size = 8192")));
    if (c.road == Road::Backup)
        ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("VACUUM")));
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)")));
    doc->updateChangeCount(VTDocument::ChangeDone);
    if (c.whileOpen)
        makeUnwritable(file, c.anotherUsers);

    {
        FileModesEnforced modes;
        ASSERT_TRUE(modes.binds());
        VTError error;
        EXPECT_FALSE(doc->save(&error));
        const QString message = error.localizedDescription();
        EXPECT_TRUE(message.contains(c.anotherUsers ? QStringLiteral("belongs to") : QStringLiteral("read-only")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("still in the document"))) << message.toStdString();
        EXPECT_TRUE(doc->isDocumentEdited());
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
        // Any program still reads the file as it was.
        EXPECT_EQ(SQLiteTestFiles::valueAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 1);

    // Writable again: the edits kept in the document are saved.
    ASSERT_EQ(::chown(file.constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    VTError error;
    EXPECT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 2);
    EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    doc->close();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ReadOnlySaveTest,
    ::testing::Values(ReadOnlyCase{"page_writer_before_open", Road::PageWriter, false, false},
                      ReadOnlyCase{"page_writer_while_open", Road::PageWriter, true, false},
                      ReadOnlyCase{"page_writer_another_users", Road::PageWriter, true, true},
                      ReadOnlyCase{"backup_before_open", Road::Backup, false, false},
                      ReadOnlyCase{"backup_while_open", Road::Backup, true, false},
                      ReadOnlyCase{"log_in_place_before_open", Road::LogInPlace, false, false},
                      ReadOnlyCase{"log_in_place_while_open", Road::LogInPlace, true, false},
                      ReadOnlyCase{"log_in_place_another_users", Road::LogInPlace, false, true},
                      ReadOnlyCase{"copy_renamed_over_before_open", Road::CopyRenamedOver, false, false},
                      ReadOnlyCase{"copy_renamed_over_while_open", Road::CopyRenamedOver, true, false}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });
