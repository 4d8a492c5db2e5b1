/*
 * Checks the reader of SQLite 2 files from the header up: schema entries, b-tree entries, decoded
 * rows and the consistency check. The expected values come from a sample file and the dump script
 * that goes with it. Other inputs are made by changing bytes of the sample in memory, with helpers
 * that locate pages and cells, and are then opened from bytes or written to a new file. The reader
 * has to be opened before anything is read, and its methods return false and fill in an error when
 * they fail.
 */
#include "SQLite2FileLayout.h"
#include "SQLite2Reader.h"
#include "SQLite2TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SQLite2FileLayout;

namespace {

// Page 2 holds the schema table itself; pages 3 to 9 are the roots that its entries name. Page 1
// is the file header and belongs to no tree.
const QList<quint32> LegacyRoots{2, 3, 4, 5, 6, 7, 8, 9};

class SQLite2ReaderTest : public ::testing::Test
{
protected:
    // Runs before each test. A fatal failure here makes GoogleTest skip the test body, so the
    // tests can rely on the bytes being there.
    void SetUp() override
    {
        COPY_TEST_DATA(legacyPath, QStringLiteral("legacy.sqlite2"), dir);
        legacy = SQLite2TestFiles::fileBytes(legacyPath);
        ASSERT_FALSE(legacy.isEmpty());
    }

    // Every entry of every b-tree of the file, as text.
    static QStringList allEntries(SQLite2Reader& reader, VTError* error)
    {
        QStringList entries;
        // Each entry becomes root:key:data in hex, which makes files of different byte order
        // comparable by content. The callback returns true to go on. A failed read gives an empty
        // list, so callers must check the size before they compare two results.
        for (const quint32 root : LegacyRoots) {
            const bool read = reader.forEachEntry(
                root,
                [&](QByteArrayView key, QByteArrayView data) {
                    entries << QString::number(root) + QLatin1Char(':') + QString::fromLatin1(key.toByteArray().toHex())
                            + QLatin1Char(':') + QString::fromLatin1(data.toByteArray().toHex());
                    return true;
                },
                error);
            if (!read)
                return {};
        }
        return entries;
    }

    QTemporaryDir dir;
    QString legacyPath;
    QByteArray legacy;
};

} // namespace

TEST_F(SQLite2ReaderTest, ReadsTheHeaderAndSchemaOfAFileTheLibraryWrote)
{
    SQLite2Reader reader;
    VTError error;
    ASSERT_TRUE(reader.open(legacyPath, &error)) << error.toString().toStdString();
    EXPECT_EQ(reader.pageCount(), 552u);
    EXPECT_FALSE(reader.isBigEndian());
    EXPECT_EQ(reader.meta(0), 209u) << "schema version";
    EXPECT_EQ(reader.meta(1), SQLite2Format::SchemaFormat);
    EXPECT_EQ(reader.freePageCount(), 0u);

    QList<SQLite2Reader::MasterEntry> master;
    ASSERT_TRUE(reader.readMaster(&master, &error)) << error.toString().toStdString();
    QStringList described;
    for (const SQLite2Reader::MasterEntry& entry : master)
        described << QStringLiteral("%1 %2 %3 %4").arg(entry.type, entry.name, entry.tableName).arg(entry.rootPage);
    // Views and triggers have no b-tree of their own, hence root page 0. A trigger names the table
    // it belongs to, as orders_audit does with orders.
    EXPECT_EQ(described, QStringList({"table customers customers 3", "index customers_email customers 4",
                                      "table orders orders 5", "index orders_customer orders 6",
                                      "table order items order items 7", "table sqlitedata sqlitedata 8",
                                      "table empty_table empty_table 9", "view big_spenders big_spenders 0",
                                      "trigger orders_audit orders 0"}));
    EXPECT_EQ(master.value(5).sql, QStringLiteral("CREATE TABLE sqlitedata(k TEXT, v TEXT)"));
}

