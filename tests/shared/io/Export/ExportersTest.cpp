/*
 * Exports rows to CSV, JSON and XML files in a temporary folder and checks what lands on disk.
 * Some tests compare exact bytes, others parse the file back and compare cell by cell with the
 * text that VTExportRows gives for each value. The CSV output is also held against csvWriterLines
 * as a reference, for rows given as variants and as raw cells. The last tests run several
 * exporters through one function type to check repeated names, progress, replacement of old files
 * and failures.
 */
#include "CSVExporter.h"
#include "CSVReader.h"
#include "CSVWriterLines.h"
#include "JSONExporter.h"
#include "LogRecorder.h"
#include "VTCSVStreamReader.h"
#include "VTExportNames.h"
#include "XMLExporter.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <list>
#include <random>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields a marker instead of empty bytes, so a missing export
    // cannot pass for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Rows every format must carry unchanged: quotes, separators, line breaks of every
// kind, NUL, text that is not Latin, a long value, an empty text and NULL.
QList<QVariantList> hostileRows()
{
    // Each row has four values, as many as the header lists used with it, because the JSON and XML
    // tests look up a cell for every header.
    return {
        {QStringLiteral("a\"b"), QStringLiteral("x,y"), QVariant(), qint64(7)},
        {QStringLiteral("semi;colon\ttab"), QStringLiteral("line\nbreak\r\nand\rcr"), QString(),
         QStringLiteral("trailing space ")},
        {QString(QChar(0)) + QStringLiteral("nul"), QStringLiteral("日本語 ✓ \U0001F600"),
         QStringLiteral("\"quoted\""), QString(100000, QLatin1Char('z'))},
        {QStringLiteral("<tag attr='1'>&amp;</tag>"), QStringLiteral("  lead"), 2.5, QByteArray("\x00\xff", 2)},
    };
}

// The second and third names need quoting themselves, so the header line is put to the same test
// as the rows.
const QStringList hostileHeaders{QStringLiteral("h1"), QStringLiteral("h,2"), QStringLiteral("h\"3"),
                                 QStringLiteral("h4")};

// What a reader gets back for a cell.
QString expectedText(const QVariant& value)
{
    // The expected text comes from the same conversion the exporters use by default, so NULL is
    // expected as the text <null> and the integer 7 as "7".
    return VTExportRows::defaultText(value);
}

QList<QStringList> readCSV(const QByteArray& bytes, QChar separator)
{
    // QBuffer needs a pointer to a modifiable array, so the constant input is copied first.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    VTCSVStreamReader reader(&buffer, separator);
    CSVReader collector;
    QList<QStringList> rows;
    // Both blocks have to be set before parse() runs, and they fill or report into this call's own
    // scope. On failure the test is marked as failed and the rows stay empty, so the caller's size
    // check fails as well.
    collector.setSuccessBlock([&](QList<QStringList> read) { rows = std::move(read); });
    collector.setFailureBlock([](const VTError& error) { ADD_FAILURE() << error.localizedDescription().toStdString(); });
    reader.setDelegate(&collector);
    reader.parse();
    return rows;
}

} // namespace

