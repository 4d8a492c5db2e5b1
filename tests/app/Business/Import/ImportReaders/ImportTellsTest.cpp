// What an import tells: the CSV rows it leaves out (how many, and where the first few
// are), and of a row that fails to be written, its number and each value's column, size
// and first characters, never the whole value. And what the CSV export writes, the import
// reads back: text holding NUL characters too.

#include "CSVExporter.h"
#include "LoggedLines.h"
#include "SQLTableManager.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteConnection.h"
#include "SQLiteImportInserter.h"
#include "SQLiteRowsAsText.h"
#include "SQLiteTable.h"
#include "SQLiteTableExporter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes the bytes as they are and returns the full path. Truncate replaces an earlier file of the
// same name, so a loop can write “rows.csv” anew for each case. The QFile closes when the function
// returns, and only then is all its content sure to be on disk for the reader.
QString writeText(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// Looks the table up by its exact name in a fresh listing of the database and gives nullptr when
// there is none. Callers that dereference the result at once rely on having just created the
// table.
std::shared_ptr<SQLiteTable> tableNamed(SQLiteConnection& connection, const QString& name)
{
    VTError error;
    for (const auto& candidate : SQLTableManager::tablesForDatabase(&connection, nullptr, &error)) {
        if (candidate->name() == name)
            return candidate;
    }
    return nullptr;
}

} // namespace

