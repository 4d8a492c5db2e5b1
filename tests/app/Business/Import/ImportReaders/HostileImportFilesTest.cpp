// Files made to crash or flood an import: each is refused with a message that says what
// and where, or imported as it should be, and the reading's memory stays bounded. The
// JSON reader's numbers are the values a correctly rounding reader gives.

#include "ProcessMemory.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteImportRowStore.h"
#include "SQLiteJSONImportReader.h"
#include "SQLiteXMLImportReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

// `levels` arrays, one inside the other.
QByteArray nestedArrays(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// A short file of rows whose attribute references an entity that expands, through five
// levels of ten references each, to 3,000,000 characters.
QByteArray entityFlood(int rows)
{
    QByteArray bytes = "<?xml version=\"1.0\"?>\n<!DOCTYPE rows [\n<!ENTITY e0 \"" + QByteArray(30, 'x') + "\">\n";
    for (int level = 1; level <= 5; ++level) {
        bytes += "<!ENTITY e" + QByteArray::number(level) + " \"";
        for (int copy = 0; copy < 10; ++copy)
            bytes += "&e" + QByteArray::number(level - 1) + ';';
        bytes += "\">\n";
    }
    bytes += "]>\n<rows>\n";
    for (int row = 0; row < rows; ++row)
        bytes += "<row id=\"" + QByteArray::number(row) + "\" v=\"&e5;\"/>\n";
    return bytes + "</rows>\n";
}

// 5,000 lines of UTF-8 (some of it beyond ASCII), then one with two bytes that are no
// UTF-8 at all, then more.
QByteArray csvWithABadByte()
{
    QByteArray bytes = "id,name\n";
    for (int i = 0; i < 4999; ++i)
        bytes += QByteArray::number(i) + ",caf\xc3\xa9 " + QByteArray::number(i) + "\n";
    bytes += "5000,v\xff\xfe" "5000\n";
    bytes += "5001,w5001\n";
    return bytes;
}

} // namespace

TEST(HostileImportFilesTest, EachIsRefusedWithItsPlaceOrImportedInBoundedMemory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        QString file;
        QByteArray bytes;
        QString message;   // empty: imported
        qsizetype rows;    // when imported
        QString firstCell; // of the last column of the first row, when imported
    };
    const QString deepValue = QString::fromLatin1(nestedArrays(1000));
    const QList<Case> cases{
        {"100,000 nested arrays", "deep.json", nestedArrays(100000),
         "“deep.json” cannot be imported: the data at line 1 is nested more than 1,024 levels deep, the most an "
         "import takes.",
         0, {}},
        {"20,000 levels inside a record's value", "value.json", "[{\"v\": " + nestedArrays(20000) + "}]",
         "“value.json” cannot be imported: the data at line 1 is nested more than 1,024 levels deep, the most an "
         "import takes.",
         0, {}},
        {"100,000 elements nested inside a row", "deep.xml",
         "<rows>\n<row a=\"1\">" + QByteArray("<e>").repeated(100000) + QByteArray("</e>").repeated(100000)
             + "</row>\n</rows>\n",
         "“deep.xml” cannot be imported: the data at line 2 is nested more than 1,024 levels deep, the most an "
         "import takes.",
         0, {}},
        {"1,000 levels inside a value are its compact text", "thousand.json",
         "[{\"v\": " + nestedArrays(1000) + "}, {\"v\": 1}]", {}, 2, deepValue},
        {"an entity expanded in every row", "entities.xml", entityFlood(200),
         "“entities.xml” is not valid XML: Entities expand to more text than the file can hold: the entity “e5” "
         "referenced at line ",
         0, {}},
        {"an entity expanded in a few rows", "few entities.xml", entityFlood(3), {}, 3,
         QString(3000000, QLatin1Char('x'))},
        {"one bad byte in a UTF-8 CSV file", "mixed.csv", csvWithABadByte(),
         "The file \"mixed.csv\" looks like UTF-8 text, but the byte 0xFF at line 5001, column 7 does not fit UTF-8.",
         0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, c.file, c.bytes);
        SQLiteImportData data;
        VTError error;
        bool read = false;
        const qint64 growth = TestSupport::peakGrowthMB([&] {
            if (c.file.endsWith(QLatin1String(".json")))
                read = SQLiteJSONImportReader::readFile(path, &data, &error);
            else if (c.file.endsWith(QLatin1String(".xml")))
                read = SQLiteXMLImportReader::readFile(path, {}, &data, &error);
            else
                read = SQLiteCSVImportReader::readFile(path, {0, QStringLiteral(","), true}, &data, &error);
        });
        // The values alone are 9 MB in the imported case with entities.
        if (growth >= 0) {
            EXPECT_LT(growth, 64) << "MB of memory for a file of " << c.bytes.size() << " bytes";
        }
        if (!c.message.isEmpty()) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(error.localizedDescription().startsWith(c.message)) << error.localizedDescription().toStdString();
            EXPECT_FALSE(data.storedRows && data.storedRows->rowCount() > 0);
            continue;
        }
        ASSERT_TRUE(read) << error.localizedDescription().toStdString();
        ASSERT_TRUE(data.storedRows);
        ASSERT_EQ(data.storedRows->rowCount(), c.rows);
        data.storedRows->forEachRow(
            [&](qsizetype index, SQLiteImportRowSource::Row row) {
                if (index == 0) {
                    EXPECT_EQ(QString::fromUtf8(row[row.size() - 1].text), c.firstCell);
                }
                return true;
            },
            nullptr);
    }
}

