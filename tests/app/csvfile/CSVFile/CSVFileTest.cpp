/*
 * Runs the CSVFILE module through SQL: a test writes a CSV file, creates a virtual table over it
 * and compares rows, column names or error messages with what the file's bytes call for. Two
 * tables of cases drive the parameterized suites, one for files that can be read and one for
 * tables that must be refused; single tests cover row ids, limits, encodings and reopening.
 * Conversion and scan warnings go to stderr, so those tests capture it around the query and
 * compare the whole output.
 */
#include "CSVFileFixture.h"
#include "SQLiteConnectionTestAccess.h"

#include <QDir>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Stands for a field the line does not have. An empty field is text("") instead, and the cases
// rely on the two comparing unequal.
const QVariant Null;

QVariant text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// One file, the arguments that describe it and the rows it must yield.
struct ScanCase
{
    const char* label;
    // Raw bytes in the file's own encoding, so CP1252 and Latin-1 cases can hold bytes that are
    // not valid UTF-8.
    QByteArray content;
    // The module arguments after the file; empty for none.
    const char* moreArguments;
    // Data rows only: the first line of the content becomes the column names.
    QList<QVariantList> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ScanCase's namespace;
// failures then show the label, not a dump of the bytes.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.label;
}

// The third argument is the encoding, the fourth the separator followed by the quote. Inside SQL a
// quote is doubled, so '|''' passes the two characters | and '. In "a,b\n*x,y*,z\n" with ',*;"''
// only the comma and the star count, which gives "x,y" and "z". Where a line is shorter than the
// header the rest is Null, and where it is longer the surplus is dropped.
const ScanCase ScanCases[] = {
    {"plain lines", "a;b\n1;2\n3;4\n", "", {{text("1"), text("2")}, {text("3"), text("4")}}},
    {"CR LF line ends", "a;b\r\n1;2\r\n3;4\r\n", "", {{text("1"), text("2")}, {text("3"), text("4")}}},
    {"bare CR line ends", "a;b\r1;2\r3;4\r", "", {{text("1"), text("2")}, {text("3"), text("4")}}},
    {"quoted separator", "a;b\n\"x;y\";z\n", "", {{text("x;y"), text("z")}}},
    {"doubled quotes", "a;b\n\"say \"\"hi\"\"\";\"\"\n", "", {{text("say \"hi\""), text("")}}},
    {"quotes in the middle stay", "a;b\nx\"y\"z;w\n", "", {{text("x\"y\"z"), text("w")}}},
    {"fewer fields than the header", "a;b;c\n1\n1;2\n", "", {{text("1"), Null, Null}, {text("1"), text("2"), Null}}},
    {"more fields than the header", "a;b\n1;2;3;4\n", "", {{text("1"), text("2")}}},
    {"empty line", "a;b\n1;2\n\n3;4\n", "", {{text("1"), text("2")}, {text(""), Null}, {text("3"), text("4")}}},
    {"empty fields", "a;b;c\n;;\n", "", {{text(""), text(""), text("")}}},
    {"last line without line end", "a;b\n1;2\n3;4", "", {{text("1"), text("2")}, {text("3"), text("4")}}},
    {"header only", "a;b\n", "", {}},
    {"header only without line end", "a;b", "", {}},
    {"line feed inside quotes", "a;b\n\"x\ny\";z\n1;2\n", "", {{text("x\ny"), text("z")}, {text("1"), text("2")}}},
    {"CR LF inside quotes", "a;b\r\n\"x\r\ny\";z\r\n", "", {{text("x\r\ny"), text("z")}}},
    {"one comma: quote stays the double quote", "a,b\n\"x,y\",\"z\"\n", ", 'UTF-8', ','",
     {{text("x,y"), text("z")}}},
    {"separator and quote", "a|b\n'x|y'|'it''s'\n", ", 'UTF-8', '|'''", {{text("x|y"), text("it's")}}},
    {"tab separator", "a\tb\n1\t2\n", ", 'UTF-8', '\t'", {{text("1"), text("2")}}},
    {"unquoted arguments", "a,b\n1,2\n", ", UTF-8, ','", {{text("1"), text("2")}}},
    {"only the first two separators count", "a,b\n*x,y*,z\n", ", 'UTF-8', ',*;\"'", {{text("x,y"), text("z")}}},
    {"CP1252 by default", "Stadt;Preis\nM\xfcnchen;5\x80\n", "", {{text("München"), text("5€")}}},
    {"declared UTF-8", "Stadt;Preis\nM\xc3\xbcnchen;5\xe2\x82\xac\n", ", 'UTF-8'", {{text("München"), text("5€")}}},
    {"declared Latin-1", "a\n\xe9t\xe9\n", ", 'ISO-8859-1'", {{text("été")}}},
    {"declared utf8: quoted, four-byte and NUL-free ASCII runs", "a,b,c\n\"M\xc3\xbc,\"\"x\",\xf0\x9f\x98\x80,0123456789abcdef\n",
     ", 'utf8', ','", {{text("Mü,\"x"), text("\xf0\x9f\x98\x80"), text("0123456789abcdef")}}},
};

} // namespace

