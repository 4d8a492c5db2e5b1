// The readers that turn CSV rows, JSON and XML files into import data, malformed input
// included, and the insertion of imported rows into a real SQLite file.

#include "SQLTableManager.h"
#include "SQLiteClient.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteConnection.h"
#include "SQLiteImportInserter.h"
#include "SQLiteImportRowStore.h"
#include "SQLiteJSONImportReader.h"
#include "SQLiteResultCursor.h"
#include "SQLiteRowsAsText.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteXMLImportReader.h"
#include "VTImportTableColumnMappingWindowController.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

// Runs text, files and ready-made rows through the JSON, XML and CSV import readers and checks
// what lands in SQLiteImportData, then sends rows through SQLiteImportInserter into a real SQLite
// file. Text given to readData comes back as QVariants in `rows`, while readFile leaves `rows`
// empty and keeps the cells behind `storedRows` or `csvRows`, which are pulled out through
// forEachRow; helpers write both shapes as texts with "~" for NULL. The inserter tests first need
// a table and a column mapping to build a statement, and only then insert. The random tests use
// fixed seeds, so a failing round comes back on the next run.
QVariant t(const char* text)
{
    return QString::fromUtf8(text);
}

// An invalid QVariant stands for SQL NULL in expected rows. It differs from an empty text, which
// is a valid QVariant and is stored as text.
const QVariant Null;

// The expected outcome of one successful read. `names` is in column order, and each list in `rows`
// has one cell per name, filled with Null where the record has no such key: [{"Name": "n1"},
// {"name": "n2", "age": 3.5}] expects the names Name and age and a first row of n1 and Null.
struct ReadCase
{
    const char* name;
    QByteArray input;
    QStringList names;
    QList<QVariantList> rows;
};

// Uses EXPECT rather than ASSERT, so one case reports wrong names and wrong rows together. JSON
// and XML columns take their names from the input, hence mapColumnsToIndex must be false; a CSV
// file read without a header row is the case that sets it.
void expectRead(const ReadCase& c, const SQLiteImportData& data)
{
    EXPECT_EQ(data.columnNames, c.names);
    EXPECT_EQ(data.rows, c.rows);
    EXPECT_FALSE(data.mapColumnsToIndex);
}

// The shape every successful read keeps: one cell per name in every row.
void expectRectangular(const SQLiteImportData& data)
{
    // A column first met in a late record has to widen the rows before it as well: [{"a": 1},
    // {"b": 2}] must give two rows of two cells. ASSERT_EQ leaves only this helper at the first
    // bad row, so the caller's own loop carries on after a failure.
    for (const QVariantList& row : data.rows)
        ASSERT_EQ(row.size(), data.columnNames.size());
}

// Random damage to a valid text: flipped, dropped and inserted bytes, or a cut.
QByteArray mutated(const QByteArray& text, QRandomGenerator& random)
{
    QByteArray bytes = text;
    // bounded(4) gives 0 to 3, so a text gets one to four edits. They add up on the same copy, and
    // the caller's text stays intact for the next round.
    const int edits = 1 + random.bounded(4);
    // The emptiness check matters after a cut at position 0 or the removal of the last bytes:
    // there would be no position left to draw for the next edit.
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const int at = random.bounded(bytes.size());
        switch (random.bounded(4)) {
        case 0:
            bytes[at] = char(random.bounded(256));
            break;
        case 1:
            // Takes out one to three bytes; QByteArray stops at the end of the text when fewer are
            // left.
            bytes.remove(at, 1 + random.bounded(3));
            break;
        case 2:
            // The literal holds eleven characters that mean something to JSON or XML, and
            // bounded(11) draws an index from 0 to 10, so its closing zero byte is not picked.
            bytes.insert(at, "{[<\"'&;,>]}"[random.bounded(11)]);
            break;
        default:
            bytes.truncate(at);
            break;
        }
    }
    return bytes;
}

} // namespace

namespace {

// Ten thousand rows "<row id=... v=.../>" on lines 2 to 10001, row `at` replaced by
// `odd` (and none replaced when `at` is -1).
QByteArray tenThousandRows(int at, const QByteArray& odd)
{
    QByteArray bytes = "<rows>\n";
    for (int i = 0; i < 10000; ++i)
        bytes += i == at ? odd : "<row id=\"" + QByteArray::number(i) + "\" v=\"value " + QByteArray::number(i) + "\"/>\n";
    bytes += "</rows>\n";
    return bytes;
}

// The rows of a file read for the document, as texts ("~" for NULL).
QList<QStringList> storedRows(const SQLiteImportData& data)
{
    QList<QStringList> rows;
    // ASSERT macros need a function that returns void, so the missing rows are recorded as a
    // failure here and the early return below keeps the null pointer from being used.
    EXPECT_TRUE(data.storedRows);
    if (!data.storedRows)
        return rows;
    // Answering true from the callback asks for the next row; false would end the reading. Each
    // cell is turned into a QString while the callback runs, so nothing here refers to a cell's
    // bytes afterwards.
    data.storedRows->forEachRow(
        [&](qsizetype, SQLiteImportRowSource::Row row) {
            QStringList texts;
            for (const SQLiteImportCell& cell : row)
                texts << (cell.kind == SQLiteImportCell::Kind::Null   ? QStringLiteral("~")
                          : cell.kind == SQLiteImportCell::Kind::Text ? QString::fromUtf8(cell.text)
                                                                      : cell.value->toString());
            rows << texts;
            return true;
        },
        nullptr);
    return rows;
}

} // namespace

// Covers the reading of a whole text with readData: which values count as records, how keys become
// columns, and what type each cell has.
TEST(JSONImportReaderTest, RecordsBecomeRowsUnderTheirKeys)
{
    // Keys arrive in the parsed object's sorted order, not the file's. For {"a": 1, "A": 2} that
    // puts A in column 0 and a in column 1, so the row is 2, 1. The later {"A": 3} finds its exact
    // spelling in column 0 and {"a": 4} in column 1, each leaving NULL in the other. Nested values
    // are different: they keep the file's order and even a repeated member.
    const QList<ReadCase> cases{
        {"one object is one record", R"({"a": "x", "b": 2})", {"a", "b"}, {{t("x"), qint64(2)}}},
        {"keys of records merge as SQLite matches column names and missing keys are NULL",
         R"([{"Name": "n1"}, {"name": "n2", "age": 3.5}, null, {"AGE": true}])",
         {"Name", "age"},
         {{t("n1"), Null}, {t("n2"), 3.5}, {Null, true}}},
        {"two keys of one record are two columns, whatever their letter case",
         R"([{"a": 1, "A": 2}, {"A": 3}, {"a": 4}])",
         {"A", "a"},
         {{qint64(2), qint64(1)}, {qint64(3), Null}, {Null, qint64(4)}}},
        {"letters outside ASCII are not folded", R"([{"ä": 1}, {"Ä": 2}])", {"\u00E4", "\u00C4"},
         {{qint64(1), Null}, {Null, qint64(2)}}},
        {"JSON null is NULL", R"([{"a": null}])", {"a"}, {{Null}}},
        {"nested values arrive as their compact JSON text, members in the file's order",
         R"([{"a": {"k": 1, "b": [true, null, "x\"\n\u0001é"], "k": 2.5e0}, "b": [1, -2, 1e300, 0.1, {}]}])",
         {"a", "b"},
         {{t(R"({"k":1,"b":[true,null,"x\"\n\u0001é"],"k":2.5})"), t("[1,-2,1e+300,0.1,{}]")}}},
        {"negative zero stays real, also inside a nested value", R"([{"z": -0.0, "n": [-0.0, -0, 0.0]}])", {"n", "z"},
         {{t("[-0.0,0,0]"), -0.0}}},
        {"scalars are skipped", R"([1, "two", false])", {}, {}},
        {"an empty array", "[]", {}, {}},
        {"hostile text stays text", R"([{"x\"; DROP TABLE t; --": "'); DELETE FROM t; --"}])",
         {"x\"; DROP TABLE t; --"}, {{t("'); DELETE FROM t; --")}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh data and error for each case, so a column or message left from one case cannot
        // make the next one pass.
        SQLiteImportData data;
        VTError error;
        ASSERT_TRUE(SQLiteJSONImportReader::readData(c.input, &data, &error)) << error.localizedDescription().toStdString();
        expectRead(c, data);
    }
}

