// Reading two schemas side by side and where their differences lie.

#include "SQLiteConnection.h"
#include "SQLiteSchemaComparison.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTDispatch.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Kind = VTTextDiff::Operation;

// Runs the script before the read-only connection exists, since that connection could not create
// tables itself. The checks are EXPECT rather than ASSERT because ASSERT needs a function that
// returns void, so a failure here is recorded and the test goes on.
std::shared_ptr<SQLiteConnection> openDatabase(const QString& path, const QString& script = QString())
{
    if (!script.isEmpty()) {
        EXPECT_TRUE(SQLiteTestFiles::runScript(path, script));
    }
    auto db = SQLiteConnection::databaseWithPath(path);
    EXPECT_TRUE(db->openReadOnly());
    return db;
}

// Turns the callback of the asynchronous comparison into a return value by running the event loop
// until the callback has stored a result. If the wait gives up first, the optional stays empty,
// which is why callers assert on it before they read it.
std::optional<SQLiteSchemaComparison::Result> compare(const std::shared_ptr<SQLiteConnection>& source,
                                                      const std::shared_ptr<SQLiteConnection>& target)
{
    std::optional<SQLiteSchemaComparison::Result> result;
    // Has to live until the pump below returns: an answer is dropped once its context is
    // destroyed.
    QObject context;
    SQLiteSchemaComparison::compare(
        source, target, [&](const SQLiteSchemaComparison::Result& r) { result = r; }, &context);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return result.has_value(); }));
    return result;
}

} // namespace

// Each range is a start and a length, counted in the text it marks. Source positions advance over
// Equal and Delete runs, target positions over Equal and Insert runs, and merged positions over
// all three.
TEST(SQLiteSchemaComparisonTest, MarksLieWhereTheRunsAre)
{
    // The runs are Equal a, Delete b, Insert c. Both b and c sit at 1 in their own texts, but in
    // the merged "abc" the deleted b still takes up a place, so c moves to 2.
    const SQLiteSchemaComparison::Marks marks = SQLiteSchemaComparison::marks(VTTextDiff::diff(QStringLiteral("ab"), QStringLiteral("ac")));
    EXPECT_EQ(marks.sourceDeletions, QList<VTRange>{VTRange(1, 1)}) << "b is red on the left";
    EXPECT_EQ(marks.targetInsertions, QList<VTRange>{VTRange(1, 1)}) << "c is green on the right";
    EXPECT_EQ(marks.mergedDeletions, QList<VTRange>{VTRange(1, 1)});
    EXPECT_EQ(marks.mergedInsertions, QList<VTRange>{VTRange(2, 1)}) << "merged: a, then b, then c";

    // Starts and ends with an insertion so that the three counts drift apart. The deleted d is at
    // 3 in "abcde" but at 5 in "xyabcdef", behind the two inserted letters; f is at 6 in "xyabcef"
    // and at 7 in the merged text, behind d.
    const QList<VTTextDiff::Run> runs{{Kind::Insert, QStringLiteral("xy")},
                                            {Kind::Equal, QStringLiteral("abc")},
                                            {Kind::Delete, QStringLiteral("d")},
                                            {Kind::Equal, QStringLiteral("e")},
                                            {Kind::Insert, QStringLiteral("f")}};
    const SQLiteSchemaComparison::Marks more = SQLiteSchemaComparison::marks(runs);
    EXPECT_EQ(more.sourceDeletions, QList<VTRange>{VTRange(3, 1)});
    EXPECT_EQ(more.targetInsertions, (QList<VTRange>{VTRange(0, 2), VTRange(6, 1)}));
    EXPECT_EQ(more.mergedDeletions, QList<VTRange>{VTRange(5, 1)});
    EXPECT_EQ(more.mergedInsertions, (QList<VTRange>{VTRange(0, 2), VTRange(7, 1)}));

    // No runs at all is valid input and gives no marks.
    EXPECT_TRUE(SQLiteSchemaComparison::marks({}).sourceDeletions.isEmpty());

    // Rebuilding the texts from the same runs shows which strings the ranges above index into.
    EXPECT_EQ(SQLiteSchemaComparison::sourceText(runs), QStringLiteral("abcde"));
    EXPECT_EQ(SQLiteSchemaComparison::targetText(runs), QStringLiteral("xyabcef"));
    EXPECT_EQ(SQLiteSchemaComparison::mergedText(runs), QStringLiteral("xyabcdef"));
}

TEST(SQLiteSchemaComparisonTest, OnlyDatabasesThatReadHaveASchema)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner scope closes the file, so its bytes are written out before SQLite reads it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no database, even if it is long enough to have a header of sorts........\n");
    }
    auto notes = SQLiteConnection::databaseWithPath(text);
    ASSERT_TRUE(notes->openReadOnly()) << "SQLite opens lazily";
    // A marker value: after the failed read it must still be there, which shows that a failure
    // does not overwrite the caller's string.
    QString schema = QStringLiteral("unchanged");
    VTError error;
    EXPECT_FALSE(SQLiteSchemaComparison::readSchema(*notes, &schema, &error));
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(schema, QStringLiteral("unchanged"));

    // Creating and dropping a table leaves a file with a proper database header and no schema. It
    // must read as success with an empty text, which replaces the marker.
    auto empty = openDatabase(dir.filePath(QStringLiteral("empty.db")), QStringLiteral("CREATE TABLE x(a); DROP TABLE x;"));
    // Clears the failure from the text file, so that the check below sees just what this read
    // reports.
    error = VTError();
    EXPECT_TRUE(SQLiteSchemaComparison::readSchema(*empty, &schema, &error));
    EXPECT_FALSE(error.isSet());
    EXPECT_EQ(schema, QString());

    // This connection is never opened, so the read has to fail by its return value instead of
    // running a query.
    auto closed = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("closed.db")));
    EXPECT_FALSE(SQLiteSchemaComparison::readSchema(*closed, &schema, &error));
}