class CSVFileScanTest : public CSVFileFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(CSVFileScanTest, ReadsEveryRow)
{
    const ScanCase& c = GetParam();
    const QString path = writeFile(QStringLiteral("data.csv"), c.content);
    // The extra arguments bring their own leading comma, so they can be appended straight to the
    // path literal, and an empty string leaves the file as the only argument.
    ASSERT_TRUE(createTable(literal(path) + QString::fromUtf8(c.moreArguments))) << db->lastErrorMessage().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM t")), c.expected);
    // A second scan reads the file again from its start.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM t")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, CSVFileScanTest, ::testing::ValuesIn(ScanCases));

class CSVFileTest : public CSVFileFixture {};

TEST_F(CSVFileTest, NamesColumnsFromTheHeader)
{
    // The literal is split after \xdf because the "e" that follows is a hex digit and would be
    // taken into the escape. 0xDF is "ß" in CP1252.
    const QString path = writeFile(QStringLiteral("h.csv"), "id;'code';\"name\";Stra\xdf" "e\n1;2;3;4\n");
    ASSERT_TRUE(createTable(literal(path))) << db->lastErrorMessage().toStdString();
    // A field in single quotes is declared as it stands, one in double quotes keeps
    // them, and the header is converted like the values.
    EXPECT_EQ(columnNames(), (QStringList{"id", "code", "\"name\"", QStringLiteral("Straße")}));
    // The third column's name includes its double quotes, so the SQL identifier needs an outer
    // pair and each inner quote doubled.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, code, \"\"\"name\"\"\", \"Straße\" FROM t")),
              (QList<QVariantList>{{text("1"), text("2"), text("3"), text("4")}}));
}

TEST_F(CSVFileTest, RowIdIsTheByteOffsetOfTheLine)
{
    // Header "col1;col2\n" is 10 bytes long.
    const QString path =
        writeFile(QStringLiteral("r.csv"), "col1;col2\nab;c\r\n\"x\ny\";z\n\n" + QByteArray(300, 'q') + ";end");
    ASSERT_TRUE(createTable(literal(path)));
    const auto result = rows(QStringLiteral("SELECT rowid, col1 FROM t"));
    ASSERT_EQ(result.size(), 4);
    // Each id is the previous one plus the line's length with its line end: 10 + 6 for "ab;c" and
    // CR LF is 16, 8 more for the quoted line with its inner line feed is 24, and 1 for the empty
    // line is 25.
    EXPECT_EQ(result[0][0].toLongLong(), 10);
    EXPECT_EQ(result[1][0].toLongLong(), 16);
    EXPECT_EQ(result[2][0].toLongLong(), 24);
    EXPECT_EQ(result[3][0].toLongLong(), 25);
    // Looks up a single row by its offset; 16 is the line whose first field spans a line break.
    EXPECT_EQ(rows(QStringLiteral("SELECT col2 FROM t WHERE rowid = 16")), (QList<QVariantList>{{text("z")}}));
}

