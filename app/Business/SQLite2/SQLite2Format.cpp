/*
 * Converts between values and the bytes of records and keys, with static functions that share no
 * state. A row being written passes its fields to encodeRecord, while indexKey builds the matching
 * index keys from the same fields through appendIndexField, numberFromText and sortableNumber;
 * compareKeys then gives the order of the trees. On reading, decodeRecord yields views into the
 * record, which valueFromBytes or textFromBytes turns into strings. numberText tests its
 * candidates with readsBackAs, which itself runs numberFromText, so a change to that arithmetic
 * alters both the index keys and the texts chosen for REALs.
 */
#include "SQLite2Format.h"

#include "VTUndecodedText.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Independent of the locale, and defined for negative char values too, unlike std::isdigit.
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits whose character codes rise with their values, so that memcmp orders the texts
// made of them as it orders the numbers.
constexpr char SortableDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz|~";

} // namespace

QByteArrayView SQLite2Format::magicText()
{
    // The size is passed explicitly so that the view takes in the terminating NUL; the array is
    // static, so the view stays valid after the return.
    static const char text[MagicSize] = "** This file contains an SQLite 2.1 database **";
    return QByteArrayView(text, MagicSize);
}

QByteArray SQLite2Format::tableKey(qint32 rowid)
{
    // Without the flip, negative rowids would sort after positive ones: -1 becomes 7F FF FF FF and
    // 1 becomes 80 00 00 01, which memcmp puts in the right order.
    const quint32 flipped = quint32(rowid) ^ 0x80000000u;
    QByteArray key(4, Qt::Uninitialized);
    key[0] = char(flipped >> 24);
    key[1] = char(flipped >> 16);
    key[2] = char(flipped >> 8);
    key[3] = char(flipped);
    return key;
}

// Undoes tableKey with the same XOR. The first four bytes are read without a length check, so the
// caller must pass at least four; for an index key, pass its last four.
qint32 SQLite2Format::rowidFromKey(QByteArrayView key)
{
    const auto* b = reinterpret_cast<const unsigned char*>(key.data());
    const quint32 flipped = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    return qint32(flipped ^ 0x80000000u);
}

int SQLite2Format::cellSize(qint64 payloadSize)
{
    // A long payload has a fixed cost, 12 + 236 + 4 = 252 bytes, the last four being the overflow
    // page number. A shorter one is padded to whole words: 5 bytes take 12 + 8 = 20.
    if (payloadSize > MaxLocalPayload)
        return CellHeaderSize + MaxLocalPayload + 4;
    return CellHeaderSize + int((payloadSize + 3) & ~qint64(3));
}

qint64 SQLite2Format::overflowPageCount(qint64 payloadSize)
{
    if (payloadSize <= MaxLocalPayload)
        return 0;
    // Rounds up: a payload of 237 to 1256 bytes needs one page, and 1257 needs two.
    return (payloadSize - MaxLocalPayload + OverflowPayload - 1) / OverflowPayload;
}

// The first offset also tells the number of fields, and two equal offsets mean NULL. The fields
// "ab", NULL and an empty text give the offsets 4, 7, 7, 8 and then the bytes a, b, NUL, NUL: the
// empty text still has its NUL, which keeps it apart from NULL.
QByteArray SQLite2Format::encodeRecord(const Fields& fields)
{
    const qsizetype count = qsizetype(fields.size());
    qint64 dataSize = 0;
    for (const Field& field : fields) {
        if (field)
            dataSize += field->size() + 1;
    }
    // The width is not stored; decodeRecord infers it from the record's size. Each test therefore
    // counts the offsets at the width it would choose, so that the finished size falls in the
    // range that stands for that width.
    int width = 3;
    if (dataSize + count + 1 < 256)
        width = 1;
    else if (dataSize + 2 * count + 2 < 65536)
        width = 2;
    const qint64 total = dataSize + width * (count + 1);
    QByteArray record;
    record.reserve(total);
    qint64 offset = width * (count + 1);
    const auto appendOffset = [&](qint64 value) {
        for (int i = 0; i < width; ++i)
            record.append(char((value >> (8 * i)) & 0xff));
    };
    for (const Field& field : fields) {
        appendOffset(offset);
        if (field)
            offset += field->size() + 1;
    }
    appendOffset(offset);
    for (const Field& field : fields) {
        if (field) {
            record.append(*field);
            record.append('\0');
        }
    }
    return record;
}

