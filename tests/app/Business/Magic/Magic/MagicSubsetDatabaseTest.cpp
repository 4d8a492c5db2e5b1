#include "MagicLibrary.h"
#include "MagicSubsetDatabase.h"
#include "MimeHelper.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// One cookie with libmagic's whole default database.
class WholeDatabase
{
public:
    WholeDatabase()
        : m_cookie(MagicLibrary::shared().open(MAGIC_MIME))
    {
        MagicLibrary::shared().load(m_cookie, nullptr);
    }
    ~WholeDatabase() { MagicLibrary::shared().close(m_cookie); }
    WholeDatabase(const WholeDatabase&) = delete;
    WholeDatabase& operator=(const WholeDatabase&) = delete;

    QString answer(const QByteArray& bytes) const
    {
        const char* answer = MagicLibrary::shared().buffer(m_cookie, bytes.constData(), size_t(bytes.size()));
        return answer && *answer ? QString::fromUtf8(answer) : QString();
    }

private:
    magic_t m_cookie;
};

const unsigned char* unsignedBytes(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

QByteArray headOfFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(size);
}

// Files of this machine of many kinds, the same ones on each run: up to `perFolder` of
// each folder, spread over what it holds, in name order.
QStringList realFiles(int perFolder)
{
    const QStringList folders = {
        TestSupport::testDataFolder(), QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/share/pixmaps"),
        QStringLiteral("/usr/bin"), QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/share/fonts"),
        QStringLiteral("/usr/share/doc"), QStringLiteral("/usr/share/man"), QStringLiteral("/usr/lib/python3"),
        QStringLiteral("/usr/include"), QStringLiteral("/usr/share/mime"), QStringLiteral("/usr/share/zoneinfo"),
        QStringLiteral("/etc"),
    };
    QStringList chosen;
    for (const QString& folder : folders) {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext() && found.size() < 4000) {
            const QString path = it.next();
            if (it.fileInfo().isReadable() && it.fileInfo().size() > 0)
                found << path;
        }
        std::sort(found.begin(), found.end());
        const qsizetype step = std::max<qsizetype>(1, found.size() / perFolder);
        for (qsizetype i = 0; i < found.size() && i / step < perFolder; i += step)
            chosen << found.at(i);
    }
    // Photos, which the folders above hold few of (some with Exif data, which libmagic
    // describes by running every rule again where it starts).
    QStringList photos;
    for (const QString& folder : {QStringLiteral("/usr/share"), QStringLiteral("/usr/lib")}) {
        QDirIterator it(folder, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && photos.size() < perFolder) {
            if (const QString path = it.next(); it.fileInfo().isReadable())
                photos << path;
        }
    }
    std::sort(photos.begin(), photos.end());
    return chosen + photos;
}

} // namespace

TEST(MagicSubsetDatabaseTest, ACutDatabaseHoldsAFractionOfTheRulesInTheirOrder)
{
    ASSERT_TRUE(MagicLibrary::shared().loaded());
    const std::shared_ptr<MagicSubsetDatabase> database = MagicSubsetDatabase::forDefaultDatabase();
    ASSERT_TRUE(database) << "the default database is read";
    ASSERT_GT(database->ruleCount(), 1000u);
    const WholeDatabase whole;
    std::mt19937 random(7);
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"random bytes", QByteArray::fromHex("9e3779b97f4a7c15f39cc0605cedc834")},
        {"PNG signature", QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000")},
        {"gzip", QByteArray::fromHex("1f8b0800000000000203cb48cdc9c957c840905c003b7c8adf12000000")},
        {"plain text", QByteArray("Just a few plain words.\n")},
        // The start of a UTF-16 string a rule compares, partly with what earlier rules left
        // in libmagic's value buffer where the data ends: every rule before it is kept.
        {"start of a UTF-16 string", QByteArray("V\0e\0r\0s\0i\0", 10)},
    };
    for (const Case& c : cases) {
        const auto rules = database->rulesFor(unsignedBytes(c.bytes), size_t(c.bytes.size()));
        ASSERT_TRUE(rules.has_value()) << c.name;
        EXPECT_TRUE(std::is_sorted(rules->begin(), rules->end())) << c.name;
        EXPECT_EQ(std::adjacent_find(rules->begin(), rules->end()), rules->end()) << c.name;
        const std::optional<QString> described = database->describe(unsignedBytes(c.bytes), size_t(c.bytes.size()));
        ASSERT_TRUE(described.has_value()) << c.name;
        EXPECT_EQ(*described, whole.answer(c.bytes)) << c.name;
        if (std::string(c.name) != "start of a UTF-16 string")
            EXPECT_LT(rules->size(), database->ruleCount() / 4) << c.name;
        else
            EXPECT_GT(rules->size(), database->ruleCount() / 4) << c.name;
    }
}

