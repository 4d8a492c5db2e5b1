/*
 * Holds the rule filter and the descriptions of MimeHelper to the answers of libmagic itself.
 * Helpers open cookies on a whole database and build sample blobs; most tests then send the same
 * bytes through MimeHelper and through such a cookie and compare the two strings. The filter is
 * also asked directly, where false means that no rule can match, so bytes that a binary rule names
 * must get true. The later tests cover databases the filter cannot read, for which it must rule
 * out nothing or not be handed out at all. Random input comes from generators with fixed seeds, so
 * a failing case comes back on the next run.
 */
#include "ImageBytes.h"
#include "LoggedLines.h"
#include "MagicLibrary.h"
#include "MagicRuleFilter.h"
#include "MimeHelper.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

namespace {

// What libmagic itself says of `bytes` with every rule of the database at `path` (the
// default database when empty), as MimeHelper reports it.
QString libmagicAnswer(const QByteArray& bytes, const QByteArray& path = {})
{
    const MagicLibrary& magic = MagicLibrary::shared();
    magic_t cookie = magic.open(MAGIC_MIME);
    // A null path makes libmagic load its default database, so an empty `path` must become null
    // here and not be passed on as an empty string.
    if (!cookie || magic.load(cookie, path.isEmpty() ? nullptr : path.constData()) != 0) {
        if (cookie)
            magic.close(cookie);
        // No MIME description looks like this text, so a failed open or load shows up as a
        // mismatch in the comparing test instead of passing for an empty answer.
        return QStringLiteral("<libmagic failed>");
    }
    const char* answer = magic.buffer(cookie, bytes.constData(), size_t(bytes.size()));
    // The answer points into memory that belongs to the cookie, so it is copied into a QString
    // before the cookie is closed.
    const QString text = answer && *answer ? QString::fromUtf8(answer) : QString();
    magic.close(cookie);
    return text;
}

// One cookie for many answers (opening one reads the whole database).
class FullLibmagic
{
public:
    // Has no way to report a failure, so the tests assert that MagicLibrary is loaded before they
    // construct one.
    FullLibmagic()
        : m_cookie(MagicLibrary::shared().open(MAGIC_MIME))
    {
        MagicLibrary::shared().load(m_cookie, nullptr);
    }
    ~FullLibmagic() { MagicLibrary::shared().close(m_cookie); }
    // The destructor closes the cookie, so a copy would close the same one a second time.
    FullLibmagic(const FullLibmagic&) = delete;
    FullLibmagic& operator=(const FullLibmagic&) = delete;

    QString answer(const QByteArray& bytes) const
    {
        const char* answer = MagicLibrary::shared().buffer(m_cookie, bytes.constData(), size_t(bytes.size()));
        // Both a null answer and an empty one become an empty QString; a test that compares with
        // this should also check that the expected text is not empty, or two failures would count
        // as agreement.
        return answer && *answer ? QString::fromUtf8(answer) : QString();
    }

private:
    magic_t m_cookie;
};

// Gives the first `size` bytes, or the whole file for a negative size. A file that cannot be
// opened gives an empty array, just as an empty file does, so callers check the size where the
// content matters.
QByteArray fileHead(const QString& path, qint64 size = 4096)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return size < 0 ? file.readAll() : file.read(size);
}

QString testData(const char* name)
{
    return QDir(TestSupport::testDataFolder()).filePath(QString::fromLatin1(name));
}

// Draws from the generator once for each byte, so the result depends on the seed and on all draws
// made before it: one more call in the middle of a test changes the cases that follow.
QByteArray randomBytes(std::mt19937& random, int size)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(random() & 0xff);
    return bytes;
}

struct Blob
{
    // Also serves as a key: tests pick out blobs by comparing it with texts such as "PNG" or
    // "SQLite", so renaming an entry below would silently drop it from those checks.
    std::string name;
    QByteArray bytes;
};