TEST_F(CSVFileTest, ReadsLongLinesWhole)
{
    const QByteArray longValue(10000, 'x');
    // The last line is one field of 20,000 bytes with neither separator nor line end, so its
    // second column must be NULL.
    const QString path = writeFile(QStringLiteral("long.csv"),
                                   "a;b\n" + longValue + ";tail\nshort;row\n" + longValue + longValue);
    ASSERT_TRUE(createTable(literal(path))) << db->lastErrorMessage().toStdString();
    const auto result = rows(QStringLiteral("SELECT length(a), b FROM t"));
    EXPECT_EQ(result, (QList<QVariantList>{{qint64(10000), text("tail")},
                                           {qint64(5), text("row")},
                                           {qint64(20000), Null}}));
}

TEST_F(CSVFileTest, SelfJoinSeesEveryRowInBothScans)
{
    const QString path = writeFile(QStringLiteral("s.csv"), "id;name\n1;one\n2;two\n3;three\n");
    ASSERT_TRUE(createTable(literal(path)));
    // Both scans walk the same table at once, and 3 times 3 pairs come out only if each keeps its
    // own place in the file.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t a, t b")), (QList<QVariantList>{{qint64(9)}}));
    // Values are text, and text never equals an integer in SQLite without a conversion, hence the
    // CAST on b.id; a.id + 1 is already numeric. Id 3 looks for 4 and finds no partner, which
    // leaves two rows.
    EXPECT_EQ(rows(QStringLiteral("SELECT a.name || '/' || b.name FROM t a JOIN t b ON CAST(b.id AS INTEGER) = a.id + 1 "
                                  "ORDER BY a.id")),
              (QList<QVariantList>{{text("one/two")}, {text("two/three")}}));
}

TEST_F(CSVFileTest, RefusesWrites)
{
    const QByteArray content = "a;b\n1;2\n";
    const QString path = writeFile(QStringLiteral("w.csv"), content);
    ASSERT_TRUE(createTable(literal(path)));
    // The three kinds of write must all fail with SQLite's message for a read-only table, and
    // afterwards both the table's rows and the file's bytes must be as before.
    for (const char* sql : {"INSERT INTO t VALUES ('3', '4')", "UPDATE t SET a = 'x'", "DELETE FROM t"}) {
        EXPECT_FALSE(db->executeUpdate(QString::fromLatin1(sql))) << sql;
        EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("table t may not be modified")) << sql;
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM t")), (QList<QVariantList>{{text("1"), text("2")}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
}

TEST_F(CSVFileTest, DroppingTheTableLeavesTheFile)
{
    const QString path = writeFile(QStringLiteral("d.csv"), "a\n1\n");
    ASSERT_TRUE(createTable(literal(path)));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("DROP TABLE t")));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(CSVFileTest, ReconnectsWhenTheDatabaseIsOpenedAgain)
{
    const QString path = writeFile(QStringLiteral("c.csv"), "a;b\n1;2\n");
    ASSERT_TRUE(createTable(literal(path)));
    db->close();
    ASSERT_TRUE(db->open());
    // A module belongs to a connection, not to the database file. The definition of t survives the
    // reopening, but it can be used only once CSVFILE is registered on the new connection.
    ASSERT_EQ(csvfile_register(SQLiteConnectionTestAccess::handle(*db)), SQLITE_OK);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM t")), (QList<QVariantList>{{text("1"), text("2")}}));
}

TEST_F(CSVFileTest, FileArgumentMayBeQuotedOrNot)
{
    // The apostrophe in the name checks that a doubled quote in the SQL literal is turned back
    // into one before the file is opened.
    const QString path = writeFile(QStringLiteral("it's-here.csv"), "a\n1\n");
    ASSERT_TRUE(createTable(literal(path), QStringLiteral("quoted"))) << db->lastErrorMessage().toStdString();
    writeFile(QStringLiteral("plain.csv"), "a\n1\n");
    // A bare argument must be made of SQL tokens: the private folder's random name may not
    // be (a part such as "-4ab" is no token), so the file is named relative to the folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The outcome is kept and asserted only after the old folder is restored: a failing ASSERT
    // returns at once and would leave the whole test process in the temporary folder. The query
    // below therefore also runs with a different current folder than the one the table was made
    // in.
    const bool made = createTable(QStringLiteral("plain.csv"), QStringLiteral("bare"));
    QDir::setCurrent(previous);
    ASSERT_TRUE(made) << db->lastErrorMessage().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM quoted UNION ALL SELECT * FROM bare")),
              (QList<QVariantList>{{text("1")}, {text("1")}}));
}

