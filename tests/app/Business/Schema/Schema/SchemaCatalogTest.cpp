/*
 * Checks a load that reads a whole SQLite schema at once against what SQLite reports and against
 * each table read with statements of its own. Each test builds a database from a script or opens
 * an existing one, then either asks the catalog directly for tables, indexes and triggers or goes
 * through the reader that turns them into model objects. For the comparison, both reads are
 * flattened to lists of strings and matched table by table in one shared order. A counting
 * delegate on the connection shows that the number of statements stays the same as the schema
 * grows.
 */
#include "SQLTableIndexColumn.h"
#include "SQLiteExecutionDelegate.h"
#include "SQLiteSchemaCatalog.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableTrigger.h"
#include "SchemaTestDatabase.h"
#include "TestSupport.h"

#include <atomic>

namespace {

// Tables with every fact the catalog reads: columns with types, defaults and generated
// values, composite and WITHOUT ROWID keys, explicit, unique, partial and expression
// indexes, foreign keys declared both ways, triggers, views, a temporary table and a
// virtual table (whose columns only its own statement reads).
const char* const RichSchema = R"SQL(
CREATE TABLE artist (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE, born DATE DEFAULT '1900');
CREATE TABLE album (
    id INTEGER NOT NULL, artist_id INTEGER REFERENCES artist (id) ON DELETE CASCADE, title VARCHAR(120),
    year INT, double_year INT GENERATED ALWAYS AS (year * 2) VIRTUAL,
    PRIMARY KEY (artist_id, id),
    UNIQUE (title DESC, year),
    FOREIGN KEY (year) REFERENCES years (y) ON UPDATE SET NULL
);
CREATE TABLE years (y INT PRIMARY KEY, label TEXT) WITHOUT ROWID;
CREATE TABLE pair (a INT, b INT, c TEXT, PRIMARY KEY (b, a)) WITHOUT ROWID;
CREATE INDEX album_title ON album (title COLLATE NOCASE DESC, year);
CREATE UNIQUE INDEX artist_lower ON artist (lower(name));
CREATE INDEX album_recent ON album (year) WHERE year > 2000;
CREATE TRIGGER artist_insert AFTER INSERT ON artist BEGIN SELECT 1; END;
CREATE TRIGGER artist_delete BEFORE DELETE ON artist BEGIN SELECT 2; END;
CREATE VIEW album_titles AS SELECT title, year FROM album;
CREATE VIRTUAL TABLE notes USING fts5(body);
CREATE TEMP TABLE scratch (a INTEGER REFERENCES artist (id), b TEXT COLLATE NOCASE);
CREATE INDEX temp.scratch_b ON scratch (b DESC);
CREATE TEMP TRIGGER scratch_insert AFTER INSERT ON scratch BEGIN SELECT 3; END;
)SQL";

// Everything the model holds of a table, as text, so that two reads can be compared.
QStringList facts(const SQLiteTable& table)
{
    // A fact that does not apply is an empty string rather than a missing entry, so the leading
    // entries keep their positions in both lists.
    QStringList result{table.name(), table.isView() ? QStringLiteral("view") : QStringLiteral("table"),
                       table.virtualModDetails(), table.withoutRowId() ? QStringLiteral("without rowid") : QString(),
                       table.clausesOutsideModel().join(QLatin1Char(','))};
    for (const auto& column : table.columns()) {
        // The dash keeps an absent length or default apart from one that is present but empty.
        result << QStringList{column->name(), column->dataType(), column->dataTypeLength().value_or(QStringLiteral("-")),
                              column->defaultValue().value_or(QStringLiteral("-")), column->collation(),
                              QString::number(column->isPrimaryKey()), QString::number(column->allowsNulls()),
                              QString::number(column->autoIncrement()), QString::number(column->isGenerated()),
                              QString::number(column->isIndividuallyUnique())}
                      .join(QLatin1Char('|'));
    }
    // The key is listed again in the order of primaryKeys(), since the flag on each column tells
    // membership but not position.
    QStringList key;
    for (const auto& column : table.primaryKeys())
        key << column->name();
    result << QStringLiteral("key: ") + key.join(QLatin1Char(','));
    for (const auto& group : table.uniqueColumns()) {
        QStringList members;
        for (const auto& entry : group)
            members << entry.column->name() + QLatin1Char(' ') + entry.sortOrder.value_or(QString());
        result << QStringLiteral("unique: ") + members.join(QLatin1Char(','));
    }
    for (const auto& index : table.indexes()) {
        result << QStringList{index->indexName(), QString::number(index->unique()), QString::number(index->isPartial()),
                              QString::number(index->hasExpressions()), index->origionalSQL(), index->columnDisplay()}
                      .join(QLatin1Char('|'));
    }
    // The target is reduced to whether there is one. The two reads build separate table objects,
    // so their pointers could never compare equal.
    for (const auto& foreignKey : table.foreignKeys())
        result << foreignKey->sql() + QStringLiteral(" -> ") + (foreignKey->targetTable() ? QStringLiteral("model") : QString());
    for (const auto& trigger : table.triggers())
        result << trigger->name() + QLatin1Char('|') + trigger->sql();
    return result;
}