// Rebuilds the list on each call. The generator is local and has a fixed seed, so the random
// entries are the same in each call and tests may call this repeatedly.
std::vector<Blob> knownBlobs()
{
    std::mt19937 random(4);
    // Entries of a braced list are evaluated from left to right, so the 16 random bytes are drawn
    // before the 1000; swapping or adding random entries changes their bytes.
    std::vector<Blob> blobs = {
        {"PNG", imageBytes("PNG")},
        {"JPEG", imageBytes("JPG")},
        {"GIF", QByteArray::fromHex("4749463839610100010080000000000000ffffff21f90401000000002c00000000010001000002"
                                    "0244003b")},
        {"PDF", QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")},
        {"ZIP", QByteArray::fromHex("504b0304140000000000c662905d86a61036050000000500000005000000612e74787468656c6c"
                                    "6f504b01021403140000000000c662905d86a610360500000005000000050000000000000000"
                                    "000000800100000000612e747874504b0506000000000100010033000000280000000000")},
        {"gzip", QByteArray::fromHex("1f8b0800000000000203cb48cdc9c957c840905c003b7c8adf12000000")},
        {"SQLite", fileHead(testData("Chinook_Sqlite.sqlite"))},
        {"UTF-8 text", QStringLiteral("Grüße aus Köln, 東京 и Москва.\nA second line.\n").toUtf8()},
        {"ASCII text", QByteArray("Just a few plain words.\n")},
        {"shell script", QByteArray("#!/bin/sh\necho hello\n")},
        {"shell script with trailing NULs", QByteArray("#!/bin/sh\necho hello\n\0\0\0", 24)},
        {"HTML", QByteArray("<!DOCTYPE html>\n<html><body>Hi</body></html>\n")},
        {"XML", QByteArray("<?xml version=\"1.0\"?>\n<a/>\n")},
        {"JSON", QByteArray("{\"a\": [1, 2, 3]}\n")},
        {"C source", QByteArray("#include <stdio.h>\nint main(void) { return 0; }\n")},
        {"Latin-1 text", QByteArray("caf\xe9 cr\xe8me br\xfbl\xe9\x65\n")},
        {"UTF-16 text", QByteArray("\xff\xfeh\0i\0\n\0", 8)},
        // Random bytes that happen to fit the record rules of a library catalogue format.
        {"MARC-like record", QByteArray::fromHex("446b2af98976f4b5249c543992ab6c30cf2d784b3435b6bae51d96a53946e922039864"
                                                 "08ed3ac6648d796bf1371bb8854f135a511e2b43a4f3caf785e3232537fb402ee1c7"
                                                 "bf083e1d81e0f3963a770c46119b6928e32d143f2b4d04d61e3e83")},
        {"random bytes", randomBytes(random, 16)},
        {"more random bytes", randomBytes(random, 1000)},
        {"one byte", QByteArray("x")},
        {"empty", QByteArray()},
    };
    // Heads of real files of every kind the test data holds.
    const QStringList files = QDir(TestSupport::testDataFolder()).entryList(QDir::Files, QDir::Name);
    // The "head of " prefix keeps these names apart from the fixed ones above, so a check for the
    // kind "PNG" does not pick up a file by accident.
    for (const QString& file : files)
        blobs.push_back({"head of " + file.toStdString(), fileHead(testData(file.toUtf8().constData()))});
    return blobs;
}

} // namespace

// Checks both sides of the filter: it must rule out nearly all random data, or it saves no work,
// and it must let known binary kinds through, or their names would be lost.
TEST(MagicRuleFilterTest, TheDefaultDatabaseIsReadAndRulesOutMostRandomBlobs)
{
    ASSERT_TRUE(MagicLibrary::shared().loaded()) << MagicLibrary::shared().errorText().toStdString();
    const auto filter = MagicRuleFilter::forDefaultDatabase();
    ASSERT_TRUE(filter) << "the filter does not read libmagic's database";
    EXPECT_TRUE(filter->isUsable());
    // Compares the pointers, so a second call has to hand out the very same filter and not an
    // equal one.
    EXPECT_EQ(MagicRuleFilter::forDefaultDatabase(), filter) << "built once per database";

    // Without this the filter would be right but of no use.
    std::mt19937 random(16);
    int ruledOut = 0;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray bytes = randomBytes(random, 16);
        // The filter answers true for "may match", so only a false adds one to the count.
        ruledOut += filter->binaryRulesMayMatch(reinterpret_cast<const unsigned char*>(bytes.constData()), 16) ? 0 : 1;
    }
    // At least 1951 of the 2000 blobs must be ruled out, which leaves room for 49 that some rule
    // might match. The seed fixes the blobs, so the count moves only with the filter or the
    // database.
    EXPECT_GT(ruledOut, 1950);

    // Files of known kinds are left to libmagic's rules.
    for (const char* kind : {"PNG", "JPEG", "GIF", "PDF", "ZIP", "gzip", "SQLite"}) {
        for (const Blob& blob : knownBlobs()) {
            if (blob.name == kind && blob.bytes.isEmpty()) {
                // Only the test data's files come empty: missing.
                if (TestSupport::testDataRequired())
                    ADD_FAILURE() << kind << ": no test data file in " << TestSupport::testDataFolder().toStdString();
            } else if (blob.name == kind) {
                // Only true is right here: a false would mean that the binary rules are skipped
                // for a blob that one of them names.
                EXPECT_TRUE(filter->binaryRulesMayMatch(reinterpret_cast<const unsigned char*>(blob.bytes.constData()),
                                                        size_t(blob.bytes.size())))
                    << kind;
            }
        }
    }
}

