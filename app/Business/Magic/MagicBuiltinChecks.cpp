#include "MagicBuiltinChecks.h"

#include <magic.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// How libmagic's encoding check classes a byte: text in every charset it knows, never
// text, text in ISO-8859 charsets, or text in other extended-ASCII charsets.
enum ByteClass : std::uint8_t { NeverText, Text, IsoText, ExtendedText };

constexpr std::array<std::uint8_t, 256> byteClasses()
{
    std::array<std::uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        std::uint8_t c = NeverText;
        if ((b >= 0x07 && b <= 0x0d) || b == 0x1b || (b >= 0x20 && b <= 0x7e) || b == 0x85)
            c = Text;
        else if (b >= 0x80 && b <= 0x9f)
            c = ExtendedText;
        else if (b >= 0xa0)
            c = IsoText;
        classes[size_t(b)] = c;
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> ByteClasses = byteClasses();

// EBCDIC to (8-bit extended) ASCII, the table of POSIX dd's conv=ascii, as libmagic
// converts data it tries as EBCDIC text.
constexpr unsigned char EbcdicToAscii[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9c, 0x09, 0x86, 0x7f, 0x97, 0x8d, 0x8e, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x9d, 0x85, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8f, 0x1c, 0x1d, 0x1e, 0x1f,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x0a, 0x17, 0x1b, 0x88, 0x89, 0x8a, 0x8b, 0x8c, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9a, 0x9b, 0x14, 0x15, 0x9e, 0x1a,
    0x20, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xd5, 0x2e, 0x3c, 0x28, 0x2b, 0x7c,
    0x26, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf, 0xb0, 0xb1, 0x21, 0x24, 0x2a, 0x29, 0x3b, 0x7e,
    0x2d, 0x2f, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xcb, 0x2c, 0x25, 0x5f, 0x3e, 0x3f,
    0xba, 0xbb, 0xbc, 0xbd, 0xbe, 0xbf, 0xc0, 0xc1, 0xc2, 0x60, 0x3a, 0x23, 0x40, 0x27, 0x3d, 0x22,
    0xc3, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9,
    0xca, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71, 0x72, 0x5e, 0xcc, 0xcd, 0xce, 0xcf, 0xd0,
    0xd1, 0xe5, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0xd2, 0xd3, 0xd4, 0x5b, 0xd6, 0xd7,
    0xd8, 0xd9, 0xda, 0xdb, 0xdc, 0xdd, 0xde, 0xdf, 0xe0, 0xe1, 0xe2, 0xe3, 0xe4, 0x5d, 0xe6, 0xe7,
    0x7b, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xe8, 0xe9, 0xea, 0xeb, 0xec, 0xed,
    0x7d, 0x4a, 0x4b, 0x4c, 0x4d, 0x4e, 0x4f, 0x50, 0x51, 0x52, 0xee, 0xef, 0xf0, 0xf1, 0xf2, 0xf3,
    0x5c, 0x9f, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff,
};

// The bytes libmagic's encoding check reads at most (its default encoding limit).
constexpr size_t EncodingLimit = 65536;

// A tar header record and where its checksum field lies in it.
constexpr size_t TarRecord = 512;
constexpr size_t TarChecksumAt = 148;
constexpr size_t TarChecksumSize = 8;

} // namespace

unsigned char MagicBuiltinChecks::asciiForEbcdic(unsigned char byte)
{
    return EbcdicToAscii[byte];
}

QString MagicBuiltinChecks::plainBinaryAnswer()
{
    return QStringLiteral("application/octet-stream; charset=binary");
}

bool MagicBuiltinChecks::answersPlainBinary(const unsigned char* data, size_t size)
{
    // An empty buffer and a single byte take answers of their own, before any check.
    if (size < 2)
        return false;
    return looksBinary(data, size) && !jsonMayClaim(data, size) && !tapeMayClaim(data, size)
        && !tarMayClaim(data, size) && !cdfMayClaim(data, size);
    // CSV is only looked for in data that reads as text.
}

int MagicBuiltinChecks::checksThatCannotClaim(const unsigned char* data, size_t size)
{
    // An empty buffer and a single byte take answers of their own, before any check.
    if (size < 2)
        return 0;
    // Binary data shows itself within its first bytes; text would be read to the end.
    constexpr size_t MostRead = 4096;
    int skipped = 0;
    if (looksBinary(data, size, MostRead))
        skipped |= MAGIC_NO_CHECK_ENCODING | MAGIC_NO_CHECK_TEXT | MAGIC_NO_CHECK_CSV;
    if (!jsonMayClaim(data, size))
        skipped |= MAGIC_NO_CHECK_JSON;
    if (!tarMayClaim(data, size))
        skipped |= MAGIC_NO_CHECK_TAR;
    if (!cdfMayClaim(data, size))
        skipped |= MAGIC_NO_CHECK_CDF;
    return skipped;
}