// Counts the statements a connection runs.
class StatementCounter : public SQLiteExecutionDelegate
{
public:
    // Counts at the start of an execution, so a statement that fails later is still counted. The
    // counter is atomic and holds whichever thread the call comes on.
    void beganExecution() override { ++count; }
    void finishedExecution() override {}
    std::atomic<int> count{0};
};

class SchemaCatalogTest : public SchemaTestDatabase
{
protected:
    // The load's tables against each table read with statements of its own.
    void expectTheLoadAnswersAsEachTableAlone()
    {
        VTError error;
        const QList<std::shared_ptr<SQLiteTable>> loaded = readSchema(&error);
        // The ASSERT macros return from this helper only, which is why it is void; a caller goes
        // on after a fatal failure here.
        ASSERT_FALSE(error.isSet()) << error.toString().toStdString();
        ASSERT_FALSE(loaded.isEmpty());
        // The results are paired by position, so this order has to be the order of the load: ORDER
        // BY 2, 1 sorts the whole union by type and then name, which puts tables before views. The
        // escaped underscore matches literally and leaves out SQLite's own tables, such as the
        // sqlite_sequence that AUTOINCREMENT creates.
        auto listing = db->executeQuery(
            QStringLiteral("SELECT name, type, sql, 'main' FROM sqlite_master WHERE type IN ('table', 'view') "
                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' UNION ALL "
                           "SELECT name, type, sql, 'temp' FROM sqlite_temp_master WHERE type IN ('table', 'view') "
                           "ORDER BY 2, 1"));
        ASSERT_TRUE(listing);
        QList<QVariantMap> descriptions;
        while (listing->next()) {
            // The schema travels with each description because the foreign keys and triggers are
            // asked for by schema further down.
            descriptions << QVariantMap{{QStringLiteral("tableName"), listing->value(0)},
                                        {QStringLiteral("tableType"), listing->value(1)},
                                        {QStringLiteral("sql"), listing->value(2)},
                                        {QStringLiteral("schema"), listing->value(3)}};
        }
        // Releases the listing before the tables' own statements run on the same connection.
        listing.reset();
        // Guards the pairing by index below, where a shorter load would be read past its end.
        ASSERT_EQ(loaded.size(), descriptions.size());
        // All tables are built before any foreign key is resolved, because the look-up of targets
        // takes the complete list. In the rich schema album sorts before artist, so a single pass
        // would reach album's key while artist did not exist yet.
        QList<std::shared_ptr<SQLiteTable>> alone;
        for (const QVariantMap& description : std::as_const(descriptions)) {
            VTError tableError;
            const auto table = SQLTableManager::processTable(description, *db, &tableError);
            ASSERT_TRUE(table) << tableError.toString().toStdString();
            alone << table;
        }
        for (qsizetype i = 0; i < alone.size(); ++i) {
            const QString schema = descriptions.at(i).value(QStringLiteral("schema")).toString();
            // A view has no foreign keys, but it can have INSTEAD OF triggers, so only this step
            // is skipped for it.
            if (!alone.at(i)->isView()) {
                QList<std::shared_ptr<SQLiteTableForeignKey>> keys;
                VTError keyError;
                ASSERT_TRUE(SQLiteTableForeignKey::foreignKeysForTable(*alone.at(i), schema, alone, *db, &keys,
                                                                       &keyError));
                alone.at(i)->setForeignKeys(keys);
            }
            ASSERT_TRUE(SQLTableManager::loadTriggersForTable(*alone.at(i), *db, schema));
            SCOPED_TRACE(alone.at(i)->name().toStdString());
            EXPECT_EQ(facts(*loaded.at(i)), facts(*alone.at(i)));
        }
    }
};

} // namespace

