// CSVFILE tables declared over UTF-8 copies of real files, on real database files.
#include "CSVVirtualTableCreator.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "VTCSVSeperatorDetector.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary folder, a database file in it and a connection that knows the
// CSVFILE module. The tests write a source file with write(), declare a table over it with
// create() and read it back with query().
class CSVVirtualTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("csv.db")));
        ASSERT_TRUE(db->open());
        // The module belongs to the connection and not to the file, so a test that opens the
        // database again has to register it again before it reads a CSVFILE table.
        ASSERT_TRUE(db->registerCSVFileModule());
    }

    // Replaces a file of the same name, which lets the loops below reuse one name. The QFile
    // closes on return, so the bytes are on disk before a reader opens the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // One string per row, its fields joined with "|", as in "Ann|9.50". A statement that yields no
    // cursor gives an empty list, just like one that finds no rows.
    QStringList query(const QString& sql)
    {
        QStringList rows;
        auto cursor = db->executeQuery(sql);
        while (cursor && cursor->next()) {
            QStringList fields;
            for (int i = 0; i < cursor->columnCount(); ++i)
                fields << cursor->value(i).toString();
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Without `error` the table is expected to come about, and a failure is added to the test with
    // its message. A caller that passes `error` judges the outcome itself. `copy` receives the
    // path of the UTF-8 copy.
    bool create(const QString& source, const QString& name, int encoding, const QString& separator,
                VTError* error = nullptr, QString* copy = nullptr)
    {
        VTError own;
        const bool created = CSVVirtualTableCreator::createTable(*db, {source, name, encoding, separator},
                                                                 error ? error : &own, copy);
        if (!error && !created)
            ADD_FAILURE() << own.localizedDescription().toStdString();
        return created;
    }

    // Declared before `db` so that it is destroyed after it: the connection lets go of its file
    // before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> db;
};

} // namespace

TEST_F(CSVVirtualTableTest, ASemicolonFileWithAutoGivesItsColumns)
{
    const QString csv = write(QStringLiteral("orders.csv"), "id;customer;total\n1;Ann;9.50\n2;Bob;3\n");
    ASSERT_TRUE(create(csv, QStringLiteral("orders"), CSVVirtualTableCreator::AutoDetect, QStringLiteral("<auto>")));
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM pragma_table_info('orders')")),
              (QStringList{"id", "customer", "total"}));
    EXPECT_EQ(query(QStringLiteral("SELECT customer, total FROM orders")), (QStringList{"Ann|9.50", "Bob|3"}));
}

TEST_F(CSVVirtualTableTest, AUTF16FileReadsCorrectly)
{
    // The byte-order mark matters for the second table below, which is given no encoding; the
    // first is told UTF16 outright.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(QStringLiteral("name,city\nZoë,Zürich\n李,北京\n"));
    const QString csv = write(QStringLiteral("people.csv"), bytes);
    ASSERT_TRUE(create(csv, QStringLiteral("people"), CSVVirtualTableCreator::UTF16, QStringLiteral(",")));
    EXPECT_EQ(query(QStringLiteral("SELECT name, city FROM people")), (QStringList{"Zoë|Zürich", "李|北京"}));
    // The same file detected from its byte-order mark.
    ASSERT_TRUE(create(csv, QStringLiteral("people2"), CSVVirtualTableCreator::AutoDetect, QStringLiteral("<Auto>")));
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM people2")), (QStringList{"Zoë", "李"}));
}

