/*
 * Exercises the export of SQLite 3 databases to SQLite 2 files and the way back. Most fixture
 * tests build or copy a source database in a temporary folder, export it with exportFile, then
 * examine the result through SQLite2Reader, through a text dump, or by upgrading a copy to SQLite
 * 3 and comparing it with the source. Two plain tests cover only the texts chosen for doubles,
 * against two readers: readAsSQLite28, which models the old library's arithmetic, and readExactly,
 * which rounds correctly. Doubles are compared by their bits throughout, so one unit in the last
 * place or a lost sign of zero counts as a difference.
 */
#include "SQLite2Format.h"
#include "SQLite2Helper.h"
#include "SQLite2Reader.h"
#include "SQLite2TestFiles.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// How the SQLite 2.8 library reads a number when it computes with it: the digits summed
// in long double, the fraction divided by a long double power of ten, then scaled by the
// exponent in steps of 1e64, 1e16, 1e4 and 10, factors that are double constants (1e64 is
// no exact double) multiplied into a long double.
double readAsSQLite28(const QByteArray& text)
{
    // The loops below look for a character that is not a digit instead of checking a length, so
    // they rely on the NUL that ends the QByteArray's data.
    const char* z = text.constData();
    int sign = 1;
    if (*z == '-') {
        sign = -1;
        ++z;
    } else if (*z == '+') {
        ++z;
    }
    long double value = 0.0;
    while (*z >= '0' && *z <= '9')
        value = value * 10.0 + (*z++ - '0');
    // Fraction digits go on filling the same value while the divisor counts them: "8386.41"
    // becomes 838641 and a divisor of 100. The single division afterwards is part of the rounding
    // being modelled, so don't replace it with adding tenths and hundredths.
    if (*z == '.') {
        ++z;
        long double divisor = 1.0;
        while (*z >= '0' && *z <= '9') {
            value = value * 10.0 + (*z++ - '0');
            divisor *= 10.0;
        }
        value /= divisor;
    }
    if (*z == 'e' || *z == 'E') {
        ++z;
        int exponentSign = 1;
        if (*z == '-') {
            exponentSign = -1;
            ++z;
        } else if (*z == '+') {
            ++z;
        }
        int exponent = 0;
        while (*z >= '0' && *z <= '9')
            exponent = exponent * 10 + (*z++ - '0');
        // The power is built first and applied to the value once. An exponent of 300 takes four
        // steps of 1e64 (44 left), two of 1e16 (12 left) and three of 1e4. The step sizes and
        // their order decide the rounding errors, so a tidier pow() would no longer read as the
        // library does.
        long double scale = 1.0;
        for (; exponent >= 64; exponent -= 64)
            scale *= 1.0e64;
        for (; exponent >= 16; exponent -= 16)
            scale *= 1.0e16;
        for (; exponent >= 4; exponent -= 4)
            scale *= 1.0e4;
        for (; exponent >= 1; exponent -= 1)
            scale *= 10.0;
        // A negative exponent divides by the scale; multiplying by a reciprocal would round
        // differently.
        value = exponentSign < 0 ? value / scale : value * scale;
    }
    // The sign is applied last, and the only narrowing to double happens here. Negating a zero
    // value is what makes "-0.0" come out as negative zero.
    return double(sign < 0 ? -value : value);
}

// Compares the bits, because == would take 0.0 and -0.0 for the same value.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The double a correctly rounding reader gives.
double readExactly(const QByteArray& text)
{
    // from_chars leaves the value alone when the text is out of range, so such a text reads as 0,
    // never as an infinity. It also ignores the locale.
    double value = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

// One line per row of a PRAGMA about a table, for comparing schemas as SQLite 3 reads them.
QStringList pragmaRows(SQLiteConnection& db, const QString& pragma, const QString& argument)
{
    auto cursor = db.executeQuery(QStringLiteral("SELECT * FROM pragma_%1(?)").arg(pragma), QVariantList{argument});
    return cursor ? SQLite2TestFiles::remainingRows(*cursor) : QStringList();
}

// Tables, their columns, indexes (with their columns) and foreign keys, as SQLite 3 reads them.
QStringList structure(const QString& path)
{
    // A file that cannot be opened gives an empty list, the same as a database without tables, so
    // comparing two structures proves something only if the files are known to have content.
    SQLiteConnection db(path);
    if (!db.open())
        return {};
    QStringList tables;
    auto cursor = db.executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (cursor && cursor->next())
        tables << cursor->value(0).toString();
    cursor.reset();
    QStringList lines;
    for (const QString& table : std::as_const(tables)) {
        lines << QStringLiteral("table ") + table << pragmaRows(db, QStringLiteral("table_info"), table)
              << pragmaRows(db, QStringLiteral("foreign_key_list"), table);
        // Index names are gathered in the same way: first a line for each index of the table, then
        // the column rows of each one in the same order.
        QStringList indexes;
        auto list = db.executeQuery(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) ORDER BY name"),
                                    QVariantList{table});
        while (list && list->next()) {
            indexes << list->value(0).toString();
            lines << QStringLiteral("index %1 unique %2").arg(list->value(0).toString(), list->value(1).toString());
        }
        list.reset();
        for (const QString& index : std::as_const(indexes))
            lines << pragmaRows(db, QStringLiteral("index_info"), index);
    }
    return lines;
}