TEST(MagicRuleFilterTest, EveryKnownBlobIsDescribedAsLibmagicDescribesItWithAllItsRules)
{    // The descriptions go through the rules, as they do once these are made.
    MimeHelper::descriptionRulesAreMade(true);

    ASSERT_TRUE(MagicLibrary::shared().loaded());
    // One cookie serves the whole loop, as loading the database for each blob would dominate the
    // time the test takes.
    const FullLibmagic full;
    for (const Blob& blob : knownBlobs()) {
        const QString expected = full.answer(blob.bytes);
        // Without this check, a failed libmagic and an empty description from MimeHelper would be
        // equal and the next line would pass.
        EXPECT_FALSE(expected.isEmpty()) << blob.name;
        EXPECT_EQ(MimeHelper::mimeDescriptionForData(blob.bytes), expected) << blob.name;
    }
    // The kinds people keep are named, not taken for plain data.
    for (const Blob& blob : knownBlobs()) {
        if (blob.name == "PNG" || blob.name == "JPEG" || blob.name == "GIF" || blob.name == "PDF" || blob.name == "ZIP"
            || blob.name == "gzip" || blob.name == "SQLite") {
            // Agreement with libmagic is not enough here: if both sides fell back to the type for
            // unknown binary data, the comparison above would still hold.
            EXPECT_FALSE(MimeHelper::mimeDescriptionForData(blob.bytes).startsWith(QLatin1String("application/octet")))
                << blob.name;
        }
    }
}

