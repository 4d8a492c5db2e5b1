/*
 * Compares the answers of MagicBuiltinChecks and MimeHelper with those libmagic itself gives for
 * the same bytes. The blobs come from a fixed table, from a seeded generator or from large buffers
 * changed at chosen offsets; the last two kinds go through fault, which asks the cookies in
 * Oracles and returns the first disagreement as text, or an empty string. When a generated blob
 * disagrees, shrunk calls fault again and again to cut the blob down before it is printed. The
 * tests have the description rules made first, and they skip themselves when the loaded libmagic
 * is not version 544, the one the model follows.
 */
#include "MagicBuiltinChecks.h"
#include "MagicLibrary.h"
#include "MimeHelper.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

// A libmagic cookie of its own, with the given flags.
class Libmagic
{
public:
    explicit Libmagic(int flags)
        : m_cookie(MagicLibrary::shared().open(flags))
        , m_flags(flags)
    {
        // A cookie that opened but could not load its database is closed at once and set to null,
        // so isOpen covers both failures and the destructor does not close it a second time.
        if (m_cookie && MagicLibrary::shared().load(m_cookie, nullptr) != 0) {
            MagicLibrary::shared().close(m_cookie);
            m_cookie = nullptr;
        }
    }
    ~Libmagic()
    {
        if (m_cookie)
            MagicLibrary::shared().close(m_cookie);
    }
    // The destructor closes the cookie, so a copy would close the same one twice.
    Libmagic(const Libmagic&) = delete;
    Libmagic& operator=(const Libmagic&) = delete;

    // The answer methods pass the cookie on without looking at it, so the tests assert this before
    // they ask anything.
    [[nodiscard]] bool isOpen() const { return m_cookie != nullptr; }
    QString answer(const QByteArray& bytes) const
    {
        // The length goes along with the pointer, so NULs inside the blob do not end it. The
        // returned text belongs to the cookie and lasts only until its next call, hence the copy
        // into a QString; no text and empty text both become a null QString.
        const char* answer = MagicLibrary::shared().buffer(m_cookie, bytes.constData(), size_t(bytes.size()));
        return answer && *answer ? QString::fromUtf8(answer) : QString();
    }
    // The answer with more flags, for this one look.
    QString answerWith(int moreFlags, const QByteArray& bytes) const
    {
        // setflags replaces the whole set, so the cookie's own flags are joined in here and put
        // back below. Without the second call, later answers of this cookie would still leave out
        // the checks skipped for this blob.
        MagicLibrary::shared().setflags(m_cookie, m_flags | moreFlags);
        const QString described = answer(bytes);
        MagicLibrary::shared().setflags(m_cookie, m_flags);
        return described;
    }

private:
    magic_t m_cookie;
    int m_flags;
};