// Read from a file, the records are streamed into compactly kept rows: the same cells,
// in the same columns, as when the text is read whole, with the NULL rule applied as
// the rows are handed out.
TEST(JSONImportReaderTest, AFileReadAsAStreamGivesTheSameRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Begins with a UTF-8 byte order mark, which both ways of reading must skip. Of the five array
    // elements only the two objects are records: null, 7 and the inner array give no row, and the
    // object inside that array is not looked for, so two rows remain.
    const QByteArray text = "\xef\xbb\xbf" R"([{"b": "x", "a": 1, "B": "later"}, null, 7, [1, {"a": 2}],
        {"c": {"k": [1, 2.5, "s"]}, "A": -0.0, "d": 1e300, "e": "NULL", "f": false, "g": 18446744073709551615}])";
    const QString path = dir.filePath(QStringLiteral("records.json"));
    {
        // The enclosing block ends the QFile's life, which flushes and closes it before the reader
        // opens the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    SQLiteImportData whole;
    SQLiteImportData streamed;
    VTError error;
    ASSERT_TRUE(SQLiteJSONImportReader::readData(text, &whole, &error)) << error.localizedDescription().toStdString();
    ASSERT_TRUE(SQLiteJSONImportReader::readFile(path, &streamed, &error)) << error.localizedDescription().toStdString();
    // A record's keys in the parsed object's order (sorted by code unit), matched as
    // SQLite matches column names: "A" of a later record is "a", but "B" and "b" of one
    // record are two columns.
    EXPECT_EQ(whole.columnNames, (QStringList{"B", "a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(streamed.columnNames, whole.columnNames);
    EXPECT_TRUE(streamed.rows.isEmpty());
    ASSERT_EQ(whole.rows.size(), 2);
    EXPECT_EQ(whole.rows.at(0), (QVariantList{t("later"), qint64(1), t("x"), Null, Null, Null, Null, Null}));
    // The file's -0.0 equals the expected qint64(0) because QVariant compares numbers of different
    // types by value. The value 18446744073709551615 does not fit a signed 64-bit integer, so a
    // double is expected for it.
    EXPECT_EQ(whole.rows.at(1), (QVariantList{Null, qint64(0), Null, t(R"({"k":[1,2.5,"s"]})"), 1e300, t("NULL"), false,
                                              18446744073709551615.0}));
    // The whole reading leaves the text "NULL" as it is, while the stored rows hand it out as
    // NULL. The expected texts therefore turn both an invalid cell and that text into "~" before
    // the two readings are compared.
    QList<QStringList> expected;
    for (const QVariantList& row : whole.rows) {
        QStringList texts;
        for (const QVariant& cell : row)
            texts << (!cell.isValid() || cell == t("NULL") ? QStringLiteral("~") : cell.toString());
        expected << texts;
    }
    EXPECT_EQ(storedRows(streamed), expected);
}

// A JSON text is taken whole or not at all. In the first input the record {"a": 1} is complete
// before the cut, yet the read fails; the XML reader, by contrast, keeps what it can repair.
TEST(JSONImportReaderTest, TextThatIsNoJSONIsAnImportErrorWithTheParsersMessage)
{
    for (const QByteArray& input : {QByteArray(R"([{"a": 1}, {"b": )"), QByteArray(), QByteArray("not json"),
                                    QByteArray(R"({"a": 1} trailing)"), QByteArray("\xff\xfe\x00")}) {
        SCOPED_TRACE(input.toStdString());
        SQLiteImportData data;
        VTError error;
        EXPECT_FALSE(SQLiteJSONImportReader::readData(input, &data, &error));
        EXPECT_EQ(error.domain(), QStringLiteral("import"));
        // Code 0 goes with the import domain for these failures. A broken quote in a CSV file has
        // code 2, so the code tells the two kinds apart.
        EXPECT_EQ(error.code(), 0);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    // A path that cannot be opened reports through the same error domain as a text that cannot be
    // parsed, so a caller handles both in one way.
    SQLiteImportData data;
    VTError error;
    EXPECT_FALSE(SQLiteJSONImportReader::readFile(QStringLiteral("/nonexistent/file.json"), &data, &error));
    EXPECT_EQ(error.domain(), QStringLiteral("import"));
}

// Each element directly below the root is a row, whatever its name, and its attributes are the
// cells. Attributes further down and text between elements add nothing.
TEST(XMLImportReaderTest, AttributesOfTheRootsChildrenAreTheCells)
{
    // Columns come in the order the attributes first appear, unlike the sorted keys of JSON. In
    // the third case the first row makes a and A two columns; the next row's A matches its exact
    // spelling and leaves a NULL; the last row fills a and adds b and B, so the earlier rows are
    // widened to four cells. In the second case a lone lower-case a falls into the existing column
    // A.
    const QList<ReadCase> cases{
        {"rows of attributes", R"(<rows><row a="1" b="x"/><row b="y"/></rows>)", {"a", "b"}, {{t("1"), t("x")}, {Null, t("y")}}},
        {"any element names; deeper elements and text are ignored",
         R"(<?xml version="1.0"?><!-- c --><data>text<r A="1"><inner a="9"/></r><!-- c --><q a="2" B="3"/></data>)",
         {"A", "B"},
         {{t("1"), Null}, {t("2"), t("3")}}},
        {"two attributes of one row are two columns, whatever their letter case",
         R"(<rows><r a="1" A="2"/><r A="3"/><r a="4" b="5" B="6"/></rows>)",
         {"a", "A", "b", "B"},
         {{t("1"), t("2"), Null, Null}, {Null, t("3"), Null, Null}, {t("4"), Null, t("5"), t("6")}}},
        {"a root without children", "<rows/>", {}, {}},
        {"entities are decoded", R"(<rows><row v="&lt;&amp;&quot;"/></rows>)", {"v"}, {{t("<&\"")}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQLiteImportData data;
        VTError error;
        QList<double> progress;
        ASSERT_TRUE(SQLiteXMLImportReader::readData(c.input, [&](double p) { progress.append(p); }, &data, &error))
            << error.localizedDescription().toStdString();
        expectRead(c, data);
        // The callback is called twice for each row read: two rows make four reports, and a root
        // without children makes none.
        EXPECT_EQ(progress.size(), 2 * c.rows.size());
        // Progress may stand still between two reports but must not go back.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

// Broken markup after a root has begun is still a successful read: readData answers true and hands
// over the rows that could be rebuilt. What is lost depends on where the break is.
TEST(XMLImportReaderTest, MalformedMarkupIsRepairedWhereItCanBe)
{
    // A repeated attribute finds the column of its name already taken by its own row, so it opens
    // a second column with the same name: a='1' a='2' gives the names a, a and the cells 1, 2. The
    // unquoted b=2 closes its row after a, so no column b appears, while the following row is
    // still read.
    const QList<ReadCase> cases{
        {"an unclosed child and root", "<rows><row a='1'>", {"a"}, {{t("1")}}},
        {"a mismatched end tag", "<rows><row id='5'></rows>", {"id"}, {{t("5")}}},
        {"a wrong end tag of the root", "<a></b>", {}, {}},
        {"a second root is dropped", "<rows><row a='1'/></rows><rows><row a='2'/></rows>", {"a"}, {{t("1")}}},
        {"a repeated attribute is a column of its own: no value is lost", "<rows><row a='1' a='2'/></rows>",
         {"a", "a"}, {{t("1"), t("2")}}},
        {"an unquoted value ends its row's attributes", "<rows><row a='1' b=2/><row a='3'/></rows>", {"a"},
         {{t("1")}, {t("3")}}},
        {"an unclosed tag before the next", R"(<rows><row a="1"/><row a='2' <row a='3'/></rows>)", {"a"},
         {{t("1")}, {t("2")}, {t("3")}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQLiteImportData data;
        VTError error;
        ASSERT_TRUE(SQLiteXMLImportReader::readData(c.input, {}, &data, &error)) << error.localizedDescription().toStdString();
        expectRead(c, data);
    }
}

// None of these inputs gets as far as a usable root element, so there is nothing to repair and the
// parser's own message is passed on. Only a part of each message is compared, since the rest gives
// the place.
TEST(XMLImportReaderTest, TextThatCannotBeRepairedIsAnImportErrorWithTheParsersMessage)
{
    const QList<std::pair<QByteArray, QString>> cases{
        {QByteArray(), QStringLiteral("Document is empty")},
        {QByteArray("<!-- only a comment -->"), QStringLiteral("Start tag expected")},
        {QByteArray("just text"), QStringLiteral("Start tag expected")},
        {QByteArray("<"), QStringLiteral("invalid element name")},
    };
    for (const auto& [input, message] : cases) {
        SCOPED_TRACE(input.toStdString());
        SQLiteImportData data;
        VTError error;
        EXPECT_FALSE(SQLiteXMLImportReader::readData(input, {}, &data, &error));
        EXPECT_EQ(error.domain(), QStringLiteral("import"));
        EXPECT_EQ(error.code(), 0);
        EXPECT_TRUE(error.localizedDescription().contains(message)) << error.localizedDescription().toStdString();
        // A failed read must leave no column names behind, or the caller could take them for an
        // empty but valid import.
        EXPECT_TRUE(data.columnNames.isEmpty());
    }
}

// A file that keeps its data in elements rather than attributes is refused with what the
// reader takes; rows that have attributes are read whatever elements they hold.
TEST(XMLImportReaderTest, ElementsInsteadOfAttributesAreRefusedWithWhatTheReaderTakes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray items = "<?xml version=\"1.0\"?>\n<items>\n<item><sku>A1</sku><qty>2</qty></item>\n"
                             "<item><sku>B2</sku></item>\n</items>\n";
    const QString path = dir.filePath(QStringLiteral("items.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(items);
    }
    SQLiteImportData data;
    VTError error;
    // Neither item has an attribute, so there would be rows without a single column. The message
    // takes its examples from the file itself: items is the root, item one of its children and sku
    // an element inside it.
    EXPECT_FALSE(SQLiteXMLImportReader::readFile(path, {}, &data, &error));
    EXPECT_EQ(error.domain(), QStringLiteral("import"));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("“items.xml” has no columns to import: each element directly below the root element "
                             "“items” is a row, and its attributes are the columns; but the elements below “items” (such "
                             "as “item”) have no attributes, and hold elements (such as “sku”) instead."));
    // The same bytes given as text have no file name to quote, so the message begins with "The XML
    // text" instead.
    EXPECT_FALSE(SQLiteXMLImportReader::readData(items, {}, &data, &error));
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("The XML text has no columns to import: ")))
        << error.localizedDescription().toStdString();

    SQLiteImportData mixed;
    // One attribute anywhere below the root is enough for the file to be read. The first item has
    // none and is kept as a row of one NULL, the second gives 7, and its sku element is left out
    // without an error.
    ASSERT_TRUE(SQLiteXMLImportReader::readData("<items><item/><item id=\"7\"><sku>A1</sku></item></items>", {},
                                                &mixed, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(mixed.columnNames, QStringList{QStringLiteral("id")});
    EXPECT_EQ(mixed.rows, (QList<QVariantList>{{QVariant()}, {QStringLiteral("7")}}));
}

// An exception raised while the parser is inside a callback (here by the progress, as
// an allocation that fails would) never crosses the parser: the parse stops, and the read
// is an error that says why.
TEST(XMLImportReaderTest, AnExceptionInsideTheParserEndsTheReadWithAnError)
{
    struct Case
    {
        const char* name;
        // Throws from within the progress callback, which the reader calls while it parses.
        std::function<void()> raise;
        QString message;
    };
    const QList<Case> cases{
        {"out of memory", [] { throw std::bad_alloc(); },
         QStringLiteral("The text cannot be imported: there is not enough memory to read it. Nothing was imported.")},
        {"any other", [] { throw std::runtime_error("no"); }, QStringLiteral("The file could not be read to its end")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reports = 0;
        SQLiteImportData data;
        VTError error;
        // The three rows would make six progress reports, two for each, and the third one throws.
        // Some work is done by then, and a good part is still to come.
        EXPECT_FALSE(SQLiteXMLImportReader::readData("<rows><row a=\"1\"/><row a=\"2\"/><row a=\"3\"/></rows>",
                                                     [&](double) {
                                                         if (++reports == 3)
                                                             c.raise();
                                                     },
                                                     &data, &error));
        EXPECT_EQ(error.domain(), QStringLiteral("import"));
        // Running out of memory has its own message. Any other exception gets a general one, which
        // does not repeat the exception's own text.
        EXPECT_EQ(error.localizedDescription(), c.message);
        // Rows met before the exception are not handed over: a failed read gives no partial
        // import.
        EXPECT_TRUE(data.rows.isEmpty());
    }
}

TEST(XMLImportReaderTest, NoOutsideEntityOrDocumentIsEverRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file really exists and can be read, so an entity that was resolved would bring the word
    // SECRET into a cell and fail the test.
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SECRET");
    }
    const QByteArray input = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE rows [<!ENTITY leak SYSTEM \"file://%1\">]>"
                                            "<rows><row a=\"x&leak;y\"/><row b=\"&leak;\"/></rows>")
                                 .arg(secret)
                                 .toUtf8();
    SQLiteImportData data;
    VTError error;
    // Both endings are allowed: the text may be read with the reference left empty, or be refused
    // as an import error. What counts is that the other file's content reaches no cell.
    if (SQLiteXMLImportReader::readData(input, {}, &data, &error)) {
        for (const QVariantList& row : data.rows)
            for (const QVariant& cell : row)
                EXPECT_FALSE(cell.toString().contains(QStringLiteral("SECRET")));
    } else {
        EXPECT_EQ(error.domain(), QStringLiteral("import"));
    }
}

// Parsing must not end early on a large file, and a document whose parse was cut short
// (here by the entity-expansion guard) is an error rather than the rows read so far.
TEST(XMLImportReaderTest, EveryRowOfALargeFileIsReadAndACutShortParseIsAnError)
{
    // Rows of fifty attributes, twelve megabytes in all.
    constexpr int Rows = 12000;
    QByteArray large = "<?xml version=\"1.0\"?>\n<rows>\n";
    for (int row = 0; row < Rows; ++row) {
        large += "<row id=\"" + QByteArray::number(row) + '"';
        // Together with id the columns 1 to 49 make fifty. The values repeat every thousand rows,
        // so the id is what tells one row from another.
        for (int column = 1; column < 50; ++column)
            large += " field_" + QByteArray::number(column) + "=\"text " + QByteArray::number(row % 1000) + '"';
        large += "/>\n";
    }
    large += "</rows>\n";
    // Holds the input above ten million bytes, so that a change to the row's shape cannot quietly
    // turn this into a test of a small file.
    ASSERT_GT(large.size(), 10 * 1000 * 1000);
    SQLiteImportData data;
    VTError error;
    ASSERT_TRUE(SQLiteXMLImportReader::readData(large, {}, &data, &error)) << error.localizedDescription().toStdString();
    ASSERT_EQ(data.rows.size(), Rows);
    // The id is the first attribute and so column 0; finding 11999 in the last row shows that the
    // reading went on to the end.
    EXPECT_EQ(data.rows.last().at(0).toString(), QString::number(Rows - 1));

    QByteArray entities = "<!ENTITY a0 \"laughlaughlaugh\">";
    for (int level = 1; level < 10; ++level) {
        entities += "<!ENTITY a" + QByteArray::number(level) + " \"";
        // Each level names the one below it ten times. a0 is 15 characters long, a1 is 150, and a9
        // would be 15 times 10 to the 9th, fifteen thousand million characters, from a text well
        // under a kilobyte.
        for (int copy = 0; copy < 10; ++copy)
            entities += "&a" + QByteArray::number(level - 1) + ';';
        entities += "\">";
    }
    const QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE rows [" + entities + "]><rows><row a=\"&a9;\"/></rows>";
    SQLiteImportData bombData;
    VTError bombError;
    EXPECT_FALSE(SQLiteXMLImportReader::readData(bomb, {}, &bombData, &bombError));
    EXPECT_EQ(bombError.domain(), QStringLiteral("import"));
    EXPECT_TRUE(bombData.rows.isEmpty());
}

// A well-formed file is read whole, whatever the size of a value; a file whose markup is
// broken is read as far as it can be repaired, and the read says where it was broken and
// how many rows it holds: it never passes for a whole file.
TEST(XMLImportReaderTest, AFileIsReadWholeOrSaysWhereItWasBrokenAndHowManyRowsItHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Eleven mebibytes in one attribute value. The reader has to deliver it in full, not shortened
    // or refused.
    const QByteArray huge(11 * 1024 * 1024, 'x');
    struct Case
    {
        const char* name;
        QByteArray bytes;
        // An element left open at row 5000 swallows the later rows as its children, which are not
        // read: rows 0 to 5000 remain, 5001 in all. A stray root end tag in place of row 5000 ends
        // the document after rows 0 to 4999, so 5000. The tag broken midway becomes two rows in
        // the place of one, so 10001.
        qsizetype rows;
        QString notice; // empty: a whole file; else how the notice begins
        QString count;  // what the notice says of the rows
    };
    const QList<Case> cases{
        {"an 11 MB value", tenThousandRows(5000, "<row id=\"5000\" v=\"" + huge + "\"/>\n"), 10000, {}, {}},
        {"an element left open takes the rows after it", tenThousandRows(5000, "<row id=\"5000\" v=\"open\">\n"),
         5001,
         "“rows.xml” is not well-formed XML: the element “row” opened at line 5002 is not closed before the end tag "
         "“rows” at line 10002, column 8 (2 errors in all).",
         " 5001 rows were read; rows after line 5002 may be missing or incomplete."},
        {"a stray end tag of the root", tenThousandRows(5000, "</rows>\n"), 5000,
         "“rows.xml” is not well-formed XML: Extra content at the end of the document at line 5003, column 1. Reading "
         "stopped there",
         " 5000 rows were read"},
        {"a tag broken mid-file: both rows are kept", tenThousandRows(5000, "<row id=\"5000\" v=\"broken\" <row id=\"x\"/>\n"),
         10001, "“rows.xml” is not well-formed XML: error parsing attribute name at line 5002, column 27 (3 errors in all).",
         " 10001 rows were read; rows from line 5002 on may be missing or incomplete."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("rows.xml"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        SQLiteImportData data;
        VTError error;
        QList<double> progress;
        // Answers true for the damaged files too. The notice, not the return value, is what tells
        // a repaired file from a whole one.
        ASSERT_TRUE(SQLiteXMLImportReader::readFile(path, [&](double p) { progress << p; }, &data, &error))
            << error.localizedDescription().toStdString();
        EXPECT_TRUE(data.rows.isEmpty()) << "the rows are kept compactly";
        ASSERT_TRUE(data.storedRows);
        EXPECT_EQ(data.columnNames, (QStringList{"id", "v"}));
        EXPECT_EQ(data.storedRows->rowCount(), c.rows);
        EXPECT_EQ(progress.size(), 2 * c.rows);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(data.notice.isEmpty()) << data.notice.toStdString();
        } else {
            EXPECT_TRUE(data.notice.startsWith(c.notice)) << data.notice.toStdString();
            EXPECT_TRUE(data.notice.contains(c.count)) << data.notice.toStdString();
        }
        const QList<QStringList> rows = storedRows(data);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.first(), (QStringList{"0", "value 0"}));
        // Where at least ten thousand rows are expected, the reading passed the odd row and went
        // on, so the last row must be the file's last. The two shorter results end near the
        // damage.
        if (c.rows >= 10000) {
            EXPECT_EQ(rows.last(), (QStringList{"9999", "value 9999"}));
        }
        // Only the file with the 11 MB value is larger than that value; the others come to a few
        // hundred kilobytes. Row 5000 must then hold the value byte for byte.
        if (c.bytes.size() > huge.size()) {
            EXPECT_EQ(rows.at(5000).at(1), QString::fromLatin1(huge));
        }
    }
}

// A file that cannot be read is named, with the line and column where its parser stopped
// (counted in characters from 1), so that the user can find the fault.
TEST(ImportReaderErrorsTest, AFailedReadNamesTheFileAndThePlace)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* file;
        QByteArray bytes;
        QString message;
    };
    const QList<Case> cases{
        {"open string.json", "[{\"a\": 1},\n {\"b\": \"ä open",
         "“open string.json” is not valid JSON: unterminated string at line 2, column 15."},
        {"empty.json", "", "“empty.json” is not valid JSON: illegal value at line 1, column 1."},
        {"trailing.json", "{\"a\": 1}\n\n  x", "“trailing.json” is not valid JSON: garbage at the end of the document at line 3, column 3."},
        {"text.xml", "<!-- rows -->\n  just text", "“text.xml” is not valid XML: Start tag expected, '<' not found at line 2, column 3."},
        {"no root.xml", "<!-- nothing -->", "“no root.xml” is not valid XML: Start tag expected, '<' not found at line 1, column 17."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closes the file by hand, as its QFile stays in scope while the reader opens the path;
        // unwritten bytes would otherwise be missing from the read.
        file.close();
        SQLiteImportData data;
        VTError error;
        const bool read = path.endsWith(QLatin1String(".json")) ? SQLiteJSONImportReader::readFile(path, &data, &error)
                                                                : SQLiteXMLImportReader::readFile(path, {}, &data, &error);
        EXPECT_FALSE(read);
        EXPECT_EQ(error.domain(), QStringLiteral("import"));
        EXPECT_EQ(error.localizedDescription(), c.message);
    }
    SQLiteImportData data;
    VTError error;
    // A file that cannot be opened has no line or column to give, so the message has the name and
    // a reason. Only its beginning is compared, which leaves the wording of the reason open.
    EXPECT_FALSE(SQLiteJSONImportReader::readFile(dir.filePath(QStringLiteral("gone.json")), &data, &error));
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("“gone.json” could not be read: ")))
        << error.localizedDescription().toStdString();
}

TEST(ImportReadersFuzzTest, DamagedJSONAndXMLEndInDataOrAnImportError)
{
    const QByteArray json = R"([{"id": 1, "Name": "a,b", "n": {"x": [1, null]}}, {"ID": 2.5, "v": true}, null, "s"])";
    const QByteArray xml = R"(<?xml version="1.0"?><rows><row id="1" name="a &amp; b"/><row ID="2"><x y="1"/></row></rows>)";
    // Both formats draw from this one generator, so changing either text or the kinds of damage
    // changes the later rounds of both.
    QRandomGenerator random(20261214);
    for (int i = 0; i < 4000; ++i) {
        const bool isJSON = i % 2 == 0;
        // Starts from the intact text in each round, so damage does not pile up until nothing
        // resembles the format any more.
        const QByteArray input = mutated(isJSON ? json : xml, random);
        SQLiteImportData data;
        VTError error;
        const bool ok = isJSON ? SQLiteJSONImportReader::readData(input, &data, &error)
                               : SQLiteXMLImportReader::readData(input, {}, &data, &error);
        // Some damage leaves a valid text, so neither ending is demanded. A read that succeeds
        // must have one cell per name in every row, and one that fails must carry the import
        // domain.
        if (ok)
            expectRectangular(data);
        else
            ASSERT_EQ(error.domain(), QStringLiteral("import")) << input.toStdString();
    }
}

namespace {

// What a JSON text gives when parsed whole with Qt's JSON classes: the records' keys in
// the order the parsed objects yield them, a key taking the first column of its spelling,
// else of its name with ASCII letters in lower case, that its record has not taken yet
// (else a column of its own), whole numbers as
// integers, nested values as Qt's values (QJsonValue). None when Qt does not take the text.
std::optional<std::pair<QStringList, QList<QVariantList>>> readWithQt(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull())
        return std::nullopt;
    // A lone object is wrapped into an array of one record, so the rest has just one shape to
    // handle. An array is used as it is, elements that are not objects included.
    const QJsonArray records = document.isObject() ? QJsonArray{document.object()} : document.array();
    QStringList names;
    // Shifts only A to Z by 32, the distance to the lower-case letter, so Ä and ä stay different
    // names. A Unicode-wide lower-casing would merge them and no longer agree with the reader.
    const auto asciiLower = [](QString name) {
        for (QChar& c : name) {
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
        }
        return name;
    };
    // Each record's columns, key by key.
    QList<QHash<QString, qsizetype>> columnsOfRecords;
    // Columns are settled for the whole document before any row is built, because a late record
    // can still add one. An element that is not an object gives an empty object here and so an
    // empty entry, which keeps columnsOfRecords in step with the index r used below.
    for (const QJsonValue& record : records) {
        const QJsonObject object = record.toObject();
        QHash<QString, qsizetype> columns;
        QSet<qsizetype> taken;
        for (auto it = object.begin(); it != object.end(); ++it) {
            qsizetype column = -1;
            // The exact spelling goes first. With the columns A and a, the record {"a": 4} belongs
            // in column 1; trying the folded name at once would put it in column 0.
            for (qsizetype i = 0; i < names.size() && column < 0; ++i) {
                if (names.at(i) == it.key() && !taken.contains(i))
                    column = i;
            }
            // Falls back to the name without regard to ASCII case, again passing over columns this
            // record has used: that is what keeps a and A of one record apart.
            for (qsizetype i = 0; i < names.size() && column < 0; ++i) {
                if (asciiLower(names.at(i)) == asciiLower(it.key()) && !taken.contains(i))
                    column = i;
            }
            if (column < 0) {
                column = names.size();
                names << it.key();
            }
            taken.insert(column);
            columns.insert(it.key(), column);
        }
        columnsOfRecords << columns;
    }
    QList<QVariantList> rows;
    for (qsizetype r = 0; r < records.size(); ++r) {
        const QJsonValue record = records.at(r);
        if (!record.isObject())
            continue;
        const auto position = [&](const QString& key) { return columnsOfRecords.at(r).value(key); };
        const QJsonObject object = record.toObject();
        // A list made with a size is filled with invalid variants, so keys the record does not
        // have are already NULL.
        QVariantList row(names.size());
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonValue value = it.value();
            // Stays invalid for a JSON null. A number goes in as an integer when its value
            // survives toInteger and its sign bit is clear: 2.0 becomes 2, but for 2.5 toInteger
            // answers its default 0, which differs, so it stays real. Numbers with the sign bit
            // set stay real as well, and since QVariant compares numbers by value, -3.0 still
            // equals a -3 from the reader.
            QVariant cell;
            if (value.isArray() || value.isObject())
                cell = QVariant::fromValue(value);
            else if (value.isBool())
                cell = value.toBool();
            else if (value.isDouble())
                cell = double(value.toInteger()) == value.toDouble() && !std::signbit(value.toDouble())
                    ? QVariant(value.toInteger())
                    : QVariant(value.toDouble());
            else if (value.isString())
                cell = value.toString();
            row[position(it.key())] = cell;
        }
        rows << row;
    }
    return std::make_pair(names, rows);
}

// Whether the rows read are Qt's: a nested value's text must parse to Qt's value.
bool sameRows(const QList<QVariantList>& read, const QList<QVariantList>& qt)
{
    if (read.size() != qt.size())
        return false;
    for (qsizetype r = 0; r < read.size(); ++r) {
        if (read[r].size() != qt[r].size())
            return false;
        for (qsizetype c = 0; c < read[r].size(); ++c) {
            const QVariant& expected = qt[r][c];
            // Only arrays and objects were stored as QJsonValue; other cells can be compared
            // directly. For a nested one the reader gives compact text, so it is parsed again and
            // compared by structure, where spacing does not matter.
            if (expected.metaType() != QMetaType::fromType<QJsonValue>()) {
                if (read[r][c] != expected)
                    return false;
                continue;
            }
            const QJsonDocument document = QJsonDocument::fromJson(read[r][c].toString().toUtf8());
            const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            // The isNull check is needed for text that does not parse: the line above would turn
            // it into an empty object, which would then pass for an expected {}.
            if (document.isNull() || value != expected.value<QJsonValue>())
                return false;
        }
    }
    return true;
}

} // namespace

// The streamed reading gives what Qt's whole-document parse gives, on random damage to
// a text of every kind of value, control characters left raw in strings included.
// (Escaped surrogates that make no pair are left out: they are no text, and the stream
// reader refuses them.)
TEST(ImportReadersFuzzTest, JSONReadAsAStreamAgreesWithAWholeParse)
{
    // Three of the elements are records. The first gives the columns Name, big, id, n and neg in
    // sorted order; in the second, ID and name fall into id and Name and v is added; the last adds
    // e, f and q. Nine columns are expected when the text is undamaged.
    const QByteArray json = R"([{"id": 1, "Name": "a,b \u00e9 ð", "n": {"z": [1, null, -2.5e-3], "a": {}},
        "big": 12345678901234567890, "neg": -9223372036854775808}, {"ID": 2.0, "v": true, "name": "x\"y\\"},
        null, "s", [], {"e": 1E2, "f": false, "n": [], "q": 0.1}])";
    QRandomGenerator random(20261216);
    int agreed = 0;
    for (int i = 0; i < 3000; ++i) {
        // The first round uses the text undamaged, so the full set of values is compared at least
        // once.
        const QByteArray input = i == 0 ? json : mutated(json, random);
        if (!input.isValidUtf8() || input.contains('\0'))
            continue; // Qt and the stream reader part ways on bytes that are no UTF-8 text
        const auto expected = readWithQt(input);
        SQLiteImportData data;
        VTError error;
        const bool read = SQLiteJSONImportReader::readData(input, &data, &error);
        // Qt also takes a few texts that break JSON's grammar ("0." as a number); the
        // stream reader refuses those with its message. Anything it takes, Qt takes.
        if (read) {
            ASSERT_TRUE(expected.has_value()) << input.toStdString();
        } else if (!expected) {
            ASSERT_EQ(error.domain(), QStringLiteral("import"));
        }
        // Names and rows can be compared only where both took the text.
        if (!read || !expected)
            continue;
        ASSERT_EQ(data.columnNames, expected->first) << input.toStdString();
        ASSERT_TRUE(sameRows(data.rows, expected->second)) << input.toStdString();
        ++agreed;
    }
    // Without a lower bound, a reader that refused nearly everything would pass, since refused
    // rounds compare nothing.
    EXPECT_GT(agreed, 100);
}

// Checks the step from split rows to import data, with no file involved.
TEST(CSVImportReaderTest, FirstRowIsTheNamesOrColumnsAreNumbered)
{
    const QList<QStringList> rows{{"id", "name"}, {"1", "a"}, {"2"}};
    SQLiteImportData named;
    VTError error;
    ASSERT_TRUE(SQLiteCSVImportReader::dataFromRows(rows, true, &named, &error));
    EXPECT_EQ(named.columnNames, (QStringList{"id", "name"}));
    // The short row keeps its one cell: dataFromRows neither pads nor drops it. Dropping rows of
    // the wrong length is done later, by the inserter for such lists and by the CSV rows when a
    // file is read.
    EXPECT_EQ(named.rows, (QList<QVariantList>{{t("1"), t("a")}, {t("2")}}));
    EXPECT_FALSE(named.mapColumnsToIndex);

    // Without a header the first row counts as data, so there are three rows instead of two, and
    // the names are made up from Column0 on. mapColumnsToIndex then marks that the names say
    // nothing about the content.
    SQLiteImportData numbered;
    ASSERT_TRUE(SQLiteCSVImportReader::dataFromRows(rows, false, &numbered, &error));
    EXPECT_EQ(numbered.columnNames, (QStringList{"Column0", "Column1"}));
    EXPECT_EQ(numbered.rows.size(), 3);
    EXPECT_TRUE(numbered.mapColumnsToIndex);

    // A header alone is a valid import of no rows, while no row at all is an error.
    SQLiteImportData headerOnly;
    ASSERT_TRUE(SQLiteCSVImportReader::dataFromRows({{"id"}}, true, &headerOnly, &error));
    EXPECT_TRUE(headerOnly.rows.isEmpty());

    SQLiteImportData none;
    EXPECT_FALSE(SQLiteCSVImportReader::dataFromRows({}, true, &none, &error));
    EXPECT_EQ(error, VTError(QStringLiteral("import"), 0, QStringLiteral("Unable to parse CSV file.")));
}

TEST(CSVImportReaderTest, UnusableSeparatorsAreRefusedBeforeReadingAndUnknownEncodingsAreAutomatic)
{
    int reads = 0;
    int lastEncoding = -2;
    // Takes the place of reading a file, so x.csv need not exist. It records how often it was
    // called and with which encoding.
    const SQLiteCSVImportReader::RowSource source = [&](const QString&, int encoding, const QString&, VTError*) {
        ++reads;
        lastEncoding = encoding;
        return std::optional<QList<QStringList>>(QList<QStringList>{{"a"}, {"1"}});
    };
    // These three characters already have a meaning in CSV, as quote and as line ends, and so
    // cannot separate fields as well.
    for (const QString& separator : {QStringLiteral("\""), QStringLiteral("\r"), QStringLiteral("\n")}) {
        SQLiteImportData data;
        VTError error;
        EXPECT_FALSE(SQLiteCSVImportReader::readFile(QStringLiteral("x.csv"), {0, separator, true}, source, &data, &error));
        EXPECT_EQ(error.domain(), QStringLiteral("import"));
    }
    // Shows that the separator is checked before the source is asked for any row.
    EXPECT_EQ(reads, 0);
    for (const int index : {-1, 0, 4, 5, 6, 99}) {
        SQLiteImportData data;
        VTError error;
        ASSERT_TRUE(SQLiteCSVImportReader::readFile(QStringLiteral("x.csv"), {index, QStringLiteral("|"), true}, source,
                                                    &data, &error));
        // Indexes from 0 to 5 are passed on as they are, and those outside the range become 0:
        // here 4 and 5 stay, while -1, 6 and 99 turn into 0.
        EXPECT_EQ(lastEncoding, index == -1 ? 0 : index > 5 ? 0 : index);
    }
    SQLiteImportData data;
    VTError error;
    // The source's own error must arrive unchanged, with its domain csv and code 1, and not be
    // rewritten as an import error.
    const VTError readFailure(QStringLiteral("csv"), 1, QStringLiteral("Unexpected delimiter."));
    EXPECT_FALSE(SQLiteCSVImportReader::readFile(
        QStringLiteral("x.csv"), {2, QStringLiteral(","), true},
        [&](const QString&, int, const QString&, VTError* e) {
            *e = readFailure;
            return std::optional<QList<QStringList>>();
        },
        &data, &error));
    EXPECT_EQ(error, readFailure);
}

namespace {

// Gives each test a database of its own with one table per kind of key: an integer primary key, a
// name that needs quoting, a unique index alone, no key at all, a key of two columns beside
// another unique column, and two unique columns without a primary key.
class ImportInserterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        connection = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("db.sqlite")));
        ASSERT_TRUE(connection->open());
        VTError error;
        ASSERT_TRUE(connection->executeBatch(
            QStringLiteral("CREATE TABLE keyed(id INTEGER PRIMARY KEY, v TEXT);"
                           "CREATE TABLE \"odd \"\"name\"\"\"(\"col \"\"q\"\"\" TEXT NOT NULL, \"select\" TEXT);"
                           "CREATE TABLE uniq(a TEXT, b TEXT); CREATE UNIQUE INDEX uniq_a ON uniq(a);"
                           "CREATE TABLE plain(a TEXT, b INTEGER);"
                           "CREATE TABLE pair(k1 TEXT, k2 INTEGER, b TEXT UNIQUE, PRIMARY KEY (k1, k2)) WITHOUT ROWID;"
                           "CREATE TABLE twice(a TEXT UNIQUE, b TEXT UNIQUE);"
                           "INSERT INTO keyed VALUES(1, 'old');"),
            &error))
            << error.localizedDescription().toStdString();
    }
    void TearDown() override { connection->close(); }

    // Reads the list of tables anew at each call, so a table created by the running test is found.
    // For an unknown name it records a failure and returns null; callers that dereference the
    // result at once depend on the name being there.
    std::shared_ptr<SQLiteTable> table(const QString& name)
    {
        VTError error;
        for (const auto& candidate : SQLTableManager::tablesForDatabase(connection.get(), nullptr, &error)) {
            if (candidate->name() == name)
                return candidate;
        }
        ADD_FAILURE() << "no table " << name.toStdString();
        return nullptr;
    }

    QList<QStringList> rows(const QString& sql) { return TestSupport::rowsAsText(*connection, sql); }

    // Declared before the connection, and members are destroyed in reverse order, so the folder is
    // removed after the connection has been released.
    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> connection;
};