TEST_F(SchemaCatalogTest, ReadsEveryOrdinaryTableAndViewOfBothSchemas)
{
    run(QString::fromUtf8(RichSchema));
    SQLiteSchemaCatalog catalog;
    catalog.load(*db);

    const SQLiteSchemaCatalog::Table* album = catalog.table(QStringLiteral("main"), QStringLiteral("album"));
    ASSERT_TRUE(album);
    QStringList columns;
    for (const auto& column : album->columns)
        columns << column.name + QLatin1Char(' ') + column.type + QLatin1Char(' ') + QString::number(column.pk);
    EXPECT_EQ(columns, QStringList({"id INTEGER 2", "artist_id INTEGER 1", "title VARCHAR(120) 0", "year INT 0",
                                    "double_year INT 0"}));
    ASSERT_TRUE(album->indexes);
    QStringList indexes;
    for (const auto& index : *album->indexes)
        indexes << index.name;
    // In SQLite's own order, the constraints' own indexes included.
    QStringList listed;
    auto list = db->executeQuery(QStringLiteral("SELECT name FROM pragma_index_list('album')"));
    while (list->next())
        listed << list->value(0).toString();
    list.reset();
    EXPECT_EQ(indexes, listed);
    // Two indexes come from CREATE INDEX, album_title and album_recent, and two are made by SQLite
    // for the composite primary key and the UNIQUE constraint.
    EXPECT_EQ(indexes.size(), 4);
    ASSERT_TRUE(album->foreignKeys);
    ASSERT_EQ(album->foreignKeys->size(), 2);
    // The keys come in the order of declaration: the REFERENCES clause on artist_id stands before
    // the FOREIGN KEY clause on year.
    EXPECT_EQ(album->foreignKeys->at(0).table, QStringLiteral("artist"));
    EXPECT_EQ(album->foreignKeys->at(1).table, QStringLiteral("years"));

    const SQLiteSchemaCatalog::Index* title = catalog.index(QStringLiteral("main"), QStringLiteral("album_title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->sql, QStringLiteral("CREATE INDEX album_title ON album (title COLLATE NOCASE DESC, year)"));
    // Only the declared columns count; the rowid that SQLite keeps at the end of each index entry
    // is not among them.
    ASSERT_EQ(title->keyColumns.size(), 2);
    EXPECT_EQ(title->keyColumns.at(0).name, QStringLiteral("title"));
    EXPECT_TRUE(title->keyColumns.at(0).descending);
    EXPECT_EQ(title->keyColumns.at(0).collation, QStringLiteral("NOCASE"));
    EXPECT_EQ(title->keyColumns.at(1).name, QStringLiteral("year"));
    // The key's positions carry its declared order, which is not the column order.
    const SQLiteSchemaCatalog::Table* pair = catalog.table(QStringLiteral("main"), QStringLiteral("pair"));
    ASSERT_TRUE(pair);
    ASSERT_EQ(pair->columns.size(), 3u);
    EXPECT_EQ(pair->columns[0].pk, 2);
    EXPECT_EQ(pair->columns[1].pk, 1);

    const auto triggers = catalog.triggers(QStringLiteral("main"), QStringLiteral("artist"));
    ASSERT_TRUE(triggers);
    ASSERT_EQ(triggers->size(), 2);
    // The order is that of creation; sorted by name, artist_delete would come first.
    EXPECT_EQ(triggers->at(0).name, QStringLiteral("artist_insert"));
    EXPECT_EQ(triggers->at(1).name, QStringLiteral("artist_delete"));
    // A table without triggers gives a list that is present and empty, which differs from no
    // answer at all.
    ASSERT_TRUE(catalog.triggers(QStringLiteral("main"), QStringLiteral("years")));
    EXPECT_TRUE(catalog.triggers(QStringLiteral("main"), QStringLiteral("years"))->isEmpty());

    const SQLiteSchemaCatalog::Table* view = catalog.table(QStringLiteral("main"), QStringLiteral("album_titles"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->columns.size(), 2);

    // Each schema answers for its own objects only.
    const SQLiteSchemaCatalog::Table* scratch = catalog.table(QStringLiteral("temp"), QStringLiteral("scratch"));
    ASSERT_TRUE(scratch);
    ASSERT_TRUE(scratch->foreignKeys);
    EXPECT_EQ(scratch->foreignKeys->size(), 1);
    EXPECT_FALSE(catalog.table(QStringLiteral("main"), QStringLiteral("scratch")));
    EXPECT_TRUE(catalog.index(QStringLiteral("temp"), QStringLiteral("scratch_b")));
    ASSERT_TRUE(catalog.triggers(QStringLiteral("temp"), QStringLiteral("scratch")));
    EXPECT_EQ(catalog.triggers(QStringLiteral("temp"), QStringLiteral("scratch"))->size(), 1);
    // The same holds for a table that this schema does not contain: main answers with an empty
    // list, and the trigger in temp does not leak into it.
    EXPECT_TRUE(catalog.triggers(QStringLiteral("main"), QStringLiteral("scratch"))->isEmpty());

    // A virtual table is left to a statement of its own; its shadow tables are ordinary.
    EXPECT_FALSE(catalog.table(QStringLiteral("main"), QStringLiteral("notes")));
    EXPECT_TRUE(catalog.table(QStringLiteral("main"), QStringLiteral("notes_content")));
}

TEST_F(SchemaCatalogTest, AViewThatCannotBeReadCostsTheTablesNothing)
{
    // SQLite lets a table be dropped while a view still selects from it, so broken stays in the
    // schema but its columns can no longer be worked out.
    run(QStringLiteral("CREATE TABLE kept (a INTEGER PRIMARY KEY, b TEXT); CREATE INDEX kept_b ON kept (b);"
                       "CREATE TABLE gone (a); CREATE VIEW broken AS SELECT a FROM gone; DROP TABLE gone;"));
    SQLiteSchemaCatalog catalog;
    catalog.load(*db);
    const SQLiteSchemaCatalog::Table* kept = catalog.table(QStringLiteral("main"), QStringLiteral("kept"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->columns.size(), 2);
    ASSERT_TRUE(kept->indexes);
    EXPECT_EQ(kept->indexes->size(), 1);
    EXPECT_FALSE(catalog.table(QStringLiteral("main"), QStringLiteral("broken")));

    // The reader then asks about the view alone and names it.
    VTError error;
    const auto tables = readSchema(&error);
    // The error and the result come together: kept is still returned although the error is set for
    // the view.
    EXPECT_EQ(tables.size(), 1);
    EXPECT_EQ(error.userInfo().value(QStringLiteral("tableNames")).toStringList(), QStringList{"broken"});
}

TEST_F(SchemaCatalogTest, TheLoadAnswersAsEachTableReadAlone)
{
    run(QString::fromUtf8(RichSchema));
    expectTheLoadAnswersAsEachTableAlone();
}

// Names, types and defaults beyond ASCII, tables whose names differ in one such letter only
// read one after the other, and texts that repeat across tables in both kinds.
TEST_F(SchemaCatalogTest, NamesBeyondASCIIAnswerAsEachTableReadAlone)
{
    // The columns ss and ß sit at the same place in two otherwise like tables, and full Unicode
    // case folding would make them equal. The third table repeats the pattern in ASCII, with mass
    // and 'ete', so a text mixed up between the two kinds shows as a difference.
    run(QStringLiteral(
        "CREATE TABLE \"Größe\" (id INTEGER PRIMARY KEY, \"maß\" TEXT DEFAULT 'été', \"名前\" \"ТЕКСТ\"(10), ss INT);"
        "CREATE TABLE \"Grüße\" (id INTEGER PRIMARY KEY, \"maß\" TEXT DEFAULT 'été', \"名前\" \"ТЕКСТ\"(10), ß INT);"
        "CREATE TABLE \"Grosse\" (id INTEGER PRIMARY KEY, mass TEXT DEFAULT 'ete', \"名前\" TEXT);"
        "CREATE UNIQUE INDEX \"Größe_名前\" ON \"Größe\" (\"名前\" COLLATE NOCASE DESC, \"maß\");"
        "CREATE INDEX \"Grüße_名前\" ON \"Grüße\" (\"名前\");"
        "CREATE VIEW \"Übersicht\" AS SELECT \"maß\", \"名前\" FROM \"Größe\";"));
    expectTheLoadAnswersAsEachTableAlone();
}

TEST_F(SchemaCatalogTest, TheLoadOfChinookAnswersAsEachTableReadAlone)
{
    // The macro fills in the path, and the database has to be opened before the helper, which
    // reads through db.
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    open(path);
    expectTheLoadAnswersAsEachTableAlone();
}

// The load's statements are a fixed set: a schema ten times the size takes as many.
TEST_F(SchemaCatalogTest, TheStatementsOfALoadDoNotGrowWithTheSchema)
{
    // Takes the range from up to but not including to. Each table refers to the one before it, so
    // t5 points to t4, while t0 points to itself because std::max keeps the number from going
    // below 0. A later call can therefore refer to tables that an earlier call made.
    const auto addTables = [this](int from, int to) {
        QString script;
        for (int i = from; i < to; ++i) {
            script += QStringLiteral("CREATE TABLE t%1 (id INTEGER PRIMARY KEY, up INTEGER REFERENCES t%2 (id), "
                                     "name TEXT COLLATE NOCASE UNIQUE);"
                                     "CREATE INDEX t%1_name ON t%1 (name DESC);"
                                     "CREATE TRIGGER t%1_insert AFTER INSERT ON t%1 BEGIN SELECT 1; END;"
                                     "CREATE VIEW v%1 AS SELECT id, name FROM t%1;")
                          .arg(i)
                          .arg(std::max(0, i - 1));
        }
        run(script);
    };
    // Returns a value, so it can only use the EXPECT macros; the ASSERT ones need a void function.
    const auto statementsOfALoad = [this](qsizetype expectedObjects) {
        StatementCounter counter;
        // The delegate is set just around the read, so the statements that build the schema are
        // not counted. It has to be cleared before returning, since counter is local and the
        // connection would keep a dangling pointer.
        db->setDelegate(&counter);
        VTError error;
        QList<std::shared_ptr<SQLiteTable>> systemTables;
        const auto tables = readSchema(&error, &systemTables);
        db->setDelegate(nullptr);
        EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
        EXPECT_EQ(tables.size(), expectedObjects);
        return counter.count.load();
    };
    // Every step adds one table and one view, so 3 steps make 6 objects and 30 steps make 60.
    addTables(0, 3);
    const int small = statementsOfALoad(6);
    addTables(3, 30);
    EXPECT_EQ(statementsOfALoad(60), small);
    const auto last = table(QStringLiteral("t29"));
    ASSERT_TRUE(last);
    ASSERT_EQ(last->foreignKeys().size(), 1);
    // Compares pointers: the key must lead to the very object the load made for t28, not to an
    // equal copy.
    EXPECT_EQ(last->foreignKeys().at(0)->targetTable(), table(QStringLiteral("t28")));
    EXPECT_EQ(last->triggers().size(), 1);
    // Only t29_name is counted here; the index SQLite makes for the UNIQUE constraint is not in
    // this list, unlike in the catalog's.
    EXPECT_EQ(last->indexes().size(), 1);
    // The model keeps the collation as a whole clause, whereas the catalog's index columns hold
    // the bare name.
    EXPECT_EQ(last->getColumnByName(QStringLiteral("name"))->collation(), QStringLiteral("COLLATE NOCASE"));
}
