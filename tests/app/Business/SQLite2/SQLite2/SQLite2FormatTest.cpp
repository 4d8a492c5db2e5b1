/*
 * Checks the byte formats of SQLite 2 files layer by layer: rowid keys, records, numbers as
 * sortable text, index fields and the decoding of stored text. Keys and records are written and
 * read back, while fixed byte strings pin forms that must match existing files. Index fields rest
 * on the number layer, since a numeric column's key holds the sortable form. The tests share no
 * state and touch no file.
 */
#include "SQLite2Format.h"
#include "VTUndecodedText.h"

#include <gtest/gtest.h>

#include <algorithm>

using Field = SQLite2Format::Field;
using Fields = SQLite2Format::Fields;

TEST(SQLite2Format, TableKeysSortAsTheirRowids)
{
    // The key is the rowid in big-endian order with its sign bit flipped, so comparing bytes gives
    // numeric order: -1 becomes 7fffffff and 0 becomes 80000000. With the low byte first, 256
    // would sort before 255.
    const QList<qint32> rowids{std::numeric_limits<qint32>::min(), -300, -1, 0, 1, 2, 255, 256, 70000,
                               std::numeric_limits<qint32>::max()};
    for (qsizetype i = 0; i < rowids.size(); ++i) {
        const QByteArray key = SQLite2Format::tableKey(rowids[i]);
        EXPECT_EQ(SQLite2Format::rowidFromKey(key), rowids[i]);
        if (i > 0) {
            EXPECT_LT(SQLite2Format::compareKeys(SQLite2Format::tableKey(rowids[i - 1]), key), 0) << rowids[i];
        }
    }
    EXPECT_EQ(SQLite2Format::tableKey(1), QByteArray::fromHex("80000001"));
}

TEST(SQLite2Format, RecordsUseOffsetsOfOneTwoOrThreeBytesBySize)
{
    const QByteArray a250(250, 'a');
    const QByteArray a251(251, 'a');
    const QByteArray b65528(65528, 'b');
    const QByteArray b65529(65529, 'b');
    const QByteArray megabyte(1 << 20, 'c');
    // A text takes its length plus a closing NUL, a NULL takes no bytes. Three fields need four
    // offsets, so 250 letters make 4 + 251 = 255 bytes and fit 1-byte offsets, while 251 letters
    // would make 256. Likewise 65528 letters in two fields make 6 + 65529 = 65535, the most that
    // 2-byte offsets allow.
    const struct
    {
        const char* label;
        Fields fields;
        int offsetWidth;
    } cases[] = {
        {"empty", {}, 1},
        {"NULL and empty text differ", {std::nullopt, QByteArrayView(""), QByteArrayView("x")}, 1},
        {"largest with 1-byte offsets", {QByteArrayView(a250), std::nullopt, std::nullopt}, 1},
        {"smallest with 2-byte offsets", {QByteArrayView(a251), std::nullopt, std::nullopt}, 2},
        {"largest with 2-byte offsets", {QByteArrayView(b65528), std::nullopt}, 2},
        {"smallest with 3-byte offsets", {QByteArrayView(b65529), std::nullopt}, 3},
        {"a megabyte", {QByteArrayView(megabyte), QByteArrayView("tail")}, 3},
    };
    for (const auto& c : cases) {
        const QByteArray record = SQLite2Format::encodeRecord(c.fields);
        // The first offset says where the first field starts: after every offset.
        qint64 first = 0;
        for (int i = 0; i < c.offsetWidth; ++i)
            first |= qint64(quint8(record[i])) << (8 * i);
        // There is one offset more than there are fields, as the last one marks the end; a record
        // without fields is the single byte 1.
        EXPECT_EQ(first, c.offsetWidth * qint64(c.fields.size() + 1)) << c.label;
        EXPECT_EQ(record.size() < 256 ? 1 : record.size() < 65536 ? 2 : 3, c.offsetWidth) << c.label;
        Fields decoded;
        ASSERT_TRUE(SQLite2Format::decodeRecord(record, &decoded)) << c.label;
        EXPECT_TRUE(decoded == c.fields) << c.label;
    }
}

TEST(SQLite2Format, RecordsWhoseOffsetsDoNotDescribeThemAreRefused)
{
    // In 030320 the offsets are 3, 3 and 32, yet the record has 3 bytes. The 300-byte record is
    // read with 2-byte offsets, and its first offset, 3, is no multiple of 2.
    const struct
    {
        const char* label;
        QByteArray record;
    } cases[] = {
        {"first offset zero", QByteArray::fromHex("0002")},
        {"first offset past the end", QByteArray::fromHex("0904")},
        {"offsets going back", QByteArray::fromHex("03050461620000")},
        {"an offset past the end", QByteArray::fromHex("030320")},
        {"first offset not a whole number of offsets", QByteArray::fromHex("0300") + QByteArray(298, '\0')},
    };
    Fields fields;
    for (const auto& c : cases)
        EXPECT_FALSE(SQLite2Format::decodeRecord(c.record, &fields)) << c.label;
    // A text ends at its first NUL, as the library hands it out.
    const QByteArray cut = QByteArray::fromHex("0207610062630000");
    ASSERT_TRUE(SQLite2Format::decodeRecord(cut, &fields));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_TRUE(fields[0] == Field(QByteArrayView("a")));
}