using Mapping = SQLiteImportInserter::ColumnMapping;

} // namespace

// The statement gets an ON CONFLICT clause only when one key can be singled out: the primary key
// if there is one, else a lone unique index.
TEST_F(ImportInserterTest, StatementReplacesOnlyWhereAKeyOrUniqueIndexExists)
{
    struct Case
    {
        const char* table;
        Mapping mapping;
        QString sql;
        QList<qsizetype> positions;
    };
    // A parameter's number is the import column's position plus one, unmapped columns included.
    // With the mapping of nothing, v, id the statement binds :2 and :3, and `positions` holds 1
    // and 2, the cells to take from each row. The table pair has a unique column too, but its
    // primary key of two columns is the one named.
    const QList<Case> cases{
        {"keyed", {std::nullopt, "v", "id"},
         "INSERT INTO keyed (v,id) VALUES(:2,:3) ON CONFLICT(id) DO UPDATE SET v=excluded.v,id=excluded.id", {1, 2}},
        {"uniq", {"a"}, "INSERT INTO uniq (a) VALUES(:1) ON CONFLICT(a) DO UPDATE SET a=excluded.a", {0}},
        {"pair", {"b", "k2", "k1"},
         "INSERT INTO pair (b,k2,k1) VALUES(:1,:2,:3) ON CONFLICT(k1,k2) DO UPDATE SET b=excluded.b,k2=excluded.k2,"
         "k1=excluded.k1",
         {0, 1, 2}},
        // Two unique indexes and no primary key: no one key, so every clash fails.
        {"twice", {"a", "b"}, "INSERT INTO twice (a,b) VALUES(:1,:2)", {0, 1}},
        {"plain", {"b", std::nullopt, "a"}, "INSERT INTO plain (b,a) VALUES(:1,:3)", {0, 2}},
        {"odd \"name\"", {"col \"q\"", "select"},
         "INSERT INTO \"odd \"\"name\"\"\" (\"col \"\"q\"\"\",\"select\") VALUES(:1,:2)", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const auto target = table(QString::fromUtf8(c.table));
        ASSERT_TRUE(target);
        const auto statement = SQLiteImportInserter::statementFor(*target, c.mapping);
        ASSERT_TRUE(statement);
        EXPECT_EQ(statement->sql, c.sql);
        EXPECT_EQ(statement->positions, c.positions);
    }
    // With no import column mapped there is nothing to insert, so no statement comes back.
    EXPECT_FALSE(SQLiteImportInserter::statementFor(*table(QStringLiteral("plain")), {std::nullopt, std::nullopt}));
}

// The default mapping over SQLite's rule for names gives each import column a table
// column of its own: the file's every value lands in its own column, read back with
// plain SQL; case twins and repeats that only one column could take leave the other
// unmapped, and a mapping that sends two import columns to one column is refused.
TEST_F(ImportInserterTest, EveryImportColumnLandsInAColumnOfItsOwnOrIsRefused)
{
    struct Case
    {
        const char* create;
        QStringList headers;
        // The table's columns that receive the values 1, 2, ... of the file's columns, in
        // the file's order ("" for an import column left unmapped).
        QStringList received;
    };
    // An exact name wins over one that differs in case. In the last case the Kelvin sign goes to
    // the column of that name and K to k, since only ASCII letters are folded. Where the table has
    // a single column a, the second header, A or a repeated a, finds it taken and is left out.
    const QList<Case> cases{
        {"CREATE TABLE t(y, y_)", {"y", "y_"}, {"y", "y_"}},
        {"CREATE TABLE t(y, y_)", {"y_", "y"}, {"y_", "y"}},
        {"CREATE TABLE t(ab, a_b)", {"ab", "a_b"}, {"ab", "a_b"}},
        {"CREATE TABLE t(\"a b\", a_b)", {"a b", "a_b"}, {"a b", "a_b"}},
        {"CREATE TABLE t(x, X_)", {"x", "X_"}, {"x", "X_"}},
        {"CREATE TABLE t(a)", {"a", "A"}, {"a", ""}},
        {"CREATE TABLE t(a)", {"a", "a"}, {"a", ""}},
        {"CREATE TABLE t(\"\u00E4\", \"\u00C4\")", {"\u00C4", "\u00E4"}, {"\u00C4", "\u00E4"}},
        {"CREATE TABLE t(k, \"\u212A\")", {"\u212A", "K"}, {"\u212A", "k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        SCOPED_TRACE(c.headers.join(',').toStdString());
        VTError error;
        // The table is made anew for each case, so the single row counted at the end comes from
        // this case.
        ASSERT_TRUE(connection->executeBatch(QStringLiteral("DROP TABLE IF EXISTS t;") + QString::fromUtf8(c.create), &error))
            << error.localizedDescription().toStdString();
        const auto target = table(QStringLiteral("t"));
        ASSERT_TRUE(target);
        QStringList columns;
        for (const auto& column : target->columns())
            columns << column->name();
        const Mapping mapping = VTImportTableColumnMappingWindowController::matchColumns(c.headers, columns, false,
                                                                                        SQLiteClient::clientClass());
        const auto statement = SQLiteImportInserter::statementFor(*target, mapping, &error);
        ASSERT_TRUE(statement) << error.localizedDescription().toStdString();
        QVariantList row;
        // Column i of the file carries the value i + 1, so a value found in a table column tells
        // which file column it came from.
        for (qsizetype i = 0; i < c.headers.size(); ++i)
            row << QVariant(qint64(i + 1));
        // The number after the rows is how many columns the import has, here one per header,
        // unmapped ones included.
        ASSERT_TRUE(SQLiteImportInserter::insertRows(*connection, *statement, QList<QVariantList>{row}, row.size(), {}, &error))
            << error.localizedDescription().toStdString();
        // Read with plain SQL: each table column holds the value of the one file column it received.
        for (qsizetype i = 0; i < c.received.size(); ++i) {
            if (c.received.at(i).isEmpty())
                continue;
            EXPECT_EQ(rows(QStringLiteral("SELECT %1 FROM t").arg(SQLiteTable::escapeTableNamed(c.received.at(i)))),
                      (QList<QStringList>{{QString::number(i + 1)}}))
                << c.received.at(i).toStdString();
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), (QList<QStringList>{{"1"}}));
    }

    // Two import columns sent to one column, in any letter case SQLite takes for it.
    for (const Mapping& mapping : QList<Mapping>{{"a", "a"}, {"a", "A"}, {"A", std::nullopt, "a"}}) {
        VTError error;
        EXPECT_FALSE(SQLiteImportInserter::statementFor(*table(QStringLiteral("plain")), mapping, &error));
        EXPECT_TRUE(error.isSet());
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("both mapped"))) << error.localizedDescription().toStdString();
    }
}