TEST(CSVExporter, WritesThePartsLineExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    struct Case
    {
        const char* name;
        QStringList headers;
        QChar separator;
        QByteArray expected;
    };
    // Only the separator in use forces quotes: x,y is wrapped with a comma but stays bare with a
    // semicolon or a tab, while h;2 is wrapped with the semicolon. Lines end in CR LF, also the
    // last one. The semicolon case has two headers for four cells and still writes all four, so
    // headers do not limit the row.
    const QList<Case> cases{
        {"headers, comma", {"h1", "h2", "h3", "h4"}, ',', "h1,h2,h3,h4\r\n\"a\"\"b\",\"x,y\",<null>,7\r\n"},
        {"no headers", {}, ',', "\"a\"\"b\",\"x,y\",<null>,7\r\n"},
        {"semicolon", {"h1", "h;2"}, ';', "h1;\"h;2\"\r\n\"a\"\"b\";x,y;<null>;7\r\n"},
        {"tab", {}, '\t', "\"a\"\"b\"\tx,y\t<null>\t7\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTError error;
        ASSERT_TRUE(CSVExporter::exportData(
            VTExportRows::fromList({{QStringLiteral("a\"b"), QStringLiteral("x,y"), QVariant(), qint64(7)}}), c.headers,
            path, c.separator, {}, &error));
        EXPECT_EQ(readAll(path), c.expected);
    }
}

TEST(CSVExporter, PrepareFieldQuotesBySeparatorInUse)
{
    EXPECT_EQ(CSVExporter::prepareField("plain"), "plain");
    EXPECT_EQ(CSVExporter::prepareField("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(CSVExporter::prepareField("a,b"), "\"a,b\"");
    EXPECT_EQ(CSVExporter::prepareField("a\rb"), "\"a\rb\"");
    EXPECT_EQ(CSVExporter::prepareField("a;b", ';'), "\"a;b\"");
    EXPECT_EQ(CSVExporter::prepareField("a\tb", '\t'), "\"a\tb\"");
    // A comma is ordinary text once the separator is a tab. Without a second argument, as in the
    // first calls, the comma is the separator.
    EXPECT_EQ(CSVExporter::prepareField("a,b", '\t'), "a,b");
}

TEST(CSVExporter, HostileRowsReadBackIntoTheSameColumnsWithEverySeparator)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    for (const QChar separator : {QChar(','), QChar(';'), QChar('\t'), QChar('|')}) {
        SCOPED_TRACE(QString(separator).toStdString());
        ASSERT_TRUE(CSVExporter::exportData(VTExportRows::fromList(hostileRows()), hostileHeaders, path, separator, {},
                                            nullptr));
        // The reader must be given the separator the file was written with, otherwise fields would
        // split or join at the wrong places.
        const QList<QStringList> read = readCSV(readAll(path), separator);
        const QList<QVariantList> rows = hostileRows();
        // The extra row is the header line, which is why row r of the source is found at r + 1
        // below.
        ASSERT_EQ(read.size(), rows.size() + 1);
        EXPECT_EQ(read.front(), hostileHeaders);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QStringList expected;
            for (const QVariant& v : rows.at(r))
                expected << expectedText(v);
            EXPECT_EQ(read.at(r + 1), expected) << "row " << r;
        }
    }
}

namespace {

// Separators that the fields below hold somewhere, and some that none holds: ASCII,
// letters and digits of the null marker and of numbers, a quote, Latin-1, the next-line
// character, a character beyond Latin-1 and half a surrogate pair.
const QList<QChar> awkwardSeparators{',', ';', '\t', '|', ' ', 'n', '<', '-', '0', 'e', 'f', '.', '"',
                                     QChar(0xA7), QChar(0x85), QChar(0x20AC), QChar(0xD83D), QChar(0x2028)};

// Every kind of value and text that quoting or encoding could treat differently.
QList<QVariantList> awkwardRows()
{
    // Holds a high half without its partner, a low half alone, one valid pair and a high half at
    // the end. Halves have no UTF-8 form of their own, so both writers have to replace them alike.
    // The valid pair starts with 0xD83D, which is also one of the separators, so that separator
    // turns up inside a character too.
    const QString loneSurrogates = QString(QChar(0xD800)) + "x" + QChar(0xDC00) + "\U0001F600" + QChar(0xD83D);
    return {
        {qint64(0), qint64(-42), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), 7},
        {0.0, -0.0, 0.1, 1e20, 1e-7, 100000.0, 1.0 / 3, -2.5e-300, std::numeric_limits<double>::infinity(),
         -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()},
        {QVariant(), QString(), QStringLiteral(""), QByteArray(), QByteArray("", 0), QByteArray("\x01", 1),
         QByteArray("\x00\x11\x22\x33", 4), QByteArray("\xde\xad\xbe\xef\xfe\xed\xfa\xce\x99", 9)},
        {QStringLiteral("v\vt"), QStringLiteral("f\ff"), QString(QChar(0x85)) + "nel", QString(QChar(0x2028)) + "ls",
         QString(QChar(0x2029)) + "ps", QStringLiteral("café §"), QStringLiteral("€ 日本語"), loneSurrogates,
         QStringLiteral("\"\""), QStringLiteral("a\"b\nc")},
        {true, false, uint(4000000000u), quint64(18446744073709551615ull), 2.5f,
         QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15), Qt::UTC), QStringList{"a", "b"}},
        {},
    };
}