QString MagicBuiltinChecks::answerWithoutRules(const unsigned char* data, size_t size)
{
    if (answersPlainBinary(data, size))
        return plainBinaryAnswer();
    if (size < 2)
        return {};
    // Text holds no NUL in the charsets followed here, so the text check reads it whole.
    const char* textCharset = charset(data, size);
    if (!textCharset || std::strcmp(textCharset, "binary") == 0)
        return {};
    if (jsonMayClaim(data, size) || csvMayClaim(data, size) || tapeMayClaim(data, size) || tarMayClaim(data, size)
        || cdfMayClaim(data, size))
        return {};
    return QStringLiteral("text/plain; charset=") + QLatin1String(textCharset);
}

namespace {

// As libmagic reads UTF-8: 2 for UTF-8 text with a character of more than one byte, 1
// for ASCII text, 0 for valid UTF-8 with a control character, -1 for no UTF-8. A sequence
// cut off by the end of the data counts as valid.
int utf8Kind(const unsigned char* data, size_t size)
{
    bool control = false;
    bool multiByte = false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        if (b < 0x80) {
            control = control || ByteClasses[b] != Text;
            continue;
        }
        if ((b & 0x40) == 0 || b == 0xc0 || b == 0xc1 || b >= 0xf5)
            return -1;
        int following = 1;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (b >= 0xf0) {
            following = 3;
            low = b == 0xf0 ? 0x90 : 0x80;
            high = b == 0xf4 ? 0x8f : 0xbf;
        } else if (b >= 0xe0) {
            following = 2;
            low = b == 0xe0 ? 0xa0 : 0x80;
            high = b == 0xed ? 0x9f : 0xbf;
        }
        for (int n = 0; n < following; ++n) {
            if (++i >= size)
                return control ? 0 : (multiByte ? 2 : 1);
            const unsigned char c = data[i];
            if (n == 0 && (c < low || c > high))
                return -1;
            if ((c & 0xc0) != 0x80)
                return -1;
        }
        multiByte = true;
    }
    return control ? 0 : (multiByte ? 2 : 1);
}

// Whether every byte is of the classes `allowed` (a mask of 1 << class), read through
// `table` when it is given.
bool allOf(const unsigned char* data, size_t size, unsigned allowed, const unsigned char* table = nullptr)
{
    for (size_t i = 0; i < size; ++i) {
        if (!(allowed & (1u << ByteClasses[table ? table[data[i]] : data[i]])))
            return false;
    }
    return true;
}

} // namespace

