#include "SchemaLoadingSupport.h"

#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteTableColumn.h"

using namespace SchemaLoadingSupport;

TEST_F(SchemaLoadingTest, NameSetsAreDistinctAndSortedIgnoringCase)
{
    open();
    // A temporary table may share a name with a main one that differs only in case.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TEMP TABLE artist (x)")));
    VTError error;
    ASSERT_TRUE(doc->loadSchema(&error)) << error.localizedDescription().toStdString();

    EXPECT_EQ(doc->internalTableNames(),
              (QStringList{"Album", "AlbumView", "Artist", "artist", "Pairs", "Track"}));
    // "AlbumId" and "ArtistId" occur in several tables and are kept once; "Title" and
    // "title" differ in case and are both kept.
    EXPECT_EQ(doc->internalColumnNames(),
              (QStringList{"a", "AlbumId", "ArtistId", "b", "c", "Name", "Title", "title", "TrackId", "x"}));
    EXPECT_EQ(doc->sqliteTableNames(), doc->internalTableNames());
    EXPECT_EQ(doc->sqliteColumnNames(), doc->internalColumnNames());
    EXPECT_EQ(doc->tableNames(), doc->internalTableNames());
    EXPECT_EQ(doc->columnNames(), doc->internalColumnNames());
    EXPECT_TRUE(doc->userFunctions().isEmpty());
}

TEST_F(SchemaLoadingTest, TableLookupsIgnoreCaseAndAnswerEmptyForUnknownTables)
{
    open();
    ASSERT_NE(doc->tableFromTableName(QStringLiteral("ALBUM")), nullptr);
    EXPECT_EQ(doc->tableFromTableName(QStringLiteral("ALBUM"))->name(), QStringLiteral("Album"));
    EXPECT_EQ(doc->tableFromTableName(QStringLiteral("albumview"))->name(), QStringLiteral("AlbumView"));
    EXPECT_EQ(doc->tableFromTableName(QStringLiteral("Nothing")), nullptr);

    struct Case
    {
        const char* name;
        QString table;
        QStringList columns;
        QStringList primaryKey;
    };
    const QList<Case> cases{
        // Plain string order: upper case before lower case.
        {"upper-case name of a table", QStringLiteral("TRACK"), {"AlbumId", "TrackId", "title"}, {"TrackId"}},
        {"lower-case name", QStringLiteral("album"), {"AlbumId", "ArtistId", "Title"}, {"AlbumId"}},
        // The key is declared (b, a) and answered as a set.
        {"two-column key", QStringLiteral("PAIRS"), {"a", "b", "c"}, {"a", "b"}},
        {"view", QStringLiteral("AlbumView"), {"Name", "Title"}, {}},
        {"no such table", QStringLiteral("Missing"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc->sqliteColumnsInTable(c.table), c.columns);
        EXPECT_EQ(doc->sqlitePrimaryKeyColumnsInTable(c.table), c.primaryKey);
    }
}

TEST_F(SchemaLoadingTest, SchemaOrderListsAndKeywords)
{
    open();
    const QList<std::shared_ptr<SQLiteTable>> tables = doc->tables();
    ASSERT_EQ(tables.size(), 5);
    QStringList names;
    for (const auto& table : tables)
        names << table->name();
    EXPECT_EQ(doc->tableAndViewNames(), names);
    EXPECT_EQ(doc->sqliteTables(), tables);

    QStringList keywords;
    for (const auto& table : tables) {
        if (!keywords.contains(table->name()))
            keywords << table->name();
        for (const auto& column : table->columns())
            if (!keywords.contains(column->name()))
                keywords << column->name();
    }
    EXPECT_EQ(doc->generateKeywords(), keywords);
    EXPECT_EQ(doc->generateKeywords().count(QStringLiteral("AlbumId")), 1);
    EXPECT_TRUE(doc->generateKeywords().contains(QStringLiteral("title")));
    EXPECT_TRUE(doc->generateKeywords().contains(QStringLiteral("Title")));

    // The back-ends reach the same answers through the connection details.
    const auto details = doc->databaseConnectionDetails();
    ASSERT_NE(details->delegate(), nullptr);
    EXPECT_EQ(details->database(), doc->database());
    EXPECT_EQ(details->delegate()->sqlitePrimaryKeyColumnsInTable(QStringLiteral("pairs")), (QStringList{"a", "b"}));
}

TEST_F(SchemaLoadingTest, DatabaseSchemaTextListsTablesAndViewsBeforeIndexesAndTriggers)
{
    open();
    QString expected;
    for (const QString& statement : fixtureStatements())
        expected += statement + QStringLiteral(";\r\n");
    EXPECT_EQ(SQLiteDocument::generateDatabaseSchema(*doc->database()), expected);

    // A later index still follows every table and view.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE INDEX TrackAlbum ON Track(AlbumId)")));
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE Later (z)")));
    const QString text = SQLiteDocument::generateDatabaseSchema(*doc->database());
    EXPECT_LT(text.indexOf(QStringLiteral("CREATE TABLE Later")), text.indexOf(QStringLiteral("CREATE INDEX AlbumArtist")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("CREATE INDEX TrackAlbum ON Track(AlbumId);\r\n")));
}

TEST_F(SchemaLoadingTest, NameSetsChangeOnlyWithALoad)
{
    open();
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TABLE Genre (GenreId INTEGER PRIMARY KEY)")));
    EXPECT_FALSE(doc->internalTableNames().contains(QStringLiteral("Genre")));
    EXPECT_TRUE(doc->sqliteColumnsInTable(QStringLiteral("Genre")).isEmpty());

    doc->reloadSchema(true);
    EXPECT_FALSE(doc->internalTableNames().contains(QStringLiteral("Genre")));

    doc->reloadSchema(false);
    EXPECT_TRUE(doc->internalTableNames().contains(QStringLiteral("Genre")));
    EXPECT_EQ(doc->sqliteColumnsInTable(QStringLiteral("GENRE")), QStringList{"GenreId"});
}

// Tables with the same columns share one list; a table with columns of its own has them
// made when asked for. Both answer in plain string order.
TEST_F(SchemaLoadingTest, ColumnsOfSharedAndOwnListsComeSorted)
{
    open({QStringLiteral("CREATE TABLE m1 (z, a)"), QStringLiteral("CREATE TABLE m2 (z, a)"),
          QStringLiteral("CREATE TABLE solo (y, B)")});
    EXPECT_EQ(doc->sqliteColumnsInTable(QStringLiteral("m1")), (QStringList{"a", "z"}));
    EXPECT_EQ(doc->sqliteColumnsInTable(QStringLiteral("M2")), (QStringList{"a", "z"}));
    EXPECT_EQ(doc->sqliteColumnsInTable(QStringLiteral("solo")), (QStringList{"B", "y"}));
}