// Fixture for the tests that need files. GoogleTest makes a new instance for each test, so each
// has its own temporary folder, which goes away with the instance, and fixed file names cannot
// clash between tests.
class SQLite2ExportTest : public ::testing::Test
{
protected:
    // Exports the SQLite 3 database at `source` to `target`.
    static bool exportFile(const QString& source, const QString& target, VTError* error)
    {
        // When the source cannot be opened the result is false but error is left as it was; only
        // the export itself is handed the error to fill in.
        SQLiteConnection db(source);
        if (!db.open())
            return false;
        const bool exported = SQLite2Helper::exportDatabase(db, target, error);
        db.close();
        return exported;
    }

    static void expectConsistent(const QString& path)
    {
        // A failed ASSERT here leaves only this helper; the calling test is marked as failed but
        // carries on with its next statement.
        SQLite2Reader reader;
        VTError error;
        ASSERT_TRUE(reader.open(path, &error)) << error.toString().toStdString();
        QStringList problems;
        SQLite2Reader::PageUse use;
        EXPECT_TRUE(reader.checkConsistency(&problems, &use)) << problems.join(QLatin1Char('\n')).toStdString();
        // An export writes a new file, so it must have no free pages, and the pages of trees and
        // overflow chains must add up to the whole file less its first page: 9 of them in a file
        // of 10 pages.
        EXPECT_EQ(use.freePages, 0);
        EXPECT_EQ(use.treePages + use.overflowPages, reader.pageCount() - 1) << "every page after the first is used";
        EXPECT_EQ(reader.meta(1), SQLite2Format::SchemaFormat);
        EXPECT_FALSE(reader.isBigEndian());
    }

    QTemporaryDir dir;
};

} // namespace

// Takes a real schema through both directions. The exported file is first checked on its own
// terms, through its master table, and then upgraded and compared with the database it came from.
TEST_F(SQLite2ExportTest, ChinookRoundTripsThroughAnSQLite2File)
{
    QString chinook;
    COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    const QString exported = dir.filePath(QStringLiteral("chinook.sqlite2"));
    VTError error;
    ASSERT_TRUE(exportFile(chinook, exported, &error)) << error.toString().toStdString();
    expectConsistent(exported);

    SQLite2Reader reader;
    ASSERT_TRUE(reader.open(exported, &error));
    QList<SQLite2Reader::MasterEntry> master;
    ASSERT_TRUE(reader.readMaster(&master, &error));
    int automaticIndexes = 0;
    for (const SQLite2Reader::MasterEntry& entry : std::as_const(master)) {
        // An entry without SQL is an index that was made for a key and not by a CREATE INDEX
        // statement. The count after the loop makes sure that exactly one was met, as the check on
        // the name would also pass if there were none.
        if (!entry.sql) {
            // Only PlaylistTrack's key has two columns: SQLite 2 makes an index for it.
            EXPECT_EQ(entry.name, QStringLiteral("(PlaylistTrack autoindex 1)"));
            ++automaticIndexes;
            continue;
        }
        // The schema's statements are not copied verbatim: names in square brackets and NO ACTION
        // clauses must be gone from the text that is stored.
        EXPECT_FALSE(entry.sql->contains(QLatin1Char('['))) << entry.sql->toStdString();
        EXPECT_FALSE(entry.sql->contains(QLatin1String("NO ACTION"))) << entry.sql->toStdString();
    }
    EXPECT_EQ(automaticIndexes, 1);
    reader.close();

    // Read back into SQLite 3: the same tables, columns, keys, indexes and rows.
    const QString upgraded = dir.filePath(QStringLiteral("upgraded.sqlite"));
    // The upgrade converts the file at the path it is given, so it is run on a copy and the
    // exported file stays an SQLite 2 file.
    ASSERT_TRUE(QFile::copy(exported, upgraded));
    ASSERT_TRUE(SQLite2Helper::upgradeDatabaseToV3(upgraded, &error)) << error.toString().toStdString();
    EXPECT_EQ(structure(upgraded), structure(chinook));
    const SQLite2TestFiles::Content original = SQLite2TestFiles::sqlite3Content(chinook);
    const SQLite2TestFiles::Content back = SQLite2TestFiles::sqlite3Content(upgraded);
    // The fixed number of tables keeps the comparisons below from passing on two empty results.
    EXPECT_EQ(original.rows.keys().size(), 11);
    EXPECT_EQ(back.schema.keys(), original.schema.keys());
    // The loop goes over the original's tables only. A table missing from the upgraded file yields
    // an empty default here and so differs from one that has rows; the comparison of the schema
    // keys above deals with additional ones.
    for (auto it = original.rows.cbegin(); it != original.rows.cend(); ++it)
        EXPECT_TRUE(back.rows.value(it.key()) == it.value()) << it.key().toStdString();
}