// A blob of a seeded generator: bytes of every class libmagic's checks tell apart, in
// runs and mixes, at every size up to 4 KB, with the openings its built-in checks look for
// (byte-order marks, JSON, tape records, tar checksums, compound documents, compressors)
// and trailing NULs.
QByteArray generatedBlob(std::mt19937_64& random)
{
    // Gives 0 to n - 1, and n must not be 0. Each call takes one number from the generator, so
    // adding or removing a call changes what the same seed produces from there on.
    const auto pick = [&random](size_t n) { return size_t(random() % n); };
    size_t size = 0;
    // The ranges are 0 to 32, 0 to 256, 500 to 539 and 0 to 4096 bytes. The third lies on both
    // sides of the 512 bytes that the tar opening below needs.
    switch (pick(4)) {
    case 0: size = pick(33); break;
    case 1: size = pick(257); break;
    case 2: size = 500 + pick(40); break;
    default: size = pick(4097); break;
    }
    QByteArray bytes(qsizetype(size), '\0');
    static const unsigned char Classes[] = {0x00, 0x01, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0d, 0x0e, 0x1a, 0x1b, 0x1c,
                                            0x1f, ' ',  '"',  '-',  '0',  '7',  '9',  '[',  '{',  'f',  'n',  't',
                                            'a',  0x7e, 0x7f, 0x80, 0x84, 0x85, 0x86, 0x9f, 0xa0, 0xc3, 0xd0, 0xe0,
                                            0xef, 0xfe, 0xff, 0x25, 0x40, 0x4b, 0x15, 0x41};
    // Styles 0 to 6 each have a case in the loop below, 7 builds whole UTF-8 characters here, and
    // 8 reaches the default case.
    const size_t style = pick(9);
    if (style == 7) {
        // UTF-8 text: characters of one to four bytes, now and then a byte out of place.
        QByteArray text;
        while (size_t(text.size()) < size) {
            const size_t kind = pick(6);
            // Half the characters are printable ASCII. The other kinds cover U+0080 to U+07FF,
            // U+0800 to U+FFFF and U+10000 to U+10FFFF, the ranges that take two, three and four
            // bytes.
            const char32_t c = kind < 3 ? char32_t(0x20 + pick(95)) : kind == 3 ? char32_t(0x80 + pick(0x780))
                               : kind == 4 ? char32_t(0x800 + pick(0xf800)) : char32_t(0x10000 + pick(0x100000));
            text += QString::fromUcs4(&c, 1).toUtf8();
            if (pick(40) == 0)
                text += char(random());
        }
        // The text can overshoot the size by part of a character, so this cut may leave an
        // incomplete sequence at the end.
        bytes = text.left(qsizetype(size));
    }
    for (char& b : bytes) {
        // The text of style 7 is already complete and must not be overwritten.
        if (style == 7)
            break;
        unsigned char c = 0;
        switch (style) {
        case 0: c = static_cast<unsigned char>(random()); break;
        // About one byte in 24 is drawn from all values; the rest are printable ASCII, 0x20 to
        // 0x7e.
        case 1: c = pick(24) == 0 ? static_cast<unsigned char>(random()) : static_cast<unsigned char>(0x20 + pick(95)); break;
        case 2: c = Classes[pick(sizeof Classes)]; break;
        case 3: c = pick(3) == 0 ? 0 : static_cast<unsigned char>(random()); break;
        // An even mix of bytes from 0x80 up and control bytes below 0x20, with no printable ASCII
        // at all.
        case 4: c = pick(2) ? static_cast<unsigned char>(0x80 + pick(128)) : static_cast<unsigned char>(pick(0x20)); break;
        case 5: c = pick(2) ? static_cast<unsigned char>(0x40 + pick(0xc0)) : static_cast<unsigned char>(random()); break;
        case 6: c = pick(8) == 0 ? Classes[pick(sizeof Classes)] : static_cast<unsigned char>(0x80 + pick(128)); break;
        default: {
            // EBCDIC text: letters, digits, spaces and line ends.
            static const unsigned char Ebcdic[] = {0x40, 0x81, 0x85, 0x89, 0x91, 0x99, 0xa2, 0xa9, 0xc1, 0xc5,
                                                   0xc9, 0xd1, 0xd9, 0xe2, 0xe9, 0xf0, 0xf9, 0x4b, 0x6b, 0x25};
            c = pick(30) == 0 ? static_cast<unsigned char>(random()) : Ebcdic[pick(sizeof Ebcdic)];
            break;
        }
        }
        b = char(c);
    }
    // Taken only now because style 7 replaces the array above, which would leave an earlier
    // pointer behind.
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    // Only 0 to 5 name an opening. With 6 to 11, or when the blob is too short for the one drawn,
    // the bytes stay as the style made them.
    const size_t opening = pick(12);
    if (opening == 0 && size >= 12) {
        // A tape record: its length, that many bytes (made even), the length again.
        const std::uint32_t length = std::uint32_t(pick(size - 8));
        // A quarter of the records get an extra high bit in the leading field. The trailing field
        // is sometimes written from the plain length, so the two can differ in that bit.
        const std::uint32_t stored = length + (pick(4) == 0 ? 0x01000000u : 0);
        std::memcpy(data, &stored, 4);
        const size_t end = 4 + length + (length & 1);
        if (end + 4 <= size)
            std::memcpy(data + end, pick(4) == 0 ? &length : &stored, 4);
    } else if (opening == 1 && size >= 8) {
        std::memset(data, 0, 4 * (1 + pick(2))); // tape marks
    } else if (opening == 2 && size >= 512) {
        // A tar header whose checksum holds.
        std::memset(data + 148, ' ', 8);
        unsigned sum = 0;
        for (size_t i = 0; i < 512; ++i)
            sum += data[i];
        char field[9];
        // The sum is at most 512 * 255 = 130560, which is 377000 in octal, so six digits always
        // hold it. Seven bytes are copied, the digits and the NUL, and byte 155 keeps its space.
        std::snprintf(field, sizeof field, "%06o", sum);
        std::memcpy(data + 148, field, 7);
    } else if (opening == 5) {
        // Lines of comma-separated fields.
        QByteArray lines;
        const size_t fields = 1 + pick(4);
        for (size_t line = 0, count = 2 + pick(12); line < count; ++line) {
            // The condition draws anew at every test, but the draw matters only once the regular
            // fields are written. About one line in eight therefore gets a single extra field and
            // breaks the even column count.
            for (size_t field = 0; field < fields + (pick(8) == 0 ? 1 : 0); ++field)
                lines += (field ? "," : "") + QByteArray(qsizetype(1 + pick(3)), char('a' + pick(26)));
            lines += pick(10) == 0 ? "\r\n" : "\n";
        }
        // The lines replace the blob, so its length no longer follows from size. Some blobs keep
        // up to seven of the earlier bytes after the last line.
        bytes = lines + bytes.left(pick(2) ? 0 : qsizetype(pick(8)));
        data = reinterpret_cast<unsigned char*>(bytes.data());
    } else if (opening == 3 && size >= 4) {
        static const unsigned char Openings[][4] = {
            {0xff, 0xfe, 0x00, 0x00}, {0xfe, 0xff, 0x00, 0x41}, {0x00, 0x00, 0xfe, 0xff}, {0xef, 0xbb, 0xbf, 0x41},
            {0xd0, 0xcf, 0x11, 0xe0}, {0x1f, 0x8b, 0x08, 0x00}, {'+', '/', 'v', '8'},     {'B', 'Z', 'h', '9'},
            {0xfd, '7', 'z', 'X'},    {0x28, 0xb5, 0x2f, 0xfd}, {' ', '{', '"', 0x01},    {'\n', '[', '1', 0x00},
        };
        // Only the first four bytes are overwritten; what follows still comes from the style, so
        // the opening promises a format the rest seldom keeps.
        std::memcpy(data, Openings[pick(std::size(Openings))], 4);
    }
    if (opening == 4 && size >= 2) {
        // JSON whose strings hold bytes that are never text.
        for (char& b : bytes) {
            // A quote would end the wrapped string early and a backslash would start an escape, so
            // both are replaced before the wrapping goes around the bytes.
            if (b == '"' || b == '\\')
                b = '\x01';
        }
        static const char* const Wrappings[][2] = {{"[\"", "\"]"},       {"{\"k\":\"", "\"}"}, {" [1, \"", "\"]\n"},
                                                   {"\"", "\""},          {"1\n{\"k\":\"", "\"}\n"}, {"{} {\"k\":\"", "\"}"},
                                                   {"true [\"", "\"]"}, {"-2 [\"", "\"]\n"}};
        const auto& wrapping = Wrappings[pick(std::size(Wrappings))];
        bytes = wrapping[0] + bytes + wrapping[1];
    }
    // Comes last, so the NULs can also follow a finished JSON text, tar header or list of lines,
    // and can take a blob past 4096 bytes.
    if (pick(5) == 0)
        bytes.append(QByteArray(qsizetype(1 + pick(5)), '\0'));
    return bytes;
}