// The generator: heads of real files of this machine, cut at many sizes, and the same heads
// with bytes the rules are picked by set (to a byte some rule wants there, or any), bytes
// inserted or removed near the start, and truncations; every cut database's answer must
// be the whole database's. Seeded (TABULO_MAGIC_SUBSET_SEEDS="first:count", one seed by
// default; scripts/magic-subset-oracle.sh runs many): the same cases for a seed on each run
// of this machine. A difference is shrunk to the fewest bytes that still show it.
TEST(MagicSubsetDatabaseTest, RealFileHeadsAndTheirMutationsAreDescribedAsTheWholeDatabaseDescribesThem)
{
    ASSERT_TRUE(MagicLibrary::shared().loaded());
    const std::shared_ptr<MagicSubsetDatabase> database = MagicSubsetDatabase::forDefaultDatabase();
    ASSERT_TRUE(database);
    const WholeDatabase whole;
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> keys = database->keys();
    ASSERT_FALSE(keys.empty());
    std::vector<QByteArray> heads;
    for (const QString& path : realFiles(48)) {
        const QByteArray head = headOfFile(path, 4096);
        for (const qsizetype size : {qsizetype(16), qsizetype(64), qsizetype(200), qsizetype(4096)}) {
            if (head.size() >= size || size == 4096)
                heads.push_back(head.left(size));
        }
    }
    ASSERT_GT(heads.size(), 400u);
    unsigned firstSeed = 107;
    unsigned seedCount = 1;
    if (const QByteArray seeds = qgetenv("TABULO_MAGIC_SUBSET_SEEDS"); !seeds.isEmpty()) {
        const QList<QByteArray> parts = seeds.split(':');
        firstSeed = parts.value(0).toUInt();
        seedCount = std::max(1u, parts.value(1, "1").toUInt());
    }
    size_t cut = 0;
    size_t checked = 0;
    // Whether the cut database answers otherwise than the whole one.
    auto differs = [&](const QByteArray& bytes) {
        const std::optional<QString> described
            = database->describe(unsignedBytes(bytes), size_t(bytes.size()));
        return described && *described != whole.answer(bytes);
    };
    auto check = [&](const QByteArray& bytes, unsigned seed, const char* how) {
        const std::optional<QString> described
            = database->describe(unsignedBytes(bytes), size_t(bytes.size()));
        ++checked;
        if (!described)
            return true;
        ++cut;
        if (*described == whole.answer(bytes))
            return true;
        // Fewer bytes that still show it: halves of it, then bytes left out one by one.
        QByteArray shrunk = bytes;
        while (!shrunk.isEmpty() && differs(shrunk.left(shrunk.size() / 2)))
            shrunk.truncate(shrunk.size() / 2);
        for (qsizetype at = shrunk.size(); at-- > 0;) {
            if (QByteArray fewer = QByteArray(shrunk).remove(at, 1); differs(fewer))
                shrunk = fewer;
        }
        const std::optional<QString> ours = database->describe(unsignedBytes(shrunk), size_t(shrunk.size()));
        ADD_FAILURE() << "first differing case: seed " << seed << ", " << how << ", " << bytes.size()
                      << " bytes, shrunk to " << shrunk.size() << ": " << shrunk.toHex().constData()
                      << "\n  cut database: " << ours.value_or(QStringLiteral("(whole)")).toStdString()
                      << "\n  whole database: " << whole.answer(shrunk).toStdString();
        return false;
    };
    if (firstSeed == 107) {
        for (const QByteArray& head : heads) {
            if (!check(head, firstSeed, "file head"))
                return;
        }
    }
    for (unsigned seed = firstSeed; seed < firstSeed + seedCount; ++seed) {
        std::mt19937 random(seed);
        for (const QByteArray& head : heads) {
            if (head.isEmpty())
                continue;
            for (int round = 0; round < 3; ++round) {
                QByteArray bytes = head;
                // Bytes the rules are picked by, inside the data.
                const auto inside = std::lower_bound(keys.begin(), keys.end(),
                                                     std::make_pair(std::uint32_t(bytes.size()), std::uint8_t(0)));
                const auto available = size_t(inside - keys.begin());
                for (int change = 0, changes = int(1 + random() % 3); change < changes && available > 0; ++change) {
                    const auto& [offset, byte] = keys[random() % available];
                    bytes[qsizetype(offset)] = random() % 3 == 0 ? char(random() & 0xff) : char(byte);
                }
                switch (random() % 4) {
                case 0:
                    bytes.insert(qsizetype(random() % std::min<qsizetype>(bytes.size(), 16)), char(random() & 0xff));
                    break;
                case 1:
                    bytes.remove(qsizetype(random() % std::min<qsizetype>(bytes.size(), 16)), 1);
                    break;
                case 2:
                    bytes.truncate(qsizetype(random() % (bytes.size() + 1)));
                    break;
                default:
                    break;
                }
                if (!check(bytes, seed, "altered file head"))
                    return;
            }
        }
    }
    std::printf("seeds %u to %u: %zu cases, %zu through a cut database, %zu through the whole one\n", firstSeed,
                firstSeed + seedCount - 1, checked, cut, checked - cut);
    // Most blobs take a cut database; the rest (rules that run the whole database again
    // at an offset) the whole one.
    EXPECT_GT(cut, checked * 3 / 4) << cut << " of " << checked;
}