TEST(SQLiteSchemaComparisonTest, BothSchemasAreReadAndCompared)
{
    QTemporaryDir dir;
    const QString common = QStringLiteral("CREATE TABLE shared(id INTEGER PRIMARY KEY, name TEXT);");
    auto source = openDatabase(dir.filePath(QStringLiteral("a.db")), common + QStringLiteral("CREATE TABLE mine(a);"));
    auto same = openDatabase(dir.filePath(QStringLiteral("b.db")), common + QStringLiteral("CREATE TABLE mine(a);"));
    auto other = openDatabase(dir.filePath(QStringLiteral("c.db")), common + QStringLiteral("CREATE TABLE theirs(b);"));
    auto empty = openDatabase(dir.filePath(QStringLiteral("d.db")), QStringLiteral("PRAGMA user_version = 1;"));

    const std::optional<SQLiteSchemaComparison::Result> identical = compare(source, same);
    ASSERT_TRUE(identical);
    EXPECT_FALSE(identical->error.isSet());
    EXPECT_EQ(identical->sourceText, identical->targetText);
    // Equal texts come back as a single Equal run, not as an empty list; an empty list is what a
    // failed comparison gives.
    ASSERT_EQ(identical->runs.size(), 1);
    EXPECT_EQ(identical->runs.first().operation, Kind::Equal);

    const std::optional<SQLiteSchemaComparison::Result> different = compare(source, other);
    ASSERT_TRUE(different);
    EXPECT_TRUE(different->sourceText.contains(QStringLiteral("CREATE TABLE mine(a);")));
    EXPECT_TRUE(different->targetText.contains(QStringLiteral("CREATE TABLE theirs(b);")));
    // Joining the runs again must give exactly the texts that were read, so the diff neither loses
    // nor adds a character.
    EXPECT_EQ(SQLiteSchemaComparison::sourceText(different->runs), different->sourceText);
    EXPECT_EQ(SQLiteSchemaComparison::targetText(different->runs), different->targetText);

    const std::optional<SQLiteSchemaComparison::Result> againstEmpty = compare(source, empty);
    ASSERT_TRUE(againstEmpty);
    EXPECT_FALSE(againstEmpty->error.isSet()) << "an empty database is a database";
    EXPECT_EQ(againstEmpty->targetText, QString());
    // Against an empty target the whole source is one Delete run, with no empty Equal or Insert
    // run beside it.
    EXPECT_EQ(againstEmpty->runs, (QList<VTTextDiff::Run>{{Kind::Delete, againstEmpty->sourceText}}));
}

TEST(SQLiteSchemaComparisonTest, AnUnreadableDatabaseIsAnErrorNeverAnEmptySchema)
{
    QTemporaryDir dir;
    auto source = openDatabase(dir.filePath(QStringLiteral("a.db")), QStringLiteral("CREATE TABLE t(a);"));
    const QString junk = dir.filePath(QStringLiteral("junk.db"));
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A block of the letter x has no SQLite header, so the file opens but its first read
        // fails.
        file.write(QByteArray(4096, 'x'));
    }
    auto target = SQLiteConnection::databaseWithPath(junk);
    ASSERT_TRUE(target->openReadOnly());
    // The broken file is tried on both sides. Even when the other side is readable, the result
    // holds neither its text nor any runs, so nobody can take the failure for a schema that was
    // deleted.
    for (const bool sourceFirst : {true, false}) {
        const std::optional<SQLiteSchemaComparison::Result> result = sourceFirst ? compare(source, target) : compare(target, source);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->error.isSet());
        EXPECT_TRUE(result->runs.isEmpty());
        EXPECT_TRUE(result->sourceText.isEmpty());
        EXPECT_TRUE(result->targetText.isEmpty());
    }
}

TEST(SQLiteSchemaComparisonTest, NoAnswerReachesAContextThatHasGone)
{
    QTemporaryDir dir;
    auto source = openDatabase(dir.filePath(QStringLiteral("a.db")), QStringLiteral("CREATE TABLE t(a);"));
    auto target = openDatabase(dir.filePath(QStringLiteral("b.db")), QStringLiteral("CREATE TABLE u(a);"));
    // Declared outside the inner scope because the callback holds a reference to it and could
    // still be called after the context has gone.
    bool called = false;
    {
        // The context is destroyed as soon as the comparison has been started, before this thread
        // runs its event loop again.
        QObject context;
        SQLiteSchemaComparison::compare(source, target, [&](const SQLiteSchemaComparison::Result&) { called = true; },
                                        &context);
    }
    // First the background work has to end, then the event loop gets time to deliver whatever was
    // queued. Without both steps the flag could be false just because the answer was late.
    VTDispatch::pool().waitForDone();
    TestSupport::pumpEvents(100);
    EXPECT_FALSE(called);
}