TEST_F(CSVVirtualTableTest, SeparatorChoices)
{
    // Two tabs against one semicolon, so "<AUTO>" has to give the tab. The other choices do not
    // depend on this content: "ab", which is no known choice, gives the comma although the file
    // has none.
    const QString copy = write(QStringLiteral("tabs.csv"), "a\tb\tc;d\n");
    struct Case
    {
        const char* choice;
        // Empty where the choice must be refused: the single quote and characters outside ASCII.
        // An error is set in exactly those cases.
        std::optional<QChar> separator;
    };
    const Case cases[]{
        {"|", QLatin1Char('|')},        {"Tab", QLatin1Char('\t')},  {"Semicolon", QLatin1Char(';')},
        {"Comma", QLatin1Char(',')},    {"ab", QLatin1Char(',')},    {"<AUTO>", QLatin1Char('\t')},
        {"'", std::nullopt},            {"é", std::nullopt},         {"€", std::nullopt},
    };
    for (const Case& c : cases) {
        VTError error;
        const std::optional<QChar> got =
            CSVVirtualTableCreator::separatorForChoice(QString::fromUtf8(c.choice), copy, &error);
        EXPECT_EQ(got, c.separator) << c.choice;
        EXPECT_EQ(error.isSet(), !c.separator.has_value()) << c.choice;
    }
}

TEST_F(CSVVirtualTableTest, TheDetectorCountsWholeCharacters)
{
    struct Case
    {
        const char* text;
        // With no separator in the text the comma is expected. One comma and one tab give the
        // comma, and one tab and one semicolon give the tab.
        QChar expected;
    };
    // In the last case a count over low bytes would see three commas against one semicolon and
    // answer with the comma.
    const Case cases[]{
        {"a,b,c\n", QLatin1Char(',')},   {"a;b;c\n1;2;3\n", QLatin1Char(';')}, {"a\tb\n", QLatin1Char('\t')},
        {"abc\n", QLatin1Char(',')},     {"a,b\ta\n", QLatin1Char(',')},       {"a\tb;c\n", QLatin1Char('\t')},
        // U+012C and U+013B share their low bytes with "," and ";": they are letters.
        {"\xC4\xAC\xC4\xAC\xC4\xAC;x\n", QLatin1Char(';')},
    };
    for (const Case& c : cases) {
        const QString path = write(QStringLiteral("d.csv"), c.text);
        EXPECT_EQ(VTCSVSeperatorDetector(path).detectSeperator(), c.expected) << c.text;
    }
}

TEST_F(CSVVirtualTableTest, NamesAndPathsAreQuoted)
{
    // The name goes in double quotes and the path in single quotes, where a quote inside is
    // doubled: /tmp/it's becomes '/tmp/it''s'.
    EXPECT_EQ(CSVVirtualTableCreator::statement(QStringLiteral("my orders"), QStringLiteral("/tmp/it's"),
                                                QLatin1Char(';')),
              "CREATE VIRTUAL TABLE \"my orders\" USING CSVFILE( '/tmp/it''s', 'UTF-8', ';');");
    const QString csv = write(QStringLiteral("o.csv"), "id,total\n1,2\n");
    ASSERT_TRUE(create(csv, QStringLiteral("my orders"), CSVVirtualTableCreator::UTF8, QStringLiteral("Comma")));
    // A keyword as table name parses only when it is quoted. Both tables are declared over the
    // same source, so the query gives 2 twice.
    ASSERT_TRUE(create(csv, QStringLiteral("select"), CSVVirtualTableCreator::UTF8, QStringLiteral("Comma")));
    EXPECT_EQ(query(QStringLiteral("SELECT total FROM \"my orders\" UNION ALL SELECT total FROM \"select\"")),
              (QStringList{"2", "2"}));
}

TEST_F(CSVVirtualTableTest, TheCopyIsPrivateAndOutlivesTheConnection)
{
    const QString csv = write(QStringLiteral("o.csv"), "id,total\n1,2\n");
    QString copy;
    ASSERT_TRUE(create(csv, QStringLiteral("o"), CSVVirtualTableCreator::AutoDetect, QStringLiteral("<Auto>"), nullptr,
                       &copy));
    const QFileInfo folder(QFileInfo(copy).path());
    // Every permission bit for group and others; neither the folder nor the copy may have one of
    // them set.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                                            | QFileDevice::ExeOther;
    EXPECT_EQ(folder.permissions() & others, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(copy).permissions() & others, QFileDevice::Permissions());
    // A folder of the user's data, not the temporary folder that a restart empties.
    EXPECT_TRUE(copy.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)))
        << copy.toStdString();
    db->close();
    // With the source gone and the connection new, the rows read below can come only from the
    // copy.
    ASSERT_TRUE(QFile::remove(csv));
    db = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("csv.db")));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->registerCSVFileModule());
    EXPECT_EQ(query(QStringLiteral("SELECT id, total FROM o")), QStringList{"1|2"});
}