const char* MagicBuiltinChecks::charset(const unsigned char* data, size_t size)
{
    // libmagic's tries in its order: ASCII (or UTF-7, opened by its signature), UTF-8
    // after a byte-order mark, UTF-8, UTF-32 and UTF-16 (each opened by its byte-order
    // mark), ISO-8859, other extended ASCII, then the same two of the data read as EBCDIC.
    const size_t n = size < EncodingLimit ? size : EncodingLimit;
    constexpr unsigned AsciiText = 1u << Text;
    constexpr unsigned IsoText8 = AsciiText | (1u << IsoText);
    constexpr unsigned AnyText = IsoText8 | (1u << ExtendedText);
    if (allOf(data, n, AsciiText)) {
        if (n > 4 && data[0] == '+' && data[1] == '/' && data[2] == 'v')
            return nullptr;
        return "us-ascii";
    }
    if (n > 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf && utf8Kind(data + 3, n - 3) > 0)
        return "utf-8";
    if (utf8Kind(data, n) > 1)
        return "utf-8";
    if (n >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
        return nullptr;
    if (n >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0xfe && data[3] == 0xff)
        return nullptr;
    if (allOf(data, n, IsoText8))
        return "iso-8859-1";
    if (allOf(data, n, AnyText))
        return "unknown-8bit";
    if (allOf(data, n, IsoText8, EbcdicToAscii))
        return "ebcdic";
    return "binary";
}

bool MagicBuiltinChecks::csvMayClaim(const unsigned char* data, size_t size)
{
    // CSV is text of at least three lines.
    size_t lines = 0;
    for (size_t i = 0; i < size && lines < 3; ++i)
        lines += data[i] == '\n' || data[i] == '\r' ? 1 : 0;
    return lines >= 3;
}

bool MagicBuiltinChecks::looksBinary(const unsigned char* data, size_t size, size_t mostRead)
{
    // The encoding check tries, in turn: ASCII, UTF-8 (with a byte-order mark or not),
    // UTF-32 and UTF-16 (each opened by its byte-order mark), ISO-8859, other extended
    // ASCII, and the same two of the data read as EBCDIC; binary is what none of them
    // takes. A byte that is never text fails all but the UTF-32 and UTF-16 tries (in UTF-8
    // too: a control character marks UTF-8 as not text, and no sequence continues with
    // one), and a byte whose EBCDIC reading is neither text nor ISO-8859 text fails those.
    // The text check cuts the trailing NULs before it reads the data again: what is left
    // must be binary on its own (the NULs only add bytes that are never text).
    if ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff))
        return false;
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0xfe && data[3] == 0xff)
        return false;
    size_t kept = size < EncodingLimit ? size : EncodingLimit;
    while (kept > 0 && data[kept - 1] == 0)
        --kept;
    bool neverText = false;
    bool neverEbcdicText = false;
    if (kept > mostRead)
        kept = mostRead;
    for (size_t i = 0; i < kept && !(neverText && neverEbcdicText); ++i) {
        neverText = neverText || ByteClasses[data[i]] == NeverText;
        const std::uint8_t ebcdic = ByteClasses[EbcdicToAscii[data[i]]];
        neverEbcdicText = neverEbcdicText || ebcdic == NeverText || ebcdic == ExtendedText;
    }
    return neverText && neverEbcdicText;
}

bool MagicBuiltinChecks::jsonMayClaim(const unsigned char* data, size_t size)
{
    // libmagic takes for JSON (or for JSON values a line each) only data whose first value,
    // after white space, is an object or an array.
    size_t at = 0;
    while (at < size && (data[at] == ' ' || (data[at] >= '\t' && data[at] <= '\r')))
        ++at;
    return at < size && (data[at] == '{' || data[at] == '[');
}

bool MagicBuiltinChecks::tapeMayClaim(const unsigned char* data, size_t size)
{
    // SIMH tape data: records, each a 32-bit little-endian length (its low 24 bits, made
    // even), the bytes, and the length again; a length of 0 is a tape mark, all ones the
    // end of the medium. libmagic claims data that holds a whole record (or, in some
    // releases, a tape mark); a record whose lengths differ rules the data out.
    const auto lengthAt = [data](size_t at) {
        std::uint32_t length;
        std::memcpy(&length, data + at, sizeof length);
        if (length == 0xffffffffu)
            return length;
        length &= 0x00ffffffu;
        return (length & 1) ? length + 1 : length;
    };
    constexpr size_t LengthSize = 4;
    size_t at = 0;
    size_t marks = 0;
    size_t records = 0;
    while (size - at >= LengthSize) {
        const std::uint32_t length = lengthAt(at);
        at += LengthSize;
        if ((marks > 0 || records > 0) && length == 0xffffffffu)
            break;
        if (length == 0) {
            ++marks;
            continue;
        }
        if (length > size - at)
            break;
        at += length;
        if (size - at < LengthSize)
            break;
        if (lengthAt(at) != length)
            return false;
        at += LengthSize;
        ++records;
    }
    return marks > 0 || records > 0;
}

bool MagicBuiltinChecks::tarMayClaim(const unsigned char* data, size_t size)
{
    // A tar header is a whole record whose checksum field holds an octal number, with
    // white space and NULs around it, that matches the sum of its bytes. A field with any
    // other byte cannot (white space is the locale's: any byte above ASCII may be).
    if (size < TarRecord)
        return false;
    for (size_t i = TarChecksumAt; i < TarChecksumAt + TarChecksumSize; ++i) {
        const unsigned char b = data[i];
        if (!(b == 0 || b == ' ' || (b >= '\t' && b <= '\r') || (b >= '0' && b <= '7') || b >= 0x80))
            return false;
    }
    return true;
}

bool MagicBuiltinChecks::cdfMayClaim(const unsigned char* data, size_t size)
{
    // A compound document opens with its signature.
    static constexpr unsigned char Signature[] = {0xd0, 0xcf, 0x11, 0xe0};
    return size >= sizeof Signature && std::memcmp(data, Signature, sizeof Signature) == 0;
}
