/*
 * Checks how one table row is updated, inserted and read back through SQLiteEditRowHelper, against
 * a real database file. A test builds a helper for a table, either with the values a row was
 * loaded with or with none for a new row, and marks columns as modified the way the sheet would.
 * It compares the generated SQL and its bound values where they matter, calls applyChanges, and
 * then looks in two places: the helper's own columns and the stored rows. Each test starts from
 * the same schema, so ids and row counts can be worked out by hand.
 */
#include "GridBackendsTestSupport.h"
#include "SQLiteEditRowHelper.h"

namespace {

// The person triggers change stamp without the helper's doing, so only a fresh read can show it.
// The one on UPDATE OF name does not fire for its own write to stamp. The view nv can be updated
// only through its trigger, which writes to the lowest matching rowid in nokey. The key of c2
// compares by BINARY while its column compares by NOCASE. Ann is inserted after the triggers
// exist, so her row holds id 1 and stamp 'new'.
const char* const Schema = R"(
    CREATE TABLE person(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, stamp TEXT, "order" TEXT DEFAULT 'first');
    CREATE TRIGGER person_updated AFTER UPDATE OF name ON person
        BEGIN UPDATE person SET stamp = 'touched' WHERE id = NEW.id; END;
    CREATE TRIGGER person_inserted AFTER INSERT ON person
        BEGIN UPDATE person SET stamp = 'new' WHERE id = NEW.id; END;
    CREATE TABLE kv(k TEXT PRIMARY KEY, v TEXT);
    CREATE TABLE nokey(a, b);
    CREATE VIEW nv AS SELECT a, b FROM nokey;
    CREATE TRIGGER nv_u INSTEAD OF UPDATE ON nv
        BEGIN UPDATE nokey SET b = new.b WHERE rowid = (SELECT min(rowid) FROM nokey WHERE a IS old.a AND b IS old.b); END;
    CREATE TABLE c2(k TEXT COLLATE NOCASE, x, PRIMARY KEY(k COLLATE BINARY)) WITHOUT ROWID;
    CREATE TABLE "select"("from" TEXT PRIMARY KEY, "a b" TEXT);
    CREATE TABLE "Äpfel"(k TEXT PRIMARY KEY, v);
    CREATE TABLE "äpfel"(k TEXT PRIMARY KEY, v);
    INSERT INTO person(id, name) VALUES (1, 'Ann');
)";

// Shared steps for building a helper, typing into it and reading it. GoogleTest makes a new
// fixture for each test, so no test sees rows left by another.
class EditRow : public BackendFixture
{
protected:
    // The schema contains Äpfel and äpfel, so it has to be decoded as UTF-8. Read as Latin-1, each
    // umlaut would become two characters and the tables would exist under other names.
    void SetUp() override { openWithSchema(QString::fromUtf8(Schema)); }

    // A back-end as the grid sets it up, with its columns loaded.
    std::shared_ptr<SQLiteEditRowHelper> editor(const QString& table, std::optional<QVariantMap> initial)
    {
        auto helper = std::dynamic_pointer_cast<SQLiteEditRowHelper>(details->createEditRowHelper());
        EXPECT_TRUE(helper);
        helper->setDatabaseConnectionDetails(details);
        helper->setTableName(table);
        // Without a map the helper stands for a new row and applyChanges inserts; with one, it
        // updates the row those values name.
        helper->setInitialColumnValues(std::move(initial));
        VTError error;
        // ASSERT_TRUE cannot be used here: it returns without a value, and this function returns
        // the helper.
        EXPECT_TRUE(helper->loadTableColumns(&error)) << error.toString().toStdString();
        return helper;
    }

    // What the sheet does when the user types into a column.
    static void type(SQLiteEditRowHelper& helper, const QString& column, const QVariant& value)
    {
        // Edits a copy and hands it back with setTableColumns, since changing the copy alone would
        // leave the helper as it was. The flag goes with the value because the generated
        // statements write modified columns only. A name that matches no column changes nothing
        // and reports nothing, so a misspelling shows up only in later expectations.
        auto columns = helper.tableColumns().value();
        for (VTEditRowColumn& entry : columns) {
            if (entry.columnName == column) {
                entry.columnCurrentValue = value;
                entry.hasBeenModified = true;
            }
        }
        helper.setTableColumns(columns);
    }