TEST_F(CSVFileTest, KeepsBytesUnconvertedForAnUnknownEncoding)
{
    // The byte 0xE9 would open a three-byte UTF-8 sequence, but "t" is no continuation byte.
    // Creating the table succeeds even though the encoding's name is unknown.
    const QString path = writeFile(QStringLiteral("u.csv"), "a\n\xe9t\xe9\n");
    ASSERT_TRUE(createTable(literal(path) + QStringLiteral(", 'NO-SUCH-ENCODING'")));
    // Not valid UTF-8, so the wrapper hands the text over as bytes.
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM t")), (QList<QVariantList>{{QByteArray("\xe9t\xe9")}}));
}

TEST_F(CSVFileTest, WarnsAboutBytesTheEncodingCannotConvert)
{
    // 0x81 has no character in CP1252.
    const QString path = writeFile(QStringLiteral("b.csv"), "a;b\nok\x81lost;fine\n");
    ASSERT_TRUE(createTable(literal(path)));
    ::testing::internal::CaptureStderr();
    const auto result = rows(QStringLiteral("SELECT a, b FROM t"));
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    // The value ends before the byte that cannot be converted, and "lost" goes with it; the row
    // itself and its other column survive.
    EXPECT_EQ(result, (QList<QVariantList>{{text("ok"), text("fine")}}));
    // An exact comparison, so one bad field must give one warning and no more.
    EXPECT_EQ(warnings, "CSVFILE: Bad conversion to UTF-8!\n");
}

// Text declared as UTF-8 is passed through only when it is well-formed; anything else
// is converted as before, so the same bytes are kept and the same warning is given.
TEST_F(CSVFileTest, MalformedTextDeclaredAsUTF8IsReportedAsBefore)
{
    // 0xC0 0x80 spells U+0000 in two bytes instead of one, 0xED 0xA0 0x80 would be U+D800, and
    // 0xE2 0x82 is a euro sign without its last byte. In each case only the "ok" before the bad
    // bytes remains.
    const struct
    {
        const char* label;
        QByteArray field;
    } cases[] = {
        {"overlong form", "ok\xc0\x80lost"},
        {"surrogate", "ok\xed\xa0\x80lost"},
        {"lone continuation byte", "ok\x80lost"},
        {"sequence cut at the end", "ok\xe2\x82"},
        {"quoted", "\"ok\xff\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // All cases share one database, so each takes its own table and file: m0, m1 and so on.
        const QString table = QStringLiteral("m%1").arg(n++);
        const QString path = writeFile(table + QStringLiteral(".csv"), "a;b\n" + c.field + ";fine\n");
        ASSERT_TRUE(createTable(literal(path) + QStringLiteral(", 'UTF-8'"), table));
        ::testing::internal::CaptureStderr();
        const auto result = rows(QStringLiteral("SELECT a, b FROM %1").arg(table));
        const std::string warnings = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, (QList<QVariantList>{{text("ok"), text("fine")}}));
        EXPECT_EQ(warnings, "CSVFILE: Bad conversion to UTF-8!\n");
    }
}