// Threads share the loaded databases: each blob is described as the whole database
// describes it while others take, make and drop cut databases (more of them than are kept).
TEST(MagicSubsetDatabaseTest, ThreadsSharingCutDatabasesGetTheWholeDatabasesAnswers)
{    // The descriptions go through the rules, as they do once these are made.
    MimeHelper::descriptionRulesAreMade(true);

    ASSERT_TRUE(MagicLibrary::shared().loaded());
    const std::shared_ptr<MagicSubsetDatabase> database = MagicSubsetDatabase::forDefaultDatabase();
    ASSERT_TRUE(database);
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> keys = database->keys();
    std::mt19937 random(5);
    std::vector<QByteArray> blobs;
    for (int i = 0; i < 120; ++i) {
        QByteArray bytes(64, '\0');
        for (char& b : bytes)
            b = char(random() & 0xff);
        // Rules picked by bytes near the start, a different set for many of the blobs.
        for (int change = 0; change < 4; ++change) {
            const auto& [offset, byte] = keys[random() % keys.size()];
            if (offset < 64)
                bytes[qsizetype(offset)] = char(byte);
        }
        blobs.push_back(bytes);
    }
    std::vector<QString> expected;
    {
        const WholeDatabase whole;
        for (const QByteArray& blob : blobs)
            expected.push_back(whole.answer(blob));
    }
    std::atomic<int> differences{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < blobs.size(); ++i) {
                    const size_t at = (i * 7 + size_t(t) * 31 + size_t(round)) % blobs.size();
                    const std::optional<QString> described
                        = database->describe(unsignedBytes(blobs[at]), size_t(blobs[at].size()));
                    if (described && *described != expected[at])
                        ++differences;
                    if (MimeHelper::mimeDescriptionForData(blobs[at]) != expected[at])
                        ++differences;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(differences.load(), 0);
}