// The cookies the generator's blobs are held to.
struct Oracles
{
    // Each set of flags has a cookie of its own, so the looks do not have to switch flags between
    // them. Only the look that leaves checks out changes the flags of this one, and answerWith
    // restores them.
    Libmagic full{MAGIC_MIME};
    Libmagic withoutRules{MAGIC_MIME | MAGIC_NO_CHECK_SOFT};
    Libmagic charset{MAGIC_MIME_ENCODING | MAGIC_NO_CHECK_SOFT};

    [[nodiscard]] bool areOpen() const { return full.isOpen() && withoutRules.isOpen() && charset.isOpen(); }
};

// What is wrong with the answers for `bytes`, or nothing: MimeHelper's description must be
// libmagic's full pass; where the model of libmagic's checks answers on its own, libmagic
// without its rules must say the same, and the charset it names must be libmagic's.
std::string fault(const QByteArray& bytes, const Oracles& oracles)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = size_t(bytes.size());
    // The narrowest claims come first, so a wrong model is reported as such before the full
    // description, which may differ for the same reason, is compared.
    if (MagicBuiltinChecks::answersPlainBinary(data, size)) {
        const QString answer = oracles.withoutRules.answer(bytes);
        if (answer != MagicBuiltinChecks::plainBinaryAnswer())
            return "the model answers alone, and libmagic without rules says " + answer.toStdString();
    }
    // A null string means that the model gives no answer for these bytes, so there is nothing to
    // compare.
    if (const QString known = MagicBuiltinChecks::answerWithoutRules(data, size); !known.isNull()) {
        const QString answer = oracles.withoutRules.answer(bytes);
        if (answer != known)
            return "the model answers " + known.toStdString() + ", and libmagic without rules says "
                   + answer.toStdString();
    }
    if (const char* charset = MagicBuiltinChecks::charset(data, size); charset && size >= 2) {
        const QString answer = oracles.charset.answer(bytes);
        if (answer != QLatin1String(charset))
            return std::string("the model names the charset ") + charset + ", and libmagic " + answer.toStdString();
    }
    const QString libmagics = oracles.full.answer(bytes);
    // The value is a set of libmagic flags that switch checks off. Zero leaves nothing out, and a
    // second look would only repeat the first.
    if (const int skipped = MagicBuiltinChecks::checksThatCannotClaim(data, size); skipped != 0) {
        if (const QString answer = oracles.full.answerWith(skipped, bytes); answer != libmagics)
            return "without the checks that cannot claim it, libmagic says " + answer.toStdString() + ", not "
                   + libmagics.toStdString();
    }
    const QString ours = MimeHelper::mimeDescriptionForData(bytes);
    if (ours != libmagics)
        return "described as " + ours.toStdString() + ", and libmagic says " + libmagics.toStdString();
    return {};
}