TEST_F(CSVFileTest, FileEndingInsideQuotesFailsTheQuery)
{
    const QString path = writeFile(QStringLiteral("q.csv"), "a;b\n1;2\n\"open;3\n4;5\n");
    ASSERT_TRUE(createTable(literal(path)));
    ::testing::internal::CaptureStderr();
    // Preparing the query succeeds; the error shows up only in the first step. count(*) must read
    // the whole file before it can give a row, so no partial count is returned for the good line
    // before the open quote.
    auto cursor = db->executeQuery(QStringLiteral("SELECT count(*) FROM t"));
    ASSERT_TRUE(cursor);
    EXPECT_FALSE(cursor->next());
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cursor->stepResultCode(), SQLITE_ERROR);
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("csvfile: Unecpected end of line!"));
    // The text that becomes the SQLite error is also written to stderr, there with a line feed.
    EXPECT_EQ(warnings, "csvfile: Unecpected end of line!\n");
}

TEST_F(CSVFileTest, AcceptsNinetyNineColumnsAndRefusesOneHundred)
{
    // Builds "c1;c2;...;cN" and a line feed; the numbers keep the names distinct.
    auto header = [](int count) {
        QByteArrayList names;
        for (int i = 1; i <= count; ++i)
            names << "c" + QByteArray::number(i);
        return names.join(';') + '\n';
    };
    const QString ok = writeFile(QStringLiteral("99.csv"), header(99) + "x\n");
    ASSERT_TRUE(createTable(literal(ok))) << db->lastErrorMessage().toStdString();
    EXPECT_EQ(columnNames().size(), 99);

    const QString tooMany = writeFile(QStringLiteral("100.csv"), header(100) + "x\n");
    EXPECT_FALSE(createTable(literal(tooMany), QStringLiteral("t2")));
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("Too many columns!"));
}

TEST_F(CSVFileTest, DeclaresHeadersLongerThanTheDeclarationBuffer)
{
    // 60 names of 2,000 characters need more than 102,400 bytes of declaration.
    QByteArrayList names;
    // The letters repeat after 26 names, so the number at the end keeps names apart: 0 and 26 both
    // begin with "a" but end in "0" and "26". Together the names come to over 120,000 bytes.
    for (int i = 0; i < 60; ++i)
        names << QByteArray(2000, char('a' + i % 26)) + QByteArray::number(i);
    const QString path = writeFile(QStringLiteral("wide.csv"), names.join(';') + "\n1\n");
    ASSERT_TRUE(createTable(literal(path))) << db->lastErrorMessage().left(200).toStdString();
    const QStringList columns = columnNames();
    // The count and the last name show that the end of the declaration was not lost.
    ASSERT_EQ(columns.size(), 60);
    EXPECT_EQ(columns.last(), QString::fromLatin1(names.last()));
}

TEST_F(CSVFileTest, CutsAColumnDeclarationAtItsLimit)
{
    // 2,557 characters and two quotes fit in 2,559; one more loses the closing quote.
    const QByteArray fits(2557, 'n');
    ASSERT_TRUE(createTable(literal(writeFile(QStringLiteral("fits.csv"), fits + "\n1\n"))));
    EXPECT_EQ(columnNames(), QStringList{QString::fromLatin1(fits)});

    const QByteArray cut(2558, 'n');
    EXPECT_FALSE(createTable(literal(writeFile(QStringLiteral("cut.csv"), cut + "\n1\n")), QStringLiteral("t2")));
    // With 2,558 characters the opening quote and the name fill the limit of 2,559. The closing
    // quote is missing from the message, and SQLite rejects the declaration instead of accepting a
    // shortened name.
    EXPECT_EQ(db->lastErrorMessage(),
              QStringLiteral("declare_vtab: SQL error: 'CREATE TABLE x( '%1)'!").arg(QString(2558, QLatin1Char('n'))));
}

