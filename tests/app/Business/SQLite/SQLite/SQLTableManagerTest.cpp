/*
 * Checks the SQL text that SQLTableManager writes, first single values as literals and then whole
 * dumps of a database. The literal tests run from a table of cases and expect MySQL escaping, with
 * a second check that a quoted text cannot end early. The dump tests fill the fixture's database,
 * ask for the structure alone or with rows, and compare the text exactly or search it for
 * statements. The largest test replays the dumped structure of a sample database into the empty
 * one and compares both schemas, then counts INSERT statements against the rows of each table.
 */
#include "SQLTableManager.h"
#include "SQLiteTable.h"
#include "SQLiteTestDatabase.h"
#include "TestSupport.h"

#include <QSet>

namespace {

struct LiteralCase
{
    const char* label;
    QVariant value;
    const char* literal;
};

// GoogleTest finds this overload through the namespace of LiteralCase and prints the label for a
// failing case, where it would otherwise print the raw bytes of the struct.
void PrintTo(const LiteralCase& c, std::ostream* os)
{
    *os << c.label;
}

// Whether a quoted literal is one literal: its first unescaped quote is its last character.
bool endsOnlyAtItsLastCharacter(const QString& literal)
{
    if (literal.size() < 2 || literal.front() != QLatin1Char('\''))
        return false;
    for (qsizetype i = 1; i < literal.size(); ++i) {
        // A backslash takes the next character with it. In 'it\'s' the backslash at index 3 skips
        // the quote at 4, and the quote at 6 is the last character, so the answer is true. In 'a\'
        // the closing quote itself is skipped and the loop runs out, which gives false.
        if (literal.at(i) == QLatin1Char('\\'))
            ++i;
        else if (literal.at(i) == QLatin1Char('\''))
            return i == literal.size() - 1;
    }
    return false;
}

// type, name, sql of every schema object, SQLite's own left out.
QSet<QString> schemaOf(SQLiteConnection& db)
{
    // A set, because the order of the rows in sqlite_master follows the order of creation, which a
    // replayed dump may change.
    QSet<QString> rows;
    auto cursor = db.executeQuery(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    while (cursor && cursor->next()) {
        // Indexes that SQLite makes for constraints have NULL as their sql. It turns into an empty
        // last part here, so they still count by type, name and table.
        rows.insert(QStringList({cursor->value(0).toString(), cursor->value(1).toString(), cursor->value(2).toString(),
                                 cursor->value(3).toString()})
                        .join(QLatin1Char('|')));
    }
    return rows;
}

} // namespace

class SQLTableManagerLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(SQLTableManagerLiteralTest, WritesMySqlLiterals)
{
    const LiteralCase& c = GetParam();
    const QString literal = SQLTableManager::prepareObjectForInsertStatement(c.value);
    EXPECT_EQ(literal, QString::fromUtf8(c.literal));
    // Bytes are left out of this check: their literal begins with X, not with a quote.
    if (c.value.typeId() == QMetaType::QString) {
        EXPECT_TRUE(endsOnlyAtItsLastCharacter(literal)) << literal.toStdString();
    }
}

// The expected texts are mostly raw strings, so their backslashes stand as written. The control
// character case passes its length, 6, because the text holds a zero character that would
// otherwise end it. Empty and null are kept apart: QString("") gives '' and an invalid variant
// gives NULL, while a default QByteArray still counts as bytes and gives X''.
INSTANTIATE_TEST_SUITE_P(
    Values, SQLTableManagerLiteralTest,
    ::testing::Values(LiteralCase{"quote", QStringLiteral("it's"), R"('it\'s')"},
                      LiteralCase{"trailing backslash", QStringLiteral("C:\\dir\\"), R"('C:\\dir\\')"},
                      LiteralCase{"backslash before quote", QStringLiteral("a\\'b"), R"('a\\\'b')"},
                      LiteralCase{"control characters", QString::fromUtf8("a\0b\r\n\x1A", 6), R"('a\0b\r\n\Z')"},
                      LiteralCase{"plain", QStringLiteral("héllo"), "'héllo'"},
                      LiteralCase{"empty text", QString(""), "''"},
                      LiteralCase{"null", QVariant(), "NULL"},
                      LiteralCase{"null pointer", QVariant::fromValue(nullptr), "NULL"},
                      LiteralCase{"bytes", QByteArray::fromHex("0aff"), "X'0aff'"},
                      LiteralCase{"empty bytes", QByteArray(), "X''"},
                      LiteralCase{"integer", qint64(-42), "-42"},
                      LiteralCase{"real", 2.5, "2.5"},
                      LiteralCase{"bool", true, "1"}));

class SQLTableManagerDumpTest : public SQLiteTestDatabase {};

TEST_F(SQLTableManagerDumpTest, StructureOnlyListsTablesThenViews)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    run(QStringLiteral("CREATE VIEW v AS SELECT a FROM t"));
    // The row is there to show that the structure-only dump leaves data out.
    run(QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(SQLTableManager::queryForDatabase(*db, true),
              QStringLiteral("CREATE TABLE t (a);\r\n\r\nCREATE VIEW v AS SELECT a FROM t;\r\n"));
}

TEST_F(SQLTableManagerDumpTest, FullDumpWritesOneInsertPerRow)
{
    run(QStringLiteral("CREATE TABLE t (a, b)"));
    run(QStringLiteral("CREATE TABLE empty (x)"));
    // The four values fill two rows in order: (1, 'x') and (NULL, 'it's'). The expected dump lists
    // the table named empty first although it was created second, and writes no INSERT for it.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, ?), (?, ?)"),
                                  {1, QStringLiteral("x"), QVariant(), QStringLiteral("it's")}));
    EXPECT_EQ(SQLTableManager::queryForDatabase(*db, false),
              QStringLiteral("CREATE TABLE empty (x);\r\n\r\n\r\n"
                             "CREATE TABLE t (a, b);\r\n\r\n"
                             "INSERT INTO 't' ('a','b')  VALUES(1,'x');\r\n"
                             "INSERT INTO 't' ('a','b')  VALUES(NULL,'it\\'s');\r\n\r\n"));
}