// The smallest blob found, by cutting runs of bytes and zeroing single ones, that still
// shows a fault.
QByteArray shrunk(QByteArray bytes, const std::function<bool(const QByteArray&)>& fails)
{
    // Rounds go on until one changes nothing. Each accepted step either shortens the blob or
    // leaves fewer non-zero bytes, so the loop must end.
    for (bool smaller = true; smaller;) {
        smaller = false;
        // Long runs go first, as they remove the most for one call of fails: 10 bytes are tried in
        // runs of 5, then 2, then 1.
        for (qsizetype run = bytes.size() / 2; run >= 1; run /= 2) {
            for (qsizetype at = 0; at + run <= bytes.size();) {
                QByteArray cut = bytes;
                cut.remove(at, run);
                if (fails(cut)) {
                    // The position stays where it is after a cut, because the bytes behind the
                    // removed run have moved into its place.
                    bytes = cut;
                    smaller = true;
                } else {
                    at += run;
                }
            }
        }
        for (qsizetype at = 0; at < bytes.size(); ++at) {
            // Zeroing a NUL would give the same failing blob and count as progress, and the rounds
            // would never end.
            if (bytes[at] == '\0')
                continue;
            QByteArray zeroed = bytes;
            zeroed[at] = '\0';
            if (fails(zeroed)) {
                bytes = zeroed;
                smaller = true;
            }
        }
    }
    return bytes;
}

} // namespace