TEST_F(SQLite2ReaderTest, RowsAreTheLibrarysOwnDump)
{
    const QString dumpPath = dir.filePath(QStringLiteral("dump.sqlite"));
    ASSERT_TRUE(SQLite2TestFiles::databaseFromScript(
        SQLite2TestFiles::testDataFile(QStringLiteral("legacy.sqlite2.dump.sql")), dumpPath));
    SQLiteConnection dump(dumpPath);
    ASSERT_TRUE(dump.open());
    QStringList expected;
    auto cursor = dump.executeQuery(QStringLiteral("SELECT id, name, email, notes, created FROM customers ORDER BY id"));
    // A query that fails gives a null cursor and thus no rows, which the check for 2000 rows
    // catches. The separator 0x1f is a control character, so commas or spaces inside a value
    // cannot blur where it ends.
    while (cursor && cursor->next())
        expected << QStringList{cursor->value(0).toString(), cursor->value(1).toString(), cursor->value(2).toString(),
                                cursor->value(3).toString(), cursor->value(4).toString()}
                        .join(QChar(0x1f));
    cursor.reset();
    dump.close();
    ASSERT_EQ(expected.size(), 2000);

    SQLite2Reader reader;
    VTError error;
    ASSERT_TRUE(reader.open(legacyPath, &error));
    QStringList read;
    // Page 3 is the root of customers, whose rows come in rowid order and so match ORDER BY id.
    // The id is taken from the rowid because its field is NULL.
    ASSERT_TRUE(reader.forEachRow(
        3,
        [&](qint32 rowid, const SQLite2Format::Fields& fields) {
            EXPECT_EQ(fields.size(), 6u);
            EXPECT_FALSE(fields.at(0).has_value()) << "an INTEGER PRIMARY KEY is stored as NULL";
            QStringList values{QString::number(rowid)};
            // Field 3 is not part of the query above and is skipped. The size is tested again
            // because a failed EXPECT does not stop the callback. A NULL becomes an empty string
            // on both sides, so this comparison does not tell the two apart.
            for (size_t i : {1, 2, 4, 5})
                values << (i < fields.size() && fields[i] ? SQLite2Format::textFromBytes(*fields[i]) : QString());
            read << values.join(QChar(0x1f));
            return true;
        },
        &error))
        << error.toString().toStdString();
    EXPECT_EQ(read, expected);

    // Roots 4 and 6 are indexes and must hold one entry for each row of customers and orders. The
    // callback's result is true from the first entry on, so it counts without ending the walk.
    const struct
    {
        quint32 root;
        int rows;
    } counts[] = {{5, 3000}, {7, 50}, {8, 1}, {9, 0}, {4, 2000}, {6, 3000}};
    for (const auto& c : counts) {
        int rows = 0;
        ASSERT_TRUE(reader.forEachEntry(c.root, [&](QByteArrayView, QByteArrayView) { return ++rows > 0; }, &error));
        EXPECT_EQ(rows, c.rows) << c.root;
    }
}

TEST_F(SQLite2ReaderTest, BigEndianFilesReadAsLittleEndianOnes)
{
    const QString bigPath = dir.filePath(QStringLiteral("big.sqlite2"));
    const QByteArray big = bigEndianCopy(legacy, LegacyRoots);
    ASSERT_NE(big, legacy);
    ASSERT_TRUE(SQLite2TestFiles::writeFile(bigPath, big));

    SQLite2Reader little;
    SQLite2Reader bigReader;
    VTError error;
    ASSERT_TRUE(little.open(legacyPath, &error));
    ASSERT_TRUE(bigReader.open(bigPath, &error)) << error.toString().toStdString();
    EXPECT_TRUE(bigReader.isBigEndian());
    EXPECT_EQ(bigReader.meta(0), 209u);
    const QStringList expected = allEntries(little, &error);
    // The terms are the 9 schema entries, customers and its index, orders and its index, order
    // items and sqlitedata, 10060 in all. Without this check two failed reads would compare as
    // equal empty lists.
    ASSERT_EQ(expected.size(), 9 + 2000 + 2000 + 3000 + 3000 + 50 + 1);
    EXPECT_EQ(allEntries(bigReader, &error), expected) << error.toString().toStdString();
    QStringList problems;
    EXPECT_TRUE(bigReader.checkConsistency(&problems)) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SQLite2ReaderTest, FilesTheLibraryWrotePassTheConsistencyCheck)
{
    SQLite2Reader reader;
    VTError error;
    ASSERT_TRUE(reader.open(legacyPath, &error));
    QStringList problems;
    SQLite2Reader::PageUse use;
    EXPECT_TRUE(reader.checkConsistency(&problems, &use)) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(use.treeRoots, LegacyRoots);
    // Each page except the header must be accounted for as part of a tree, an overflow chain or
    // the free list.
    EXPECT_EQ(use.treePages + use.overflowPages + use.freePages, reader.pageCount() - 1);
    EXPECT_GT(use.overflowPages, 0) << "the long notes overflow";

    QString emptyPath;
    COPY_TEST_DATA(emptyPath, QStringLiteral("empty.sqlite2"), dir);
    // The same reader is opened again, so nothing of the first file may remain in its answers.
    ASSERT_TRUE(reader.open(emptyPath, &error));
    EXPECT_TRUE(reader.checkConsistency(&problems, &use)) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(use.freePages, 1);
    QList<SQLite2Reader::MasterEntry> master;
    ASSERT_TRUE(reader.readMaster(&master, &error));
    EXPECT_TRUE(master.isEmpty());
}