TEST_F(CSVVirtualTableTest, FailuresSendNothing)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int encoding;
        const char* separator;
    };
    // The first file is valid UTF-8 and fails only because ASCII was chosen; the byte FF occurs in
    // no UTF-8 text.
    const Case cases[]{
        {"not ASCII", "id\n\xC3\xA9\n", CSVVirtualTableCreator::ASCII, ","},
        {"not UTF-8", "id\n\xFF\xFE\xFD\n", CSVVirtualTableCreator::UTF8, ","},
        {"quote separator", "id\n1\n", CSVVirtualTableCreator::UTF8, "'"},
        {"empty file", "", CSVVirtualTableCreator::UTF8, ","},
    };
    for (const Case& c : cases) {
        const QString csv = write(QStringLiteral("bad.csv"), c.bytes);
        VTError error;
        EXPECT_FALSE(create(csv, QStringLiteral("bad"), c.encoding, QString::fromUtf8(c.separator), &error)) << c.name;
        EXPECT_TRUE(error.isSet()) << c.name;
        // A failure must come before the CREATE statement takes effect, so the schema may hold no
        // trace of the table.
        EXPECT_TRUE(query(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'bad'")).isEmpty()) << c.name;
    }
    VTError error;
    EXPECT_FALSE(create(dir.filePath(QStringLiteral("missing.csv")), QStringLiteral("m"),
                        CSVVirtualTableCreator::AutoDetect, QStringLiteral("<Auto>"), &error));
    EXPECT_TRUE(error.isSet());
}

TEST_F(CSVVirtualTableTest, RandomFilesEndInATableOrAnError)
{
    // Mutations of a small valid file: every outcome is a readable table or a reported
    // error, never a crash or a table that cannot be read.
    const QByteArray seed("id;name,city\t\"x\"\n1;\"A;b\",\xC3\xA9\t2\n\xEF\xBB\xBFz\r\n");
    // The fixed seed gives the same sequence on each run, so that a failing round can be repeated.
    QRandomGenerator random(4711);
    const char* separators[] = {"<Auto>", ",", "Tab", "Semicolon", "|", "\""};
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = seed;
        const int mutations = 1 + random.bounded(6);
        for (int m = 0; m < mutations; ++m) {
            // One past the last byte is a valid draw: an insertion there appends, while the other
            // two mutations leave the bytes alone.
            const int at = random.bounded(static_cast<int>(bytes.size()) + 1);
            switch (random.bounded(3)) {
            case 0:
                bytes.insert(at, static_cast<char>(random.bounded(256)));
                break;
            case 1:
                if (at < bytes.size())
                    bytes.remove(at, 1);
                break;
            default:
                if (at < bytes.size())
                    bytes[at] = static_cast<char>(random.bounded(256));
            }
        }
        const QString csv = write(QStringLiteral("random.csv"), bytes);
        // Tables of earlier rounds stay in the database, so each round needs a name of its own.
        const QString name = QStringLiteral("r%1").arg(round);
        VTError error;
        if (create(csv, name, random.bounded(4), QString::fromLatin1(separators[random.bounded(6)]), &error)) {
            auto cursor = db->executeQuery(QStringLiteral("SELECT * FROM %1").arg(name));
            ASSERT_NE(cursor, nullptr) << round;
            // Reads to the end, since damage late in the file shows only when the module gets to
            // that row.
            while (cursor->next()) {
            }
        } else {
            EXPECT_TRUE(error.isSet()) << round;
        }
    }
}