bool SQLite2Format::decodeRecord(QByteArrayView record, Fields* fields)
{
    fields->clear();
    const qsizetype size = record.size();
    if (size == 0)
        return true;
    // These limits must agree with the widths encodeRecord picks, or the offsets would be cut at
    // the wrong bytes.
    const int width = size < 256 ? 1 : size < 65536 ? 2 : 3;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
    const auto offsetAt = [&](qsizetype index) {
        qint64 value = 0;
        for (int i = 0; i < width; ++i)
            value |= qint64(bytes[index * width + i]) << (8 * i);
        return value;
    };
    if (size < width)
        return false;
    // The first field starts where the offsets end, so this value gives their count: 4 at width 1
    // means four offsets and three fields. Holding it within the record also keeps the later
    // offset reads in bounds.
    const qint64 first = offsetAt(0);
    if (first < width || first % width != 0 || first > size)
        return false;
    const qsizetype count = qsizetype(first / width) - 1;
    fields->reserve(size_t(count));
    qint64 start = first;
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 end = offsetAt(i + 1);
        // Offsets may not fall or pass the end. On this failure the fields decoded so far remain
        // in the list, so a caller must heed the result.
        if (end < start || end > size)
            return false;
        if (end == start) {
            fields->push_back(std::nullopt);
        } else {
            const char* text = record.data() + start;
            const void* nul = std::memchr(text, 0, size_t(end - start));
            const qint64 length = nul ? static_cast<const char*>(nul) - text : end - start;
            fields->push_back(QByteArrayView(text, qsizetype(length)));
        }
        start = end;
    }
    return true;
}