// Compares some 3480 generated blobs: 44 for each size from 0 to 64 (2860), 4 larger ones, 176
// with a chosen first byte, 40 short texts and 400 altered heads.
TEST(MagicRuleFilterTest, RandomAndAlteredBlobsAreDescribedAsLibmagicDescribesThem)
{    // The descriptions go through the rules, as they do once these are made.
    MimeHelper::descriptionRulesAreMade(true);

    ASSERT_TRUE(MagicLibrary::shared().loaded());
    const FullLibmagic full;
    std::vector<QByteArray> heads;
    for (const Blob& blob : knownBlobs()) {
        // The minimum of four bytes keeps the cutting further down valid, which takes a remainder
        // by the size less one; the empty and the one-byte blob would break it.
        if (blob.bytes.size() >= 4)
            heads.push_back(blob.bytes.left(512));
    }
    // A single generator feeds all groups below in turn, so a group added or changed in the middle
    // gives different bytes to those after it.
    std::mt19937 random(90);
    std::vector<std::pair<std::string, QByteArray>> cases;
    for (int size = 0; size <= 64; ++size) {
        for (int round = 0; round < 24; ++round)
            cases.emplace_back("random bytes", randomBytes(random, size));
        for (int round = 0; round < 12; ++round) {
            QByteArray text(size, ' ');
            for (char& c : text)
                c = char(0x20 + random() % 95);
            // Puts a line break into every third text (rounds 0, 3, 6 and 9). The size is tested
            // first because a remainder by zero is undefined.
            if (size > 0 && round % 3 == 0)
                text[int(random() % size)] = '\n';
            cases.emplace_back("printable text", text);
        }
        for (int round = 0; round < 8; ++round) {
            // Text with bytes of other charsets, some with NULs after it.
            QByteArray text(size, ' ');
            // About two thirds of the characters are printable ASCII and the others lie from 0x80
            // to 0xff, so the text is seldom valid UTF-8.
            for (char& c : text)
                c = random() % 3 != 0 ? char(0x20 + random() % 95) : char(0x80 + random() % 128);
            // Even rounds get one to three NULs at the end, so at size 0 they are blobs of nothing
            // but NULs.
            if (round % 2 == 0)
                text.append(QByteArray(int(1 + random() % 3), '\0'));
            cases.emplace_back("text of other charsets", text);
        }
    }
    for (const int size : {100, 257, 1024, 5000})
        cases.emplace_back("larger random bytes", randomBytes(random, size));
    // First bytes whose rules go on through named sub-tests (OpenPGP keys) or through
    // offsets read from the data (DOS executables).
    for (const unsigned char first : {0x94, 0x95, 0x98, 0x99, 0x9a, 0xc5, 0xc6, 0x8c, 0xb8, 0xe9, 0xeb}) {
        for (int round = 0; round < 16; ++round) {
            // Sizes run from 4 to 63, so that index 3, written below, exists even in the shortest
            // blob.
            QByteArray bytes = randomBytes(random, int(4 + random() % 60));
            bytes[0] = char(first);
            if (round % 2 == 0)
                bytes[3] = char(2 + random() % 6); // a key version the key rules go on with
            cases.emplace_back("random bytes after a known first byte", bytes);
        }
    }
    for (int round = 0; round < 40; ++round) {
        QByteArray text(int(3 + random() % 20), ' ');
        // One character in six is a dot, and about one in eight of the rest a line break, so dots
        // at the start of a line, which some text rules look for, turn up often.
        for (char& c : text)
            c = random() % 6 == 0 ? '.' : random() % 8 == 0 ? '\n' : char(0x20 + random() % 95);
        cases.emplace_back("text with dots and lines", text);
    }
    for (int round = 0; round < 400; ++round) {
        QByteArray head = heads[random() % heads.size()];
        // Keeps from 2 bytes up to the whole head: for a head of 4 bytes the remainder is 0 to 2
        // and the new size 2 to 4.
        head.truncate(int(2 + random() % (head.size() - 1)));
        // Changes one or two bytes. Two changes may hit the same place, and a drawn byte may equal
        // the old one, so some heads are only cut.
        for (int change = 0, changes = int(1 + random() % 2); change < changes; ++change)
            head[int(random() % head.size())] = char(random() & 0xff);
        cases.emplace_back("altered file head", head);
    }
    // Stops at the first difference and prints the bytes in hex, which is enough to repeat the
    // case by itself with QByteArray::fromHex.
    for (const auto& [kind, bytes] : cases)
        ASSERT_EQ(MimeHelper::mimeDescriptionForData(bytes), full.answer(bytes)) << kind << ": " << bytes.toHex().constData();
}

