// The sample database that comes with the program, copied out as the welcome window does.
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSampleDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads a whole result into memory, one list of column values per row. A query that gives no
// cursor yields an empty list, just like one without rows.
QList<QVariantList> rows(SQLiteConnection& db, const QString& sql)
{
    QList<QVariantList> result;
    auto cursor = db.executeQuery(sql);
    while (cursor && cursor->next()) {
        QVariantList row;
        for (int i = 0; i < cursor->columnCount(); ++i)
            row << cursor->value(i);
        result << row;
    }
    return result;
}

} // namespace

TEST(SampleDatabase, ACopyIsAWritableFilmRentalDatabaseWithCleanReferences)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sakila.sqlite3"));
    ASSERT_TRUE(SQLiteSampleDatabase::copyTo(path));
    EXPECT_TRUE(QFileInfo(path).permissions().testFlag(QFileDevice::WriteOwner))
        << "the compiled-in file is read-only; its copy must not be";

    auto db = SQLiteConnection::databaseWithPath(path);
    ASSERT_TRUE(db->open());
    // SQLite answers with the single row "ok" when it finds no damage.
    EXPECT_EQ(rows(*db, QStringLiteral("PRAGMA integrity_check")), (QList<QVariantList>{{QStringLiteral("ok")}}));
    EXPECT_TRUE(rows(*db, QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    // The name filter drops SQLite's own entries, such as automatic indexes. Sorting by type fixes
    // the row order that the expected list relies on.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT type, count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                                       "GROUP BY type ORDER BY type")),
              (QList<QVariantList>{{QStringLiteral("index"), qint64(13)},
                                   {QStringLiteral("table"), qint64(15)},
                                   {QStringLiteral("trigger"), qint64(4)},
                                   {QStringLiteral("view"), qint64(5)}}));
    const QList<QVariantList> counts = rows(
        *db, QStringLiteral("SELECT (SELECT count(*) FROM film), (SELECT count(*) FROM customer), "
                            "(SELECT count(*) FROM rental), (SELECT count(*) FROM payment)"));
    // Stops the test here if the row is absent, since first() needs a non-empty list.
    ASSERT_EQ(counts.size(), 1);
    for (const QVariant& count : counts.first())
        EXPECT_GE(count.toLongLong(), 500);
    // The views read across the tables.
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT count(*) FROM sales_by_store")), (QList<QVariantList>{{qint64(2)}}));
    EXPECT_EQ(rows(*db, QStringLiteral("SELECT count(*) FROM customer_list")), (QList<QVariantList>{{qint64(600)}}));
    // And the triggers work in a copy.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("UPDATE customer SET email = 'x@example.com' WHERE customer_id = 1")));
    // The update sets only the email, so a changed time stamp has to come from a trigger.
    EXPECT_NE(rows(*db, QStringLiteral("SELECT last_update FROM customer WHERE customer_id = 1")),
              (QList<QVariantList>{{QStringLiteral("2023-01-01 00:00:00")}}));
}

TEST(SampleDatabase, ACopyReplacesAnOlderDatabaseAndItsStaleCompanions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sakila.sqlite3"));
    // Puts junk in place of the database and two of its side files. SQLite finds these by name
    // beside the database and may replay them, so leftovers could spoil a new copy. Each QFile
    // closes at the end of its pass, which flushes the text before the copy starts.
    for (const QString& name : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-journal")}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left from before");
    }
    ASSERT_TRUE(SQLiteSampleDatabase::copyTo(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The header is 16 bytes long: these 15 characters and a closing zero byte, which startsWith()
    // does not compare.
    EXPECT_TRUE(copy.read(16).startsWith("SQLite format 3"));
}

TEST(SampleDatabase, TheCheckReadsEverySampleOfTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(SQLiteSampleDatabase::copyTo(dir.filePath(QStringLiteral("one.sqlite3"))));
    ASSERT_TRUE(SQLiteSampleDatabase::copyTo(dir.filePath(QStringLiteral("two.sqlite3"))));
    ASSERT_TRUE(SQLiteSampleDatabase::copyTo(dir.filePath(QStringLiteral("skipped.db"))));
    QFile empty(dir.filePath(QStringLiteral("empty.sqlite3")));
    // Opening for writing creates a file of zero bytes, which SQLite accepts as a database with no
    // schema.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    const QList<SQLiteSampleDatabase::CheckedSample> checked = SQLiteSampleDatabase::testSampleDatabases(dir.path());
    // Four files exist, but the one ending in .db is not picked up.
    ASSERT_EQ(checked.size(), 3);
    EXPECT_EQ(QFileInfo(checked.at(0).path).fileName(), QStringLiteral("empty.sqlite3"));
    EXPECT_TRUE(checked.at(0).opened);
    EXPECT_EQ(checked.at(0).entries, 0) << "no schema, nothing read";
    for (const int index : {1, 2}) {
        EXPECT_TRUE(checked.at(index).opened);
        // 20 entries, matching the table and view counts of the first test; the 13 indexes and 4
        // triggers are not part of it.
        EXPECT_EQ(checked.at(index).entries, 15 + 5) << "tables and views";
    }
    EXPECT_TRUE(SQLiteSampleDatabase::testSampleDatabases(dir.filePath(QStringLiteral("missing"))).isEmpty());
}