// The same values as the cells a database reader hands out, where a cell can carry them.
std::vector<VTExportRows::Cell> cellsOf(const QVariantList& row, std::list<QByteArray>& keep)
{
    using Cell = VTExportRows::Cell;
    // Cells hold bare pointers into the arrays in `keep`, so the caller has to keep that list
    // alive as long as the cells. A list leaves its elements in place while it grows, so earlier
    // pointers stay valid.
    std::vector<Cell> cells;
    for (const QVariant& value : row) {
        Cell cell;
        // The exact type id decides: a qint64 becomes an Integer cell, but a plain int such as the
        // 7 in the first row falls to the default branch and is left out.
        switch (value.typeId()) {
        case QMetaType::LongLong:
            cell.type = Cell::Integer;
            cell.integer = value.toLongLong();
            break;
        case QMetaType::Double:
            cell.type = Cell::Real;
            cell.real = value.toDouble();
            break;
        case QMetaType::QString: {
            const QString text = value.toString();
            // Text fits Latin-1 when every UTF-16 unit is below 0x100. The empty text passes as
            // well and becomes a Latin-1 cell of size 0.
            const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
            // Latin-1 text as its bytes (as a reader gives ASCII), any other as UTF-16.
            keep.push_back(latin1 ? text.toLatin1()
                                  : QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
            cell.type = latin1 ? Cell::Latin1Text : Cell::Utf16Text;
            cell.data = keep.back().constData();
            // The size counts characters as UTF-16 units, not bytes. "€ 日本語" has 5 units, so the
            // cell says 5 although 10 bytes were kept.
            cell.size = text.size();
            break;
        }
        case QMetaType::QByteArray:
            keep.push_back(value.toByteArray());
            cell.type = Cell::Binary;
            cell.data = keep.back().constData();
            cell.size = keep.back().size();
            break;
        default:
            // An invalid variant goes on to the push with the cell as it was constructed. Valid
            // values of other types are skipped, so the row of booleans, unsigned numbers, a
            // float, a date and a list ends up with no cells at all.
            if (value.isValid())
                continue; // no cell carries it
            break;
        }
        cells.push_back(cell);
    }
    return cells;
}

} // namespace

TEST(CSVExporter, WritesTheBytesOfTheCSVWriterForEveryKindOfValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    const QList<QVariantList> rows = awkwardRows();
    // Some names hold or equal one of the separators, such as "n" and the section sign, so the
    // header line also changes its quoting from one separator to the next.
    const QStringList headers{"h,1", "h;2", "h\"3", QString(QChar(0xA7)), "n", QString(QChar(0xD83D)) + "h"};
    for (const QChar separator : awkwardSeparators) {
        SCOPED_TRACE(QString::number(separator.unicode(), 16).toStdString());
        for (const QStringList& names : {headers, QStringList()}) {
            ASSERT_TRUE(CSVExporter::exportData(VTExportRows::fromList(rows), names, path, separator, {}, nullptr));
            // The expected bytes are built anew by the reference for the same rows, names and
            // separator, so no literal is needed for each combination.
            EXPECT_EQ(readAll(path), csvWriterLines(rows, names, separator)) << "from variants";

            // From cells: the values a cell can carry, as a reader of a database hands them.
            std::list<QByteArray> keep;
            // Since cellsOf drops values that no cell carries, the rows expected from the cells
            // differ from `rows`. They are therefore rebuilt here by turning each cell back into a
            // variant, and the second comparison uses them.
            QList<QVariantList> cellRows;
            std::vector<std::vector<VTExportRows::Cell>> cells;
            for (const QVariantList& row : rows) {
                cells.push_back(cellsOf(row, keep));
                QVariantList values;
                for (const VTExportRows::Cell& cell : cells.back())
                    values.append(VTExportRows::cellValue(cell));
                cellRows.append(values);
            }
            // The source hands out rows one by one through this index. It starts at 0 for each
            // header choice because a new source is built each time, and the lambda refers to
            // locals that live until the export returns.
            size_t next = 0;
            const VTExportRows source =
                VTExportRows::fromCells(qint64(cells.size()), [&](std::vector<VTExportRows::Cell>& row, VTError*) {
                    // Returning false without touching the error marks the end of the rows. A
                    // failed read also returns false but sets the error, as the failure test at
                    // the end does.
                    if (next >= cells.size())
                        return false;
                    row = cells[next++];
                    return true;
                });
            ASSERT_TRUE(CSVExporter::exportData(source, names, path, separator, {}, nullptr));
            EXPECT_EQ(readAll(path), csvWriterLines(cellRows, names, separator)) << "from cells";
        }
    }
}