TEST(MagicRuleFilterTest, BlobsNamedThroughSubTestsOffsetsInTheDataAndAnchoredExpressionsAreNamed)
{    // The descriptions go through the rules, as they do once these are made.
    MimeHelper::descriptionRulesAreMade(true);

    ASSERT_TRUE(MagicLibrary::shared().loaded());
    const auto filter = MagicRuleFilter::forDefaultDatabase();
    ASSERT_TRUE(filter);
    const FullLibmagic full;
    // A jump of -32768 bytes, which the rule follows to 32771 bytes in.
    QByteArray farJump = QByteArray::fromHex("e90080");
    // With its three leading bytes the blob is 33003 bytes long, so offset 32771 lies inside it,
    // while the 16-byte cut used below ends far before it.
    farJump.append(QByteArray(33000, '\0'));
    // The length is given because the text starts with NULs; without it the array would end at the
    // first one and be empty.
    QByteArray appleWorks("\0\0\0\0O", 5);
    // The whole blob is 5 + 79 + 8 = 92 bytes. Cut to 80 it keeps only 75 of the 79 equal signs,
    // so the expression no longer finds enough characters.
    appleWorks.append(QByteArray(79, '='));
    appleWorks.append(QByteArray(8, '\0'));
    struct Case
    {
        std::string name;
        QByteArray bytes;
        QString type; // libmagic's, with all its rules
    };
    // Several cases come in pairs, one that a rule names and a near miss that it must not name, so
    // a filter that let everything through or a rule read too loosely by the test would not
    // explain both.
    const std::vector<Case> cases = {
        // A key packet, then a user ID packet: named by a sub-test used by a sub-test.
        {"OpenPGP public key",
         QByteArray::fromHex("98330463ceb95316092b06010401da470f0101111111111111111111111111111111111111111111111111"
                             "1111111111111111004ab4017888"),
         QStringLiteral("application/pgp-keys")},
        {"COMBOOT executable", QByteArray::fromHex("b8fe4ccd2100000000000000000000"),
         QStringLiteral("application/x-c32-comboot-syslinux-exec")},
        // Its jump, read from the data as a signed number, lands inside the blob.
        {"DOS executable with a far jump", farJump, QStringLiteral("application/x-dosexec")},
        {"the same jump past the end", farJump.left(16), QStringLiteral("application/octet-stream")},
        // A regular expression that takes 79 characters.
        {"AppleWorks document", appleWorks, QStringLiteral("application/x-appleworks3")},
        {"AppleWorks head too short", appleWorks.left(80), QStringLiteral("application/octet-stream")},
        // A regular expression that wants a dot at the start of a line.
        {"troff request", QByteArray(".TH x\n"), QStringLiteral("text/troff")},
        {"troff request on a later line", QByteArray("ab\n.Th\n"), QStringLiteral("text/troff")},
        {"dot inside a line", QByteArray("xx.Tz\n"), QStringLiteral("text/plain")},
        {"dot and digit at a line start", QByteArray("ab\n.1x\n"), QStringLiteral("text/plain")},
        {"FORTRAN comment line", QByteArray("C  fortran\n"), QStringLiteral("text/x-fortran")},
        // Text rules read EBCDIC text as ASCII: <?xml version="1.0"?> and the like.
        {"EBCDIC XML", QByteArray::fromHex("4c6fa7949340a58599a28996957e7ff14bf07f6f6e254c81616e25"),
         QStringLiteral("text/xml")},
        {"EBCDIC JSON-like text", QByteArray::fromHex("c07f817f7a40adf16b40f2bdd025"), QStringLiteral("text/plain")},
    };
    for (const Case& blob : cases) {
        const QString expected = full.answer(blob.bytes);
        // The semicolon ends the type, so the whole type has to match and not just the start of a
        // longer one, while the charset after it is left open.
        EXPECT_TRUE(expected.startsWith(blob.type + QLatin1Char(';'))) << blob.name << ": " << expected.toStdString();
        EXPECT_EQ(MimeHelper::mimeDescriptionForData(blob.bytes), expected) << blob.name;
        // Text types and plain octet-stream are left out, since for those blobs no binary rule has
        // to match and either answer of the filter is right.
        if (!blob.type.startsWith(QLatin1String("text/")) && !blob.type.endsWith(QLatin1String("octet-stream"))) {
            EXPECT_TRUE(filter->binaryRulesMayMatch(reinterpret_cast<const unsigned char*>(blob.bytes.constData()),
                                                    size_t(blob.bytes.size())))
                << blob.name;
        }
    }
    // Asks the filter directly, so a text rule it misreads is seen here even if the description
    // above came out right by another way.
    EXPECT_TRUE(filter->textRulesMayMatch(".TH x\n"));
    EXPECT_TRUE(filter->textRulesMayMatch("ab\n.Th\n"));
    EXPECT_TRUE(filter->textRulesMayMatch("C  fortran\n"));
}