// Starts from an SQLite 2 file, upgrades it in place, exports it again and compares the dump of
// the result with a stored dump, first as text and then as the databases that both scripts create.
TEST_F(SQLite2ExportTest, LegacyFileUpgradedAndExportedAgainDumpsAsTheLibrarysDump)
{
    QString legacy;
    COPY_TEST_DATA(legacy, QStringLiteral("legacy.sqlite2"), dir);
    VTError error;
    ASSERT_TRUE(SQLite2Helper::upgradeDatabaseToV3(legacy, &error)) << error.toString().toStdString();
    const QString exported = dir.filePath(QStringLiteral("again.sqlite2"));
    ASSERT_TRUE(exportFile(legacy, exported, &error)) << error.toString().toStdString();
    expectConsistent(exported);
    QString problem;
    const QString dump = SQLite2TestFiles::sqlite2Dump(exported, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QString dumpPath = SQLite2TestFiles::testDataFile(QStringLiteral("legacy.sqlite2.dump.sql"));
    const QString expected = QString::fromUtf8(SQLite2TestFiles::fileBytes(dumpPath));

    // Line for line the same statements; a number may be spelt otherwise (2230.20 came
    // back as 2230.2: SQLite 3 keeps a NUMERIC column's values as numbers, not as texts).
    const QStringList got = dump.split(QLatin1Char('\n'));
    const QStringList want = expected.split(QLatin1Char('\n'));
    // The loop below indexes both lists with one counter, so a different number of lines has to
    // end the test here.
    ASSERT_EQ(got.size(), want.size());
    // Matches a number only as a whole value in a list, between a bracket or comma and the next
    // one. The lookarounds leave those separators unconsumed, so in "(1,2)" the comma can end the
    // first match and also introduce the second. A number directly inside quotes does not match.
    static const QRegularExpression number(QStringLiteral("(?<=[(,])-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?(?=[,)])"));
    // Rewrites each number in a line as its double with 17 digits, so 2230.20 and 2230.2 give the
    // same text while two different doubles still differ.
    const auto numbersAsValues = [](QString line) {
        for (qsizetype from = 0;;) {
            const QRegularExpressionMatch match = number.match(line, from);
            if (!match.hasMatch())
                return line;
            const QString value = QString::number(match.captured(0).toDouble(), 'g', 17);
            line.replace(match.capturedStart(0), match.capturedLength(0), value);
            // The search resumes after the replacement, whose length may differ from the match.
            // Starting again at the match would find the rewritten number for ever.
            from = match.capturedStart(0) + value.size();
        }
    };
    // Counts the lines that needed the looser comparison. If there were none, the fixture would no
    // longer exercise the respelling of numbers, which the expectation after the loop reports.
    int respelt = 0;
    for (qsizetype line = 0; line < want.size(); ++line) {
        if (got[line] == want[line])
            continue;
        ++respelt;
        EXPECT_EQ(numbersAsValues(got[line]), numbersAsValues(want[line])) << "line " << line;
    }
    EXPECT_GT(respelt, 0) << "the fixture has numbers such as 2230.20";
    // And the same content when both dumps are run.
    const QString ours = dir.filePath(QStringLiteral("ours.sqlite"));
    const QString script = dir.filePath(QStringLiteral("ours.sql"));
    ASSERT_TRUE(SQLite2TestFiles::writeFile(script, dump.toUtf8()));
    ASSERT_TRUE(SQLite2TestFiles::databaseFromScript(script, ours));
    const QString theirs = dir.filePath(QStringLiteral("theirs.sqlite"));
    ASSERT_TRUE(SQLite2TestFiles::databaseFromScript(dumpPath, theirs));
    const SQLite2TestFiles::Content a = SQLite2TestFiles::sqlite3Content(ours);
    const SQLite2TestFiles::Content b = SQLite2TestFiles::sqlite3Content(theirs);
    EXPECT_EQ(a.schema, b.schema);
    EXPECT_TRUE(a.rows == b.rows);
    // Matching contents could both be empty, so one table's known size is checked as well.
    EXPECT_EQ(a.rows.value(QStringLiteral("customers")).size(), 2000);
}

TEST_F(SQLite2ExportTest, AHundredThousandRowsOfEverySizeRoundTrip)
{
    // Texts from none at all to 300 bytes (records with 1- and 2-byte offsets, payloads on
    // the page and in overflow chains), and every thousandth one of 66 kB (3-byte offsets,
    // long chains); NULLs, empty texts, numbers; rowids from negative to positive.
    const QString source = dir.filePath(QStringLiteral("rows.sqlite"));
    // The CASE branches are tried in order. For i = 1 the text is 66000 times 'b', but i = 1001 is
    // divisible by 13 and gives NULL although it also matches the branch for long texts. For i = 2
    // it is (2 * 7919) % 301 = 186 times 'C', and n is 2 - 400 = -398. The rowids run from -150000
    // to 149997 in steps of 3.
    ASSERT_TRUE(SQLiteTestFiles::runScript(
        source,
        QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT, n NUMERIC, u TEXT UNIQUE);"
                       "CREATE INDEX t_n ON t(n);"
                       "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 99999) "
                       "INSERT INTO t SELECT i * 3 - 150000, "
                       "  CASE WHEN i % 13 = 0 THEN NULL WHEN i % 17 = 0 THEN '' "
                       "       WHEN i % 1000 = 1 THEN printf('%.*c', 66000, char(97 + i % 26)) "
                       "       ELSE printf('%.*c', (i * 7919) % 301, char(65 + i % 26)) END, "
                       "  CASE WHEN i % 11 = 0 THEN NULL WHEN i % 2 = 0 THEN (i % 977) - 400 ELSE (i % 89) * 1.25 END, "
                       "  'u' || i FROM c;")));
    const QString exported = dir.filePath(QStringLiteral("rows.sqlite2"));
    VTError error;
    ASSERT_TRUE(exportFile(source, exported, &error)) << error.toString().toStdString();
    expectConsistent(exported);

    SQLiteConnection db(source);
    ASSERT_TRUE(db.open());
    // SQLite 2 stores values as texts, so the source is asked for texts too. The order by id
    // matters: the rows of the exported table are compared one by one, in step with this cursor.
    auto cursor = db.executeQuery(
        QStringLiteral("SELECT id, CAST(v AS TEXT), CAST(n AS TEXT), u FROM t ORDER BY id"));
    ASSERT_TRUE(cursor);
    SQLite2Reader reader;
    ASSERT_TRUE(reader.open(exported, &error));
    QList<SQLite2Reader::MasterEntry> master;
    ASSERT_TRUE(reader.readMaster(&master, &error));
    // The checks below use positions in this list: the table comes first, and its root page is the
    // one walked.
    ASSERT_EQ(master.size(), 3) << "the table, its UNIQUE index and t_n";
    EXPECT_EQ(master[1].name, QStringLiteral("(t autoindex 1)"));
    int rows = 0;
    int mismatches = 0;
    ASSERT_TRUE(reader.forEachRow(
        quint32(master[0].rootPage),
        [&](qint32 rowid, const SQLite2Format::Fields& fields) {
            // A row for which the source has no counterpart ends the walk.
            if (!cursor->next())
                return false;
            ++rows;
            // A field that is absent from the record and a field that is NULL both become an
            // invalid QVariant, so the index is checked before the field is read.
            const auto text = [&](size_t i) {
                return i < fields.size() && fields[i] ? QVariant(SQLite2Format::textFromBytes(*fields[i])) : QVariant();
            };
            // The id is expected in the rowid alone: the record's own field for that column must
            // be NULL, otherwise the key would be stored twice.
            const bool same = rowid == cursor->value(0).toLongLong() && !text(0).isValid() && text(1) == cursor->value(1)
                && text(2) == cursor->value(2) && text(3) == cursor->value(3);
            // Every mismatch is counted but only the first four are reported, which keeps a
            // systematic error from printing a hundred thousand failures.
            if (!same && ++mismatches < 5)
                ADD_FAILURE() << "row " << rowid;
            return true;
        },
        &error));
    EXPECT_EQ(rows, 100000);
    EXPECT_EQ(mismatches, 0);
    // The cursor must be exhausted as well, or rows at the end of the source would be missing from
    // the export.
    EXPECT_FALSE(cursor->next());
}