TEST_F(SQLTableManagerDumpTest, BlobsAreWrittenAsTheirDescription)
{
    run(QStringLiteral("CREATE TABLE b (data)"));
    // Nine bytes for the first line and six for the second make the 15 of the expected
    // description, which stands in the row without quotes.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO b VALUES (?)"), {QByteArray("%PDF-1.4\n%%EOF\n")}));
    EXPECT_TRUE(SQLTableManager::queryForDatabase(*db, false)
                    .contains(QStringLiteral("INSERT INTO 'b' ('data')  VALUES(application/pdf; 15 bytes);")));
}

TEST_F(SQLTableManagerDumpTest, KeepsUserTablesNamedLikeSqliteAndOddNames)
{
    // The name begins with sqlite but has no underscore after it, so it is a user's table. A
    // filter on the bare prefix would drop it from the dump.
    run(QStringLiteral("CREATE TABLE sqlitedata (a)"));
    run(QStringLiteral("CREATE TABLE \"it's\" (\"col'1\")"));
    // AUTOINCREMENT makes SQLite create its own sqlite_sequence table, which the dump must leave
    // out.
    run(QStringLiteral("CREATE TABLE seq (id INTEGER PRIMARY KEY AUTOINCREMENT)"));
    // Temporary tables are listed in a schema table of their own, apart from sqlite_master.
    run(QStringLiteral("CREATE TEMP TABLE scratch (a)"));
    run(QStringLiteral("INSERT INTO sqlitedata VALUES (1)"));
    run(QStringLiteral("INSERT INTO \"it's\" VALUES (2)"));
    run(QStringLiteral("INSERT INTO seq DEFAULT VALUES"));
    run(QStringLiteral("INSERT INTO scratch VALUES (3)"));

    const QString dump = SQLTableManager::queryForDatabase(*db, false);
    EXPECT_TRUE(dump.contains(QStringLiteral("CREATE TABLE sqlitedata (a);")));
    EXPECT_TRUE(dump.contains(QStringLiteral("INSERT INTO 'sqlitedata' ('a')  VALUES(1);")));
    // Quotes in names are doubled, unlike quotes in values, which get a backslash.
    EXPECT_TRUE(dump.contains(QStringLiteral("INSERT INTO 'it''s' ('col''1')  VALUES(2);"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("INSERT INTO 'seq' ('id')  VALUES(1);")));
    EXPECT_FALSE(dump.contains(QStringLiteral("sqlite_sequence")));
    EXPECT_FALSE(dump.contains(QStringLiteral("scratch")));
}

TEST_F(SQLTableManagerDumpTest, ChinookStructureRecreatesTheSchema)
{
    QString source;
    COPY_TEST_DATA(source, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    auto chinook = SQLiteConnection::databaseWithPath(source);
    ASSERT_TRUE(chinook->open());

    const QString structure = SQLTableManager::queryForDatabase(*chinook, true);
    ASSERT_FALSE(structure.isEmpty());
    VTError error;
    ASSERT_TRUE(db->executeBatch(structure, &error)) << error.domain().toStdString();

    // Every table, view and index (explicit ones and those the constraints make).
    const QSet<QString> expected = schemaOf(*chinook);
    // The fixed number keeps the comparison below from passing with two empty sets, which is what
    // schemaOf gives when its query fails.
    EXPECT_EQ(expected.size(), 23);
    EXPECT_EQ(schemaOf(*db), expected);

    const QString full = SQLTableManager::queryForDatabase(*chinook, false);
    // Compares the first statement alone, cut before its semicolon, because the full dump puts
    // rows between the tables.
    EXPECT_TRUE(full.startsWith(structure.left(structure.indexOf(QLatin1String(";\r\n")))));
    auto counts = chinook->executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    ASSERT_TRUE(counts);
    QStringList tables;
    while (counts->next())
        tables << counts->value(0).toString();
    qint64 totalRows = 0;
    for (const QString& table : tables) {
        auto count = chinook->executeQuery(
            QStringLiteral("SELECT count(*) FROM %1").arg(SQLiteTable::escapeTableNamed(table)));
        ASSERT_TRUE(count && count->next());
        const qint64 rows = count->value(0).toLongLong();
        totalRows += rows;
        // The leading line break ties the match to the start of a line, and the name in quotes
        // followed by a bracket keeps a table from being counted under another whose name begins
        // alike.
        EXPECT_EQ(full.count(QStringLiteral("\r\nINSERT INTO '%1' (").arg(table)), rows) << table.toStdString();
    }
    // The sum catches INSERT statements that belong to no listed table, which the counts by table
    // would miss.
    EXPECT_EQ(full.count(QStringLiteral("  VALUES(")), totalRows);
    // Keeps the counts from agreeing merely because the sample held no rows.
    EXPECT_GT(totalRows, 15000);
}

TEST_F(SQLTableManagerDumpTest, FailedListingGivesAnEmptyDump)
{
    db->close();
    VTError error;
    // With the connection closed the tables cannot be listed. The error passed in stays unset, so
    // a caller learns of this case from the empty text alone.
    EXPECT_EQ(SQLTableManager::queryForDatabase(*db, false, &error), QString());
    EXPECT_FALSE(error.isSet());
}