TEST(ImportTellsTest, CSVRowsOfAnotherLengthAreToldWithTheirLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        QByteArray bytes;
        qsizetype rows;
        QString notice;
    };
    QByteArray many = "a,b\n";
    for (int i = 0; i < 10; ++i)
        many += i % 3 == 0 ? "1\n" : "1,2\n";
    const QList<Case> cases{
        {"one short, one long", "id,name,age\n1,Ann,30\n2,Bob\n3,Cy,40,extra\n4,Di,50\n", 2,
         "“rows.csv”: 2 of its 4 rows are left out of the import: they do not have the 3 fields of its first line "
         "(lines 3 and 4). Only the other 2 rows can be imported."},
        {"a quoted line break counts its lines", "a,b\n\"x\ny\",1\n2\n", 1,
         "“rows.csv”: 1 of its 2 rows are left out of the import: they do not have the 2 fields of its first line "
         "(line 4). Only the other row can be imported."},
        {"the first few of many", many, 6,
         "“rows.csv”: 4 of its 10 rows are left out of the import: they do not have the 2 fields of its first line "
         "(lines 2, 5, 8 and 11). Only the other 6 rows can be imported."},
        {"every row as long as the first", "a,b\n1,2\n", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeText(dir, QStringLiteral("rows.csv"), c.bytes);
        SQLiteImportData data;
        VTError error;
        // Declared before the read and anew for each case, so that the check below is about the
        // notice of this read.
        LoggedLines log;
        ASSERT_TRUE(SQLiteCSVImportReader::readFile(path, {0, QStringLiteral(","), true}, &data, &error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(data.csvRows->rowCount(), c.rows);
        // The last case expects a null QString, which compares equal to an empty one: a file with
        // nothing left out has no notice at all.
        EXPECT_EQ(data.notice, c.notice);
        // The log says it too.
        EXPECT_EQ(log.lines().contains(c.notice), !c.notice.isEmpty());
    }
}

TEST(ImportTellsTest, ARowThatFailsIsLoggedByItsValuesSizesAndFirstCharactersNeverWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::shared_ptr<SQLiteConnection> connection = SQLiteConnection::databaseWithPath(dir.filePath("db.sqlite"));
    ASSERT_TRUE(connection->open());
    VTError error;
    // The CHECK lets “short” through and refuses the large value, so the first row is good and the
    // second one fails.
    ASSERT_TRUE(connection->executeBatch(
        QStringLiteral("CREATE TABLE t(id INTEGER, note TEXT, v TEXT CHECK(length(v) < 100));"), &error));
    // The quotes belong to the CSV, not to the value. What remains is “first”, a line break and
    // “line ”, 11 bytes, and 8 × 1024 × 1024 = 8388608 times “x”: the 8388619 bytes the log must
    // name.
    const QByteArray large = "\"first\nline " + QByteArray(8 * 1024 * 1024, 'x') + "\"";
    const QString path = writeText(dir, QStringLiteral("rows.csv"),
                                   "id,note,v\n1,a,short\n2,NULL," + large + "\n");
    SQLiteImportData data;
    ASSERT_TRUE(SQLiteCSVImportReader::readFile(path, {0, QStringLiteral(","), true}, &data, &error));
    const auto statement = SQLiteImportInserter::statementFor(*tableNamed(*connection, QStringLiteral("t")),
                                                               {"id", "note", "v"});
    ASSERT_TRUE(statement);
    LoggedLines log;
    EXPECT_FALSE(SQLiteImportInserter::insertRows(*connection, *statement, *data.csvRows, 3, {}, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("CHECK constraint failed")))
        << error.localizedDescription().toStdString();
    const QStringList lines = log.lines();
    // The row number counts data rows from 1, without the header. The line break inside the value
    // shows as U+FFFD, so the message stays on one line.
    const QString expected =
        QStringLiteral("Failed to execute query. The failing row was row 2 (“id”: 1 bytes of text, “2”; “note”: NULL; "
                       "“v”: 8388619 bytes of text, “first\uFFFDline xxxxxxxxxxxxxxxxxxxxxxxxxxxxx…”): CHECK "
                       "constraint failed: length(v) < 100");
    EXPECT_TRUE(lines.contains(expected)) << lines.join(QLatin1Char('\n')).left(2000).toStdString();
    // Holds for every logged line, not only the expected one: a value of 8 MB cannot hide in
    // another message.
    for (const QString& line : lines)
        EXPECT_LT(line.size(), 1000);
    // The first row met the CHECK and is gone as well: a failed import leaves none of its rows
    // behind.
    EXPECT_EQ(TestSupport::rowsAsText(*connection, QStringLiteral("SELECT count(*) FROM t")),
              (QList<QStringList>{{"0"}}));
    connection->close();
}

// Text holding NUL characters, as SQLite keeps it, goes out through the CSV export and
// comes back through the import as the same bytes; so do the other characters a text
// may hold.
TEST(ImportTellsTest, WhatTheCSVExportWritesTheImportReadsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::shared_ptr<SQLiteConnection> connection = SQLiteConnection::databaseWithPath(dir.filePath("db.sqlite"));
    ASSERT_TRUE(connection->open());
    VTError error;
    // The casts from blobs put NUL bytes inside, at the end of and all through a text. Row 1 is
    // “a”, three NULs, “b” and one more NUL; code that stops at the first NUL would keep only “a”.
    // Row 3 adds a comma, quotes and CR LF, which the CSV has to quote.
    ASSERT_TRUE(connection->executeBatch(
        QStringLiteral("CREATE TABLE source(id INTEGER, v TEXT);"
                       "INSERT INTO source VALUES(1, CAST(X'610000006200' AS TEXT)),"
                       "(2, CAST(X'000000' AS TEXT)), (3, 'a,\"b\"' || char(13, 10) || 'c'), (4, char(0)),"
                       "(5, CAST(X'00' AS TEXT) || ',' || CAST(X'0000' AS TEXT));"
                       "CREATE TABLE target(id INTEGER, v TEXT);"),
        &error));
    const std::shared_ptr<SQLiteTable> source = tableNamed(*connection, QStringLiteral("source"));
    ASSERT_TRUE(source);
    const SQLiteTableExporter::Result exported =
        SQLiteTableExporter::exportTables(*connection, {source}, {true}, dir.path(), {});
    ASSERT_EQ(exported.writtenFiles.size(), 1) << (exported.errors.isEmpty() ? "" : exported.errors.first().localizedDescription().toStdString());

    SQLiteImportData data;
    ASSERT_TRUE(SQLiteCSVImportReader::readFile(exported.writtenFiles.first(), {0, QStringLiteral("<Auto>"), true}, &data,
                                                &error))
        << error.localizedDescription().toStdString();
    // No notice means that every record came back with two fields: neither the commas nor the line
    // breaks inside values split one.
    EXPECT_TRUE(data.notice.isEmpty()) << data.notice.toStdString();
    const auto statement = SQLiteImportInserter::statementFor(*tableNamed(*connection, QStringLiteral("target")),
                                                               {"id", "v"});
    ASSERT_TRUE(statement);
    ASSERT_TRUE(SQLiteImportInserter::insertRows(*connection, *statement, *data.csvRows, 2, {}, &error))
        << error.localizedDescription().toStdString();
    // Compares bytes in hexadecimal, as a text shown directly could seem to end at its first NUL.
    // Row 1 must give 610000006200 from both tables.
    const QString compare = QStringLiteral("SELECT id, hex(CAST(v AS BLOB)) FROM %1 ORDER BY id");
    EXPECT_EQ(TestSupport::rowsAsText(*connection, compare.arg(QStringLiteral("target"))),
              TestSupport::rowsAsText(*connection, compare.arg(QStringLiteral("source"))));
    connection->close();
}