TEST_F(SQLite2ExportTest, AnIntegerPrimaryKeyThatSQLite3KeepsApartFromTheRowidKeysTheRows)
{
    // Declared DESC, the column is no rowid to SQLite 3, but SQLite 2 keys its rows by it.
    const QString source = dir.filePath(QStringLiteral("desc.sqlite"));
    // The rows go in as 30, -7, 12, which is neither ascending nor descending. The dump below
    // lists them as -7, 12, 30, and that order shows that id became the key of the rows, not the
    // order of insertion.
    ASSERT_TRUE(SQLiteTestFiles::runScript(source, QStringLiteral("CREATE TABLE d(id INTEGER PRIMARY KEY DESC, a TEXT);"
                                                                  "INSERT INTO d VALUES (30, 'x'), (-7, 'y'), (12, 'z');")));
    const QString exported = dir.filePath(QStringLiteral("desc.sqlite2"));
    VTError error;
    ASSERT_TRUE(exportFile(source, exported, &error)) << error.toString().toStdString();
    expectConsistent(exported);
    QString problem;
    EXPECT_EQ(SQLite2TestFiles::sqlite2Dump(exported, &problem),
              QStringLiteral("BEGIN TRANSACTION;\n"
                             "CREATE TABLE d(id INTEGER PRIMARY KEY DESC, a TEXT);\n"
                             "INSERT INTO d VALUES(-7,'y');\n"
                             "INSERT INTO d VALUES(12,'z');\n"
                             "INSERT INTO d VALUES(30,'x');\n"
                             "COMMIT;\n"))
        << problem.toStdString();
}

TEST_F(SQLite2ExportTest, DefaultsNullsAndEmptyTextsAndAnExistingFile)
{
    const QString source = dir.filePath(QStringLiteral("small.sqlite"));
    ASSERT_TRUE(SQLiteTestFiles::runScript(
        source, QStringLiteral("CREATE TABLE t(a INTEGER DEFAULT (0), b TEXT DEFAULT 'x', c DEFAULT ( -1.5 ));"
                               "INSERT INTO t VALUES (NULL, '', 'it''s');")));
    const QString exported = dir.filePath(QStringLiteral("small.sqlite2"));
    // Something already lies at the destination, so this export has to replace a file and not just
    // create one.
    ASSERT_TRUE(SQLite2TestFiles::writeFile(exported, QByteArray("an older file")));
    VTError error;
    ASSERT_TRUE(exportFile(source, exported, &error)) << error.toString().toStdString();
    // Only the source may be left next to the exported file, so no temporary or journal file stays
    // behind.
    EXPECT_EQ(SQLite2TestFiles::filesBeside(dir.path(), exported), QStringList{QStringLiteral("small.sqlite")});
    QString problem;
    // The brackets around a default are dropped: the opening one turns into a blank and the
    // closing one disappears, so "DEFAULT (0)" becomes "DEFAULT" with two blanks before the 0. The
    // rest of the statement keeps its spacing.
    EXPECT_EQ(SQLite2TestFiles::sqlite2Dump(exported, &problem),
              QStringLiteral("BEGIN TRANSACTION;\n"
                             "CREATE TABLE t(a INTEGER DEFAULT  0, b TEXT DEFAULT 'x', c DEFAULT   -1.5 );\n"
                             "INSERT INTO t VALUES(NULL,'','it''s');\n"
                             "COMMIT;\n"))
        << problem.toStdString();
}