TEST_F(SQLite2ReaderTest, DamagedFilesGiveTheLibrarysErrorsAndNothingWorse)
{
    const TreePage customersRoot = treePage(legacy, 3);
    // The cases below overwrite the root's right child, which has a meaning only if the root has
    // children.
    ASSERT_NE(customersRoot.rightChild, 0u) << "the customers table needs more than one page";
    Cell overflowing;
    // Keeps the first cell whose payload runs on into an overflow page; later ones are passed
    // over.
    for (const TreePage& page : treePages(legacy, 3)) {
        for (const Cell& cell : page.cells) {
            if (cell.firstOverflow && !overflowing.firstOverflow)
                overflowing = cell;
        }
    }
    ASSERT_NE(overflowing.firstOverflow, 0u);
    const Cell onlyRow = treePage(legacy, 8).cells.value(0);

    const QString notADatabase = QStringLiteral("file is encrypted or is not a database");
    const QString malformed = QStringLiteral("database disk image is malformed");
    // A cell starts with a 12-byte header, then come the key and the data. At pageStart(3) stand
    // the right child, 4 bytes, and the first cell's position, 2 bytes. The bytes f8 03 give 1016,
    // where a header would end at 1028, beyond a 1024-byte page. The overflow page number follows
    // the local payload. Byte 9 of a cell holds the top bits of the data length, so ff claims over
    // 16 million bytes. In the last case, 12 + 4 skips the header and the rowid to reach the
    // record's first offset.
    const struct
    {
        const char* label;
        std::function<void(QByteArray&)> damage;
        quint32 root; // 0: opening fails
        QString message;
    } cases[] = {
        {"another magic text", [](QByteArray& b) { b[3] = 'X'; }, 0, notADatabase},
        {"an unknown byte-order integer", [](QByteArray& b) { b[SQLite2Format::ByteOrderOffset] = 0; }, 0, notADatabase},
        {"shorter than a page", [](QByteArray& b) { b.truncate(1000); }, 0, notADatabase},
        {"cut inside the customers table", [](QByteArray& b) { b.truncate(100 * SQLite2Format::PageSize); }, 3, malformed},
        {"a child that is its own parent", [](QByteArray& b) { write32(b, pageStart(3), 3); }, 3, malformed},
        {"a child past the end", [](QByteArray& b) { write32(b, pageStart(3), 100000); }, 3, malformed},
        {"a first cell past its page", [](QByteArray& b) { b[pageStart(3) + 4] = char(0xf8); b[pageStart(3) + 5] = 3; }, 3,
         malformed},
        {"an overflow chain into the b-tree",
         [&](QByteArray& b) { write32(b, overflowing.offset + 12 + SQLite2Format::MaxLocalPayload, 3); }, 3, malformed},
        {"a payload longer than the file",
         [&](QByteArray& b) { b[overflowing.offset + 9] = char(0xff); }, 3, malformed},
        {"a record whose offsets run past it", [&](QByteArray& b) { b[onlyRow.offset + 12 + 4] = char(0xff); }, 8,
         malformed},
    };
    for (const auto& c : cases) {
        QByteArray damaged = legacy;
        c.damage(damaged);
        SQLite2Reader reader;
        VTError error;
        const bool opened = reader.openBytes(damaged, &error);
        if (c.root == 0) {
            EXPECT_FALSE(opened) << c.label;
            EXPECT_EQ(error.localizedDescription(), c.message) << c.label;
            continue;
        }
        ASSERT_TRUE(opened) << c.label;
        // forEachRow is used because it also decodes the records: in the last case the b-tree is
        // intact and only the record is bad. The child that is its own parent must end in an error
        // too, not in an endless walk.
        const bool read = reader.forEachRow(c.root, [](qint32, const SQLite2Format::Fields&) { return true; }, &error);
        EXPECT_FALSE(read) << c.label;
        EXPECT_EQ(error.domain(), SQLite2Reader::ErrorDomain) << c.label;
        EXPECT_EQ(error.code(), SQLite2Reader::ErrorCode) << c.label;
        EXPECT_EQ(error.localizedDescription(), c.message) << c.label;
        QStringList problems;
        EXPECT_FALSE(reader.checkConsistency(&problems)) << c.label;
    }
}