namespace {

// One CREATE VIRTUAL TABLE that must fail, with the exact message expected.
struct ErrorCase
{
    const char* label;
    // The file's name in the private folder and its content; no name for no file.
    const char* fileName;
    QByteArray content;
    // The module arguments, "%1" standing for the file's path as a literal.
    const char* arguments;
    // The expected message, "%1" standing for the file's path.
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.label;
}

// Names are put between single quotes in the declaration, so the apostrophe in "don't" ends its
// name early and SQLite reports the statement. An empty first line counts as one empty field,
// hence the message about the column name and not the one about an empty file.
const ErrorCase ErrorCases[] = {
    {"no arguments", nullptr, {}, "", "No input file!"},
    {"missing file", nullptr, {}, "%1", "Error opening input file '%1'!"},
    {"empty file", "empty.csv", "", "%1", "Invalid or empty CSV file!"},
    {"header ends inside quotes", "open.csv", "\"a;b\n", "%1", "Invalid or empty CSV file!"},
    {"empty header field", "e.csv", "a;;b\n1;2;3\n", "%1", "EMPTY column name!"},
    {"empty first line", "e.csv", "\n1\n", "%1", "EMPTY column name!"},
    {"apostrophe in the header", "ap.csv", "don't;b\n1;2\n", "%1",
     "declare_vtab: SQL error: 'CREATE TABLE x( 'don't','b')'!"},
};

} // namespace

class CSVFileErrorTest : public CSVFileFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CSVFileErrorTest, RefusesTheTableWithItsMessage)
{
    const ErrorCase& c = GetParam();
    // Without a file name the path still points into the private folder, at a file that was never
    // written.
    const QString path = c.fileName ? writeFile(QString::fromLatin1(c.fileName), c.content)
                                    : dir.filePath(QStringLiteral("absent.csv"));
    // The arguments take the path as a quoted SQL literal, while the message further down takes it
    // plain.
    const QString arguments = QString::fromLatin1(c.arguments).replace(QStringLiteral("%1"), literal(path));
    // An empty argument string also drops the parentheses, so the module is called with no
    // arguments of its own.
    const QString sql = arguments.isEmpty() ? QStringLiteral("CREATE VIRTUAL TABLE t USING CSVFILE")
                                            : QStringLiteral("CREATE VIRTUAL TABLE t USING CSVFILE(%1)").arg(arguments);
    EXPECT_FALSE(db->executeUpdate(sql));
    EXPECT_EQ(db->lastErrorMessage(), QString::fromLatin1(c.message).replace(QStringLiteral("%1"), path));
    // A refused table must leave nothing behind: even preparing a query on it fails.
    EXPECT_FALSE(db->executeQuery(QStringLiteral("SELECT * FROM t")));
}

INSTANTIATE_TEST_SUITE_P(Files, CSVFileErrorTest, ::testing::ValuesIn(ErrorCases));

TEST_F(CSVFileTest, OpensOnlyRegularFiles)
{
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so the refusal
    // has to come without that wait.
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = dir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkpath(directory));
    // Read to its end, /dev/zero would be one endless line.
    for (const QString& path : {fifo, directory, QStringLiteral("/dev/zero")}) {
        EXPECT_FALSE(createTable(literal(path))) << path.toStdString();
        EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("Error opening input file '%1'!").arg(path));
    }
}

TEST_F(CSVFileTest, RefusesAFilePathItWouldHaveToCut)
{
    // 255 bytes is the longest path; a longer one is not cut down to another file's.
    QDir(dir.path()).mkpath(QString(200, QLatin1Char('d')));
    const QString base = dir.filePath(QString(200, QLatin1Char('d'))) + QLatin1Char('/');
    // Fills the path up to exactly 255 bytes: a base of 230 bytes gets 25 times "f". The base is
    // measured in encoded bytes, not in characters.
    const QString fits = base + QString(255 - QFile::encodeName(base).size(), QLatin1Char('f'));
    // writeFile takes a name relative to the private folder, so the folder and the slash after it
    // are cut off.
    writeFile(fits.mid(dir.path().size() + 1), "a\n1\n");
    ASSERT_TRUE(createTable(literal(fits))) << db->lastErrorMessage().toStdString();

    // Both files exist and can be read, so only the 256th byte can make this one fail. The message
    // must still give the path in full.
    const QString longer = fits + QLatin1Char('f');
    writeFile(longer.mid(dir.path().size() + 1), "a\n1\n");
    EXPECT_FALSE(createTable(literal(longer), QStringLiteral("t2")));
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("Error opening input file '%1'!").arg(longer));
}