TEST(CSVExporter, RandomFieldsWriteTheBytesOfTheCSVWriter)
{
    // Fields drawn from the characters that quoting and encoding look at, with ordinary
    // letters between them; each round has its own separator and 300 rows of 4 fields.
    const QList<char16_t> alphabet{'a', 'b', ',', ';', '"', '\n', '\r', '\t', '|', ' ', 0x0B, 0x0C, 0x85, 0xE9,
                                   0xA7, 0x2028, 0x2029, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0x7F, 0};
    // The seed is fixed, so a round that fails comes back with the same fields on the next run
    // with the same standard library.
    std::mt19937 random(44);
    std::uniform_int_distribution<int> length(0, 12);
    // Both bounds are inclusive, hence the size minus one.
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("random.csv");
    for (int round = 0; round < 40; ++round) {
        // The separator is drawn from the same characters as the fields, so it can also be a
        // quote, a line feed, NUL or half a surrogate pair. The fields therefore often contain it.
        const QChar separator = alphabet.at(pick(random));
        QList<QVariantList> rows;
        for (int r = 0; r < 300; ++r) {
            QVariantList row;
            for (int f = 0; f < 4; ++f) {
                QString field;
                // The length is drawn once, when the loop starts, and ranges from 0 to 12 units,
                // so empty fields occur. Surrogate halves are drawn one at a time and may form a
                // pair by chance or stay alone.
                for (int n = length(random); n > 0; --n)
                    field += QChar(alphabet.at(pick(random)));
                row.append(field);
            }
            rows.append(row);
        }
        SCOPED_TRACE(round);
        // One header stands over four fields, so the rows are again wider than the header line.
        ASSERT_TRUE(CSVExporter::exportData(VTExportRows::fromList(rows), {"x"}, path, separator, {}, nullptr));
        EXPECT_EQ(readAll(path), csvWriterLines(rows, {"x"}, separator));
    }
}

TEST(JSONExporter, ParsesBackAsTheSameData)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.json");
    const QStringList headers{"h1", "h2", "h3", "h4"};
    ASSERT_TRUE(JSONExporter::exportData(VTExportRows::fromList(hostileRows()), headers, path, {}, nullptr));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(readAll(path), &parseError);
    // A parse error stops the test here, because the checks below would otherwise only complain
    // about an empty array.
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << parseError.errorString().toStdString();
    const QJsonArray array = document.array();
    ASSERT_EQ(array.size(), hostileRows().size());
    for (qsizetype r = 0; r < hostileRows().size(); ++r) {
        const QJsonObject object = array.at(r).toObject();
        EXPECT_EQ(object.size(), headers.size());
        for (qsizetype j = 0; j < headers.size(); ++j) {
            // Without this check a JSON number would read as an empty string below and the message
            // would hide the reason. The integer 7 is expected as "7" and NULL as a string too.
            ASSERT_TRUE(object.value(headers.at(j)).isString()) << "numbers are written as text";
            EXPECT_EQ(object.value(headers.at(j)).toString(), expectedText(hostileRows().at(r).at(j)));
        }
    }
}

