// The value literals, over random texts, blobs, integers and reals: SQLite reads each
// back as the same value of the same storage class, whether selected, stored or
// compared, in databases of either text encoding.

#include "SQLTableManager.h"
#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteValueLiteral.h"
#include "VTDatabaseClientClass.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// What SQLite must report for a literal: the name typeof() gives and the value read back. An
// invalid QVariant stands for NULL.
struct Expected
{
    QString storageClass;
    QVariant value;
};

// The value put in and the result expected can differ in kind: NaN goes in as a double and is
// expected as NULL, and an unsigned integer beyond the signed range is expected as text.
struct Sample
{
    QVariant value;
    Expected expected;
};

// Compares the representation because == holds 0.0 and -0.0 equal, so a literal that lost its sign
// would pass unnoticed.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Makes failures readable where the plain value would not be: doubles with 17 digits and their
// bits, texts percent-encoded so that U+0000 and line ends show, blobs as hex.
QString describe(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double) {
        quint64 bits = 0;
        const double d = value.toDouble();
        std::memcpy(&bits, &d, sizeof bits);
        return QStringLiteral("double %1 (bits %2)").arg(d, 0, 'g', 17).arg(bits, 16, 16, QLatin1Char('0'));
    }
    if (value.typeId() == QMetaType::QString)
        return QStringLiteral("text %1").arg(QString::fromLatin1(value.toString().toUtf8().toPercentEncoding()));
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("blob %1").arg(QString::fromLatin1(value.toByteArray().toHex()));
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(value.typeName()), value.toString());
}

// Pieces of texts: quotes, U+0000 alone and in runs, line ends, a backslash, SQL that
// would end a literal early, characters beyond ASCII and beyond the BMP.
const char* const TextPieces[] = {"a", "it's", "'", "''", "\"", "\\", "\n", "\r\n", " ", "%", ";", "--", "X'00'",
                                  "char(0)", "\xC3\xA9", "\xE5\x90\x8D", "\xF0\x9F\x98\x80", "\xC2\xA0", "||"};

// Joins up to six pieces, so zero pieces give an empty text. The index runs from -3 to 18 and each
// negative one means U+0000, which therefore makes up about 3 of 22 draws and often stands next to
// another.
QString randomText(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(0, 6);
    std::uniform_int_distribution<int> piece(-3, int(std::size(TextPieces)) - 1);
    QString text;
    for (int i = count(random); i > 0; --i) {
        const int k = piece(random);
        // U+0000 cannot be an entry of TextPieces, since those are C strings that end at the first
        // zero byte.
        text += k < 0 ? QString(1, QChar(0)) : QString::fromUtf8(TextPieces[k]);
    }
    return text;
}

QList<Sample> texts()
{
    QList<Sample> samples;
    const auto add = [&](const QString& text) { samples << Sample{text, {QStringLiteral("text"), text}}; };
    // The null QString is expected back as an empty text and not as NULL: its QVariant is still
    // valid, so check() compares it as a text.
    for (const QString& fixed : {QString(), QString(1, QChar(0)), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                                 QString(3, QChar(0)) + QStringLiteral("'"), QStringLiteral("it's")})
        add(fixed);
    // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(1);
    for (int i = 0; i < 300; ++i)
        add(randomText(random));
    return samples;
}

QList<Sample> blobs()
{
    QList<Sample> samples;
    const auto add = [&](const QByteArray& bytes) { samples << Sample{bytes, {QStringLiteral("blob"), bytes}}; };
    // No bytes at all must still come back as a blob, not as NULL or as an empty text.
    add(QByteArray());
    add(QByteArray(1, '\0'));
    std::mt19937 random(2);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 100; ++i) {
        QByteArray bytes;
        for (int n = length(random); n > 0; --n)
            bytes += char(byte(random));
        add(bytes);
    }
    return samples;
}

QList<Sample> integers()
{
    QList<Sample> samples;
    // The expected number is always held as a qint64, whatever type went in, because that is the
    // type check() requires of an integer read back.
    const auto add = [&](const QVariant& value, qint64 expected) {
        samples << Sample{value, {QStringLiteral("integer"), expected}};
    };
    // The magnitude of min is 9223372036854775808, one more than max, so a literal taken apart
    // into a minus and a number would not fit an integer.
    const qint64 min = std::numeric_limits<qint64>::min();
    const qint64 max = std::numeric_limits<qint64>::max();
    for (const qint64 fixed : {qint64(0), qint64(-1), qint64(1), min, min + 1, max, max - 1})
        add(QVariant(fixed), fixed);
    add(QVariant(true), 1);
    add(QVariant(false), 0);
    add(QVariant(int(-7)), -7);
    // Beyond the range of int, so a conversion through int on the way would show as a wrong
    // number.
    add(QVariant(uint(4000000000u)), 4000000000LL);
    add(QVariant(quint64(max)), max);
    // Above the signed range SQLite has no integer: the exact digits come back as text.
    const quint64 umax = std::numeric_limits<quint64>::max();
    for (const quint64 fixed : {quint64(max) + 1, umax, umax - 1})
        samples << Sample{QVariant(fixed), {QStringLiteral("text"), QString::number(fixed)}};
    std::mt19937_64 random(3);
    for (int i = 0; i < 200; ++i) {
        const quint64 bits = random();
        // The same 64 bits are tried as signed and as unsigned. With the top bit set the signed
        // reading is a negative integer, while the unsigned one is above max and is expected as
        // its digits in a text.
        add(QVariant(qint64(bits)), qint64(bits));
        if (bits > quint64(max))
            samples << Sample{QVariant(bits), {QStringLiteral("text"), QString::number(bits)}};
        else
            add(QVariant(bits), qint64(bits));
    }
    return samples;
}