// The user who was told where a CSV file does not fit the encoding detected may import it
// with the bytes that do not fit replaced; each broken sequence becomes one U+FFFD.
TEST(HostileImportFilesTest, ACSVFileThatDoesNotFitItsEncodingImportsWithReplacementsWhenAskedFor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFile(dir, QStringLiteral("mixed.csv"), csvWithABadByte());
    SQLiteCSVImportReader::Options options{0, QStringLiteral(","), true};
    SQLiteImportData data;
    VTError error;
    ASSERT_FALSE(SQLiteCSVImportReader::readFile(path, options, &data, &error));
    EXPECT_TRUE(SQLiteCSVImportReader::isEncodingMisfit(error, options));
    EXPECT_EQ(error.userInfo().value(QStringLiteral("line")).toLongLong(), 5001);

    options.replaceInvalidBytes = true;
    EXPECT_FALSE(SQLiteCSVImportReader::isEncodingMisfit(error, options)) << "asked once only";
    ASSERT_TRUE(SQLiteCSVImportReader::readFile(path, options, &data, &error)) << error.localizedDescription().toStdString();
    ASSERT_TRUE(data.csvRows);
    EXPECT_EQ(data.csvRows->rowCount(), 5001);
    QStringList last;
    data.csvRows->forEachRow(
        [&](qsizetype index, SQLiteImportRowSource::Row row) {
            if (index == 4998) {
                EXPECT_EQ(QString::fromUtf8(row[1].text), QStringLiteral("café 4998"));
            }
            if (index == 4999) {
                last = {QString::fromUtf8(row[0].text), QString::fromUtf8(row[1].text)};
            }
            return true;
        },
        nullptr);
    EXPECT_EQ(last, (QStringList{"5000", "v\uFFFD\uFFFD5000"}));

    // A chosen encoding is no guess: it is refused with the place, and nothing is offered.
    SQLiteCSVImportReader::Options chosen{2, QStringLiteral(","), true};
    ASSERT_FALSE(SQLiteCSVImportReader::readFile(path, chosen, &data, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The file \"mixed.csv\" couldn't be opened using text encoding "
                                                           "UTF-8: the byte 0xFF at line 5001, column 7 does not fit it."));
    EXPECT_FALSE(SQLiteCSVImportReader::isEncodingMisfit(error, chosen));
}

// Each number is the double a correctly rounding reader makes of it (a whole one within
// 64 bits as an integer), or refused as out of range where it begins.
TEST(HostileImportFilesTest, JSONNumbersAreReadExactlyOrRefusedAsOutOfRange)
{
    struct Case
    {
        const char* text;
        std::optional<QVariant> value; // none: refused as out of range
    };
    const QList<Case> cases{
        {"0e308", qint64(0)},
        {"-0e308", -0.0},
        {"-0.0", -0.0},
        {"-0", qint64(0)},
        {"-1e-400", -0.0},
        {"0.0e300", qint64(0)},
        {"888888088888888888888234467e308", std::nullopt},
        {"0e400", qint64(0)},
        {"1e309", std::nullopt},
        {"-1.8e308", std::nullopt},
        {"1e-400", qint64(0)},
        {"1.7976931348623157e308", DBL_MAX},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9e-324", 4.9e-324},
        {"0.1", 0.1},
        {"9007199254740993", qint64(9007199254740993)},
        {"-9223372036854775808", qint64(std::numeric_limits<qint64>::min())},
        {"-9223372036854775808.0", qint64(std::numeric_limits<qint64>::min())},
        {"-9223372036854775809", -9223372036854775808.0},
        {"9223372036854775808", 9223372036854775808.0},
        {"9223372036854775807", qint64(std::numeric_limits<qint64>::max())},
        {"18446744073709551616", 18446744073709551616.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray input = "[\n{\"n\": " + QByteArray(c.text) + "}\n]";
        SQLiteImportData data;
        VTError error;
        const bool read = SQLiteJSONImportReader::readData(input, &data, &error);
        if (!c.value) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("number out of range at line 2, column 7"));
            continue;
        }
        ASSERT_TRUE(read) << error.localizedDescription().toStdString();
        ASSERT_EQ(data.rows.size(), 1);
        const QVariant value = data.rows.first().first();
        EXPECT_EQ(value.metaType(), c.value->metaType());
        EXPECT_EQ(value, *c.value) << value.toString().toStdString();
        if (value.typeId() == QMetaType::Double) {
            EXPECT_EQ(value.toDouble(), c.value->toDouble()) << "bit for bit";
            EXPECT_EQ(std::signbit(value.toDouble()), std::signbit(c.value->toDouble())) << "the sign of zero too";
        }
    }
}