TEST(MagicBuiltinChecksTest, PlainBinaryDataIsAnsweredAloneOnlyWhereLibmagicAnswersSo)
{    // The descriptions go through the rules, as they do once these are made.
    MimeHelper::descriptionRulesAreMade(true);

    ASSERT_TRUE(MagicLibrary::shared().loaded()) << MagicLibrary::shared().errorText().toStdString();
    // The model follows libmagic 5.44; another release's checks may differ.
    if (MagicLibrary::shared().version() != 544)
        GTEST_SKIP() << "libmagic " << MagicLibrary::shared().version() << " is not the release modelled";
    const Libmagic withoutRules(MAGIC_MIME | MAGIC_NO_CHECK_SOFT);
    ASSERT_TRUE(withoutRules.isOpen());
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool alone;
    };
    // Literals holding NULs are given with their length, since the array would otherwise stop at
    // the first one. Some rows differ only slightly: the EBCDIC text is declined, while the same
    // eleven bytes followed by 01 02 are answered alone.
    const Case cases[] = {
        {"packed numbers", QByteArray::fromHex("00000001000000020000000300000004"), false}, // tape marks
        {"hash", QByteArray::fromHex("009f86d081884c7d659a2feaa0c55a15"), true},
        {"hash that reads as EBCDIC text", QByteArray::fromHex("9f86d081884c7d659a2feaa0c55ad015"), false},
        {"control bytes in EBCDIC text", QByteArray::fromHex("c8c5d3d3d640e6d6d9d3c40102"), true},
        {"EBCDIC text", QByteArray::fromHex("c8c5d3d3d640e6d6d9d3c4"), false},
        {"text then NULs", QByteArray("just text\0\0\0\0", 13), false},
        {"UTF-16 with a byte-order mark", QByteArray("\xff\xfe\x01\x00\x02\x00", 6), false},
        {"JSON opening", QByteArray("[\x01\x02\x03\x04", 5), false},
        {"JSON after white space", QByteArray(" \t{\x01\x02\x03", 6), false},
        {"a string, not JSON", QByteArray(" \t\"\x01\x02\x03", 6), true},
        {"a number, not JSON", QByteArray("12\x01\x02", 4), true},
        {"control bytes", QByteArray("\x01\x02\x03\x04\x05\x8f", 6), true},
        {"one byte", QByteArray("\x01", 1), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.constData());
        EXPECT_EQ(MagicBuiltinChecks::answersPlainBinary(data, size_t(c.bytes.size())), c.alone) << c.name;
        // Where the model declines, the row fixes only that it declines; what libmagic says of
        // those bytes is not checked.
        if (c.alone) {
            EXPECT_EQ(withoutRules.answer(c.bytes), MagicBuiltinChecks::plainBinaryAnswer()) << c.name;
        }
    }
}

// The generator's blobs against libmagic. TABULO_MAGIC_SEED and TABULO_MAGIC_BLOBS run other
// seeds and more blobs (scripts/blob-description-generator.sh); the first fault is printed
// with its blob, shrunk.
TEST(MagicBuiltinChecksTest, GeneratedBlobsAreDescribedAsLibmagicDescribesThem)
{    // The descriptions go through the rules, as they do once these are made.
    MimeHelper::descriptionRulesAreMade(true);

    ASSERT_TRUE(MagicLibrary::shared().loaded());
    if (MagicLibrary::shared().version() != 544)
        GTEST_SKIP() << "libmagic " << MagicLibrary::shared().version() << " is not the release modelled";
    const Oracles oracles;
    ASSERT_TRUE(oracles.areOpen());
    const char* seedText = std::getenv("TABULO_MAGIC_SEED");
    const char* countText = std::getenv("TABULO_MAGIC_BLOBS");
    // A given seed replaces all three default ones. With no variables set, the run makes 3 * 2500
    // = 7500 blobs.
    const std::vector<std::uint64_t> seeds =
        seedText ? std::vector<std::uint64_t>{std::strtoull(seedText, nullptr, 10)} : std::vector<std::uint64_t>{1, 2, 3};
    const int count = countText ? std::atoi(countText) : 2500;
    int answeredAlone = 0;
    int textAnswered = 0;
    int blobs = 0;
    for (const std::uint64_t seed : seeds) {
        // Every seed starts its own generator, so a failing seed can be run alone. Blob i depends
        // on all draws before it, so the count must be greater than i to reach it again.
        std::mt19937_64 random(seed);
        for (int i = 0; i < count; ++i, ++blobs) {
            const QByteArray bytes = generatedBlob(random);
            const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
            answeredAlone += MagicBuiltinChecks::answersPlainBinary(data, size_t(bytes.size())) ? 1 : 0;
            textAnswered += MagicBuiltinChecks::answerWithoutRules(data, size_t(bytes.size()))
                                    .startsWith(QLatin1String("text/"))
                                ? 1
                                : 0;
            const std::string found = fault(bytes, oracles);
            if (found.empty())
                continue;
            // The candidate only has to show some disagreement, not the one first found. That is
            // why the message below asks fault again for the shrunk blob.
            const QByteArray smallest =
                shrunk(bytes, [&](const QByteArray& candidate) { return !fault(candidate, oracles).empty(); });
            FAIL() << "seed " << seed << ", blob " << i << ": " << found << "\n  blob: " << bytes.toHex().constData()
                   << "\n  shrunk: " << smallest.toHex().constData() << " (" << fault(smallest, oracles)
                   << ")";
        }
    }
    // Without this the model would be right but of no use.
    EXPECT_GT(answeredAlone, blobs / 5);
    // With the default 7500 blobs, more than 1500 must be answered alone and more than 375 as
    // text. A change to the generator's mix can miss these limits even while every answer agrees.
    EXPECT_GT(textAnswered, blobs / 20);
    std::printf("%d blobs, %d answered without libmagic, %d more as text without a pass that has no rules\n", blobs,
                answeredAlone, textAnswered);
}