TEST_F(ImportInserterTest, RowsGoInAsBoundValuesAndKeysReplace)
{
    const auto keyed = table(QStringLiteral("keyed"));
    const auto statement = SQLiteImportInserter::statementFor(*keyed, {"id", "v"});
    ASSERT_TRUE(statement);
    // One row of each kind: key 1 exists already and is replaced, the text "2" becomes a number
    // through the column's INTEGER type, the third row has one cell where two are due and is left
    // out, and the last one stores NULL.
    const QList<QVariantList> input{{qint64(1), t("new")}, {t("2"), t("'); DROP TABLE plain; --")}, {t("3")},
                                    {qint64(4), Null}};
    QList<double> progress;
    VTError error;
    ASSERT_TRUE(SQLiteImportInserter::insertRows(*connection, *statement, input, 2,
                                                 [&](double p) { progress.append(p); }, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT id, v FROM keyed ORDER BY id")),
              (QList<QStringList>{{"1", "new"}, {"2", "'); DROP TABLE plain; --"}, {"4", "~"}}));
    // The table plain still answers, so the SQL inside the second row's value was stored as text
    // and not run.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM plain")), (QList<QStringList>{{"0"}}));
    // Each value is the row's index as a percentage of the four input rows. The row that is left
    // out is reported too, and 100 is not.
    EXPECT_EQ(progress, (QList<double>{0, 25, 50, 75}));
    EXPECT_FALSE(connection->inTransaction());
}

// All rows of an import go into one transaction, so a failure in any row takes back those before
// it.
TEST_F(ImportInserterTest, AFailureInTheLastRowLeavesNoRow)
{
    const auto odd = table(QStringLiteral("odd \"name\""));
    const auto statement = SQLiteImportInserter::statementFor(*odd, {"col \"q\"", "select"});
    ASSERT_TRUE(statement);
    // The NULL for a NOT NULL column comes last on purpose: two good rows are already inserted
    // when it fails, and both must be gone afterwards.
    const QList<QVariantList> input{{t("a"), t("1")}, {t("b"), t("2")}, {Null, t("3")}};
    VTError error;
    EXPECT_FALSE(SQLiteImportInserter::insertRows(*connection, *statement, input, 2, {}, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("NOT NULL"))) << error.localizedDescription().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM \"odd \"\"name\"\"\"")), (QList<QStringList>{{"0"}}));
    EXPECT_FALSE(connection->inTransaction());
    EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), (QList<QStringList>{{"ok"}}));

    // A plain table appends and never replaces.
    const auto plain = table(QStringLiteral("plain"));
    const auto append = SQLiteImportInserter::statementFor(*plain, {"a", "b"});
    // The same row twice gives two rows, as a table without a key has nothing to match them on.
    ASSERT_TRUE(SQLiteImportInserter::insertRows(*connection, *append, {{t("x"), qint64(1)}, {t("x"), qint64(1)}}, 2, {}, &error));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM plain")), (QList<QStringList>{{"2"}}));
}