QList<Sample> reals()
{
    QList<Sample> samples;
    // SQLite has no NaN and holds NULL in its place, so a random bit pattern that happens to be a
    // NaN needs a different expectation.
    const auto add = [&](double value) {
        if (std::isnan(value))
            samples << Sample{value, {QStringLiteral("null"), QVariant()}};
        else
            samples << Sample{value, {QStringLiteral("real"), value}};
    };
    using limits = std::numeric_limits<double>;
    // 3.0 must not turn into an integer, -0.0 must keep its sign, and the limits reach the
    // largest, the smallest normal and the smallest subnormal values.
    for (const double fixed : {0.0, -0.0, 3.0, -3.0, 0.1, 1e308, -1e308, 1e16, 123456789012345678.0, 9007199254740993.0,
                               limits::max(), limits::lowest(), limits::min(), limits::denorm_min(),
                               -limits::denorm_min(), limits::infinity(), -limits::infinity(), limits::quiet_NaN(),
                               // Values whose shortest decimal SQLite 3.40 reads as a neighbour.
                               -6.793921531704187, 1.953134219866258e-220, -3.3065029793676625e-307,
                               1.2283018115435821e-293})
        add(fixed);
    add(double(3.5f));
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> everyday(-1e6, 1e6);
    for (int i = 0; i < 3000; ++i) {
        const quint64 bits = random();
        double value = 0;
        // Random bits spread over all exponents, subnormals, infinities and NaNs included. The
        // second draw adds values of ordinary size, which bit patterns seldom hit.
        std::memcpy(&value, &bits, sizeof value);
        add(value);
        add(everyday(random));
    }
    return samples;
}

// One way of writing literals, as a plain function pointer, so that the same samples can be run
// through each rule.
struct LiteralRule
{
    const char* name;
    QString (*literal)(const QVariant&);
    bool texts; // whether its texts are SQLite literals
};

QString clientLiteral(const QVariant& value)
{
    return SQLiteClient::clientClass().escapeColumnValue(value);
}

QString dumpLiteral(const QVariant& value)
{
    return SQLTableManager::prepareObjectForInsertStatement(value);
}

// One run of the property: a rule together with the encoding of the database its literals are read
// in.
struct Setting
{
    const char* name;
    LiteralRule rule;
    const char* encoding;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Setting.
void PrintTo(const Setting& setting, std::ostream* os)
{
    *os << setting.name;
}

} // namespace

// Gives each test a new database file with one table v, which check() needs empty when it starts
// and empties again before it ends.
class ValueLiteralProperty : public ::testing::TestWithParam<Setting>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = SQLiteConnection::databaseWithPath(m_dir.filePath(QStringLiteral("values.sqlite")));
        ASSERT_TRUE(m_db->open());
        ASSERT_TRUE(m_db->executeUpdate(QStringLiteral("PRAGMA encoding = '%1'").arg(QString::fromUtf8(GetParam().encoding))));
        // Thousands of samples each cause an insert and a delete, and waiting for the disk at each
        // commit would make the test slow.
        ASSERT_TRUE(m_db->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")));
        // A column without a declared type keeps every value as it comes.
        ASSERT_TRUE(m_db->executeUpdate(QStringLiteral("CREATE TABLE v (x)")));
        auto encoding = m_db->executeQuery(QStringLiteral("PRAGMA encoding"));
        ASSERT_TRUE(encoding && encoding->next());
        ASSERT_EQ(encoding->value(0).toString(), QString::fromUtf8(GetParam().encoding));
    }

    // Sends one literal through SQLite three ways: selected directly, stored and read back, and
    // compared with the stored value. A failed ASSERT leaves only this method, so the caller has
    // to look at HasFailure() itself.
    void check(const Sample& sample, const QString& literal)
    {
        SCOPED_TRACE((describe(sample.value) + QStringLiteral(" written ") + literal).toStdString());
        // The expected type picks the comparison. NULL is settled first, doubles are compared by
        // bits, and integers and texts must also be read back as the right type.
        const auto matches = [&](const QVariant& read) {
            const QVariant& expected = sample.expected.value;
            if (!expected.isValid())
                return !read.isValid();
            if (expected.typeId() == QMetaType::Double)
                return read.typeId() == QMetaType::Double && sameBits(read.toDouble(), expected.toDouble());
            // The type read is not tested for blobs; typeof() in the same query settles that.
            if (expected.typeId() == QMetaType::QByteArray)
                return read.toByteArray() == expected.toByteArray();
            if (expected.typeId() == QMetaType::LongLong)
                return read.typeId() == QMetaType::LongLong && read.toLongLong() == expected.toLongLong();
            return read.typeId() == QMetaType::QString && read.toString() == expected.toString();
        };

        // A single arg() call fills both places and does not look again at a % inside the literal,
        // which a second call would do.
        auto selected = m_db->executeQuery(QStringLiteral("SELECT typeof(%1), %1").arg(literal));
        ASSERT_TRUE(selected && selected->next()) << m_db->lastErrorMessage().toStdString();
        EXPECT_EQ(selected->value(0).toString(), sample.expected.storageClass);
        EXPECT_TRUE(matches(selected->value(1))) << describe(selected->value(1)).toStdString();
        selected.reset();

        ASSERT_TRUE(m_db->executeUpdate(QStringLiteral("INSERT INTO v (x) VALUES (%1)").arg(literal)))
            << m_db->lastErrorMessage().toStdString();
        // IS and not =, because NaN is written as NULL and x = NULL gives NULL, where x IS NULL
        // gives 1.
        auto stored = m_db->executeQuery(QStringLiteral("SELECT typeof(x), x, x IS %1 FROM v").arg(literal));
        ASSERT_TRUE(stored && stored->next());
        EXPECT_EQ(stored->value(0).toString(), sample.expected.storageClass);
        EXPECT_TRUE(matches(stored->value(1))) << describe(stored->value(1)).toStdString();
        EXPECT_EQ(stored->value(2).toLongLong(), 1); // the literal finds the stored value
        // Dropped first, so that the test holds no cursor on v while its rows are deleted.
        stored.reset();
        ASSERT_TRUE(m_db->executeUpdate(QStringLiteral("DELETE FROM v")));
    }

    QTemporaryDir m_dir;
    std::shared_ptr<SQLiteConnection> m_db;
};