TEST_F(SQLite2ExportTest, WhatSQLite2CannotHoldFailsTheExportByNameAndLeavesTheDestination)
{
    // Each case is a script that SQLite 3 accepts and the full message its export must fail with.
    // The message is compared as a whole, so changing the wording in the helper means changing it
    // here too.
    const struct
    {
        const char* label;
        const char* script;
        const char* message;
    } cases[] = {
        {"a blob", "CREATE TABLE pics(id INTEGER PRIMARY KEY, data); INSERT INTO pics VALUES (1, x'00ff');",
         "The table “pics” cannot be written to an SQLite 2 file: its column “data” holds binary data, and SQLite 2 "
         "stores only texts."},
        {"a NUL in a text", "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES (CAST(x'610062' AS TEXT));",
         "The table “notes” cannot be written to an SQLite 2 file: its column “t” holds a text with a NUL character, "
         "which SQLite 2 cannot store."},
        {"a rowid beyond 32 bits", "CREATE TABLE big(a); INSERT INTO big(rowid, a) VALUES (5000000000, 1);",
         "The table “big” cannot be written to an SQLite 2 file: its rowid 5000000000 is beyond the 32 bits of SQLite 2's "
         "rowids."},
        {"a key SQLite 2 would take for the rowid, holding a text",
         "CREATE TABLE k(id INTEGER PRIMARY KEY DESC, a); INSERT INTO k VALUES ('one', 1);",
         "The table “k” cannot be written to an SQLite 2 file: its INTEGER PRIMARY KEY “id” holds a value that is not an "
         "integer."},
        {"WITHOUT ROWID", "CREATE TABLE w(a PRIMARY KEY) WITHOUT ROWID;",
         "The table “w” cannot be written to an SQLite 2 file: SQLite 2 does not know “WITHOUT” here."},
        {"STRICT", "CREATE TABLE s(a INT) STRICT;",
         "The table “s” cannot be written to an SQLite 2 file: SQLite 2 does not know “STRICT” here."},
        {"a generated column", "CREATE TABLE g(a INT, b INT GENERATED ALWAYS AS (a + 1));",
         "The table “g” cannot be written to an SQLite 2 file: SQLite 2 does not know “GENERATED” here."},
        {"a partial index", "CREATE TABLE p(a); CREATE INDEX p_a ON p(a) WHERE a > 0;",
         "The index “p_a” cannot be written to an SQLite 2 file: SQLite 2 does not know “WHERE” here."},
    };
    for (const auto& c : cases) {
        // Each case has a folder of its own, so the count of files at the end of the loop covers
        // just this case.
        QTemporaryDir caseDir;
        const QString source = caseDir.filePath(QStringLiteral("source.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(source, QString::fromUtf8(c.script))) << c.label;
        const QString target = caseDir.filePath(QStringLiteral("target.sqlite2"));
        ASSERT_TRUE(SQLite2TestFiles::writeFile(target, QByteArray("kept as it was")));
        VTError error;
        EXPECT_FALSE(exportFile(source, target, &error)) << c.label;
        EXPECT_EQ(error.domain(), SQLite2Helper::ErrorDomain) << c.label;
        // The messages contain curly quotation marks, so the literals have to be decoded as UTF-8
        // before the comparison.
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(c.message)) << c.label;
        EXPECT_EQ(SQLite2TestFiles::fileBytes(target), QByteArray("kept as it was")) << c.label;
        // The two files are the source and the untouched target. Hidden files are listed too, so a
        // leftover whose name starts with a dot would be noticed.
        EXPECT_EQ(QDir(caseDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << c.label << ": nothing beside";
    }
}

// The reader above reads as the library does what the library is known to misread, and
// agrees with the writer's own model of it.
TEST(SQLite28NumberReading, RealTexts)
{
    // Written in full, the largest double has 309 digits and no exponent, so reading it involves
    // none of the power-of-ten factors that make the spelling with e+308 overflow.
    constexpr double Max = std::numeric_limits<double>::max();
    const QByteArray maxDigits = QByteArray::number(Max, 'f', 0);
    ASSERT_EQ(maxDigits.size(), 309);
    struct Case
    {
        QByteArray text;
        double read;
    };
    const QList<Case> cases{
        // The library's 1e64 is a little too large: these overflow, or come out low.
        {"1.7976931348623157e+308", std::numeric_limits<double>::infinity()},
        {"-1.7976931348623157e+308", -std::numeric_limits<double>::infinity()},
        {"1.0e-300", std::nextafter(1e-300, 0.0)},
        // Texts both it and a correct reader take exactly.
        {maxDigits, Max},
        {"1.0000000000000001e-300", 1e-300},
        {"0.1", 0.1},
        {"-2.5e3", -2500.0},
        {"8386.41", 8386.41},
        {"1.0", 1.0},
        {"-0.0", -0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_TRUE(sameDouble(readAsSQLite28(c.text), c.read)) << readAsSQLite28(c.text);
        // The program's own reading must give the same bits as the model, including for the texts
        // that the library gets wrong; it is not meant to be the more accurate of the two.
        EXPECT_TRUE(sameDouble(SQLite2Format::numberFromText(c.text), c.read));
    }
}

// Every double is written as a text that the library and a correct reader both read as it.
TEST(SQLite28NumberReading, EveryRealIsWrittenAsATextBothReadBack)
{
    // The limits of the range come first: the largest double, the smallest normal one, the
    // smallest subnormal and the largest subnormal.
    QList<double> values{std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min(), std::nextafter(std::numeric_limits<double>::min(), 0.0),
                         1e-300, 1e300, 1e308, 1e-308, 1.0 / 3.0, 0.1, -0.0, 0.0, 123456789.123456789};
    // The lowest power, 1e-323, is already subnormal; 1e-324 would round to zero. The powers are
    // read by readExactly so that each is the double nearest to its decimal value.
    for (int exponent = -323; exponent <= 308; ++exponent)
        values << readExactly("1e" + QByteArray::number(exponent));
    // Every binary exponent, and every decimal one, many times over.
    std::mt19937_64 random(97);
    // Random bits copied into a double spread the values evenly over all binary exponents, where a
    // uniform range of numbers would hardly ever give a tiny one. Patterns that are infinities or
    // NaNs are left out. The fixed seed makes a failure repeatable.
    for (int i = 0; i < 200000; ++i) {
        const quint64 bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values << value;
    }
    int failures = 0;
    for (const double value : std::as_const(values)) {
        for (const double signed_ : {value, -value}) {
            const QByteArray text = SQLite2Format::numberText(signed_);
            // A text has to satisfy both readers at once. The counter is raised only for a
            // failure, and the first ten are printed.
            if ((!sameDouble(readAsSQLite28(text), signed_) || !sameDouble(readExactly(text), signed_)) && ++failures <= 10)
                ADD_FAILURE() << text.toStdString() << " for " << QByteArray::number(signed_, 'g', 17).toStdString();
        }
    }
    EXPECT_EQ(failures, 0);
    // The texts that need more than 17 digits hold DBL_MAX as its digits, zeros and an
    // exponent the library scales by exactly.
    EXPECT_EQ(SQLite2Format::numberText(1e-300), "1.0000000000000001e-300");
    // The 17 digits, 229 zeros and an exponent of 63 make up the 309 places of the number. With 63
    // the exponent stays just below 64, so the inexact factor 1e64 is never used in reading it.
    EXPECT_EQ(SQLite2Format::numberText(std::numeric_limits<double>::max()),
              "17976931348623157" + QByteArray(229, '0') + "e63");
}

// Every REAL comes back as the same double through a correct reader and through the
// SQLite 2.8 library's: SQLite's own text where its 15 digits are enough (0.1 stays
// "0.1"), else 17 digits where both read those back, else a text that both do.
TEST_F(SQLite2ExportTest, RealsReadBackExactly)
{
    const QString source = dir.filePath(QStringLiteral("reals.sqlite"));
    ASSERT_TRUE(SQLiteTestFiles::runScript(source, QStringLiteral("CREATE TABLE r(id INTEGER PRIMARY KEY, v, w REAL);")));
    // What SQLite 3 gives back for v and w, row by row. The exported texts are judged against this
    // and not against the list of cases, because a column's affinity may change a value on
    // insertion.
    QList<std::array<double, 2>> held;
    struct Case
    {
        double value;
        const char* text; // what the file holds, when it matters
    };
    const QList<Case> cases{
        {0.1, "0.1"},
        {1.0 / 3.0, "0.33333333333333331"},
        {std::numeric_limits<double>::max(), nullptr},
        {1e-300, "1.0000000000000001e-300"},
        {-std::numeric_limits<double>::max(), nullptr},
        {std::numeric_limits<double>::denorm_min(), nullptr},
        {std::numeric_limits<double>::min(), nullptr},
        {-0.0, nullptr},
        {1.0, "1.0"},
        {1e300, nullptr},
        {123456789.123456789, nullptr},
        {2.0 / 3.0 * 1e-200, nullptr},
    };
    {
        SQLiteConnection db(source);
        ASSERT_TRUE(db.open());
        // Row i of the list gets the id i + 1, and the walk through the exported file relies on
        // that when it looks up cases and held with rowid - 1.
        for (qsizetype i = 0; i < cases.size(); ++i)
            ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO r VALUES (?, ?, ?)"),
                                         {qint64(i + 1), cases[i].value, cases[i].value}));
        // What SQLite 3 holds: the untyped column keeps every value as given; the REAL
        // column may keep -0.0 as a whole 0.
        auto cursor = db.executeQuery(QStringLiteral("SELECT v, w FROM r ORDER BY id"));
        ASSERT_TRUE(cursor);
        while (cursor->next())
            held << std::array<double, 2>{cursor->value(0).toDouble(), cursor->value(1).toDouble()};
        cursor.reset();
        db.close();
    }
    ASSERT_EQ(held.size(), cases.size());
    // Makes sure that the untyped column really holds the doubles intended, so a difference found
    // later comes from the export and not from the insertion.
    for (qsizetype i = 0; i < cases.size(); ++i)
        ASSERT_EQ(std::memcmp(&held[i][0], &cases[i].value, sizeof(double)), 0) << i;
    const QString exported = dir.filePath(QStringLiteral("reals.sqlite2"));
    VTError error;
    ASSERT_TRUE(exportFile(source, exported, &error)) << error.toString().toStdString();

    SQLite2Reader reader;
    ASSERT_TRUE(reader.open(exported, &error)) << error.toString().toStdString();
    QList<SQLite2Reader::MasterEntry> master;
    ASSERT_TRUE(reader.readMaster(&master, &error));
    // Finds the table by name, so the test does not depend on where it stands in the master table.
    const auto table = std::find_if(master.cbegin(), master.cend(), [](const auto& e) { return e.name == "r"; });
    ASSERT_NE(table, master.cend());
    int seen = 0;
    ASSERT_TRUE(reader.forEachRow(
        quint32(table->rootPage),
        [&](qint32 rowid, const SQLite2Format::Fields& fields) {
            const Case& c = cases.at(rowid - 1);
            SCOPED_TRACE(rowid);
            // Fields 1 and 2 are v and w; field 0 belongs to the id. As held has no entry for the
            // id, its index is one lower than the field's.
            for (size_t column : {size_t(1), size_t(2)}) {
                if (!fields.at(column)) {
                    ADD_FAILURE() << "NULL in column " << column;
                    continue;
                }
                const QByteArray text = fields.at(column)->toByteArray();
                bool ok = false;
                // This is the correctly rounding reader of the pair; the model of the library
                // reads the same text a few lines below.
                const double back = text.toDouble(&ok);
                EXPECT_TRUE(ok) << text.toStdString();
                const double expected = held.at(rowid - 1)[column - 1];
                EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0) << text.toStdString();
                EXPECT_TRUE(sameDouble(readAsSQLite28(text), expected)) << text.toStdString();
                // Where a text is prescribed, both columns must hold exactly that spelling.
                if (c.text) {
                    EXPECT_EQ(text, QByteArray(c.text));
                }
            }
            ++seen;
            return true;
        },
        &error))
        << error.toString().toStdString();
    // The checks on the values sit inside the callback, so the number of rows is needed to show
    // that they ran for every case.
    EXPECT_EQ(seen, cases.size());
}

// REALs exported to an SQLite 2 file and upgraded again come back as the very doubles
// they were, in columns of every numeric affinity: the upgrade reads the texts with a
// correctly rounding reader (SQLite's own is a unit in the last place off for some tiny
// values). A seeded mix of random bit patterns, tiny and subnormal values and short decimals.
TEST_F(SQLite2ExportTest, RealsComeBackBitExactThroughAnUpgrade)
{
    const QString source = dir.filePath(QStringLiteral("many-reals.sqlite"));
    ASSERT_TRUE(SQLiteTestFiles::runScript(
        source, QStringLiteral("CREATE TABLE r(id INTEGER PRIMARY KEY, w REAL, n NUMERIC, i INTEGER, d DOUBLE PRECISION);")));
    std::mt19937_64 random(2026);
    QList<double> values;
    // The number of values kept so far selects the kind of the next one. A value that is not
    // finite is not added, so the same kind is tried again and the four kinds end up with equal
    // shares.
    while (values.size() < 10000) {
        const quint64 bits = random();
        double value = 0;
        switch (values.size() % 4) {
        case 0:
            std::memcpy(&value, &bits, sizeof value);
            break;
        case 1: {
            // Exponents near the bottom of the range, subnormals among them.
            const quint64 tiny = (bits & 0x800FFFFFFFFFFFFFULL) | ((bits >> 52) % 120) << 52;
            std::memcpy(&value, &tiny, sizeof value);
            break;
        }
        case 2:
            // Up to 15 digits with an exponent from -330 to 309. Some of these fall outside the
            // range of a double, and readExactly turns them into 0.
            value = readExactly(QByteArray::number(qint64(bits % 1000000000000000ULL)) + 'e'
                                + QByteArray::number(int(random() % 640) - 330));
            break;
        default:
            // Shifting by 11 leaves 53 bits, which a double holds exactly, and dividing by a power
            // of two loses none of them. With small divisors the results are whole or nearly whole
            // numbers, the kind that a numeric column may store as an integer.
            value = double(qint64(bits >> 11)) / double(1ULL << (random() % 60));
            break;
        }
        if (std::isfinite(value))
            values << value;
    }
    {
        SQLiteConnection db(source);
        ASSERT_TRUE(db.open());
        // One transaction for all the rows; otherwise each of the 10000 inserts would be committed
        // separately.
        ASSERT_TRUE(db.beginTransaction());
        for (qsizetype i = 0; i < values.size(); ++i)
            ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO r VALUES (?, ?, ?, ?, ?)"),
                                         {qint64(i + 1), values[i], values[i], values[i], values[i]}));
        ASSERT_TRUE(db.commit());
        db.close();
    }
    const QString exported = dir.filePath(QStringLiteral("many-reals.sqlite2"));
    VTError error;
    ASSERT_TRUE(exportFile(source, exported, &error)) << error.toString().toStdString();
    const QString upgraded = dir.filePath(QStringLiteral("many-reals-upgraded.sqlite"));
    ASSERT_TRUE(QFile::copy(exported, upgraded));
    ASSERT_TRUE(SQLite2Helper::upgradeDatabaseToV3(upgraded, &error)) << error.toString().toStdString();

    // Reads each value together with its storage type: after the id, values stand at the odd
    // positions and the typeof of each one directly after it. A file that cannot be opened gives
    // no rows, which the size checks below catch.
    const auto rows = [](const QString& path) {
        QList<QVariantList> all;
        SQLiteConnection db(path);
        if (!db.open())
            return all;
        auto cursor = db.executeQuery(QStringLiteral("SELECT id, w, typeof(w), n, typeof(n), i, typeof(i), d, typeof(d) "
                                                     "FROM r ORDER BY id"));
        while (cursor && cursor->next()) {
            QVariantList row;
            for (int c = 0; c < 9; ++c)
                row << cursor->value(c);
            all << row;
        }
        cursor.reset();
        db.close();
        return all;
    };
    // The source is read back and used as the reference in place of the generated values, because
    // affinity may already have changed them: a NUMERIC or INTEGER column stores 3.0 as the
    // integer 3.
    const QList<QVariantList> before = rows(source);
    const QList<QVariantList> after = rows(upgraded);
    ASSERT_EQ(before.size(), values.size());
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        for (int c = 1; c < 9; c += 2) {
            const QVariant& was = before[i][c];
            const QVariant& is = after[i][c];
            // The storage type has to match as well as the value, so a REAL that came back as an
            // equal integer counts as different. Doubles are compared by their bits, everything
            // else by QVariant's equality.
            const bool same = before[i][c + 1] == after[i][c + 1]
                && (was.typeId() == QMetaType::Double ? sameDouble(was.toDouble(), is.toDouble()) : was == is);
            if (!same && ++differing <= 10)
                ADD_FAILURE() << "row " << i + 1 << " column " << c << ": " << was.toString().toStdString() << " ("
                              << before[i][c + 1].toString().toStdString() << ") came back as "
                              << is.toString().toStdString() << " (" << after[i][c + 1].toString().toStdString() << ")";
        }
    }
    EXPECT_EQ(differing, 0);
}