TEST(JSONExporter, EdgeShapes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.json");
    struct Case
    {
        const char* name;
        QList<QVariantList> rows;
        QStringList headers;
        QJsonArray expected;
    };
    // The headers set the shape of each object: none gives an empty object per row, and one header
    // for two cells keeps only the first cell. A repeated name gets a number, so a and a become a
    // and a_2 and neither value overwrites the other.
    const QList<Case> cases{
        {"no rows", {}, {"a"}, QJsonArray()},
        {"no headers: empty objects", {{1, 2}}, {}, QJsonArray{QJsonObject()}},
        {"cells beyond the headers are dropped", {{1, 2}}, {"a"}, QJsonArray{QJsonObject{{"a", "1"}}}},
        {"two equal names keep both values", {{1, 2}}, {"a", "a"}, QJsonArray{QJsonObject{{"a", "1"}, {"a_2", "2"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(JSONExporter::exportData(VTExportRows::fromList(c.rows), c.headers, path, {}, nullptr));
        // Comparing parsed arrays leaves white space and layout open and checks only the content.
        EXPECT_EQ(QJsonDocument::fromJson(readAll(path)).array(), c.expected);
    }
}

TEST(XMLExporter, ParsesBackAsTheSameData)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    const QStringList headers{"h1", "h2", "h3", "h4"};
    ASSERT_TRUE(XMLExporter::exportData(VTExportRows::fromList(hostileRows()), headers, path, {}, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // The first call enters the root element. Each later call in the loop finds the next row and
    // gives false at the end of the root or on an error.
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QLatin1String("rows"));
    qsizetype r = 0;
    while (xml.readNextStartElement()) {
        EXPECT_EQ(xml.name(), QLatin1String("row"));
        // Guards the at(r) below, which must not be reached when the file holds more rows than
        // were exported.
        ASSERT_LT(r, hostileRows().size());
        const QXmlStreamAttributes attributes = xml.attributes();
        EXPECT_EQ(attributes.size(), headers.size());
        for (qsizetype j = 0; j < headers.size(); ++j) {
            // The expected text takes the same replacement as the file, since XML cannot carry
            // NUL. Tabs and line breaks have to come back unchanged, which works only if they are
            // escaped: a parser turns bare ones in an attribute into spaces.
            QString expected = XMLExporter::xmlSafeText(expectedText(hostileRows().at(r).at(j)));
            EXPECT_EQ(attributes.value(headers.at(j)).toString(), expected) << "row " << r << " column " << j;
        }
        // Moves to the end of this row. Without it the next call would meet the row's own end tag,
        // give false and end the loop after one row.
        xml.skipCurrentElement();
        ++r;
    }
    // The loop also ends when the file is malformed, so the error has to be checked apart from the
    // count of rows.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(r, hostileRows().size());
}

TEST(XMLExporter, NamesAndTextThatXmlCannotCarryAreMadeValid)
{
    struct Case
    {
        QString header;
        QString attribute;
    };
    // Each character that a name cannot hold becomes one underscore: in a<b>&" the first sign and
    // the last three are replaced, which gives a_b___. A leading digit, an empty name or a start
    // of xml in either case gets an underscore in front, while letters such as ü stay.
    const QList<Case> cases{
        {"plain", "plain"},        {"with space", "with_space"}, {"1st", "_1st"},   {"", "_"},
        {"xmlns", "_xmlns"},       {"a:b", "a_b"},               {"ünï", "ünï"},    {"a<b>&\"", "a_b___"},
        {"XMLthing", "_XMLthing"}, {"under_score.dot-dash", "under_score.dot-dash"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XMLExporter::attributeName(c.header), c.attribute) << c.header.toStdString();
    // NUL and 0x01 each become U+FFFD, while the tab is allowed in XML and stays.
    EXPECT_EQ(XMLExporter::xmlSafeText(QString(QChar(0)) + "a\tb\x01"),
              QString(QChar(0xFFFD)) + "a\tb" + QChar(0xFFFD));
    EXPECT_EQ(XMLExporter::xmlSafeText(QString(QChar(0xD800)) + "x"), QString(QChar(0xFFFD)) + "x");

    // Such names and two equal ones still give a file that parses, with every value.
    QTemporaryDir dir;
    const QString path = dir.filePath("names.xml");
    ASSERT_TRUE(XMLExporter::exportData(VTExportRows::fromList({{1, 2, 3, 4}}), {"a b", "a b", "xmlns", "x:y"}, path,
                                        {}, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement());
    // The first call reached the root, this one the single row whose attributes are checked.
    ASSERT_TRUE(xml.readNextStartElement());
    const QXmlStreamAttributes attributes = xml.attributes();
    EXPECT_EQ(attributes.size(), 4);
    EXPECT_EQ(attributes.value("a_b"), QLatin1String("1"));
    // Both headers become a_b once the space is replaced, so the number has to be added after that
    // step. XML forbids two attributes of one name in an element.
    EXPECT_EQ(attributes.value("a_b_2"), QLatin1String("2"));
    EXPECT_EQ(attributes.value("_xmlns"), QLatin1String("3"));
    EXPECT_EQ(attributes.value("x_y"), QLatin1String("4"));
    xml.skipCurrentElement();
    xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

// A query may give two columns one name: each keeps its value under a name of its own,
// in XML and in JSON alike, and names that differ in case stay as they are.
TEST(Exporters, RepeatedColumnNamesKeepEveryValue)
{
    struct Case
    {
        QStringList headers;
        QStringList names;
    };
    // A number that another header already has is passed over, even if that header comes later: in
    // a, a, a_2 the second a becomes a_3. With n, n, n, n_2 the repeats become n_3 and n_4, and
    // the real n_2 keeps its name.
    const QList<Case> cases{
        {{"a", "a"}, {"a", "a_2"}},
        {{"a", "A"}, {"a", "A"}},
        {{"a", "a", "a_2"}, {"a", "a_3", "a_2"}},
        {{"n", "n", "n", "n_2"}, {"n", "n_3", "n_4", "n_2"}},
        {{"y", "y_"}, {"y", "y_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.join(',').toStdString());
        EXPECT_EQ(VTExportNames::distinct(c.headers), c.names);
        QVariantList row;
        // Each value is its column's position counted from 1, so a value that lands under the
        // wrong name shows up below.
        for (qsizetype i = 0; i < c.headers.size(); ++i)
            row << QVariant(qlonglong(i + 1));
        QTemporaryDir dir;
        const QString json = dir.filePath("out.json");
        ASSERT_TRUE(JSONExporter::exportData(VTExportRows::fromList({row}), c.headers, json, {}, nullptr));
        const QJsonObject object = QJsonDocument::fromJson(readAll(json)).array().at(0).toObject();
        // Two columns under one name would leave the object with fewer members than there are
        // names.
        EXPECT_EQ(object.size(), c.names.size());
        const QString xmlPath = dir.filePath("out.xml");
        ASSERT_TRUE(XMLExporter::exportData(VTExportRows::fromList({row}), c.headers, xmlPath, {}, nullptr));
        QFile file(xmlPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        ASSERT_TRUE(xml.readNextStartElement());
        ASSERT_TRUE(xml.readNextStartElement());
        const QXmlStreamAttributes attributes = xml.attributes();
        EXPECT_EQ(attributes.size(), c.names.size());
        for (qsizetype i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(object.value(c.names.at(i)).toString(), QString::number(i + 1)) << c.names.at(i).toStdString();
            EXPECT_EQ(attributes.value(c.names.at(i)).toString(), QString::number(i + 1)) << c.names.at(i).toStdString();
        }
    }
}

TEST(Exporters, ProgressAndReplacement)
{
    QTemporaryDir dir;
    // CSVExporter has forms of exportData with and without a separator, so a lambda picks the one
    // that fits the common function type. The other two are taken by address.
    const QList<QPair<const char*, VTExportFunction>> exporters{
        {"csv",
         [](const VTExportRows& r, const QStringList& h, const QString& p, const VTExportProgress& g, VTError* e) {
             return CSVExporter::exportData(r, h, p, g, e);
         }},
        {"json", &JSONExporter::exportData},
        {"xml", &XMLExporter::exportData},
    };
    for (const auto& [name, exporter] : exporters) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // The old file is far longer than four short rows in any of the formats, so leftovers
            // would be visible.
            old.write(QByteArray(100000, 'o'));
        }
        QList<double> progress;
        ASSERT_TRUE(exporter(VTExportRows::fromList({{1}, {2}, {3}, {4}}), {"a"}, path,
                             [&](double p) { progress << p; }, nullptr));
        // With four rows the value is the row index times 100 / 4, which gives 0, 25, 50 and 75.
        // No closing 100 is reported, so a caller cannot wait for it.
        EXPECT_EQ(progress, (QList<double>{0, 25, 50, 75}));
        EXPECT_FALSE(readAll(path).contains("ooo")) << "the old file is replaced, never appended to";
    }
}

TEST(Exporters, FailuresAreReportedAndLeaveNoFile)
{
    QTemporaryDir dir;
    // The recorder has to exist before the export, because the message is logged during the call.
    LogRecorder log;
    const QString missingFolder = dir.filePath("no/such/folder/out.csv");
    VTError error;
    EXPECT_FALSE(CSVExporter::exportData(VTExportRows::fromList({{1}}), {}, missingFolder, {}, &error));
    EXPECT_TRUE(error.isSet());
    EXPECT_FALSE(log.messagesContaining("Unable to open file for export. Error: ").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missingFolder));

    // A read that fails half way keeps the old file as it was.
    const QString path = dir.filePath("kept.json");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    int calls = 0;
    // The source promises three rows, delivers the first and fails on the second call with an
    // error of its own. The exporter has to pass that error on unchanged.
    VTExportRows failing(3, [&](QVariantList& row, VTError* e) {
        if (++calls == 2) {
            VTError::assign(e, VTError("test", 9, "read failed"));
            return false;
        }
        row = {calls};
        return true;
    });
    for (const VTExportFunction& exporter : QList<VTExportFunction>{&JSONExporter::exportData, &XMLExporter::exportData}) {
        // The source is shared, so the counter starts again for each exporter; otherwise the
        // second one would never meet the failing call. The error is cleared too, so that a
        // message from the first cannot satisfy the check for the second.
        calls = 0;
        error = VTError();
        EXPECT_FALSE(exporter(failing, {"a"}, path, {}, &error));
        EXPECT_EQ(error.localizedDescription(), "read failed");
        // One row had already been read when the error came, so the old content survives only if
        // the target is left alone until the export succeeds.
        EXPECT_EQ(readAll(path), "old");
    }
}