TEST_P(ValueLiteralProperty, SQLiteReadsBackTheSameValueAndStorageClass)
{
    const LiteralRule& rule = GetParam().rule;
    QList<Sample> samples = blobs() + integers() + reals();
    if (rule.texts)
        samples += texts();
    for (const Sample& sample : std::as_const(samples)) {
        check(sample, rule.literal(sample.value));
        // Stops at the first bad sample. Besides repeating the failure, going on could meet a row
        // that an aborted check() left in v, and the next sample would then read that row.
        if (HasFailure())
            return;
    }
}

// The dump rule runs without the text samples, yet still meets texts as results, through the
// integers above the signed range. The last argument names the tests, and GoogleTest wants such
// names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValueLiteralProperty,
    ::testing::Values(Setting{"ClientUTF8", LiteralRule{"client", clientLiteral, true}, "UTF-8"},
                      Setting{"ClientUTF16", LiteralRule{"client", clientLiteral, true}, "UTF-16le"},
                      Setting{"DumpNumbersAndBlobs", LiteralRule{"dump", dumpLiteral, false}, "UTF-8"}),
    [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

TEST(ValueLiteralTest, RealsKeepAPointOrAnExponentAndTheirSign)
{
    // Without the point, SQLite would read 3 as an integer.
    EXPECT_EQ(SQLiteValueLiteral::realLiteral(3.0), QStringLiteral("3.0"));
    EXPECT_EQ(SQLiteValueLiteral::realLiteral(-0.0), QStringLiteral("-0.0"));
    EXPECT_EQ(SQLiteValueLiteral::realLiteral(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(SQLiteValueLiteral::realLiteral(1e308), QStringLiteral("1e+308"));
    // 9e999 lies beyond the largest double, about 1.8e308, so SQLite reads it as infinity, for
    // which it has no keyword of its own here.
    EXPECT_EQ(SQLiteValueLiteral::realLiteral(std::numeric_limits<double>::infinity()), QStringLiteral("9e999"));
    EXPECT_EQ(SQLiteValueLiteral::realLiteral(-std::numeric_limits<double>::infinity()), QStringLiteral("-9e999"));
    EXPECT_EQ(SQLiteValueLiteral::realLiteral(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NULL"));
    EXPECT_EQ(SQLiteValueLiteral::textLiteral(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    // A run of U+0000 becomes one char() call between quoted parts, here two zeros between 'a' and
    // the doubled quote. The parentheses keep the joined parts a single operand wherever the
    // literal is put.
    EXPECT_EQ(SQLiteValueLiteral::textLiteral(QStringLiteral("a") + QChar(0) + QChar(0) + QStringLiteral("'")),
              QStringLiteral("('a'||char(0,0)||'''')"));
    // Written without quotes these digits would be too large for an integer and become a real,
    // losing the last ones.
    EXPECT_EQ(SQLiteValueLiteral::numberLiteral(QVariant(std::numeric_limits<quint64>::max())),
              std::optional<QString>(QStringLiteral("'18446744073709551615'")));
    // A text is refused even when it looks like a number.
    EXPECT_EQ(SQLiteValueLiteral::numberLiteral(QStringLiteral("1")), std::nullopt);
}