    // The two marker texts keep three outcomes apart: a column without a value, a column that does
    // not exist, and a column holding NULL, which comes back as an invalid QVariant.
    static QVariant current(const SQLiteEditRowHelper& helper, const QString& column)
    {
        for (const VTEditRowColumn& entry : helper.tableColumns().value()) {
            if (entry.columnName == column)
                return entry.columnCurrentValue.value_or(QStringLiteral("<not set>"));
        }
        return QStringLiteral("<no such column>");
    }
};

// The map sorts its keys, so order comes before stamp here, while the table declares stamp first.
// The generated checks follow the table, which is why stamp is :sv1 and order is :sv2 in the
// update test.
QVariantMap personRow()
{
    // As stored: the insert trigger stamped it.
    return {{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("Ann")},
            {QStringLiteral("stamp"), QStringLiteral("new")}, {QStringLiteral("order"), QStringLiteral("first")}};
}

} // namespace

TEST_F(EditRow, ColumnsComeFromTheTableModel)
{
    // The table is asked for in capitals and must still be found, since SQLite ignores ASCII case
    // in names.
    const auto helper = editor(QStringLiteral("PERSON"), personRow());
    const auto columns = helper->tableColumns().value();
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns.at(0).columnName, QStringLiteral("id"));
    EXPECT_TRUE(columns.at(0).isPrimaryKey);
    EXPECT_TRUE(columns.at(0).isIdentity);
    EXPECT_EQ(columns.at(0).columnCurrentValue, QVariant(1));
    EXPECT_FALSE(columns.at(1).isPrimaryKey);
    EXPECT_FALSE(columns.at(1).hasBeenModified);
    // The default is kept as the SQL text of the schema, quotes included, and not as the value it
    // evaluates to.
    EXPECT_EQ(columns.at(3).columnDefaultValue, QVariant(QStringLiteral("'first'")));
}

TEST_F(EditRow, UpdateOfOneColumnReadsBackWhatATriggerFilledIn)
{
    const auto helper = editor(QStringLiteral("person"), personRow());
    type(*helper, QStringLiteral("name"), QStringLiteral("Bea"));
    QVariantMap params;
    // Placeholders come in three groups: sc for new values, col for the key and sv for the loaded
    // values. IS also matches NULL, the unary plus takes away the column's affinity and keeps the
    // term off an index, and COLLATE BINARY makes text compare exactly whatever the column's own
    // collation is. The numeric id gets no COLLATE.
    EXPECT_EQ(helper->generateUpdate(&params),
              QStringLiteral("UPDATE\r\n\tperson\r\nSET\r\n\tname = :sc0\r\nWHERE\r\n\tid = :col0 AND +id IS :sv0 AND "
                             "+stamp IS :sv1 COLLATE BINARY AND +\"order\" IS :sv2 COLLATE BINARY"));
    // The row is written only while it holds what was loaded, beside the column typed over.
    EXPECT_EQ(params, (QVariantMap{{QStringLiteral("sc0"), QStringLiteral("Bea")},
                                   {QStringLiteral("col0"), 1},
                                   {QStringLiteral("sv0"), 1},
                                   {QStringLiteral("sv1"), QStringLiteral("new")},
                                   {QStringLiteral("sv2"), QStringLiteral("first")}}));

    VTError error;
    ASSERT_TRUE(helper->applyChanges(&error)) << error.toString().toStdString();
    EXPECT_FALSE(error.isSet());
    // The loaded stamp was 'new' and the statement sets only name, so 'touched' can come only from
    // reading the row again after the trigger ran.
    EXPECT_EQ(current(*helper, QStringLiteral("stamp")), QVariant(QStringLiteral("touched")));
    EXPECT_EQ(rows(QStringLiteral("SELECT name, stamp FROM person")),
              (QList<QVariantList>{{QStringLiteral("Bea"), QStringLiteral("touched")}}));
}

TEST_F(EditRow, InsertListsOnlyTouchedColumnsAndReadsBackTheAssignedKey)
{
    const auto helper = editor(QStringLiteral("person"), std::nullopt);
    type(*helper, QStringLiteral("name"), QStringLiteral("Cy"));
    // The id is an identity column, so the 99 typed here stays out of the statement and SQLite
    // assigns the key.
    type(*helper, QStringLiteral("id"), 99);
    QVariantMap params;
    EXPECT_EQ(helper->generateInsert(&params), QStringLiteral("INSERT INTO person (name) VALUES (:insert0)"));
    EXPECT_EQ(params, (QVariantMap{{QStringLiteral("insert0"), QStringLiteral("Cy")}}));

    VTError error;
    ASSERT_TRUE(helper->applyChanges(&error)) << error.toString().toStdString();
    const QVariant id = current(*helper, QStringLiteral("id"));
    // Ann holds id 1, so the next key is 2. A helper that merely kept what was typed would show
    // 99.
    EXPECT_EQ(id, QVariant(qint64(2)));
    EXPECT_EQ(current(*helper, QStringLiteral("stamp")), QVariant(QStringLiteral("new")));
    EXPECT_EQ(current(*helper, QStringLiteral("order")), QVariant(QStringLiteral("first")));
}

