// Random damage to a real SQLite 2 file: the reader and the upgrade must answer every
// variant with a result or an error, never crash, read out of bounds or walk forever.
// Run it under AddressSanitizer (TABULO_SANITIZER=address) to see the out-of-bounds part.
#include "SQLite2FileLayout.h"
#include "SQLite2Helper.h"
#include "SQLite2Reader.h"
#include "SQLite2TestFiles.h"
#include "TestSupport.h"
#include "ThreadClock.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

namespace {

constexpr int PageSize = SQLite2Format::PageSize;

// Silences the reader's log lines about damaged pages for the life of the object.
class QuietLog
{
public:
    QuietLog() : m_level(spdlog::get_level()) { spdlog::set_level(spdlog::level::off); }
    ~QuietLog() { spdlog::set_level(m_level); }

private:
    spdlog::level::level_enum m_level;
};

// The b-trees of the fixture (the schema table first), and which of them owns each page
// (its own pages and its overflow pages); -1 for page 1.
struct Layout
{
    QList<quint32> roots{2, 3, 4, 5, 6, 7, 8, 9};
    QList<bool> tables{true, true, false, true, false, true, true, true};
    std::vector<int> owner;

    explicit Layout(const QByteArray& bytes) : owner(size_t(bytes.size() / PageSize) + 1, -1)
    {
        for (qsizetype tree = 0; tree < roots.size(); ++tree) {
            for (const SQLite2FileLayout::TreePage& page : SQLite2FileLayout::treePages(bytes, roots[tree])) {
                owner[page.number] = int(tree);
                for (const SQLite2FileLayout::Cell& cell : page.cells) {
                    for (const quint32 overflow : SQLite2FileLayout::overflowChain(bytes, cell))
                        owner[overflow] = int(tree);
                }
            }
        }
    }
};

// One damage done to the bytes in place, and how to undo it; a truncation only shortens
// the view that the reader gets. Knows the pages it touched.
class Mutation
{
public:
    Mutation(QByteArray& bytes, QRandomGenerator& random) : m_bytes(bytes), m_length(bytes.size())
    {
        const int pages = int(bytes.size() / PageSize);
        switch (random.bounded(6)) {
        case 0: // a few bit flips anywhere
        case 1:
            for (int i = 0, n = 1 + random.bounded(8); i < n; ++i)
                flip(random.bounded(bytes.size()), char(1 << random.bounded(8)));
            break;
        case 2: // bit flips where the b-tree integers live: page and cell headers
            for (int i = 0, n = 1 + random.bounded(4); i < n; ++i) {
                const qsizetype page = random.bounded(pages);
                flip(page * PageSize + random.bounded(24), char(1 << random.bounded(8)));
            }
            break;
        case 3: // a random 32-bit value over an aligned word of a page's first bytes
            set(qsizetype(random.bounded(pages)) * PageSize + 4 * random.bounded(8), random.generate());
            break;
        case 4: // two pages swapped
            m_swapA = random.bounded(pages);
            m_swapB = random.bounded(pages);
            swapPages();
            m_touched << quint32(m_swapA + 1) << quint32(m_swapB + 1);
            break;
        default: // cut short
            m_length = random.bounded(bytes.size());
            for (quint32 page = quint32(m_length / PageSize) + 1; page <= quint32(pages); ++page)
                m_touched << page;
            break;
        }
    }
    ~Mutation()
    {
        if (m_swapA != m_swapB)
            swapPages();
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
            m_bytes[it->first] = it->second;
    }

    [[nodiscard]] QByteArray view() const { return QByteArray::fromRawData(m_bytes.constData(), m_length); }
    // The pages whose bytes changed or went.
    [[nodiscard]] const QList<quint32>& touched() const { return m_touched; }

private:
    void flip(qsizetype offset, char mask)
    {
        m_saved.append({offset, m_bytes[offset]});
        m_bytes[offset] = char(m_bytes[offset] ^ mask);
        m_touched << quint32(offset / PageSize + 1);
    }
    void set(qsizetype offset, quint32 value)
    {
        for (int i = 0; i < 4; ++i) {
            m_saved.append({offset + i, m_bytes[offset + i]});
            m_bytes[offset + i] = char(value >> (8 * i));
        }
        m_touched << quint32(offset / PageSize + 1);
    }
    void swapPages()
    {
        std::swap_ranges(m_bytes.begin() + m_swapA * PageSize, m_bytes.begin() + (m_swapA + 1) * PageSize,
                         m_bytes.begin() + m_swapB * PageSize);
    }