// Blobs that the rule filter once ruled out although a rule names them, found by the
// differential fuzz target (fuzz/BlobDescriptionFuzz.cpp), one or more of each kind of
// entry it misread; each with libmagic's own answer.
TEST(MagicRuleFilterTest, BlobsTheFilterOnceRuledOutAreNamedAsLibmagicNamesThem)
{    // The descriptions go through the rules, as they do once these are made.
    MimeHelper::descriptionRulesAreMade(true);

    ASSERT_TRUE(MagicLibrary::shared().loaded());
    const auto filter = MagicRuleFilter::forDefaultDatabase();
    ASSERT_TRUE(filter);
    const FullLibmagic full;
    // Makes 106 bytes: 0x5d, then 104 NULs, then a space.
    QByteArray lzma = QByteArray::fromHex("5d");
    lzma.append(QByteArray(104, '\0'));
    lzma.append(' ');
    struct Case
    {
        std::string kind;
        QByteArray bytes;
        QString description; // libmagic's, with all its rules
    };
    const std::vector<Case> cases = {
        // A named sub-test whose name entry carries the MIME type, used by the entry the
        // data reaches.
        {"DOS device driver (sub-test msdos-driver)", QByteArray::fromHex("ffffffff04006c00"),
         QStringLiteral("application/x-dosdriver; charset=binary")},
        {"MATLAB v4 data (sub-test matlab4)", QByteArray::fromHex("00000000000000fffb00000000000000000000005d"),
         QStringLiteral("application/x-matlab-data; charset=binary")},
        {"MATLAB v4 data, little-endian (sub-test ^matlab4)", QByteArray::fromHex("23000000000000371000000000000000003732454545"),
         QStringLiteral("application/x-matlab-data; charset=binary")},
        {"LZMA data (sub-test lzma)", lzma, QStringLiteral("application/x-lzma; charset=binary")},
    };
    for (const Case& blob : cases) {
        // Libmagic is checked against the written answer first, so a database that names the blob
        // differently can be told from a filter that rules it out.
        EXPECT_EQ(full.answer(blob.bytes), blob.description) << blob.kind;
        EXPECT_TRUE(filter->binaryRulesMayMatch(reinterpret_cast<const unsigned char*>(blob.bytes.constData()),
                                                size_t(blob.bytes.size())))
            << blob.kind;
        EXPECT_EQ(MimeHelper::mimeDescriptionForData(blob.bytes), blob.description) << blob.kind;
    }
}