// A row of the file replaces the existing row of its key only: its values take the file's
// (columns the file does not map keep theirs) and rows that reference it stay. A row that
// meets an existing one on another UNIQUE column fails the import, and the error names
// the row and its values; the table is left as it was. The replaced rows are counted.
TEST_F(ImportInserterTest, OnlyTheKeysClashReplacesAndAnotherUniqueClashFailsNamingTheRow)
{
    VTError error;
    // Foreign keys are switched on so that deleting a person would also delete the child rows. If
    // a replacement were a delete followed by an insert, the child table would show it.
    ASSERT_TRUE(connection->executeBatch(
        QStringLiteral("PRAGMA foreign_keys = ON;"
                       "CREATE TABLE people(id INTEGER PRIMARY KEY, email TEXT UNIQUE, name TEXT, note TEXT);"
                       "CREATE TABLE child(id INTEGER PRIMARY KEY, pid INTEGER REFERENCES people(id) ON DELETE CASCADE);"
                       "INSERT INTO people VALUES (1, 'a@x', 'A', 'kept'), (2, 'b@x', 'B', 'kept too');"
                       "INSERT INTO child VALUES (10, 1), (20, 2);"
                       "INSERT INTO pair VALUES ('k', 1, 'one');"),
        &error))
        << error.localizedDescription().toStdString();
    const auto people = SQLiteImportInserter::statementFor(*table(QStringLiteral("people")), {"id", "email", "name"});
    ASSERT_TRUE(people);
    EXPECT_EQ(people->keyColumns, QStringList{"id"});
    // Starts at -1, a count no import can give, so the checks below see a value that insertRows
    // has written.
    qint64 replaced = -1;
    ASSERT_TRUE(SQLiteImportInserter::insertRows(*connection, *people,
                                                 {{qint64(1), t("a@x"), t("A2")}, {qint64(3), t("c@x"), t("C")},
                                                  {qint64(2), t("b@x"), t("B2")}},
                                                 3, {}, &error, &replaced))
        << error.localizedDescription().toStdString();
    // Keys 1 and 2 were there before and count as replaced; key 3 is new and does not.
    EXPECT_EQ(replaced, 2);
    // The note column is not mapped: rows 1 and 2 keep theirs, and the new row 3 has none, shown
    // as "~".
    const QList<QStringList> afterFirst{{"1", "a@x", "A2", "kept"}, {"2", "b@x", "B2", "kept too"}, {"3", "c@x", "C", "~"}};
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM people ORDER BY id")), afterFirst);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM child ORDER BY id")), (QList<QStringList>{{"10", "1"}, {"20", "2"}}));

    // Another key with an email row 2 holds: REPLACE would have deleted row 2 (and its
    // child); the import fails at the file's second row and names it.
    EXPECT_FALSE(SQLiteImportInserter::insertRows(*connection, *people,
                                                  {{qint64(4), t("d@x"), t("D")}, {qint64(5), t("b@x"), t("E")}}, 3, {},
                                                  &error, &replaced));
    const QString message = error.localizedDescription();
    EXPECT_TRUE(message.startsWith(QStringLiteral("UNIQUE constraint failed: people.email."))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("The failing row is the file's row 2 (“id”: “5”; “email”: "
                                                "3 characters of text, “b@x”; “name”: 1 characters of text, “E”)")))
        << message.toStdString();
    // The first row of the failed import, with key 4, was fine by itself, yet it must not remain.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM people ORDER BY id")), afterFirst);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM child")), (QList<QStringList>{{"2"}}));
    EXPECT_FALSE(connection->inTransaction());

    // A key of two columns in a table without rowids; its other UNIQUE column fails alike.
    const auto pair = SQLiteImportInserter::statementFor(*table(QStringLiteral("pair")), {"k1", "k2", "b"});
    ASSERT_TRUE(pair);
    // The key k, 1 exists and has its b changed from one to uno; k, 2 is new, so one row counts as
    // replaced. The next import brings the new key k, 3 with the text two, which row k, 2 already
    // holds, and so it fails.
    ASSERT_TRUE(SQLiteImportInserter::insertRows(*connection, *pair, {{t("k"), qint64(1), t("uno")}, {t("k"), qint64(2), t("two")}},
                                                 3, {}, &error, &replaced))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM pair ORDER BY k2")), (QList<QStringList>{{"k", "1", "uno"}, {"k", "2", "two"}}));
    EXPECT_FALSE(SQLiteImportInserter::insertRows(*connection, *pair, {{t("k"), qint64(3), t("two")}}, 3, {}, &error, &replaced));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("the file's row 1"))) << error.localizedDescription().toStdString();
}