    QByteArray& m_bytes;
    qsizetype m_length;
    QList<std::pair<qsizetype, char>> m_saved;
    qsizetype m_swapA = 0;
    qsizetype m_swapB = 0;
    QList<quint32> m_touched;
};

// What the reader offers, over one variant of the file: the header, the schema, every
// b-tree that the damage reached (walking the others again would test nothing new), every
// root the damaged schema names, and the whole-file check when asked or when page 1 changed.
void readVariant(const QByteArray& bytes, const Layout& layout, const QList<quint32>& touched, bool checkAll)
{
    SQLite2Reader reader;
    VTError error;
    if (!reader.openBytes(bytes, &error))
        return;
    QList<SQLite2Reader::MasterEntry> master;
    reader.readMaster(&master, &error);
    QList<quint32> roots;
    QList<bool> tables;
    for (const quint32 page : touched) {
        const int tree = page < layout.owner.size() ? layout.owner[page] : -1;
        if (page == 1)
            checkAll = true;
        if (tree >= 0 && !roots.contains(layout.roots[tree])) {
            roots << layout.roots[tree];
            tables << layout.tables[tree];
        }
    }
    if (roots.contains(2u)) {
        for (const SQLite2Reader::MasterEntry& entry : std::as_const(master).first(std::min<qsizetype>(master.size(), 20))) {
            roots << quint32(entry.rootPage);
            tables << (entry.type == QLatin1String("table"));
        }
    }
    qint64 seen = 0;
    for (qsizetype i = 0; i < roots.size(); ++i) {
        if (tables[i]) {
            reader.forEachRow(
                roots[i],
                [&](qint32 rowid, const SQLite2Format::Fields& fields) {
                    for (const SQLite2Format::Field& field : fields)
                        seen += (rowid & 1) + (field ? field->size() : 0);
                    return true;
                },
                &error);
        } else {
            reader.forEachEntry(
                roots[i],
                [&](QByteArrayView key, QByteArrayView data) {
                    seen += key.size() + data.size();
                    return true;
                },
                &error);
        }
    }
    if (checkAll) {
        QStringList problems;
        reader.checkConsistency(&problems);
        seen += problems.size();
    }
    EXPECT_GE(seen, 0);
}

// The hundred thousand variants run as forty shards of their own seeds, so that the test
// runner spreads them over its processes and a shard stays far inside the runner's time
// limit on a slow build of a busy machine. TABULO_FUZZ_ITERATIONS changes the size of a
// shard (for a longer run, or a quick look), TABULO_FUZZ_SEED the first seed.
constexpr int Shards = 40;

int shardIterations()
{
    bool given = false;
    const int iterations = qEnvironmentVariable("TABULO_FUZZ_ITERATIONS").toInt(&given);
    return given ? iterations : 100000 / Shards;
}

quint32 fuzzSeed()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("TABULO_FUZZ_SEED").toUInt(&given);
    return given ? seed : 20240521u;
}

class SQLite2Fuzz : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(SQLite2Fuzz, DamagedFilesNeverCrashOrHangTheReader)
{
    QTemporaryDir dir;
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("legacy.sqlite2"), dir);
    QByteArray bytes = SQLite2TestFiles::fileBytes(path);
    const QByteArray original = bytes;
    const Layout layout(bytes);
    const quint32 seed = fuzzSeed() + quint32(GetParam());
    QRandomGenerator random(seed);
    QuietLog quiet;
    qint64 slowest = 0;
    const int iterations = shardIterations();
    for (int i = 0; i < iterations; ++i) {
        // The reader's own processor time: what a loop would spend, which no other work on
        // the machine adds to.
        const TestSupport::ThreadClock each;
        {
            const Mutation mutation(bytes, random);
            readVariant(mutation.view(), layout, mutation.touched(), i % 100 == 0);
        }
        slowest = std::max(slowest, each.cpuMs());
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed << ", mutation " << i;
            break;
        }
    }
    EXPECT_TRUE(bytes == original) << "every mutation was undone";
    // A walk that loops would never end; one that ends is bounded by the file's size.
    EXPECT_LT(slowest, 5000) << "milliseconds of processor time for the slowest variant";
}

INSTANTIATE_TEST_SUITE_P(AHundredThousandVariants, SQLite2Fuzz, ::testing::Range(0, Shards),
                         [](const ::testing::TestParamInfo<int>& info) { return "Shard" + std::to_string(info.param); });

TEST(SQLite2FuzzUpgrade, DamagedFilesFailCleanlyOrUpgrade)
{
    QTemporaryDir dir;
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("legacy.sqlite2"), dir);
    QByteArray bytes = SQLite2TestFiles::fileBytes(path);
    QRandomGenerator random(fuzzSeed() + 1);
    QuietLog quiet;
    int failed = 0;
    for (int i = 0; i < 300; ++i) {
        QByteArray damaged;
        {
            const Mutation mutation(bytes, random);
            damaged = mutation.view();
            damaged.detach();
        }
        ASSERT_TRUE(SQLite2TestFiles::writeFile(path, damaged));
        VTError error;
        if (SQLite2Helper::upgradeDatabaseToV3(path, &error)) {
            EXPECT_FALSE(SQLite2Helper::isSQLite2Database(path)) << "mutation " << i;
        } else {
            ++failed;
            EXPECT_TRUE(error.isSet()) << "mutation " << i;
            EXPECT_TRUE(SQLite2TestFiles::fileBytes(path) == damaged) << "mutation " << i << " changed the file";
        }
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QStringList{QStringLiteral("legacy.sqlite2")}) << "mutation " << i;
    }
    EXPECT_GT(failed, 0);
}