// Blobs larger than the generator's: libmagic reads at most the first 64 KB for their
// charset, and the look that leaves its checks out reads the first 4 KB. Each is described
// as libmagic's full pass describes it, also with the checks that cannot claim it left out.
TEST(MagicBuiltinChecksTest, LargeBlobsAroundWhatTheChecksReadAreDescribedAsLibmagicDescribesThem)
{    // The descriptions go through the rules, as they do once these are made.
    MimeHelper::descriptionRulesAreMade(true);

    ASSERT_TRUE(MagicLibrary::shared().loaded());
    if (MagicLibrary::shared().version() != 544)
        GTEST_SKIP() << "libmagic " << MagicLibrary::shared().version() << " is not the release modelled";
    const Oracles oracles;
    ASSERT_TRUE(oracles.areOpen());
    // Longer than 65536 bytes, so the rows can place a change on either side of the 64 KB limit.
    const QByteArray text(70000, 'a');
    // The fixed seed gives the same noise on every run.
    std::mt19937_64 random(64);
    QByteArray noise(1 << 20, '\0');
    for (char& b : noise)
        b = char(random() & 0xff);
    // Overwrites as many bytes as are inserted, so the blob keeps its size and later offsets stay
    // valid. The array comes in by value, which leaves text and noise unchanged for the other
    // rows.
    const auto with = [](QByteArray bytes, qsizetype at, const QByteArray& inserted) {
        return bytes.replace(at, inserted.size(), inserted);
    };
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Offset 65535 is the last byte within the first 64 KB and 65536 the first one past it. The
    // ELF literal is split after \x7f because the hex escape would otherwise take in the E.
    const Case cases[] = {
        {"text", text},
        {"a control byte past 64 KB", with(text, 65536, "\x01")},
        {"a control byte at the last byte read", with(text, 65535, "\x01")},
        {"a control byte past the first 4 KB", with(text, 4096, "\x01\x02")},
        {"control bytes at the start", with(text, 0, "\x01\x02")},
        {"control bytes, then NULs to past 64 KB", with(QByteArray(100000, '\0'), 0, "ab\x01")},
        {"text, then NULs to past 64 KB", with(QByteArray(100000, '\0'), 0, "abc")},
        {"text, NULs past 64 KB, then text", with(with(QByteArray(100000, '\0'), 0, "abc"), 99990, "def")},
        {"random bytes", noise},
        {"random bytes after an ELF opening", with(noise, 0, QByteArray("\x7f" "ELF\x02\x01\x01", 7))},
        {"random bytes after a PNG opening", with(noise, 0, QByteArray("\x89PNG\r\n\x1a\n", 8))},
        {"random bytes after a JPEG opening", with(noise, 0, QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11))},
        {"random bytes after a CDF opening", with(noise, 0, QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8))},
        {"random bytes after a JSON opening", with(noise, 0, "[\"")},
        {"a tar checksum field", with(with(noise.left(4096), 0, QByteArray(512, '\0')), 148, "0000000\0")},
    };
    for (const Case& c : cases) {
        // Comparing with an empty string makes a failure print the disagreement itself, and the
        // remaining rows still run.
        EXPECT_EQ(fault(c.bytes, oracles), std::string()) << c.name;
        // The cut keeps one byte more than 64 KB, so the blob ends just past the limit. A shorter
        // blob, such as the 4096 bytes of the tar row, is left whole and simply checked again.
        EXPECT_EQ(fault(c.bytes.left(65536 + 1), oracles), std::string()) << c.name << ", cut after 64 KB";
    }
}