TEST_F(SQLite2ReaderTest, AFileOfItsHeaderAloneHasAnEmptySchema)
{
    SQLite2Reader reader;
    VTError error;
    // With one page there is no page 2 to hold the schema table. That counts as an empty schema,
    // whereas a file cut inside a table is malformed.
    const QByteArray header = legacy.left(SQLite2Format::PageSize);
    ASSERT_TRUE(reader.openBytes(header, &error));
    QList<SQLite2Reader::MasterEntry> master;
    EXPECT_TRUE(reader.readMaster(&master, &error));
    EXPECT_TRUE(master.isEmpty());
}

TEST_F(SQLite2ReaderTest, ConsistencyCheckFindsIndexEntriesThatNoRowGives)
{
    // The largest key of orders_customer, turned from a number into a text: the keys
    // stay in order, but no row gives that key any more.
    TreePage page = treePage(legacy, 6);
    // Following the right children leads to the last leaf, whose last cell has the largest key.
    // Since c sorts after b, the changed key is still the largest.
    while (page.rightChild)
        page = treePage(legacy, page.rightChild);
    ASSERT_FALSE(page.cells.isEmpty());
    const qsizetype key = page.cells.last().offset + 12;
    ASSERT_EQ(legacy[key], 'b');
    QByteArray damaged = legacy;
    damaged[key] = 'c';
    SQLite2Reader reader;
    VTError error;
    ASSERT_TRUE(reader.openBytes(damaged, &error));
    QStringList problems;
    EXPECT_FALSE(reader.checkConsistency(&problems));
    // Exactly one problem is expected, so the change must not be reported as a fault of order or
    // structure as well.
    EXPECT_EQ(problems, QStringList{QStringLiteral("index orders_customer: its entries are not those of the rows of orders")});
}

TEST_F(SQLite2ReaderTest, ReadsBackWhatTheLibrarysOwnDumpPrints)
{
    QString problem;
    const QString dump = SQLite2TestFiles::sqlite2Dump(legacyPath, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QString expected = QString::fromUtf8(
        SQLite2TestFiles::fileBytes(SQLite2TestFiles::testDataFile(QStringLiteral("legacy.sqlite2.dump.sql"))));
    ASSERT_FALSE(expected.isEmpty());
    // The lambda runs only when the comparison fails. It counts lines from 0, and value() gives an
    // empty string if one dump ends first.
    EXPECT_TRUE(dump == expected) << "the first difference at line "
                                  << [&] {
                                         const QStringList a = dump.split(QLatin1Char('\n'));
                                         const QStringList b = expected.split(QLatin1Char('\n'));
                                         qsizetype i = 0;
                                         while (i < a.size() && i < b.size() && a[i] == b[i])
                                             ++i;
                                         // Passing both lines in one arg call keeps a text such as
                                         // %3 inside the first line from being taken as a place
                                         // marker.
                                         return QStringLiteral("%1: %2 / %3").arg(i).arg(a.value(i), b.value(i)).toStdString();
                                     }();
}