TEST_F(EditRow, ANewRowWithNothingTypedTakesItsDefaults)
{
    const auto helper = editor(QStringLiteral("person"), std::nullopt);
    // SQLite accepts no empty column list, so an insert without touched columns needs the DEFAULT
    // VALUES form.
    EXPECT_EQ(helper->generateInsert(), QStringLiteral("INSERT INTO person DEFAULT VALUES"));
    VTError error;
    ASSERT_TRUE(helper->applyChanges(&error)) << error.toString().toStdString();
    EXPECT_EQ(current(*helper, QStringLiteral("id")), QVariant(qint64(2)));
    EXPECT_EQ(current(*helper, QStringLiteral("order")), QVariant(QStringLiteral("first")));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM person")), (QList<QVariantList>{{qint64(2)}}));
}

// SQLite folds ASCII letters only: "Äpfel" and "äpfel" are two tables, and a row typed
// for one goes into it alone, read back with plain SQL.
TEST_F(EditRow, TablesWhoseNamesDifferInALetterOutsideASCIIAreTwo)
{
    // Each row's key is the name of its own table, so a row in the wrong place is visible. If the
    // two names were folded into one, a single table would hold both rows and the other none.
    for (const QString& table : {QStringLiteral("\u00E4pfel"), QStringLiteral("\u00C4pfel")}) {
        SCOPED_TRACE(table.toStdString());
        const auto helper = editor(table, std::nullopt);
        type(*helper, QStringLiteral("k"), table);
        VTError error;
        ASSERT_TRUE(helper->applyChanges(&error)) << error.toString().toStdString();
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM \"\u00E4pfel\"")), (QList<QVariantList>{{QStringLiteral("\u00E4pfel")}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM \"\u00C4pfel\"")), (QList<QVariantList>{{QStringLiteral("\u00C4pfel")}}));
}

TEST_F(EditRow, NamesAreQuotedAndValuesBound)
{
    run(QStringLiteral(R"(INSERT INTO "select" VALUES ('a', 'old');)"));
    const auto helper = editor(QStringLiteral("select"),
                               QVariantMap{{QStringLiteral("from"), QStringLiteral("a")},
                                           {QStringLiteral("a b"), QStringLiteral("old")}});
    // Pasted into the statement, the quote would end the string literal. As a bound value the text
    // must come back from the table character for character.
    type(*helper, QStringLiteral("a b"), QStringLiteral("it's'); DROP TABLE kv; --"));
    // The key column appears twice: the first term finds the row by its key, the second checks the
    // loaded value exactly. The column "a b" has no such check because it is the one being
    // changed.
    EXPECT_EQ(helper->generateUpdate(),
              QStringLiteral("UPDATE\r\n\t\"select\"\r\nSET\r\n\t\"a b\" = :sc0\r\nWHERE\r\n\t\"from\" = :col0 AND "
                             "+\"from\" IS :sv0 COLLATE BINARY"));
    VTError error;
    ASSERT_TRUE(helper->applyChanges(&error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral(R"(SELECT "a b" FROM "select")")),
              (QList<QVariantList>{{QStringLiteral("it's'); DROP TABLE kv; --")}}));

    const auto inserter = editor(QStringLiteral("select"), std::nullopt);
    type(*inserter, QStringLiteral("from"), QStringLiteral("b"));
    type(*inserter, QStringLiteral("a b"), QStringLiteral("new"));
    EXPECT_EQ(inserter->generateInsert(),
              QStringLiteral("INSERT INTO \"select\" (\"from\", \"a b\") VALUES (:insert0, :insert1)"));
    ASSERT_TRUE(inserter->applyChanges(&error)) << error.toString().toStdString();
    EXPECT_EQ(current(*inserter, QStringLiteral("a b")), QVariant(QStringLiteral("new")));
}