// An unreadable database must make the filter unusable, with an error text, and it must then
// answer "may match" to everything it is asked, so that no rule is skipped on its word.
TEST(MagicRuleFilterTest, ADatabaseTheFilterCannotReadLeavesEveryAnswerToLibmagic)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString compiled = MagicRuleFilter::compiledDatabaseFor(QStringLiteral("/usr/share/misc/magic"));
    const QByteArray database = fileHead(compiled, -1);
    // Stops here if the database is missing, since that gives an empty array; the edits below
    // write to fixed positions and take a remainder by the size less 376.
    ASSERT_GT(database.size(), 376 * 100);

    // Writes the bytes to the same path each time, replacing the copy before. The file is closed
    // first so that the filter finds all the bytes on disk and not some still in the buffer of
    // QFile.
    auto filterOf = [&](const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("copy.mgc"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        return MagicRuleFilter(path);
    };
    const unsigned char some[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The unchanged copy has to be usable, which shows that the refusals below come from the edits
    // and not from copying the file.
    EXPECT_TRUE(filterOf(database).isUsable());
    // QByteArray copies its data on the first write, so the edits to this and the other variants
    // leave `database` as it was.
    QByteArray otherVersion = database;
    otherVersion[4] = 17;
    QByteArray otherByteOrder = database;
    std::reverse(otherByteOrder.begin(), otherByteOrder.begin() + 4);
    QByteArray wrongCount = database;
    // Adding one changes the byte whatever it holds, even when 0xff wraps to 0, so the counts no
    // longer agree with the size of the file.
    wrongCount[8] = char(wrongCount[8] + 1);
    const std::vector<std::pair<std::string, QByteArray>> unreadable = {
        {"empty", QByteArray()},
        {"truncated to its header", database.left(376)},
        {"truncated in an entry", database.left(database.size() - 100)},
        {"another format version", otherVersion},
        {"another byte order", otherByteOrder},
        {"entry counts that do not fit", wrongCount},
        {"not a database", QByteArray("0 string TABULO Tabulo\n")},
    };
    for (const auto& [kind, bytes] : unreadable) {
        const MagicRuleFilter filter = filterOf(bytes);
        EXPECT_FALSE(filter.isUsable()) << kind;
        EXPECT_FALSE(filter.errorText().isEmpty()) << kind;
        // True is the careful answer: it costs a full pass of libmagic, whereas false would hide a
        // rule that the filter could not read.
        EXPECT_TRUE(filter.binaryRulesMayMatch(some, sizeof some)) << kind;
        EXPECT_TRUE(filter.textRulesMayMatch("plain words")) << kind;
    }
    EXPECT_FALSE(MagicRuleFilter(dir.filePath(QStringLiteral("missing.mgc"))).isUsable());

    // Damaged entries are read without harm (what they then rule out is of no matter).
    std::mt19937 random(7);
    for (int round = 0; round < 8; ++round) {
        QByteArray damaged = database;
        // The changes start after the first 376 bytes, so the header stays as it was and the
        // damage lies in the entries. The same place may be drawn twice.
        for (int change = 0; change < 200; ++change)
            damaged[376 + int(random() % (damaged.size() - 376))] = char(random() & 0xff);
        const MagicRuleFilter filter = filterOf(damaged);
        for (int probe = 0; probe < 20; ++probe) {
            // Sizes run from 0 to 79, so empty data is probed too. The answers are discarded, and
            // only a crash or a sanitizer report can fail this part.
            const QByteArray bytes = randomBytes(random, int(random() % 80));
            (void)filter.binaryRulesMayMatch(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                             size_t(bytes.size()));
            (void)filter.textRulesMayMatch(bytes.toStdString());
        }
    }
}

// A filter reads a single compiled file, so the lookup may name one only when libmagic would read
// that file and no other rules; otherwise it gives an empty string.
TEST(MagicRuleFilterTest, LibmagicsSearchPathNamesTheCompiledFileItReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    // The content is a single letter and no database, so the lookup has to go by which files exist
    // and not by what a compiled file holds.
    const QString compiled = write(QStringLiteral("magic.mgc"), "x");
    const QString otherCompiled = write(QStringLiteral("other.mgc"), "x");
    // Holds only comments and blank lines and so adds no rule, which lets the lookup pass over it;
    // the next file differs by one real rule.
    const QString comments = write(QStringLiteral("local"), "# Local data.\n\n   # indented\n");
    const QString rules = write(QStringLiteral("rules"), "# Local data.\n0 string ABC Letters\n");
    const QString base = dir.filePath(QStringLiteral("magic"));
    const QString other = dir.filePath(QStringLiteral("other"));

    EXPECT_EQ(MagicRuleFilter::compiledDatabaseFor(base), compiled);
    EXPECT_EQ(MagicRuleFilter::compiledDatabaseFor(compiled), compiled);
    EXPECT_EQ(MagicRuleFilter::compiledDatabaseFor(comments + QLatin1Char(':') + base), compiled);
    // The source file adds a rule that is not in the compiled file, so naming the compiled one
    // would make the filter blind to it.
    EXPECT_EQ(MagicRuleFilter::compiledDatabaseFor(rules + QLatin1Char(':') + base), QString());
    // Both names have a compiled file, and a filter on one of them would miss the rules of the
    // other.
    EXPECT_EQ(MagicRuleFilter::compiledDatabaseFor(base + QLatin1Char(':') + other), QString());
    EXPECT_EQ(MagicRuleFilter::compiledDatabaseFor(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(MagicRuleFilter::compiledDatabaseFor(QString()), QString());
    // Written last because its mere presence changes the answer for `base`; any earlier and the
    // expectations above that find magic.mgc would fail.
    write(QStringLiteral("magic.mime.mgc"), "x"); // libmagic prefers it in MIME mode
    EXPECT_EQ(MagicRuleFilter::compiledDatabaseFor(base), QString());
    (void)otherCompiled;
}

// Rules from source text are unknown to a filter built on a compiled file, so none may be used and
// MimeHelper must give what libmagic says with that source loaded.
TEST(MagicRuleFilterTest, WithMagicSourceTextLoadedTheAnswersAreLibmagicsOwn)
{
    ASSERT_TRUE(MagicLibrary::shared().loaded());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("tabulo-magic"));
    {
        // The inner block closes the file, and so writes it out, before libmagic loads it.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0\tstring\tTABULOBLOB\tTabulo test blob\n!:mime\tapplication/x-tabulo-blob\n");
    }
    std::mt19937 random(3);
    std::vector<QByteArray> blobs = {QByteArray("TABULOBLOB and more"), QByteArray("\x89PNG\r\n\x1a\n", 8),
                                     QByteArray("plain words\n")};
    for (int i = 0; i < 50; ++i)
        blobs.push_back(randomBytes(random, 16));
    std::vector<QString> expected;
    for (const QByteArray& blob : blobs)
        expected.push_back(libmagicAnswer(blob, source.toLocal8Bit()));
    // Proves that the source was loaded and its rule applied; otherwise the comparison at the end
    // could hold between two answers that know nothing of the rule.
    EXPECT_EQ(expected.front(), QStringLiteral("application/x-tabulo-blob; charset=us-ascii"));

    // A thread started while MAGIC names the source text opens its cookie on it.
    const QByteArray previous = qgetenv("MAGIC");
    qputenv("MAGIC", source.toLocal8Bit());
    std::vector<QString> described;
    // Set up before the thread starts, so that a line logged at its first description is caught.
    const LoggedLines logged;
    std::thread reader([&] {
        EXPECT_FALSE(MagicRuleFilter::forDefaultDatabase()) << "the filter cannot see rules in source text";
        for (const QByteArray& blob : blobs)
            described.push_back(MimeHelper::mimeDescriptionForData(blob));
    });
    // Joining ends the use of MAGIC by the thread before it is put back, and makes the
    // descriptions it stored ready to read here.
    reader.join();
    // Every blob took libmagic's full pass, and the log says so once.
    const QStringList fullPass = logged.lines().filter(QStringLiteral("Blob descriptions take libmagic's full pass"));
    // The thread describes 53 blobs, so exactly one line shows that the message is not repeated
    // for each of them.
    ASSERT_EQ(fullPass.size(), 1) << logged.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(fullPass.front(), QStringLiteral("Blob descriptions take libmagic's full pass: the rule filter reads one "
                                               "compiled database, and libmagic reads %1.")
                                    .arg(source));
    if (previous.isNull())
        qunsetenv("MAGIC");
    else
        qputenv("MAGIC", previous);
    // The loop below indexes both lists by the position of the blob, so their sizes have to agree
    // first.
    ASSERT_EQ(described.size(), expected.size());
    for (size_t i = 0; i < blobs.size(); ++i)
        EXPECT_EQ(described[i], expected[i]) << blobs[i].toHex().constData();
}

TEST(MagicRuleFilterTest, AnotherLibmagicReleaseOrDatabaseFormatGetsNoFilterAndAReason)
{
    QString whyNot;
    const QString installed = QStringLiteral("/usr/share/misc/magic");
    // The version is a single number, with 544 standing for 5.44, as the messages below show. The
    // path has no .mgc ending and is resolved to the compiled file.
    EXPECT_TRUE(MagicRuleFilter::forDatabase(544, installed, &whyNot));
    EXPECT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();

    EXPECT_FALSE(MagicRuleFilter::forDatabase(545, installed, &whyNot));
    EXPECT_EQ(whyNot, QStringLiteral("the rule filter reads the rules of libmagic 5.44, and this is libmagic 5.45"));
    // An older release is refused like a newer one: the version has to be equal and not just
    // recent enough.
    EXPECT_FALSE(MagicRuleFilter::forDatabase(540, installed, &whyNot));
    EXPECT_EQ(whyNot, QStringLiteral("the rule filter reads the rules of libmagic 5.44, and this is libmagic 5.40"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString otherVersion = dir.filePath(QStringLiteral("other.mgc"));
    {
        QByteArray database = fileHead(MagicRuleFilter::compiledDatabaseFor(installed), -1);
        ASSERT_GT(database.size(), 376);
        database[4] = 17;
        QFile file(otherVersion);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(database);
    }
    // The release passed is the accepted one, so the refusal can only come from the file, whose
    // byte 4 was changed, and the reason names that file.
    EXPECT_FALSE(MagicRuleFilter::forDatabase(544, otherVersion, &whyNot));
    EXPECT_EQ(whyNot, QStringLiteral("%1 is not a compiled database this filter reads").arg(otherVersion));
}
