/*
 * Pins down how the bytes of a file become a typed value, and how values become export bytes or
 * hex text. A table covers the outcomes of reading, a further test repeats some of it under a
 * German locale, and a loop of 20000 mutated inputs checks rules that hold for arbitrary bytes.
 * The state shared between tests is the process-wide default locale, which the locale test puts
 * back.
 */
#include "NSNumberStringValue.h"
#include "VTEditRowValueConverter.h"

#include <QDateTime>
#include <QLocale>

#include <random>

#include <gtest/gtest.h>

namespace {

struct FileCase
{
    // Becomes part of the test's name, where GoogleTest allows only letters, digits and
    // underscores, and it must be unique.
    const char* name;
    QByteArray bytes;
    QVariant expected;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueFromFileTest : public ::testing::TestWithParam<FileCase>
{
};

} // namespace

TEST_P(ValueFromFileTest, TextNumbersAndBytes)
{
    const FileCase& c = GetParam();
    const QVariant value = VTEditRowValueConverter::valueFromFileData(c.bytes);
    // QVariant compares numbers of different types by value, so without this check a double 42.0
    // would pass for the integer 42.
    EXPECT_EQ(value.typeId(), c.expected.typeId());
    EXPECT_EQ(value, c.expected);
}

// Text that is a plain number, ignoring a line break after it, becomes an integer, or a double if
// it has a decimal point or does not fit: 123456789012345678901234 is beyond the 64-bit maximum of
// about 9.2e18. Other valid UTF-8 stays text unchanged, so "42\n" gives 42 but "abc\n" keeps its
// line break. Bytes that are not UTF-8 come back as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueFromFileTest,
    ::testing::Values(
        FileCase{"Integer", "42", QVariant(qint64(42))},
        FileCase{"IntegerWithLineBreak", "42\n", QVariant(qint64(42))},
        FileCase{"Negative", "-7", QVariant(qint64(-7))},
        FileCase{"Fraction", "3.25", QVariant(3.25)},
        FileCase{"LeadingPoint", ".5", QVariant(0.5)},
        FileCase{"TooBigForAnInteger", "123456789012345678901234", QVariant(123456789012345678901234.0)},
        FileCase{"CommaIsNoDecimalPoint", "3,5", QVariant(QStringLiteral("3,5"))},
        FileCase{"GroupingIsText", "1,000", QVariant(QStringLiteral("1,000"))},
        FileCase{"ExponentIsText", "1e5", QVariant(QStringLiteral("1e5"))},
        FileCase{"Text", "abc", QVariant(QStringLiteral("abc"))},
        FileCase{"TextKeepsItsLineBreak", "abc\n", QVariant(QStringLiteral("abc\n"))},
        FileCase{"Empty", "", QVariant(QString())},
        FileCase{"Utf8", "\xc3\xa4pfel", QVariant(QStringLiteral("äpfel"))},
        FileCase{"NotUtf8", QByteArray("\x89PNG\r\n\x1a\n\xff", 9), QVariant(QByteArray("\x89PNG\r\n\x1a\n\xff", 9))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueFromFile, TheUsersLocaleNeverChangesWhatAFileMeans)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(VTEditRowValueConverter::valueFromFileData("3.5"), QVariant(3.5));
    EXPECT_EQ(VTEditRowValueConverter::valueFromFileData("3,5"), QVariant(QStringLiteral("3,5")));
    EXPECT_EQ(NumberStringValue::stringValue(QVariant(3.5)), QStringLiteral("3.5"));
    // The checks above are EXPECTs, which do not return early, so this line is reached and later
    // tests see the old locale.
    QLocale::setDefault(before);
}

TEST(ExportData, BytesOfEachKindOfValue)
{
    using VTEditRowValueConverter::exportData;
    EXPECT_EQ(exportData(std::nullopt), QByteArray("NULL"));
    EXPECT_EQ(exportData(QVariant()), QByteArray("NULL"));
    EXPECT_EQ(exportData(QVariant::fromValue(nullptr)), QByteArray("NULL"));
    // The length is given because the data starts with a zero byte, where a plain literal would
    // end.
    EXPECT_EQ(exportData(QVariant(QByteArray("\x00\x01", 2))), QByteArray("\x00\x01", 2));
    EXPECT_EQ(exportData(QVariant(qint64(42))), QByteArray("42"));
    EXPECT_EQ(exportData(QVariant(0.1)), QByteArray("0.1"));
    EXPECT_EQ(exportData(QVariant(QStringLiteral("ä"))), QByteArray("\xc3\xa4"));
    EXPECT_EQ(exportData(QVariant(QDateTime::currentDateTime())), std::nullopt);
}

TEST(HexString, CutsAfterTheLimit)
{
    EXPECT_EQ(VTEditRowValueConverter::hexString(QByteArray("\x0a\xff", 2)), QStringLiteral("0x0AFF"));
    const QByteArray exactly(1024, '\x01');
    // 1024 bytes are shown in full: 0x and two digits a byte, 2050 characters. The 2000 bytes
    // below are cut to the first 1024 and get three dots, 2053 characters.
    EXPECT_EQ(VTEditRowValueConverter::hexString(exactly).size(), 2 + 2048);
    const QByteArray longer(2000, '\x01');
    const QString shown = VTEditRowValueConverter::hexString(longer);
    EXPECT_EQ(shown.size(), 2 + 2048 + 3);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("01...")));
}

// Files are outside input: whatever their bytes, the answer is the bytes themselves, the
// text they spell, or a number whose text reads back to the same value.
TEST(ValueFromFile, RandomBytesGiveTheirBytesTheirTextOrANumber)
{
    // A fixed seed repeats the same inputs in each run, so a failure can be reproduced.
    std::mt19937 random(20240531);
    const QByteArray seeds[] = {"42", "-3.25", "abc", "\xc3\xa4", "\x89PNG\r\n", " 7 \n", ".5", "1e9"};
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = seeds[random() % std::size(seeds)];
        const int edits = int(random() % 6);
        for (int edit = 0; edit < edits; ++edit) {
            // Avoids a modulo by zero once the edits have removed the last byte; inserting at 0 is
            // still valid then.
            const auto position = bytes.isEmpty() ? 0 : qsizetype(random() % bytes.size());
            switch (random() % 3) {
            case 0:
                bytes.insert(position, char(random() % 256));
                break;
            case 1:
                if (!bytes.isEmpty())
                    bytes.remove(position, 1);
                break;
            default:
                if (!bytes.isEmpty())
                    bytes[position] = char(random() % 256);
            }
        }
        const QVariant value = VTEditRowValueConverter::valueFromFileData(bytes);
        switch (value.typeId()) {
        case QMetaType::QByteArray:
            ASSERT_EQ(value.toByteArray(), bytes);
            break;
        case QMetaType::QString:
            // Decoding drops a leading UTF-8 byte order mark, so the text equals the bytes without
            // their first three.
            ASSERT_EQ(value.toString().toUtf8(), bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes);
            break;
        case QMetaType::LongLong:
            ASSERT_EQ(value.toLongLong(), QString::fromUtf8(bytes).trimmed().toLongLong());
            break;
        case QMetaType::Double:
            ASSERT_DOUBLE_EQ(value.toDouble(), QLocale::c().toDouble(QString::fromUtf8(bytes).trimmed()));
            break;
        default:
            FAIL() << "a value of type " << value.typeName();
        }
    }
}