TEST_F(EditRow, EditingAKeyUpdatesTheRowThatWasLoaded)
{
    run(QStringLiteral("INSERT INTO kv VALUES ('a', '1'), ('b', '2');"));
    const auto helper = editor(QStringLiteral("kv"), QVariantMap{{QStringLiteral("k"), QStringLiteral("a")},
                                                                 {QStringLiteral("v"), QStringLiteral("1")}});
    // The key is both the thing changed and the thing that finds the row. The WHERE clause has to
    // use the loaded 'a' while SET takes the typed 'c'; a search for 'c' would match no row.
    type(*helper, QStringLiteral("k"), QStringLiteral("c"));
    VTError error;
    ASSERT_TRUE(helper->applyChanges(&error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT k, v FROM kv ORDER BY k")),
              (QList<QVariantList>{{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("c"), QStringLiteral("1")}}));
    // The read-back has to use the new key, as no row is called 'a' any more.
    EXPECT_EQ(current(*helper, QStringLiteral("k")), QVariant(QStringLiteral("c")));
}

TEST_F(EditRow, AnUpdateThatIsRefusedOrChangesNoRowIsAnError)
{
    run(QStringLiteral("INSERT INTO kv VALUES ('a', '1');"));
    const auto helper = editor(QStringLiteral("kv"), QVariantMap{{QStringLiteral("k"), QStringLiteral("a")},
                                                                 {QStringLiteral("v"), QStringLiteral("1")}});
    type(*helper, QStringLiteral("v"), QStringLiteral("typed"));

    // Another statement holds the connection: the wrapper refuses.
    ASSERT_TRUE(db->tryClaimExecution());
    VTError error;
    EXPECT_FALSE(helper->applyChanges(&error));
    EXPECT_TRUE(error.isSet());
    // Gives back the claim taken above, so the second attempt fails because of the missing row and
    // not because of a busy connection.
    db->setIsExecutingStatement(false);

    // The row went away after it was loaded.
    run(QStringLiteral("DELETE FROM kv;"));
    // Starts from an empty error, so the check below cannot pass on what the first attempt left
    // behind.
    error = VTError();
    EXPECT_FALSE(helper->applyChanges(&error));
    EXPECT_TRUE(error.isSet());
    // A failed apply keeps the typed value, so the user's input is still there after the error.
    EXPECT_EQ(current(*helper, QStringLiteral("v")), QVariant(QStringLiteral("typed")));
}

TEST_F(EditRow, ANullKeyIsFoundWithIsNull)
{
    // SQLite allows NULL in a TEXT PRIMARY KEY and treats NULLs as distinct, so several rows may
    // have one. A comparison with = NULL is never true, hence the IS NULL form.
    run(QStringLiteral("INSERT INTO kv VALUES (NULL, 'n'), ('x', 'other');"));
    const auto helper = editor(QStringLiteral("kv"), QVariantMap{{QStringLiteral("k"), QVariant()},
                                                                 {QStringLiteral("v"), QStringLiteral("n")}});
    type(*helper, QStringLiteral("v"), QStringLiteral("m"));
    QVariantMap params;
    const QString update = helper->generateUpdate(&params);
    EXPECT_TRUE(update.endsWith(QLatin1String("WHERE\r\n\tk IS NULL AND +k IS :sv0"))) << update.toStdString();
    // IS NULL binds nothing, so there is no col0. The loaded NULL is still bound as sv0, where IS
    // can match it.
    EXPECT_EQ(params, (QVariantMap{{QStringLiteral("sc0"), QStringLiteral("m")}, {QStringLiteral("sv0"), QVariant()}}));
    VTError error;
    ASSERT_TRUE(helper->applyChanges(&error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT v FROM kv ORDER BY v")),
              (QList<QVariantList>{{QStringLiteral("m")}, {QStringLiteral("other")}}));

    // Two rows with a NULL key: the statement would change both, so it changes none.
    run(QStringLiteral("INSERT INTO kv VALUES (NULL, 'm');"));
    // Both rows now hold NULL and 'm', so neither the key nor the loaded values can tell them
    // apart.
    EXPECT_FALSE(helper->applyChanges(&error));
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM kv WHERE v = 'm'")), (QList<QVariantList>{{qint64(2)}}));
}

TEST_F(EditRow, ARowWithoutKeyIsNamedAsTheGridNamesIt)
{
    // The rows get rowids 1, 2 and 3 in this order; the first two are equal in both columns.
    run(QStringLiteral("INSERT INTO nokey VALUES (1, 2), (1, 2), (5, 6);"));
    // Without the rowid the grid carries, two rows share the values: nothing changes.
    const auto helper = editor(QStringLiteral("nokey"), QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    type(*helper, QStringLiteral("b"), 3);
    VTError error;
    EXPECT_FALSE(helper->applyChanges(&error));
    EXPECT_TRUE(error.isSet());
    // Both twins must still hold 2; a change to either would lower the count.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM nokey WHERE b = 2")), (QList<QVariantList>{{qint64(2)}}));

    // With it, the one row; and it is read back by its rowid.
    const auto second = editor(QStringLiteral("nokey"), QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2},
                                                                    {QStringLiteral("rowid"), 2}});
    // Column b has no declared type, so the text '3' is stored as text and stands out from the
    // integers 2 and 6 in the expected rows.
    type(*second, QStringLiteral("b"), QStringLiteral("3"));
    ASSERT_TRUE(second->applyChanges(&error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT rowid, b FROM nokey ORDER BY rowid")),
              (QList<QVariantList>{{qint64(1), qint64(2)}, {qint64(2), QStringLiteral("3")}, {qint64(3), qint64(6)}}));
    EXPECT_EQ(current(*second, QStringLiteral("b")), QVariant(QStringLiteral("3")));

    // A view's row is named by all its values: one that repeats is refused before anything runs.
    const auto repeated = editor(QStringLiteral("nv"), QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    // When the helper was built, (1, 2) occurred once in the view, because rowid 2 already held
    // '3'. This insert adds a second one, so the matching rows have to be counted when the change
    // is applied, not when the row is loaded.
    run(QStringLiteral("INSERT INTO nokey VALUES (1, 2);"));
    type(*repeated, QStringLiteral("b"), 9);
    EXPECT_FALSE(repeated->applyChanges(&error));
    // SQLite's change counter leaves out updates that an INSTEAD OF trigger intercepts, so a
    // repeated row cannot be noticed from it afterwards. The message names the number of matching
    // rows, here 2.
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("2 rows of the view"))) << error.toString().toStdString();
    // The values 5 and 6 occur once in the view, so this update goes through to nokey by way of
    // the trigger.
    const auto alone = editor(QStringLiteral("nv"), QVariantMap{{QStringLiteral("a"), 5}, {QStringLiteral("b"), 6}});
    type(*alone, QStringLiteral("b"), 7);
    error = VTError();
    ASSERT_TRUE(alone->applyChanges(&error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM nokey WHERE a = 5 AND b = 7")), (QList<QVariantList>{{qint64(1)}}));

    // A new row is fine, and is read back by its rowid.
    const auto inserter = editor(QStringLiteral("nokey"), std::nullopt);
    type(*inserter, QStringLiteral("a"), 7);
    ASSERT_TRUE(inserter->applyChanges(&error)) << error.toString().toStdString();
    // Nothing was typed into b, so the stored NULL is expected here and not the marker for a
    // column without a value.
    EXPECT_EQ(current(*inserter, QStringLiteral("b")), QVariant());
    EXPECT_EQ(current(*inserter, QStringLiteral("a")), QVariant(qint64(7)));
}

TEST_F(EditRow, AKeyUnderAnotherCollationThanItsColumnsNamesItsRowAlone)
{
    // The BINARY key accepts both spellings as separate rows, yet a plain k = 'Key' follows the
    // column's NOCASE and would match both. Only an exact comparison singles out the loaded row.
    run(QStringLiteral("INSERT INTO c2 VALUES ('Key', 'first'), ('KEY', 'second');"));
    const auto helper = editor(QStringLiteral("c2"), QVariantMap{{QStringLiteral("k"), QStringLiteral("Key")},
                                                                 {QStringLiteral("x"), QStringLiteral("first")}});
    type(*helper, QStringLiteral("x"), QStringLiteral("edited"));
    VTError error;
    ASSERT_TRUE(helper->applyChanges(&error)) << error.toString().toStdString();
    // BINARY fixes the order of the result: 'KEY' comes before 'Key' because capitals sort first.
    // Under NOCASE the two would tie.
    EXPECT_EQ(rows(QStringLiteral("SELECT k, x FROM c2 ORDER BY k COLLATE BINARY")),
              (QList<QVariantList>{{QStringLiteral("KEY"), QStringLiteral("second")},
                                   {QStringLiteral("Key"), QStringLiteral("edited")}}));
    // What the sheet shows afterwards is the row it wrote.
    EXPECT_EQ(current(*helper, QStringLiteral("x")), QVariant(QStringLiteral("edited")));
}