bool SQLite2Format::isTextType(QStringView declaredType)
{
    // A match anywhere in the type counts, so VARCHAR(20) is text through CHAR.
    for (const char* name : {"BLOB", "CHAR", "CLOB", "TEXT"}) {
        if (declaredType.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Digits are required on both sides of the point and after the exponent letter, and nothing may
// follow: "5.", ".5", "1e", " 5" and the empty text are all refused.
bool SQLite2Format::isNumber(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isAsciiDigit(text[i]))
            ++i;
        return i > start;
    };
    if (i < n && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (!digits())
        return false;
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

// Does not validate: it stops at the first character that does not fit, so callers check with
// isNumber first.
double SQLite2Format::numberFromText(QByteArrayView text)
{
    // The library sums the digits in long double and scales by powers of ten, built in
    // long double from factors that are double constants; the same steps give the same
    // double, which an index key must match bit for bit. The factor 1e64 is no exact
    // double: a number scaled by it is read up to a few units in its last place high
    // (1.7976931348623157e+308 overflows) or low (1.0e-300).
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long double value = 0.0L;
    while (i < n && isAsciiDigit(text[i]))
        value = value * 10.0L + (text[i++] - '0');
    if (i < n && text[i] == '.') {
        ++i;
        long double divisor = 1.0L;
        while (i < n && isAsciiDigit(text[i])) {
            value = value * 10.0L + (text[i++] - '0');
            divisor *= 10.0L;
        }
        value /= divisor;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        int exponent = 0;
        // The bound stops the reading once the exponent has six digits, which keeps the int from
        // overflowing and the scaling loop finite.
        while (i < n && isAsciiDigit(text[i]) && exponent < 100000)
            exponent = exponent * 10 + (text[i++] - '0');
        long double scale = 1.0L;
        // The largest steps come first: an exponent of 70 multiplies by 1e64 once, 1e4 once and 10
        // twice. The order is part of the result, since each product is rounded.
        for (const auto& [step, factor] : {std::pair{64, 1.0e64}, {16, 1.0e16}, {4, 1.0e4}, {1, 10.0}}) {
            while (exponent >= step) {
                scale *= factor;
                exponent -= step;
            }
        }
        value = negativeExponent ? value / scale : value * scale;
    }
    // The sign is applied last, so that "-0" yields a negative zero.
    return double(negative ? -value : value);
}

bool SQLite2Format::readsBackAs(QByteArrayView text, double value)
{
    double exact = 0;
    // from_chars also accepts forms such as "inf" and ".5", which isNumber then refuses; it takes
    // no leading plus sign, so "+5" fails here.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exact, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || !isNumber(text))
        return false;
    const double library = numberFromText(text);
    // Bytes are compared rather than values because == would take 0.0 and -0.0 as equal.
    return std::memcmp(&exact, &value, sizeof value) == 0 && std::memcmp(&library, &value, sizeof value) == 0;
}

QByteArray SQLite2Format::numberText(double value)
{
    // As printf's "%.17g" writes it, whatever the locale, with a decimal point.
    char buffer[32];
    auto written = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::general, 17);
    QByteArray general(buffer, written.ptr - buffer);
    // 5 becomes "5.0" and 1e+22 becomes "1.0e+22": the point must go before the exponent.
    if (!general.contains('.')) {
        const qsizetype exponent = general.indexOf('e');
        general.insert(exponent < 0 ? general.size() : exponent, ".0");
    }
    if (!std::isfinite(value) || readsBackAs(general, value))
        return general;

    // The 17 digits d.dddddddddddddddd and the exponent: value is about M * 10^E.
    written = std::to_chars(std::begin(buffer), std::end(buffer), std::fabs(value), std::chars_format::scientific, 16);
    const QByteArray scientific(buffer, written.ptr - buffer);
    const qsizetype e = scientific.indexOf('e');
    const qint64 digits = (scientific.left(1) + scientific.mid(2, e - 2)).toLongLong();
    const int exponent = scientific.mid(e + 1).toInt() - 16;
    const QByteArray sign = std::signbit(value) ? QByteArray("-") : QByteArray();
    // The neighbours of M that a correct reader still takes for the value make up for the
    // library's error where it is small; beyond that, the point is moved so that the
    // library scales by less than 1e64 and its reading is all but exact: the digits then
    // zeros for a large number, zeros then the digits after the point for a small one.
    constexpr int Neighbours = 20;
    for (const bool movePoint : {false, true}) {
        for (int step = 0; step <= 2 * Neighbours; ++step) {
            // Tries 0, -1, 1, -2, 2 and so on up to 20 either way, so the nearest neighbour that
            // works wins. For 1e-300, M is 10000000000000000: it fails, 9999999999999999 follows,
            // then 10000000000000001.
            const qint64 nudge = step % 2 == 0 ? step / 2 : -(step + 1) / 2;
            const QByteArray m = QByteArray::number(digits + nudge);
            // The exponent of the first digit.
            const int first = exponent + int(m.size()) - 1;
            QByteArray text;
            if (!movePoint) {
                text = sign + m.left(1) + '.' + m.mid(1) + 'e' + QByteArray::number(first);
            } else if (exponent >= 0) {
                // At most 63 is left as the exponent, so numberFromText never takes its 1e64 step:
                // E = 292 gives 229 zeros and e63.
                const int zeros = std::max(0, exponent - 63);
                text = sign + m + QByteArray(zeros, '0') + 'e' + QByteArray::number(exponent - zeros);
            } else {
                // E = -316 gives 253 places, that is 236 zeros and 17 digits, with e-63. The
                // maximum keeps the count of zeros from going negative.
                const int fraction = std::max(int(m.size()), -exponent - 63);
                text = sign + "0." + QByteArray(fraction - m.size(), '0') + m + 'e'
                    + QByteArray::number(exponent + fraction);
            }
            if (readsBackAs(text, value))
                return text;
        }
    }
    return general;
}

// Scales by powers of 64, which are exact in binary, then shifts exponent and mantissa so that
// neither is negative for a finite value. 1.0 becomes 1/64 with exponent 1, then 1025 and
// 0.515625, written 0G1X; -1.0 gives -F~V and -2.0 gives -F~U, which sorts before it.
QByteArray SQLite2Format::sortableNumber(double value)
{
    // Powers of 64 by which the magnitude is brought into [1/128, 1/2), counting the
    // steps in the exponent.
    constexpr double p3 = 64.0 * 64.0 * 64.0;
    constexpr double p4 = p3 * 64.0;
    constexpr double p15 = p3 * p4 * p4 * p4;
    constexpr double p16 = p4 * p4 * p4 * p4;
    constexpr double p63 = p15 * p16 * p16 * p16;
    constexpr double p64 = p16 * p16 * p16 * p16;

    QByteArray text;
    double r = value;
    const bool negative = r < 0.0;
    if (negative)
        r = -r;
    text.append(negative ? '-' : '0');
    int exponent = 0;
    if (r == 0.0) {
        // The lowest exponent puts zero (000W) below the positive numbers; the minus sign of
        // negative ones sorts before the 0.
        exponent = -1024;
    } else if (r < 0.5 / 64.0) {
        while (r < 0.5 / p64 && exponent > -961) {
            r *= p64;
            exponent -= 64;
        }
        while (r < 0.5 / p16 && exponent > -1009) {
            r *= p16;
            exponent -= 16;
        }
        while (r < 0.5 / p4 && exponent > -1021) {
            r *= p4;
            exponent -= 4;
        }
        while (r < 0.5 / 64.0 && exponent > -1024) {
            r *= 64.0;
            exponent -= 1;
        }
    } else if (r >= 0.5) {
        // The limits on the exponent end these loops for an infinity, which no scaling makes
        // smaller.
        while (r >= 0.5 * p63 && exponent < 960) {
            r *= 1.0 / p64;
            exponent += 64;
        }
        while (r >= 0.5 * p15 && exponent < 1008) {
            r *= 1.0 / p16;
            exponent += 16;
        }
        while (r >= 0.5 * p3 && exponent < 1020) {
            r *= 1.0 / p4;
            exponent += 4;
        }
        while (r >= 0.5 && exponent < 1023) {
            r *= 1.0 / 64.0;
            exponent += 1;
        }
    }
    if (negative) {
        // Larger magnitudes of negative numbers sort first: the exponent and the
        // mantissa are both mirrored.
        exponent = -exponent;
        r = -r;
    }
    exponent += 1024;
    r += 0.5;
    if (exponent < 0)
        return text;
    // A positive infinity arrives here with r still infinite and gets the highest digit
    // throughout.
    if (exponent >= 2048 || r >= 1.0) {
        text.append("~~~~~~~~~~~~");
        return text;
    }
    text.append(SortableDigits[(exponent >> 6) & 0x3f]);
    text.append(SortableDigits[exponent & 0x3f]);
    // Stops early once nothing is left of r. The NUL that appendIndexField adds sorts below the
    // digits, so a shorter text still comes before its extensions.
    for (int count = 0; r > 0.0 && count < 10; ++count) {
        r *= 64.0;
        const int digit = int(r);
        text.append(SortableDigits[digit & 0x3f]);
        r -= digit;
    }
    return text;
}

// The tags order NULL before numbers and numbers before texts. In a numeric column "5" and "5.0"
// give the same bytes, while "abc" is still keyed as text. The closing NUL makes "ab" sort before
// "abc" whatever field follows, so a value must not contain a NUL itself.
void SQLite2Format::appendIndexField(QByteArray& key, const Field& value, bool textColumn)
{
    if (!value) {
        key.append('a');
    } else if (!textColumn && isNumber(*value)) {
        key.append('b');
        key.append(sortableNumber(numberFromText(*value)));
    } else {
        key.append('c');
        key.append(*value);
    }
    key.append('\0');
}

QByteArray SQLite2Format::indexKey(const Fields& row, qint32 rowid, const QList<int>& columns,
                                   const QList<bool>& textColumns, int rowidColumn)
{
    QByteArray key;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const int column = columns[i];
        const bool text = textColumns.value(i);
        // The record holds NULL for this column, so its value has to come from the rowid.
        if (column == rowidColumn) {
            const QByteArray number = QByteArray::number(rowid);
            appendIndexField(key, QByteArrayView(number), text);
        } else {
            // A column past the end of the row is indexed as NULL.
            appendIndexField(key, column >= 0 && size_t(column) < row.size() ? row[size_t(column)] : std::nullopt, text);
        }
    }
    // The row's key keeps entries with equal values distinct, orders them by rowid and leads back
    // to the row.
    key.append(tableKey(rowid));
    return key;
}

int SQLite2Format::compareKeys(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    // Keeps memcmp from being called with the null pointer an empty view may hold. Only the sign
    // of the result has a meaning.
    if (common > 0) {
        if (const int c = std::memcmp(a.data(), b.data(), size_t(common)))
            return c;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

QString SQLite2Format::textFromBytes(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion runs when the result is assigned to a QString, so hasError must be asked
    // afterwards. Stateless makes a sequence cut off at the end an error instead of holding it for
    // a next call.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QVariant SQLite2Format::valueFromBytes(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return VTUndecodedText::variant(bytes.toByteArray());
    // An empty text may decode to a null string; it is made empty but not null so that it stays
    // distinct from NULL.
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}