namespace {

// What the document's CSV reading hands over, and the rows its copy gives when read again.
struct CSVRead
{
    bool ok = false;
    VTError error;
    SQLiteImportData data;
    QList<QStringList> rows; // "~" for NULL
};

CSVRead readCSV(const QTemporaryDir& dir, const QByteArray& bytes, bool header, const QString& separator = ",")
{
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // The file has to be closed before the reader opens it, or buffered bytes would be missing.
    // The same name is used for each call in a folder, and Truncate clears what the last call
    // wrote.
    file.close();
    CSVRead read;
    read.ok = SQLiteCSVImportReader::readFile(path, {0, separator, header}, &read.data, &read.error);
    if (read.ok && read.data.csvRows) {
        // Row indexes have to run from 0 without gaps, even when records in between were dropped
        // for their length.
        qsizetype expectedIndex = 0;
        read.data.csvRows->forEachRow(
            [&](qsizetype index, SQLiteImportRowSource::Row row) {
                EXPECT_EQ(index, expectedIndex++);
                QStringList texts;
                for (const SQLiteImportCell& cell : row) {
                    // CSV cells come as text or NULL; the third kind, a ready QVariant, does not
                    // occur.
                    EXPECT_NE(cell.kind, SQLiteImportCell::Kind::Value);
                    texts << (cell.kind == SQLiteImportCell::Kind::Null ? QStringLiteral("~") : QString::fromUtf8(cell.text));
                }
                read.rows << texts;
                return true;
            },
            nullptr);
    }
    return read;
}

} // namespace

