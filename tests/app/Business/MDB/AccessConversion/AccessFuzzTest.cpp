// Many random mutations of what an Access file hands the conversion: OLE values, the
// text libmdb binds for a cell, and the texts that become SQL literals. Run under
// AddressSanitizer (TABULO_SANITIZER=address) these find every read outside a value.
// The seed is fixed so that a failure can be replayed; TABULO_FUZZ_SEED picks another.

#include "AccessHelper.h"
#include "AccessTestValues.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Each test calls this for itself, so its sequence starts from the seed and does not depend on
// which tests ran before it.
std::mt19937 generator()
{
    bool ok = false;
    // The ok flag decides, not the number: an unset or non-numeric variable falls back to the
    // fixed seed, while "0" counts as a seed of its own.
    const uint seed = qEnvironmentVariable("TABULO_FUZZ_SEED").toUInt(&ok);
    return std::mt19937(ok ? seed : 20240611u);
}

// Both bounds are included, so callers pass a last index, not a size. low must not be greater than
// high, which the distribution requires.
int randomIn(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

QByteArray randomBytes(std::mt19937& random, int maximum)
{
    QByteArray bytes(randomIn(random, 0, maximum), '\0');
    // The draw is made as an int and narrowed afterwards, because uniform_int_distribution is not
    // defined for char types.
    for (char& byte : bytes)
        byte = char(randomIn(random, 0, 255));
    return bytes;
}

// One mutation of the kinds that break parsers: a flipped bit, an extreme byte, a
// field overwritten with a boundary value, bytes cut off, inserted or removed.
void mutate(std::mt19937& random, QByteArray& value)
{
    // The draws below use the fixed index range 0 to 11 for these twelve values, so a value added
    // here needs those ranges changed too.
    static const quint32 boundaries[] = {0u,          1u,          0x7fu,       0x80u,       0xffu,       0x7fffu,
                                         0x8000u,     0xffffu,     0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
    const int kind = randomIn(random, 0, 6);
    // An empty value has no position to draw, since the range would be 0 to -1. It gets up to
    // eight new bytes instead, so a value cut to nothing can grow again.
    if (value.isEmpty()) {
        value = randomBytes(random, 8);
        return;
    }
    const qsizetype at = randomIn(random, 0, int(value.size()) - 1);
    switch (kind) {
    case 0:
        value[at] = char(value[at] ^ (1 << randomIn(random, 0, 7)));
        break;
    case 1:
        // Just the low byte is kept: 0x7fff gives 0xff and 0x8000 gives 0x00.
        value[at] = char(boundaries[randomIn(random, 0, 11)] & 0xff);
        break;
    case 2:
        // A field that would cross the end leaves the value as it is. With 10 bytes and at = 9, 9
        // + 2 = 11 is too far and nothing is written.
        if (at + 2 <= value.size())
            AccessTestValues::put16(value, at, quint16(boundaries[randomIn(random, 0, 11)]));
        break;
    case 3:
        if (at + 4 <= value.size())
            AccessTestValues::put32(value, at, boundaries[randomIn(random, 0, 11)]);
        break;
    case 4:
        // at is at most the last index, so at least one byte goes, and at = 0 empties the value.
        value.truncate(at);
        break;
    case 5:
        value.insert(at, randomBytes(random, 8));
        break;
    default:
        // A count that reaches past the end is clipped by QByteArray::remove.
        value.remove(at, randomIn(random, 1, 8));
        break;
    }
}

} // namespace

TEST(AccessFuzz, OLEValuesNeverReadOutsideThemselves)
{
    std::mt19937 random = generator();
    const QByteArray seeds[] = {
        AccessTestValues::oleValue(QByteArray("BM payload")),
        AccessTestValues::oleValue(QByteArray()),
        AccessTestValues::oleValue(QByteArray(300, 'x'), QByteArray(), QByteArray()),
    };
    int payloads = 0;
    for (int i = 0; i < 20000; ++i) {
        // One value in ten is pure noise and the rest start as a well-formed object. The seeds
        // stay whole, because value is a copy that detaches when it is mutated.
        QByteArray value = i % 10 == 0 ? randomBytes(random, 80) : seeds[i % 3];
        for (int n = randomIn(random, 1, 4); n > 0; --n)
            mutate(random, value);
        // A copy of exactly its size, so that any read past its end is one past the heap block.
        const QByteArray exact(value.constData(), value.size());
        const std::optional<QByteArray> payload = AccessHelper::olePayload(exact);
        if (payload) {
            ++payloads;
            ASSERT_LE(payload->size(), exact.size());
            // An empty payload passes here, as it is found at position 0.
            ASSERT_GE(exact.indexOf(*payload), 0) << "the payload is a run of the value's own bytes";
        }
        const QVariant cell = AccessHelper::oleCellValue(exact);
        if (exact.isEmpty()) {
            ASSERT_FALSE(cell.isValid());
        } else {
            // The type is checked first, because toByteArray would also convert a variant holding
            // a string.
            ASSERT_EQ(cell.typeId(), QMetaType::QByteArray);
            ASSERT_EQ(cell.toByteArray(), payload ? *payload : exact);
        }
    }
    // The mutations leave many values whole enough to parse: both paths were taken.
    EXPECT_GT(payloads, 1000);
    // At least one value must have been refused, so the fallback to the whole value was tested as
    // well.
    EXPECT_LT(payloads, 20000);
}

TEST(AccessFuzz, CellTextsAreNumbersOrNull)
{
    std::mt19937 random = generator();
    // Forty of the 51 characters are digits, so that a good share of the texts come out as
    // numbers. The last three bytes bring in a UTF-8 pair that can be torn apart and a byte that
    // UTF-8 does not allow.
    static const char alphabet[] = "0123456789012345678901234567890123456789.,eE+- x\xc3\xa9\xff";
    static const QRegularExpression plainDecimal(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(-?[0-9]+(\.[0-9]+)?)")));
    const int types[] = {AccessHelper::BoolType,   AccessHelper::ByteType,    AccessHelper::IntType,
                         AccessHelper::LongIntType, AccessHelper::MoneyType,  AccessHelper::FloatType,
                         AccessHelper::DoubleType, AccessHelper::DateTimeType, AccessHelper::BinaryType,
                         AccessHelper::TextType,   AccessHelper::MemoType,    AccessHelper::RepIDType,
                         AccessHelper::NumericType, 0,                        200};
    for (int i = 0; i < 20000; ++i) {
        QByteArray text;
        if (i % 4 == 0) {
            text = randomBytes(random, 24);
        } else {
            for (int n = randomIn(random, 0, 24); n > 0; --n)
                text.append(alphabet[randomIn(random, 0, int(sizeof alphabet) - 2)]);
        }
        const int type = types[randomIn(random, 0, int(std::size(types)) - 1)];
        const QVariant value = AccessHelper::cellValue(type, text);
        if (text.isEmpty()) {
            ASSERT_FALSE(value.isValid());
            continue;
        }
        // The bytes may not be valid UTF-8, so the expected text comes from the helper's own
        // decoding and not from the raw bytes.
        const QString decoded = AccessHelper::decodeName(text);
        if (type == AccessHelper::TextType || type == AccessHelper::MemoType || type == AccessHelper::DateTimeType) {
            ASSERT_EQ(value.toString(), decoded);
            continue;
        }
        // A refusal is accepted here for any remaining type; which texts must give a number is
        // left to the table of cases in CellValuesFollowTheirColumnType.
        if (!value.isValid())
            continue;
        const QString number = value.toString();
        ASSERT_TRUE(plainDecimal.match(number).hasMatch()) << number.toStdString() << " from " << text.toStdString();
        bool ok = false;
        const double original = QLocale::c().toDouble(decoded, &ok);
        ASSERT_TRUE(ok) << "only a number's text gives a number: " << text.toStdString();
        const double written = QLocale::c().toDouble(number, &ok);
        ASSERT_TRUE(ok);
        // The doubles must be equal to the last bit of value, not just close: rewriting "1e+20"
        // without its exponent may not change what it reads back as.
        ASSERT_EQ(written, original) << number.toStdString() << " from " << text.toStdString();
    }
}

// Whatever a text holds, its literal is one value in a script: SQLite runs the script as
// one INSERT and reads the text back unchanged.
TEST(AccessFuzz, TextLiteralsAreOneValueInSQLite)
{
    std::mt19937 random = generator();
    QTemporaryDir dir;
    auto db = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("literals.db")));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("CREATE TABLE sink(a)")));
    // Without this transaction SQLite would commit each of the 3000 INSERTs on its own.
    ASSERT_TRUE(db->beginTransaction());
    static const char16_t pieces[] = u"'\"`;\r\n\\-/*[]() aZ09\u00e9\u20ac";
    QStringList texts;
    for (int i = 0; i < 3000; ++i) {
        QString text;
        for (int n = randomIn(random, 0, 20); n > 0; --n) {
            // One pick in ten is U+0000, one is a character that takes two UTF-16 units, and the
            // other eight come from pieces, without its terminator.
            const int pick = randomIn(random, 0, 9);
            if (pick == 0)
                text.append(QChar(0));
            else if (pick == 1)
                text.append(QString::fromUcs4(U"\U0001F9C0"));
            else
                text.append(QChar(pieces[randomIn(random, 0, int(std::size(pieces)) - 2)]));
        }
        const QString literal = AccessHelper::sqlLiteral(text);
        VTError error;
        ASSERT_TRUE(db->executeBatch(QStringLiteral("INSERT INTO sink VALUES(%1);").arg(literal), &error))
            << literal.toStdString() << ": " << error.localizedDescription().toStdString();
        texts << text;
    }
    ASSERT_TRUE(db->commit());
    // Rows were added in the order of texts and none was deleted, so rowid order lines them up
    // with the list.
    auto cursor = db->executeQuery(QStringLiteral("SELECT a FROM sink ORDER BY rowid"));
    ASSERT_TRUE(cursor);
    for (const QString& text : texts) {
        ASSERT_TRUE(cursor->next());
        ASSERT_EQ(cursor->value(0).toString(), text);
    }
    EXPECT_FALSE(cursor->next()) << "one row a script";
    // The cursor goes before the connection it reads from is closed.
    cursor.reset();
    db->close();
}
