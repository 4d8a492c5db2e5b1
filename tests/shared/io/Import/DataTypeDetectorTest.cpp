/*
 * Checks how columns of imported text are classified as numeric or string, with decimal, null and
 * length details. Since numbers are read in the default locale, the tests that classify columns
 * set it through LocaleScope. One table covers single columns, further tests cover whole rows and
 * the printed description, and the last one checks that the string and UTF-8 forms of the null
 * test agree.
 */
#include "VTDataTypeDetector.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Pins the locale that numbers are read in for one test.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    // Initialised before the constructor body runs, so it copies the default locale still in
    // force. The destructor puts that one back, also when an assertion leaves the test early.
    QLocale m_previous;
};

// A column of texts where "~" stands for the null marker.
QVariantList column(const QStringList& texts)
{
    QVariantList values;
    // Only "~" becomes an invalid variant. Texts such as "NULL" stay strings, so the detector has
    // to recognise them itself.
    for (const QString& text : texts)
        values.append(text == QLatin1String("~") ? QVariant() : QVariant(text));
    return values;
}

struct ColumnCase
{
    const char* name;
    const char* locale;
    QStringList values;
    // 0 stands for string and 1 for numeric.
    qint32 dataType;
    bool isDecimal;
    bool allowsNulls;
    // The longest text in UTF-16 units, with null texts left out: 1, 2.5 and NULL give 3, not 4.
    quint64 maxLength;
};

} // namespace

TEST(DataTypeDetectorTest, ColumnsAreClassifiedInTheirLocale)
{
    // One value that is no number makes the whole column text, and decimals after it no longer
    // count: x and 2.5 give a string column without the decimal flag. The length is still taken
    // from all values, here 3. The empty text is a string and not a null.
    const QList<ColumnCase> cases{
        {"numbers with a decimal and NULL", "en_US", {"1", "2.5", "NULL"}, 1, true, true, 3},
        {"dollar amounts", "en_US", {"$10", "$7"}, 1, false, false, 3},
        {"a word stops the numbers", "en_US", {"1", "abc", "2"}, 0, false, false, 3},
        {"only NULL texts and markers", "en_US", {"NULL", "~", "<null>", "null"}, 0, false, true, 0},
        {"two points", "en_US", {"1.0.0"}, 0, false, false, 5},
        {"the empty text", "en_US", {""}, 0, false, false, 0},
        {"NULL with spaces stays text", "en_US", {" NULL"}, 0, false, false, 5},
        {"NULLS is text", "en_US", {"NULLS"}, 0, false, false, 5},
        {"negative integers", "en_US", {"-3", "42"}, 1, false, false, 2},
        {"words for infinity are text", "en_US", {"inf", "nan"}, 0, false, false, 3},
        {"decimal comma", "de_DE", {"2,5", "3"}, 1, true, false, 3},
        {"a point is no decimal in a comma locale", "de_DE", {"2.5"}, 0, false, false, 3},
        {"no values", "en_US", {}, 0, false, false, 0},
        {"a decimal after a word is not looked at", "en_US", {"x", "2.5"}, 0, false, false, 3},
        {"surrogate pairs count as two", "en_US", {QString::fromUtf8("\xF0\x9F\x98\x80")}, 0, false, false, 2},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Constructed anew in each round, so the locale of one case is undone before the next
        // begins.
        LocaleScope locale{QLocale(QString::fromLatin1(c.locale))};
        const VTDataTypeDetectorResult result = VTDataTypeDetector::typeForColumnData(column(c.values));
        EXPECT_EQ(result.dataType(), c.dataType);
        EXPECT_EQ(result.isDecimal(), c.isDecimal);
        EXPECT_EQ(result.allowsNulls(), c.allowsNulls);
        EXPECT_EQ(result.maxLength(), c.maxLength);
    }
}

TEST(DataTypeDetectorTest, RowsGiveOneResultPerColumnOfTheFirstRow)
{
    LocaleScope locale{QLocale(QStringLiteral("en_US"))};
    // Without a first row there are no columns to report, so the result is empty.
    EXPECT_TRUE(VTDataTypeDetector::typesForDataRows({}).isEmpty());

    const QList<QVariantList> one{{QStringLiteral("7"), QStringLiteral("seven"), QVariant()}};
    const QList<VTDataTypeDetectorResult> single = VTDataTypeDetector::typesForDataRows(one);
    ASSERT_EQ(single.size(), 3);
    EXPECT_EQ(single.at(0).dataType(), VTDataTypeDetectorResult::NumericType);
    EXPECT_EQ(single.at(1).dataType(), VTDataTypeDetectorResult::StringType);
    EXPECT_TRUE(single.at(2).allowsNulls());

    // The second row decides both results: 2.25 adds the decimal flag to the first column, and
    // NULL makes the second one nullable without changing its type.
    const QList<QVariantList> rows{{QStringLiteral("1"), QStringLiteral("a")},
                                   {QStringLiteral("2.25"), QStringLiteral("NULL")}};
    const QList<VTDataTypeDetectorResult> results = VTDataTypeDetector::typesForDataRows(rows);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0).description(), QStringLiteral("VTDataTypeDetectorResult numeric(decimal) (not null)"));
    EXPECT_EQ(results.at(1).description(), QStringLiteral("VTDataTypeDetectorResult string (null)"));
}

TEST(DataTypeDetectorTest, DescriptionNamesEveryKind)
{
    VTDataTypeDetectorResult result;
    EXPECT_EQ(result.description(), QStringLiteral("VTDataTypeDetectorResult string (not null)"));
    result.setDataType(1);
    EXPECT_EQ(result.description(), QStringLiteral("VTDataTypeDetectorResult numeric (not null)"));
    // The setter takes a number that is no known type, and the description then says unknown.
    result.setDataType(7);
    result.setAllowsNulls(true);
    EXPECT_EQ(result.description(), QStringLiteral("VTDataTypeDetectorResult unknown (null)"));
}

TEST(DataTypeDetector, NullTextsAsStringsAndAsUTF8Bytes)
{
    struct Case
    {
        const char* text;
        bool isNull;
    };
    // The whole text has to match in any mix of upper and lower case, with both angle brackets or
    // none. Spaces, quotes, a missing bracket or an accented letter make it ordinary text.
    const Case cases[] = {
        {"NULL", true},    {"null", true},   {"nUlL", true},    {"<NULL>", true}, {"<null>", true},
        {" NULL", false},  {"NULL ", false}, {"<NULL", false},  {"NUL", false},   {"NULLS", false},
        {"", false},       {"\"NULL\"", false}, {"N\xc3\x9aLL", false}, {"<nil>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VTDataTypeDetector::isNullText(QString::fromUtf8(c.text)), c.isNull);
        // The view ends at the terminating NUL, so both calls judge the same characters and must
        // give the same answer.
        EXPECT_EQ(VTDataTypeDetector::isNullUTF8Text(QByteArrayView(c.text)), c.isNull);
    }
}