// Two counts are kept apart: the records after the header, and the rows left once those of the
// wrong length are dropped.
TEST(CSVImportRowsTest, TheCopyIsCountedOnceAndReadAgainWithTheDropAndTheNullRule)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool header;
        QString separator;
        QStringList names;
        qsizetype handedOver;
        QList<QStringList> rows;
    };
    // In the first case four records follow the header; "2" has one field and "3,b,x" has three
    // where two are due, so two rows remain. Without a header the first record sets the width. The
    // NULL rule ignores quotes and letter case, so "NuLl" in quotes is NULL, but a space beside
    // the word keeps it as text.
    const QList<Case> cases{
        {"header, short and long rows dropped", "id,name\n1,a\n2\n3,b,x\n4,\"c, \"\"d\"\"\"\n", true, ",",
         {"id", "name"}, 4, {{"1", "a"}, {"4", "c, \"d\""}}},
        {"no header: numbered names, the first row stays", "1,a\n2,b\n3\n", false, ",", {"Column0", "Column1"}, 3,
         {{"1", "a"}, {"2", "b"}}},
        {"NULL texts in any case, but not with spaces or quotes kept", "a,b,c\nnull,<NULL>, NULL\n\"NuLl\",<null> ,\n",
         true, ",", {"a", "b", "c"}, 2, {{"~", "~", " NULL"}, {"~", "<null> ", ""}}},
        {"only a header row", "id,name\n", true, ",", {"id", "name"}, 0, {}},
        {"a typed separator, multi-byte", "a\xc2\xa7" "b\n1\xc2\xa7\xc3\xa9\n", true, "\xc2\xa7", {"a", "b"}, 1,
         {{"1", "\xc3\xa9"}}},
        {"only CR and LF end records", "a,b\n1,2\xe2\x80\xa8" "3\n4\x0b,5\xc2\x85\r\n6,7\x0c\xe2\x80\xa9\n", true, ",", {"a", "b"}, 3,
         {{"1", "2\xe2\x80\xa8" "3"}, {"4\x0b", "5\xc2\x85"}, {"6", "7\x0c\xe2\x80\xa9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSVRead read = readCSV(dir, c.bytes, c.header, c.separator);
        ASSERT_TRUE(read.ok) << read.error.localizedDescription().toStdString();
        ASSERT_TRUE(read.data.csvRows);
        EXPECT_TRUE(read.data.rows.isEmpty());
        EXPECT_EQ(read.data.columnNames, c.names);
        EXPECT_EQ(read.data.mapColumnsToIndex, !c.header);
        EXPECT_EQ(read.data.csvRows->handedOverRowCount(), c.handedOver);
        EXPECT_EQ(read.data.csvRows->rowCount(), c.rows.size());
        EXPECT_EQ(read.rows, c.rows);
    }

    // Nothing at all is the reader's "Unable to parse CSV file."; a broken quote is the
    // stream reader's error; a refused separator is refused before anything is read.
    CSVRead empty = readCSV(dir, "", true);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, VTError(QStringLiteral("import"), 0, QStringLiteral("Unable to parse CSV file.")));
    CSVRead broken = readCSV(dir, "a,b\n1,\"never closed\n", true);
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.error.code(), 2);
    EXPECT_EQ(broken.error.localizedDescription(),
              QStringLiteral("“in.csv” is not valid CSV: Unexpected end of file inside a quoted field that begins at "
                             "line 2, column 3."));
    CSVRead refused = readCSV(dir, "a\"b\n", true, "\"");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.domain(), QStringLiteral("import"));
}