TEST(SQLite2Format, SortableNumbersSortAsTheNumbers)
{
    // Negative numbers are where plain digits would fail: as text, "-1" sorts before "-1234".
    const QList<double> numbers{-1e300, -123456.789, -1234, -1, -0.5, -1e-10, 0, 1e-300, 1e-10, 0.25, 0.5, 1,
                                1.5, 2, 63, 64, 65, 1234, 2000, 4096, 1e15, 1e100, 1e300};
    for (qsizetype i = 1; i < numbers.size(); ++i) {
        const QByteArray low = SQLite2Format::sortableNumber(numbers[i - 1]);
        const QByteArray high = SQLite2Format::sortableNumber(numbers[i]);
        EXPECT_LT(SQLite2Format::compareKeys(low, high), 0) << numbers[i - 1] << " " << numbers[i];
    }
    // The forms the library gives (checked against index keys in a file it wrote).
    EXPECT_EQ(SQLite2Format::sortableNumber(2000), QByteArray("0G2~G"));
    EXPECT_EQ(SQLite2Format::sortableNumber(0), QByteArray("000W"));
}

TEST(SQLite2Format, NumbersAreWhatTheLibraryCallsNumbers)
{
    // The rule is stricter than C's strtod, which also takes ".5", "5.", a leading space and
    // "0x10".
    const struct
    {
        const char* text;
        bool number;
    } cases[] = {{"0", true},      {"-12", true},  {"+7", true},     {"3.25", true},  {"1e5", true},
                 {"1.5E-3", true}, {"", false},    {"-", false},     {".5", false},   {"5.", false},
                 {"1e", false},    {" 1", false},  {"1 ", false},    {"0x10", false}, {"2006-11-02", false},
                 {"12abc", false}};
    for (const auto& c : cases)
        EXPECT_EQ(SQLite2Format::isNumber(QByteArray(c.text)), c.number) << c.text;
    EXPECT_EQ(SQLite2Format::numberFromText("8386.41"), 8386.41);
    EXPECT_EQ(SQLite2Format::numberFromText("-2.5e3"), -2500.0);
}

TEST(SQLite2Format, IndexFieldsMarkNullNumberAndText)
{
    // The markers a, b and c sort NULL before numbers and numbers before texts, and a NUL closes
    // the field. The same 2000 becomes a sortable number in a numeric column but keeps its digits
    // in a text column. The explicit lengths keep the closing NUL, at which QByteArray would
    // otherwise stop.
    const struct
    {
        const char* label;
        Field value;
        bool textColumn;
        QByteArray key;
    } cases[] = {
        {"NULL", std::nullopt, false, QByteArray("a\0", 2)},
        {"number in a numeric column", QByteArrayView("2000"), false, QByteArray("b0G2~G\0", 7)},
        {"number in a text column", QByteArrayView("2000"), true, QByteArray("c2000\0", 6)},
        {"text in a numeric column", QByteArrayView("2006-11-02"), false, QByteArray("c2006-11-02\0", 12)},
    };
    for (const auto& c : cases) {
        QByteArray key;
        SQLite2Format::appendIndexField(key, c.value, c.textColumn);
        EXPECT_EQ(key, c.key) << c.label;
    }
    EXPECT_TRUE(SQLite2Format::isTextType(u"VARCHAR(100)"));
    EXPECT_TRUE(SQLite2Format::isTextType(u"clob"));
    EXPECT_FALSE(SQLite2Format::isTextType(u"NUMERIC"));
    EXPECT_FALSE(SQLite2Format::isTextType(u""));
}

TEST(SQLite2Format, StoredTextIsUtf8ElseLatin1)
{
    // The literals are split because the next e would be read as one more hex digit. In the
    // second, e9 followed by 65 is not valid UTF-8, so Latin-1 applies.
    EXPECT_EQ(SQLite2Format::textFromBytes("Ren\xc3\xa9" "e"), QStringLiteral("Renée"));
    EXPECT_EQ(SQLite2Format::textFromBytes("Ren\xe9" "e"), QStringLiteral("Renée"));
}

// A stored value is SQLite 3's text of the very bytes stored: a leading U+FEFF stays, and
// bytes that are not UTF-8 stay those bytes.
TEST(SQLite2Format, StoredValuesKeepTheirBytes)
{
    EXPECT_EQ(SQLite2Format::textFromBytes("\xef\xbb\xbf" "a"), QStringLiteral("\uFEFFa"));
    const QVariant marked = SQLite2Format::valueFromBytes("\xef\xbb\xbf" "a");
    EXPECT_EQ(marked.typeId(), QMetaType::QString);
    EXPECT_EQ(marked.toString(), QStringLiteral("\uFEFFa"));
    // An empty text must stay a text and not turn into NULL.
    const QVariant empty = SQLite2Format::valueFromBytes("");
    EXPECT_EQ(empty.typeId(), QMetaType::QString);
    EXPECT_FALSE(empty.isNull());
    // The byte fe never occurs in UTF-8, c0 80 is an overlong form and e2 82 lacks its third byte.
    // The last value is one that textFromBytes reads as Latin-1; here its bytes are kept instead.
    for (const QByteArray& bytes : {QByteArray("a\xfe" "b"), QByteArray("\xc0\x80"), QByteArray("\xe2\x82"),
                                    QByteArray("Ren\xe9" "e")}) {
        const QVariant value = SQLite2Format::valueFromBytes(bytes);
        ASSERT_TRUE(VTUndecodedText::isUndecodedText(value)) << bytes.toHex().toStdString();
        EXPECT_EQ(value.value<VTUndecodedText>().bytes(), bytes);
    }
}