// Through an export and the program's own upgrade of that file every value comes back as
// SQLite held it, read by SQLite itself: a text led by U+FEFF keeps it, a text that is
// not UTF-8 keeps its bytes (no reading as ISO 8859-1), and an infinity in a column of
// numbers is a REAL again, not the text SQLite writes for it ("Inf" in a column without a
// type stays a text, as every value there does).
TEST_F(SQLite2ExportTest, MarksBytesAndInfinitiesComeBackThroughAnUpgrade)
{
    const QString source = dir.filePath(QStringLiteral("edges.sqlite"));
    // 9e999 is too large for a double and becomes an infinity. The casts from blobs produce texts
    // with invalid UTF-8: a stray byte FE, the overlong pair C0 80 and the sequence E2 82 that
    // lacks its third byte. In row 5 a valid mark is followed by an invalid byte, so both rules
    // apply to one text.
    ASSERT_TRUE(SQLiteTestFiles::runScript(source, QStringLiteral(R"(
        CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, r REAL, n NUMERIC, i INTEGER, u);
        INSERT INTO t VALUES
            (1, char(65279) || 'marked', 9e999, -9e999, 9e999, char(65279)),
            (2, char(65279), -9e999, 9e999, -9e999, 'x'),
            (3, CAST(X'61fe62' AS TEXT), 1.5, 2.5, 3, CAST(X'ff' AS TEXT)),
            (4, CAST(X'61c080' AS TEXT), NULL, 'text', 'x', CAST(X'e282' AS TEXT)),
            (5, CAST(X'efbbbf61fe' AS TEXT), 0.1, 0, 0, CAST(X'fffe' AS TEXT)),
            (6, 'plain é', -0.5, NULL, NULL, 'Inf');
    )")));
    const QString exported = dir.filePath(QStringLiteral("edges.sqlite2"));
    VTError error;
    ASSERT_TRUE(exportFile(source, exported, &error)) << error.toString().toStdString();
    const QString upgraded = dir.filePath(QStringLiteral("edges-upgraded.sqlite"));
    ASSERT_TRUE(QFile::copy(exported, upgraded));
    ASSERT_TRUE(SQLite2Helper::upgradeDatabaseToV3(upgraded, &error)) << error.toString().toStdString();
    // SQLite itself turns the values into hex digits and quoted literals. The texts would
    // otherwise pass through a QString, where invalid bytes or a leading mark could be changed
    // before they are compared.
    const auto rows = [](const QString& path) {
        QStringList all;
        SQLiteConnection db(path);
        if (!db.open())
            return all;
        auto cursor = db.executeQuery(QStringLiteral(
            "SELECT id, typeof(s), hex(s), typeof(r), quote(r), typeof(n), quote(n), typeof(i), quote(i), typeof(u), "
            "hex(u) FROM t ORDER BY id"));
        all = cursor ? SQLite2TestFiles::remainingRows(*cursor) : QStringList();
        cursor.reset();
        db.close();
        return all;
    };
    const QStringList before = rows(source);
    ASSERT_EQ(before.size(), 6);
    // The hex digits are the three bytes of the mark followed by "marked". This and the next check
    // confirm that the source really holds the mark and an infinity; if it did not, the final
    // comparison would prove little.
    EXPECT_TRUE(before.first().contains(QStringLiteral("EFBBBF6D61726B6564"))) << before.first().toStdString();
    EXPECT_TRUE(before.first().contains(QStringLiteral("Inf"))) << before.first().toStdString();
    EXPECT_EQ(rows(upgraded), before);
}