// The callback can end the reading early, and forEachRow then answers false, so the caller can
// tell a stopped run from a full one.
TEST(CSVImportRowsTest, AStoppedReadingHandsOutNoMoreRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray bytes("n\n");
    for (int i = 0; i < 100000; ++i)
        bytes += QByteArray::number(i) + '\n';
    const CSVRead read = readCSV(dir, bytes, true);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.rows.size(), 100000);
    int calls = 0;
    // Runs through rows that readCSV has already handed out once, so they can be read again from
    // the start. The third call answers false, and no fourth may follow even though thousands of
    // rows are left.
    EXPECT_FALSE(read.data.csvRows->forEachRow([&](qsizetype, SQLiteImportRowSource::Row) { return ++calls < 3; },
                                               nullptr));
    EXPECT_EQ(calls, 3);
}

TEST_F(ImportInserterTest, CSVRowsBindTheirTextAndAFailingLastRowLeavesNone)
{
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    // The QFile is local to the lambda, so the bytes are on disk and the file closed by the time
    // the reader is called.
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // Covers a replaced key, an empty field, the NULL word and SQL text as a value. typeof in the
    // query below separates the empty text from NULL.
    write("id,v\n1,new\n2,\n3,NULL\n5,'); DROP TABLE plain; --\n");
    SQLiteImportData data;
    VTError error;
    ASSERT_TRUE(SQLiteCSVImportReader::readFile(path, {0, QStringLiteral(","), true}, &data, &error));
    const auto keyed = SQLiteImportInserter::statementFor(*table(QStringLiteral("keyed")), {"id", "v"});
    ASSERT_TRUE(keyed);
    QList<double> progress;
    ASSERT_TRUE(SQLiteImportInserter::insertRows(*connection, *keyed, *data.csvRows, 2,
                                                 [&](double p) { progress.append(p); }, &error))
        << error.localizedDescription().toStdString();
    // The key replaces; an empty field is an empty text, never NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, v, typeof(v) FROM keyed ORDER BY id")),
              (QList<QStringList>{{"1", "new", "text"}, {"2", "", "text"}, {"3", "~", "null"},
                                  {"5", "'); DROP TABLE plain; --", "text"}}));
    EXPECT_EQ(progress, (QList<double>{0, 25, 50, 75}));
    EXPECT_FALSE(connection->inTransaction());

    // The file and `data` are used again for a second import. Its last row has the NULL word in
    // the first column, which maps to a NOT NULL column, so the insertion fails after two good
    // rows, and neither of them may stay.
    write("q,s\na,1\nb,2\n<null>,3\n");
    ASSERT_TRUE(SQLiteCSVImportReader::readFile(path, {0, QStringLiteral(","), true}, &data, &error));
    const auto odd = SQLiteImportInserter::statementFor(*table(QStringLiteral("odd \"name\"")), {"col \"q\"", "select"});
    ASSERT_TRUE(odd);
    EXPECT_FALSE(SQLiteImportInserter::insertRows(*connection, *odd, *data.csvRows, 2, {}, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("NOT NULL"))) << error.localizedDescription().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM \"odd \"\"name\"\"\"")), (QList<QStringList>{{"0"}}));
    EXPECT_FALSE(connection->inTransaction());
    EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), (QList<QStringList>{{"ok"}}));
}

// Whatever the bytes, a successful read must give as many rows as were counted when the file was
// read, each as wide as the column names.
TEST(CSVImportRowsTest, RandomBytesGiveRowsOfTheFirstRecordsLengthAsCounted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QRandomGenerator random(20261214);
    // Separators, quotes, every kind of line break, multi-byte and invalid UTF-8.
    const QList<QByteArray> pieces{"a",  "bc", ",",        ";",        "\"",       "\"\"", "\r\n",     "\n", " ",
                                   "\t", "NULL", "<null>", "\xc3\xa9", "\xc2\x85", "\xe2\x80\xa8", "\xff", "\xc3"};
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        // The number of pieces, 0 to 59, is drawn once when the loop starts; the pieces themselves
        // are drawn one by one.
        for (int i = random.bounded(60); i > 0; --i)
            bytes += pieces.at(random.bounded(pieces.size()));
        const bool header = random.bounded(2) == 0;
        // Either separator may be chosen while the text can hold both, so the other one must pass
        // as ordinary text inside a field.
        const CSVRead read = readCSV(dir, bytes, header, random.bounded(2) == 0 ? "," : ";");
        if (!read.ok)
            continue; // invalid UTF-8, a quote left open, no record at all
        ASSERT_TRUE(read.data.csvRows) << bytes.toHex().toStdString();
        EXPECT_EQ(read.rows.size(), read.data.csvRows->rowCount()) << bytes.toHex().toStdString();
        for (const QStringList& row : read.rows)
            ASSERT_EQ(row.size(), read.data.columnNames.size()) << bytes.toHex().toStdString();
    }
}
