/*
 * Checks the table, view, column and index model objects, mostly in memory and partly against a
 * real SQLite database. One list of awkward names drives both the escaping test and a round trip
 * through CREATE TABLE, so the expected quoting is also proved by the engine. Other tests cover
 * cutting the SELECT out of a view's SQL, the rules for virtual and modifiable tables, lookup and
 * update rules for columns, index editing, and the text shown for cell values. Tests that need a
 * connection use the database fixture; the others build their objects directly.
 */
#include "SQLTableIndexColumn.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTestDatabase.h"
#include "VTException.h"
#include "VTResourceLoader.h"

#include <QSet>
#include <QUuid>

#include <sqlite3.h>

#include <random>

namespace {

// A raw name and the exact form it must take inside SQL.
struct NameCase
{
    const char* name;
    const char* escaped;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

// A name stays bare when it is made of ASCII letters, digits and underscores, does not start with
// a digit and is not a keyword in any letter case. Anything else is wrapped in double quotes with
// inner ones doubled, so a"b becomes "a""b". Quotes or brackets already in the name count as
// ordinary characters, which is why "actor" comes out with three quotes on each side. The empty
// name becomes a bare pair of quotes.
const NameCase NameCases[] = {
    {"actor", "actor"},
    {"_id9", "_id9"},
    {"first name", "\"first name\""},
    {"[first name]", "\"[first name]\""},
    {"\"actor\"", "\"\"\"actor\"\"\""},
    {"2019", "\"2019\""},
    {"1st", "\"1st\""},
    {"a\"b", "\"a\"\"b\""},
    {"x]", "\"x]\""},
    {"[x", "\"[x\""},
    {"`x`", "\"`x`\""},
    {"it's", "\"it's\""},
    {"order", "\"order\""},
    {"Select", "\"Select\""},
    {"SELECT", "\"SELECT\""},
    {"名前", "\"名前\""},
    {"café", "\"café\""},
    {"", "\"\""},
    {"\"", "\"\"\"\""},
};

std::shared_ptr<SQLiteTableColumn> makeColumn(const QString& name, bool primaryKey = false)
{
    auto column = std::make_shared<SQLiteTableColumn>();
    column->setName(name);
    column->setIsPrimaryKey(primaryKey);
    return column;
}

// Builds a view from its SQL alone. The name is fixed to v, even where the SQL names the view
// differently, since the tests read only the statement text.
std::shared_ptr<SQLiteTable> makeView(const QString& sql)
{
    auto view = std::make_shared<SQLiteTable>();
    view->setName(QStringLiteral("v"));
    view->setIsView(true);
    view->setOrigionalSQL(sql);
    return view;
}

} // namespace

class SQLiteTableEscapeTest : public ::testing::TestWithParam<NameCase> {};

// Unescaping has to return the original for both bare and quoted results, so the two functions are
// tested as exact inverses.
TEST_P(SQLiteTableEscapeTest, QuotesOnlyWhatNeedsQuotingAndUnquotesExactly)
{
    const QString name = QString::fromUtf8(GetParam().name);
    const QString escaped = SQLiteTable::escapeTableNamed(name);
    EXPECT_EQ(escaped, QString::fromUtf8(GetParam().escaped));
    EXPECT_EQ(SQLiteTable::unescapeTableNamed(escaped), name);
}

INSTANTIATE_TEST_SUITE_P(Names, SQLiteTableEscapeTest, ::testing::ValuesIn(NameCases));

// A null name is not the same as an empty one: null stays null, while "" in the table above is
// quoted.
TEST(SQLiteTableTest, NullNameStaysNullAndMalformedQuotingIsLeftAlone)
{
    EXPECT_TRUE(SQLiteTable::escapeTableNamed(QString()).isNull());
    // Text that is not a well-formed quoted name comes back unchanged: an inner quote that is not
    // doubled, a lone quote that cannot be both opening and closing, and square brackets, which
    // unescaping does not treat as quoting.
    EXPECT_EQ(SQLiteTable::unescapeTableNamed(QStringLiteral("\"a\"b\"")), QStringLiteral("\"a\"b\""));
    EXPECT_EQ(SQLiteTable::unescapeTableNamed(QStringLiteral("\"")), QStringLiteral("\""));
    EXPECT_EQ(SQLiteTable::unescapeTableNamed(QStringLiteral("[a b]")), QStringLiteral("[a b]"));
}

// Compares the bundled keyword list with the one compiled into the linked SQLite. Set equality
// catches both a missing and a surplus word, so the resource has to be updated when the library
// gains keywords; otherwise a new one would go unquoted.
TEST(SQLiteTableTest, KeywordResourceMatchesTheLibrary)
{
    QSet<QString> library;
    for (int i = 0; i < sqlite3_keyword_count(); ++i) {
        const char* word = nullptr;
        int length = 0;
        ASSERT_EQ(sqlite3_keyword_name(i, &word, &length), SQLITE_OK);
        // The library does not terminate the word with a null character, so the returned length is
        // required here.
        library.insert(QString::fromUtf8(word, length));
    }
    QSet<QString> resource;
    for (const QVariant& word : VTResourceLoader::propertyList(QStringLiteral("SQLiteSQLKeywords")).toList())
        resource.insert(word.toString());
    EXPECT_EQ(resource, library);
    EXPECT_TRUE(SQLiteTable::isKeyword(QStringLiteral("order")));
    EXPECT_FALSE(SQLiteTable::isKeyword(QStringLiteral("actor")));
}

// GoogleTest does not allow TEST and TEST_F under one suite name, so the tests that need a
// database have a suite separate from SQLiteTableTest. The base class supplies db, run and scalar.
class SQLiteTableDatabaseTest : public SQLiteTestDatabase {};

TEST_F(SQLiteTableDatabaseTest, EveryEscapedNameRoundTripsThroughTheDatabase)
{
    int created = 0;
    for (const NameCase& c : NameCases) {
        const QString name = QString::fromUtf8(c.name);
        // SQLite compares table names without regard to case, so Select and SELECT would collide;
        // the counter makes them t13Select and t14SELECT. It also gives the empty name a usable
        // table name, t17. The column keeps the raw name, so that is where the unprefixed form is
        // tested.
        const QString table = QStringLiteral("t") + QString::number(created++) + name;
        // The two-argument form of arg fills both places in one pass, so text inserted for the
        // table name is never taken for a placeholder.
        const QString sql = QStringLiteral("CREATE TABLE %1 (%2 INTEGER)")
                                .arg(SQLiteTable::escapeTableNamed(table), SQLiteTable::escapeTableNamed(name));
        ASSERT_TRUE(db->executeUpdate(sql)) << sql.toStdString() << ": " << db->lastErrorMessage().toStdString();
        auto info = db->executeQuery(QStringLiteral("PRAGMA table_info(%1)").arg(SQLiteTable::escapeTableNamed(table)));
        ASSERT_TRUE(info && info->next()) << table.toStdString();
        EXPECT_EQ(info->value(QStringLiteral("name")).toString(), name);
        // The name is bound as a value here, so it is compared unescaped with what SQLite stored.
        auto stored = db->executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"), {table});
        ASSERT_TRUE(stored && stored->next());
        EXPECT_EQ(stored->value(0).toInt(), 1) << table.toStdString();
    }
}

// The body starts after the first AS that is a keyword of the head. An "as" inside a quoted or
// bracketed name, a comment or the column list does not count, and later ones, as in "a AS b",
// stay in the body. Blanks around the body are trimmed.
TEST(SQLiteTableTest, ViewBodyStartsAfterTheHead)
{
    const struct
    {
        const char* sql;
        const char* body;
    } cases[] = {
        {"CREATE VIEW v AS SELECT a AS b FROM t", "SELECT a AS b FROM t"},
        {"CREATE VIEW v AS\r\nSELECT a AS b FROM t", "SELECT a AS b FROM t"},
        {"CREATE VIEW \"as\" (x, y) AS SELECT 1, 2", "SELECT 1, 2"},
        {"create temp view if not exists main.[my as view] as select 'as' as \"as\"", "select 'as' as \"as\""},
        {"CREATE VIEW /* as */ v -- as\n AS  SELECT 1 ", "SELECT 1"},
        {"CREATE VIEW `a``s` (\"x(\", y) AS WITH c AS (SELECT 1) SELECT * FROM c", "WITH c AS (SELECT 1) SELECT * FROM c"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> body = makeView(QString::fromUtf8(c.sql))->origionalSQLViewStatement();
        ASSERT_TRUE(body.has_value()) << c.sql;
        EXPECT_EQ(*body, QString::fromUtf8(c.body)) << c.sql;
    }
    // No body is reported when the head has no AS, when the column list is never closed so that
    // the AS lies inside it, or when there is no SQL at all.
    EXPECT_FALSE(makeView(QStringLiteral("CREATE VIEW v SELECT 1"))->origionalSQLViewStatement().has_value());
    EXPECT_FALSE(makeView(QStringLiteral("CREATE VIEW v (a AS SELECT 1"))->origionalSQLViewStatement().has_value());
    EXPECT_FALSE(makeView(QString())->origionalSQLViewStatement().has_value());

    // Asking a plain table for its view statement is a caller error and raises, unlike a view
    // whose SQL cannot be read.
    SQLiteTable table;
    EXPECT_THROW((void)table.origionalSQLViewStatement(), VTException);
}

TEST_F(SQLiteTableDatabaseTest, ViewBodyOfAStoredViewRunsAsItsSelect)
{
    run(QStringLiteral("CREATE TABLE t (a)"));
    run(QStringLiteral("INSERT INTO t VALUES (7)"));
    run(QStringLiteral("CREATE VIEW \"my view\" (x) AS SELECT a AS b FROM t"));
    // The SQL is read back from sqlite_master, so the extraction is tested on text as SQLite
    // stores it, and the body is then run as a query of its own.
    auto view = makeView(scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view'")).toString());
    const std::optional<QString> body = view->origionalSQLViewStatement();
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, QStringLiteral("SELECT a AS b FROM t"));
    EXPECT_EQ(scalar(*body).toInt(), 7);
}

// Virtual here is narrower than in SQLite: an fts4 table does not count and stays modifiable. The
// module name is matched without regard to case and across a line break, and setting null details
// clears the state again.
TEST(SQLiteTableTest, OnlyCsvFileTablesAreVirtual)
{
    SQLiteTable table;
    table.setName(QStringLiteral("people"));
    table.setVirtualModDetails(QStringLiteral("using\nCsvFile(filename='/tmp/p.csv')"));
    EXPECT_TRUE(table.isVirtual());
    EXPECT_FALSE(table.canBeModified());
    table.setVirtualModDetails(QStringLiteral("USING fts4(body)"));
    EXPECT_FALSE(table.isVirtual());
    EXPECT_TRUE(table.canBeModified());
    table.setVirtualModDetails(QString());
    EXPECT_FALSE(table.isVirtual());
}

// Letter case matters for some of these: SQLITE_MASTER is refused in capitals, yet Sqlite_stat1
// with a capital S is modifiable while sqlite_stat1 is not. The underscore counts too, so
// sqlitedata is an ordinary table.
TEST(SQLiteTableTest, SystemTablesCannotBeModified)
{
    const struct
    {
        const char* name;
        bool modifiable;
    } cases[] = {{"", true},          {"actor", true},        {"SQLITE_MASTER", false}, {"sqlite_sequence", false},
                 {"sqlite_stat1", false}, {"Sqlite_stat1", true}, {"sqlitedata", true}};
    for (const auto& c : cases) {
        SQLiteTable table;
        table.setName(QString::fromUtf8(c.name));
        EXPECT_EQ(table.canBeModified(), c.modifiable) << c.name;
    }
}

TEST(SQLiteTableTest, LabelsDropsAndImages)
{
    SQLiteTable table;
    // A keyword is chosen so that the label, which shows the raw name, and the query and drop
    // text, which quote it, are visibly different.
    table.setName(QStringLiteral("order"));
    EXPECT_EQ(table.displayName(), QStringLiteral("Table: order"));
    EXPECT_EQ(table.nameForQuery(), QStringLiteral("\"order\""));
    EXPECT_EQ(table.generateDrop(), QStringLiteral("DROP TABLE \"order\";"));
    EXPECT_FALSE(table.image().pixmap(16, 16).isNull());
    table.setIsView(true);
    EXPECT_EQ(table.displayName(), QStringLiteral("View: order"));
    EXPECT_EQ(table.generateDrop(), QStringLiteral("DROP VIEW \"order\";"));
    table.setVirtualModDetails(QStringLiteral("USING csvfile(x)"));
    EXPECT_FALSE(table.image().pixmap(16, 16).isNull());
    // Comparing rendered pixels shows that the icon really changes with the kind of object; a
    // default table serves as the reference.
    EXPECT_NE(table.image().pixmap(16, 16).toImage(), SQLiteTable().image().pixmap(16, 16).toImage());
}

TEST(SQLiteTableTest, AbstractOperationsRaise)
{
    SQLNameForQueryObject base;
    try {
        (void)base.nameForQuery();
        // Reached only if the call returns normally, so a missing exception cannot pass unnoticed.
        FAIL();
    } catch (const VTException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("You must override nameForQuery in a subclass"));
    }
    SQLObject object;
    try {
        (void)object.displayName();
        FAIL();
    } catch (const VTException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Subclasses need to overwrite this method"));
    }
    EXPECT_THROW((void)object.generateDrop(), VTException);
    EXPECT_THROW((void)object.nameForQuery(), VTException);
}

TEST(SQLiteTableTest, ColumnsAreFoundByExactName)
{
    auto table = std::make_shared<SQLiteTable>();
    auto id = makeColumn(QStringLiteral("id"), true);
    auto name = makeColumn(QStringLiteral("first name"));
    id->setParentTable(table);
    // Two columns are deliberately called id. Lookup must return the first one, and columnNames
    // must list the name once, although the description further down still counts three columns.
    table->setColumns({id, name, makeColumn(QStringLiteral("id"))});
    EXPECT_EQ(table->getColumnByName(QStringLiteral("id")), id);
    EXPECT_EQ(table->getColumnByName(QStringLiteral("ID")), nullptr);
    const QStringList names = table->columnNames();
    // Compared as sets because the order of the names is not part of the expectation. A set would
    // hide a repeated name, hence the separate size check.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>({QStringLiteral("id"), QStringLiteral("first name")}));
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(id->parentTable(), table);
    EXPECT_EQ(name->nameForQuery(), QStringLiteral("\"first name\""));

    EXPECT_FALSE(table->hasUniqueColumn());
    auto index = std::make_shared<SQLiteTableIndex>();
    index->setUnique(true);
    table->setIndexes({index});
    EXPECT_TRUE(table->hasUniqueColumn());
    // The indexes are removed first so that the next positive answer can come only from the
    // primary key.
    table->setIndexes({});
    table->setPrimaryKeys({id});
    EXPECT_TRUE(table->hasUniqueColumn());

    // Either property is enough to block updates: id is a primary key, and name is blocked once it
    // becomes auto-increment.
    EXPECT_FALSE(id->canBeUpdated());
    EXPECT_TRUE(name->canBeUpdated());
    name->setAutoIncrement(true);
    EXPECT_FALSE(name->canBeUpdated());
    EXPECT_EQ(id->description(), QStringLiteral("Column: id Type:  IsPrimaryKey: YES Unique: NO"));
    EXPECT_TRUE(table->description().startsWith(QStringLiteral("Table: \nRow Count: 0 rows, Column Count: 3\nColumns:\n")));
    table->setRowCount(42);
    EXPECT_EQ(table->rowCount(), 42);
}

TEST(SQLiteTableTest, IndexListsItsColumnsForDisplay)
{
    SQLiteTableIndex index;
    SQLiteTableColumn last;
    last.setName(QStringLiteral("last_name"));
    SQLiteTableColumn first;
    first.setName(QStringLiteral("first_name"));
    index.addColumn(last, QStringLiteral("DESC"), QStringLiteral("NOCASE"));
    // Null order and collation are simply left out of the display text, without stray blanks or a
    // COLLATE keyword.
    index.addColumn(first, QString(), QString());
    EXPECT_EQ(index.numberOfColumns(), 2);
    EXPECT_EQ(index.columnDisplay(), QStringLiteral("last_name COLLATE NOCASE DESC, first_name"));

    // Taken before the edits below; its size is checked at the end to show that deleting a column
    // does not shrink a list already handed out.
    const auto before = index.indexColumns();
    index.renameColumn(QStringLiteral("first_name"), QStringLiteral("given name"));
    // Renaming matches the exact name, so LAST_NAME leaves last_name as it was and raises no
    // error.
    index.renameColumn(QStringLiteral("LAST_NAME"), QStringLiteral("nothing"));
    EXPECT_EQ(index.columnAtIndex(1)->name(), QStringLiteral("given name"));
    EXPECT_EQ(index.columnAtIndex(1)->nameForQuery(), QStringLiteral("\"given name\""));
    EXPECT_EQ(index.columnAtIndex(0)->name(), QStringLiteral("last_name"));
    index.deleteColumnAtIndex(0);
    EXPECT_EQ(index.columnDisplay(), QStringLiteral("given name"));
    EXPECT_EQ(before.size(), 2) << "a list read earlier keeps its contents";
}

TEST(SQLiteTableTest, CellValuesDisplayByKind)
{
    QByteArray uuid = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Byte 6 decides whether a 16-byte blob is shown as a UUID. 0x4A has the 0x40 bit set and
    // qualifies; 0x1A lacks it and gets the general form that ends in the byte count. A blob of 15
    // bytes gets that form too, even with the same byte 6.
    uuid[6] = char(0x4A);
    QByteArray notUuid = uuid;
    notUuid[6] = char(0x1A);
    EXPECT_EQ(SQLiteTableColumn::displayForValue(qint64(42)), QStringLiteral("42"));
    EXPECT_EQ(SQLiteTableColumn::displayForValue(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(SQLiteTableColumn::displayForValue(QStringLiteral("text")), QStringLiteral("text"));
    EXPECT_EQ(SQLiteTableColumn::displayForValue(uuid), QStringLiteral("00112233-4455-4A77-8899-AABBCCDDEEFF"));
    EXPECT_TRUE(SQLiteTableColumn::displayForValue(notUuid).endsWith(QStringLiteral("; 16 bytes")));
    EXPECT_TRUE(SQLiteTableColumn::displayForValue(uuid.left(15)).endsWith(QStringLiteral("; 15 bytes")));
    EXPECT_EQ(SQLiteTableColumn::displayForValue(QVariant()), QStringLiteral("<null>"));
    // Every such blob reads as Qt spells the UUID of those bytes, in upper case.
    std::mt19937 random(6);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(16, '\0');
        for (char& b : bytes)
            b = char(random() & 0xff);
        // Sets the deciding bit and leaves the others random, so 0x1A becomes 0x5A and 0x93
        // becomes 0xD3. Blobs with a high digit other than 4 are therefore expected to read as
        // UUIDs too.
        bytes[6] = char(bytes.at(6) | 0x40);
        // Qt writes UUIDs in lower case, so its text is raised to upper case before comparing. The
        // hex dump identifies the blob on failure.
        EXPECT_EQ(SQLiteTableColumn::displayForValue(bytes),
                  QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper())
            << bytes.toHex().constData();
    }
}
