/*
 * Checks the SQL that a table model writes for inserting, updating, deleting and filtering rows,
 * first as text and then by running it. A model read from a schema turns a row map into a
 * statement plus named parameters, and executeSingleRowStatement runs the pair and accepts it only
 * if exactly one row changes. The text tests compare statement and parameters exactly; the run
 * tests look at the rows left in the table. Others cover which key identifies a row, when a
 * statement may reach further rows, how errors are explained and how dates are stored.
 */
#include "SQLTableIndexColumn.h"
#include "SQLiteSingleRowStatement.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "SchemaTestDatabase.h"

namespace {

// A statement and the parameters that must come with it.
struct StatementCase
{
    const char* label;
    const char* schema;
    const char* table;
    // Decides which maps are used: an insert reads newRow, a delete reads oldRow, and an update
    // reads both to find what changed.
    enum Kind { Insert, Update, Delete } kind;
    QVariantMap oldRow;
    QVariantMap newRow;
    const char* statement;
    QVariantMap parameters;
};

void PrintTo(const StatementCase& c, std::ostream* os)
{
    *os << c.label;
}

// A default-constructed, invalid QVariant is how the row maps carry an SQL NULL.
const QVariant Null;

// Uses WithParamInterface because the database fixture already brings in ::testing::Test;
// TestWithParam would add it a second time.
class RowStatementTextTest : public SchemaTestDatabase, public ::testing::WithParamInterface<StatementCase> {};

} // namespace

// The schema is created for real and read back, so the model holds the keys, indexes and
// collations that SQLite reports. The statement itself is only written here, not run.
TEST_P(RowStatementTextTest, WritesTheStatementAndItsParameters)
{
    const StatementCase& c = GetParam();
    run(QString::fromUtf8(c.schema));
    readSchema();
    const auto model = table(QString::fromUtf8(c.table));
    ASSERT_TRUE(model);
    QVariantMap parameters;
    VTError error;
    QString statement;
    switch (c.kind) {
    case StatementCase::Insert: statement = model->generateInsertForRow(c.newRow, &parameters, &error); break;
    case StatementCase::Update:
        statement = model->generateUpdateForRow(c.oldRow, c.newRow, &parameters, &error);
        break;
    // Takes no error pointer, unlike the other two: a delete has no new values to convert.
    case StatementCase::Delete: statement = model->generateDeleteForRow(c.oldRow, &parameters); break;
    }
    EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
    EXPECT_EQ(statement, QString::fromUtf8(c.statement));
    // Comparing the whole map also catches a parameter that is bound but not mentioned in the
    // statement.
    EXPECT_EQ(parameters, c.parameters);
}

// SQLite hands out an AUTOINCREMENT key, so an insert leaves actor_id out even if the row has a
// value. With nothing else in the row, DEFAULT VALUES is what remains. An update does write the
// key if it was edited, and finds the row by the old value: SET 9 where the key is 1.
const char* const ActorSchema =
    "CREATE TABLE actor (actor_id INTEGER PRIMARY KEY AUTOINCREMENT, first_name TEXT, last_name TEXT);";
// Column b belongs to the key but may be NULL, which SQLite permits in a rowid table. For b = 2
// the key names the row; for b = NULL it could match several rows, so the rowid is used.
const char* const PairSchema = "CREATE TABLE pair (a INT NOT NULL, b INT, c TEXT, PRIMARY KEY (a, b));";
// The index on name comes first but is not unique, so it must be passed over in favour of the one
// on email. Since email is NOT NULL, its unique index names exactly one row.
const char* const MailSchema = "CREATE TABLE mail (name TEXT, email TEXT NOT NULL);"
                               "CREATE INDEX idx_name ON mail (name);"
                               "CREATE UNIQUE INDEX idx_email ON mail (email);";
// UNIQUE lets many rows hold NULL, so a nullable email does not identify a row, and the rowid is
// used even where the value at hand is not NULL.
const char* const NullableMailSchema = "CREATE TABLE nmail (name TEXT, email TEXT UNIQUE);";
// Has no key at all, which leaves the rowid as the one way to tell two equal rows apart.
const char* const PlainSchema = "CREATE TABLE plain (x TEXT, y INT);";
// SQLite refuses to assign a generated column, so b never appears in SET. It is still compared in
// the WHERE clause, as one of the values that were read.
const char* const GeneratedSchema = "CREATE TABLE gen (a INT, b INT AS (a * 2), c INT);";
// The column compares as NOCASE but its index as BINARY. The index allows both 'Key' and 'KEY', so
// the clause has to name the index's collation or it would match both rows.
const char* const CollatedIndexSchema = "CREATE TABLE c1(a TEXT COLLATE NOCASE NOT NULL, x TEXT);"
                                        "CREATE UNIQUE INDEX c1_a ON c1(a COLLATE BINARY);";
// WITHOUT ROWID leaves no rowid to fall back on, so the key must do. A text is compared twice,
// plainly and again with COLLATE BINARY, because under NOCASE alone 'Key' would match 'KEY' as
// well. A number such as 7 has no letter case and needs just the plain comparison.
const char* const CollatedKeySchema =
    "CREATE TABLE c2(k TEXT COLLATE NOCASE, n INT, x, PRIMARY KEY(k COLLATE BINARY, n)) WITHOUT ROWID;";

// Parameter names tell their role: insertN for inserted values, scN for SET, colN for the key and
// svN for the values read earlier. The svN part makes the statement miss a row that has changed
// since. It uses IS so that NULL matches NULL, and a text gets COLLATE BINARY so that a change of
// letter case counts as a change. The unary plus takes away the column's affinity, so the number 5
// and the text '5' stay different.
INSTANTIATE_TEST_SUITE_P(
    Statements, RowStatementTextTest,
    ::testing::Values(
        StatementCase{"insert skips AUTOINCREMENT",
                      ActorSchema,
                      "actor",
                      StatementCase::Insert,
                      {},
                      {{"actor_id", 7}, {"first_name", "Ann"}, {"last_name", "Lee"}},
                      "INSERT INTO actor (first_name,last_name) VALUES(:insert0,:insert1);",
                      {{"insert0", "Ann"}, {"insert1", "Lee"}}},
        StatementCase{"insert of AUTOINCREMENT only takes every default",
                      ActorSchema,
                      "actor",
                      StatementCase::Insert,
                      {},
                      {{"actor_id", 7}},
                      "INSERT INTO actor DEFAULT VALUES;",
                      {}},
        StatementCase{"update assigns the changed column alone and keys on the primary key",
                      ActorSchema,
                      "actor",
                      StatementCase::Update,
                      {{"actor_id", 1}, {"first_name", "Ann"}, {"last_name", "Lee"}},
                      {{"actor_id", 1}, {"first_name", "Ann"}, {"last_name", "Li"}},
                      "UPDATE actor SET last_name = :sc0 WHERE  actor_id = :col0 AND +actor_id IS :sv0 AND +first_name IS :sv1 COLLATE BINARY AND +last_name IS :sv2 COLLATE BINARY;",
                      {{"sc0", "Li"}, {"col0", 1}, {"sv0", 1}, {"sv1", "Ann"}, {"sv2", "Lee"}}},
        StatementCase{"an edited AUTOINCREMENT key is written, keyed on its old value",
                      ActorSchema,
                      "actor",
                      StatementCase::Update,
                      {{"actor_id", 1}, {"first_name", "Ann"}, {"last_name", "Lee"}},
                      {{"actor_id", 9}, {"first_name", "Ann"}, {"last_name", "Lee"}},
                      "UPDATE actor SET actor_id = :sc0 WHERE  actor_id = :col0 AND +actor_id IS :sv0 AND +first_name IS :sv1 COLLATE BINARY AND +last_name IS :sv2 COLLATE BINARY;",
                      {{"sc0", 9}, {"col0", 1}, {"sv0", 1}, {"sv1", "Ann"}, {"sv2", "Lee"}}},
        StatementCase{"a text over a number is a change of the value's class",
                      ActorSchema,
                      "actor",
                      StatementCase::Update,
                      {{"actor_id", 1}, {"first_name", 5}, {"last_name", Null}},
                      {{"actor_id", 1}, {"first_name", "5"}, {"last_name", Null}},
                      "UPDATE actor SET first_name = :sc0 WHERE  actor_id = :col0 AND +actor_id IS :sv0 AND +first_name IS :sv1 "
                      "AND +last_name IS :sv2;",
                      {{"sc0", "5"}, {"col0", 1}, {"sv0", 1}, {"sv1", 5}, {"sv2", Null}}},
        StatementCase{"delete keys on the primary key",
                      ActorSchema,
                      "actor",
                      StatementCase::Delete,
                      {{"actor_id", 1}, {"first_name", "Ann"}, {"last_name", "Lee"}},
                      {},
                      "DELETE FROM actor WHERE  actor_id = :col0 AND +actor_id IS :sv0 AND +first_name IS :sv1 COLLATE BINARY AND +last_name IS :sv2 COLLATE BINARY",
                      {{"col0", 1}, {"sv0", 1}, {"sv1", "Ann"}, {"sv2", "Lee"}}},
        StatementCase{"two-column key",
                      PairSchema,
                      "pair",
                      StatementCase::Delete,
                      {{"a", 1}, {"b", 2}, {"c", "x"}},
                      {},
                      "DELETE FROM pair WHERE  a = :col0 AND b = :col1 AND +a IS :sv0 AND +b IS :sv1 AND +c IS :sv2 COLLATE BINARY",
                      {{"col0", 1}, {"col1", 2}, {"sv0", 1}, {"sv1", 2}, {"sv2", "x"}}},
        StatementCase{"NULL in a rowid table's key keys on the rowid",
                      PairSchema,
                      "pair",
                      StatementCase::Delete,
                      {{"a", 1}, {"b", Null}, {"c", "x"}, {"rowid", 5}},
                      {},
                      "DELETE FROM pair WHERE  rowid = :col0 AND +a IS :sv0 AND +b IS :sv1 AND +c IS :sv2 COLLATE BINARY",
                      {{"col0", 5}, {"sv0", 1}, {"sv1", Null}, {"sv2", "x"}}},
        StatementCase{"unique index on a NOT NULL column",
                      MailSchema,
                      "mail",
                      StatementCase::Delete,
                      {{"name", "n"}, {"email", "e@x"}, {"rowid", 3}},
                      {},
                      "DELETE FROM mail WHERE  email = :col0 AND +name IS :sv0 COLLATE BINARY AND +email IS :sv1 COLLATE BINARY",
                      {{"col0", "e@x"}, {"sv0", "n"}, {"sv1", "e@x"}}},
        StatementCase{"nullable unique column keys on the rowid",
                      NullableMailSchema,
                      "nmail",
                      StatementCase::Delete,
                      {{"name", "n"}, {"email", "e@x"}, {"rowid", 3}},
                      {},
                      "DELETE FROM nmail WHERE  rowid = :col0 AND +name IS :sv0 COLLATE BINARY AND +email IS :sv1 COLLATE BINARY",
                      {{"col0", 3}, {"sv0", "n"}, {"sv1", "e@x"}}},
        StatementCase{"no key keys on the rowid",
                      PlainSchema,
                      "plain",
                      StatementCase::Update,
                      {{"x", "a"}, {"y", Null}, {"rowid", 2}},
                      {{"x", "b"}, {"y", Null}, {"rowid", 2}},
                      "UPDATE plain SET x = :sc0 WHERE  rowid = :col0 AND +x IS :sv0 COLLATE BINARY AND +y IS :sv1;",
                      {{"sc0", "b"}, {"col0", 2}, {"sv0", "a"}, {"sv1", Null}}},
        StatementCase{"generated columns are never written",
                      GeneratedSchema,
                      "gen",
                      StatementCase::Update,
                      {{"a", 1}, {"b", 2}, {"c", 3}, {"rowid", 1}},
                      {{"a", 4}, {"b", 2}, {"c", 3}, {"rowid", 1}},
                      "UPDATE gen SET a = :sc0 WHERE  rowid = :col0 AND +a IS :sv0 AND +b IS :sv1 AND +c IS :sv2;",
                      {{"sc0", 4}, {"col0", 1}, {"sv0", 1}, {"sv1", 2}, {"sv2", 3}}},
        StatementCase{"a unique index compares under its own collation",
                      CollatedIndexSchema,
                      "c1",
                      StatementCase::Delete,
                      {{"a", "Key"}, {"x", "first"}},
                      {},
                      "DELETE FROM c1 WHERE  a COLLATE BINARY = :col0 AND +a IS :sv0 COLLATE BINARY AND +x IS :sv1 COLLATE BINARY",
                      {{"col0", "Key"}, {"sv0", "Key"}, {"sv1", "first"}}},
        StatementCase{"a key text under a collation that is not BINARY compares byte for byte too",
                      CollatedKeySchema,
                      "c2",
                      StatementCase::Delete,
                      {{"k", "Key"}, {"n", 3}, {"x", "first"}},
                      {},
                      "DELETE FROM c2 WHERE  k = :col0 AND k COLLATE BINARY = :col2 AND n = :col1 AND +k IS :sv0 COLLATE BINARY "
                      "AND +n IS :sv1 AND +x IS :sv2 COLLATE BINARY",
                      {{"col0", "Key"}, {"col1", 3}, {"col2", "Key"}, {"sv0", "Key"}, {"sv1", 3}, {"sv2", "first"}}},
        StatementCase{"a key number needs no collation",
                      CollatedKeySchema,
                      "c2",
                      StatementCase::Delete,
                      {{"k", 7}, {"n", 3}, {"x", "first"}},
                      {},
                      "DELETE FROM c2 WHERE  k = :col0 AND n = :col1 AND +k IS :sv0 AND +n IS :sv1 AND +x IS :sv2 COLLATE BINARY",
                      {{"col0", 7}, {"col1", 3}, {"sv0", 7}, {"sv1", 3}, {"sv2", "first"}}}));

// Builds the view's model by hand, so the columns and unique indexes can be varied without a
// schema.
TEST_F(SchemaTestDatabase, ViewsKeepTheUniqueIndexWalkAndTheAllColumnsRule)
{
    // A view has no rowid: the clause falls back to the unique index walk, then to every column.
    auto view = std::make_shared<SQLiteTable>();
    view->setName(QStringLiteral("v"));
    view->setIsView(true);
    QList<std::shared_ptr<SQLiteTableColumn>> columns;
    for (const char* name : {"a", "email", "phone"}) {
        auto column = std::make_shared<SQLiteTableColumn>();
        column->setName(QString::fromLatin1(name));
        // All three columns are nullable. In a table that would send the clause to the rowid, as
        // for nmail; a view has none, so unique indexes over nullable columns are still used.
        column->setAllowsNulls(true);
        columns << column;
    }
    view->setColumns(columns);
    QVariantMap params;
    // One number, one NULL and one text, since the clause treats each differently: an equality, an
    // IS NULL and a byte-for-byte comparison.
    const QVariantMap row{{"a", 1}, {"email", QVariant()}, {"phone", "5"}};
    // Every column, a text byte for byte (a view's column may compare under another collation).
    EXPECT_EQ(view->generateClauseForRow(row, &params),
              QStringLiteral(" a = :col0 AND email IS NULL AND phone COLLATE BINARY = :col4"));
    // The NULL binds nothing, as it is written out as IS NULL. The numbers need not be
    // consecutive: phone, the third column, takes :col4.
    EXPECT_EQ(params, (QVariantMap{{"col0", 1}, {"col4", "5"}}));

    // The order of the two indexes matters. The one on email is met first, but its value in this
    // row is NULL, which does not settle the row.
    auto byEmail = std::make_shared<SQLiteTableIndex>();
    byEmail->setUnique(true);
    byEmail->addColumn(*columns.at(1), QString(), QString());
    auto byPhone = std::make_shared<SQLiteTableIndex>();
    byPhone->setUnique(true);
    byPhone->addColumn(*columns.at(2), QString(), QString());
    view->setIndexes({byEmail, byPhone});
    // The walk keeps the email condition, goes on to phone and stops there, as its value is not
    // NULL. Column a is left out.
    EXPECT_EQ(view->generateClauseForRow(row, &params), QStringLiteral(" email IS NULL AND phone = :col1"));
    // The map is the one used above, yet col0 and col4 are gone: the call replaces its contents
    // and does not add to them.
    EXPECT_EQ(params, (QVariantMap{{"col1", "5"}}));
    view->setIndexes({byEmail});
    // With no further index the clause stays at the NULL test, which may match several rows. An
    // index was found, so the fallback to every column is not taken.
    EXPECT_EQ(view->generateClauseForRow(row, &params), QStringLiteral(" email IS NULL"));
    EXPECT_TRUE(params.isEmpty());
    EXPECT_TRUE(view->rowIdAlias().isNull());
}

// A declared column hides the built-in name it shares, so the alias has to be a spelling that no
// column uses.
TEST_F(SchemaTestDatabase, RowIdAliasAvoidsColumnsNamedLikeIt)
{
    run(QStringLiteral("CREATE TABLE r1 (rowid TEXT, x);"
                       "CREATE TABLE r2 (rowid, _rowid_, oid);"
                       "CREATE TABLE r3 (id INTEGER PRIMARY KEY, x);"
                       "CREATE TABLE r4 (code TEXT PRIMARY KEY, x);"));
    readSchema();
    // Here rowid would read the TEXT column, so the next spelling is taken.
    EXPECT_EQ(table(QStringLiteral("r1"))->rowIdAlias(), QStringLiteral("_rowid_"));
    EXPECT_TRUE(table(QStringLiteral("r1"))->keysByRowId());
    // With all three spellings taken by columns, nothing is left that reaches the row's number,
    // and the alias is null.
    EXPECT_TRUE(table(QStringLiteral("r2"))->rowIdAlias().isNull());
    // An INTEGER PRIMARY KEY is the rowid itself and cannot be NULL, so the key column serves.
    EXPECT_FALSE(table(QStringLiteral("r3"))->keysByRowId());
    // A text primary key of a rowid table accepts NULLs, which never name one row.
    EXPECT_TRUE(table(QStringLiteral("r4"))->keysByRowId());
}

namespace {

// Adds two readers for tests that run their statements: one returns the whole table as text to
// compare, the other a single row in the form that the statement generators take.
class RowStatementRunTest : public SchemaTestDatabase
{
protected:
    // The rows of the table as "x|y" texts, in rowid order.
    QStringList rows(const QString& tableName)
    {
        QStringList result;
        auto cursor = db->executeQuery(vtFormat("SELECT * FROM %@ ORDER BY rowid", SQLiteTable::escapeTableNamed(tableName)));
        // A query that fails gives no cursor and so an empty list, which then shows up as a
        // mismatch in the comparing test.
        while (cursor && cursor->next()) {
            QStringList values;
            // NULL is spelled out, so it can be told from an empty text in the expected rows.
            for (int i = 0; i < cursor->columnCount(); ++i)
                values << (cursor->value(i).isValid() ? cursor->value(i).toString() : QStringLiteral("NULL"));
            result << values.join(QLatin1Char('|'));
        }
        return result;
    }

    // A row as the data tab reads it: every column plus the rowid.
    QVariantMap rowAt(const SQLiteTable& model, qint64 rowId)
    {
        QVariantMap row;
        // The alias is selected ahead of the star, so the rowid is column 0 of the result. The
        // table must have an alias that its columns leave free.
        auto cursor = db->executeQuery(vtFormat("SELECT %@, * FROM %@ WHERE rowid = ?", model.rowIdAlias(), model.nameForQuery()),
                                       QVariantList{rowId});
        if (cursor && cursor->next()) {
            // Column 0 is stored under the alias and not under the name the cursor reports,
            // because SQLite reports the key column's name for the rowid of a table with an
            // INTEGER PRIMARY KEY.
            for (int i = 0; i < cursor->columnCount(); ++i)
                row.insert(i == 0 ? model.rowIdAlias() : cursor->columnName(i), cursor->value(i));
        }
        // A rowid that does not exist gives an empty map.
        return row;
    }
};

} // namespace

TEST_F(RowStatementRunTest, DeletesOneOfTwoIdenticalRows)
{
    run(QStringLiteral("CREATE TABLE twins (x TEXT, y INT); INSERT INTO twins VALUES ('a', 1), ('a', 1), ('b', 2);"));
    readSchema();
    const auto model = table(QStringLiteral("twins"));
    ASSERT_TRUE(model->keysByRowId());
    QVariantMap params;
    // Rows 1 and 2 hold the same values, so the rowid in the map is all that separates them. A
    // clause built from the columns alone would match both.
    const QString statement = model->generateDeleteForRow(rowAt(*model, 2), &params);
    VTError error;
    ASSERT_TRUE(SQLTableManager::executeSingleRowStatement(*db, statement, params, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("twins")), QStringList({"a|1", "b|2"}));
}

// Two rows are alike, NULL in the unique column included, so neither the values nor the unique
// index can name one of them.
TEST_F(RowStatementRunTest, UpdatesOneRowWithANullInAUniqueColumn)
{
    run(QStringLiteral("CREATE TABLE people (name TEXT, email TEXT UNIQUE);"
                       "INSERT INTO people VALUES ('x', NULL), ('x', NULL), ('y', 'y@z');"));
    readSchema();
    const auto model = table(QStringLiteral("people"));
    QVariantMap oldRow = rowAt(*model, 1);
    QVariantMap newRow = oldRow;
    // Starts from a copy of the old row, so name is the only difference and the only column that
    // SET assigns.
    newRow.insert(QStringLiteral("name"), QStringLiteral("renamed"));
    QVariantMap params;
    VTError error;
    const QString statement = model->generateUpdateForRow(oldRow, newRow, &params, &error);
    ASSERT_TRUE(SQLTableManager::executeSingleRowStatement(*db, statement, params, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("people")), QStringList({"renamed|NULL", "x|NULL", "y|y@z"}));

    // Insert and delete through the same path.
    const QString insert = model->generateInsertForRow({{"name", "new"}, {"email", QVariant()}}, &params, &error);
    ASSERT_TRUE(SQLTableManager::executeSingleRowStatement(*db, insert, params, &error));
    // Rowid 3 is the row of y. The inserted row got rowid 4, one above the highest, which is why
    // it comes last in the result.
    const QString remove = model->generateDeleteForRow(rowAt(*model, 3), &params);
    ASSERT_TRUE(SQLTableManager::executeSingleRowStatement(*db, remove, params, &error));
    EXPECT_EQ(rows(QStringLiteral("people")), QStringList({"renamed|NULL", "x|NULL", "new|NULL"}));
}

TEST_F(RowStatementRunTest, RollsBackAStatementThatChangesAnotherNumberOfRows)
{
    run(QStringLiteral("CREATE TABLE twins (x TEXT, y INT); INSERT INTO twins VALUES ('a', 1), ('a', 1);"));
    readSchema();
    const auto model = table(QStringLiteral("twins"));
    VTError error;
    // Keyed on every column, both rows would go.
    EXPECT_FALSE(SQLTableManager::executeSingleRowStatement(
        *db, QStringLiteral("DELETE FROM twins WHERE x = :col0 AND y = :col2"), {{"col0", "a"}, {"col2", 1}}, &error));
    // The delete matches two rows instead of one. That counts as an error, and the rows have to be
    // back afterwards.
    EXPECT_EQ(error.domain(), SQLiteTable::RowStatementErrorDomain);
    EXPECT_EQ(error.code(), SQLiteTable::RowCountErrorCode);
    EXPECT_EQ(rows(QStringLiteral("twins")), QStringList({"a|1", "a|1"}));
    // No row at all is an error too.
    QVariantMap params;
    // Rowid 99 does not exist, so the statement runs without an SQLite error but changes nothing.
    const QString statement = model->generateDeleteForRow({{"x", "a"}, {"y", 1}, {"rowid", 99}}, &params);
    EXPECT_FALSE(SQLTableManager::executeSingleRowStatement(*db, statement, params, &error));
    EXPECT_EQ(error.code(), SQLiteTable::RowCountErrorCode);
    // A failed call has to close the transaction it ran in; left open, it would take in whatever
    // is run next on this connection.
    EXPECT_FALSE(db->inTransaction());
    // The connection is usable afterwards.
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("DELETE FROM twins WHERE rowid = 1")));
    EXPECT_EQ(rows(QStringLiteral("twins")), QStringList({"a|1"}));
}

// A row is written only while it holds what was read: here SQLite replaced it (its key
// was taken by another row, as the table declares) after it was read.
TEST_F(RowStatementRunTest, ARowChangedSinceItWasReadIsNeitherUpdatedNorDeleted)
{
    // Both the key and u replace on conflict, so an ordinary UPDATE can silently delete another
    // row, which the next steps bring about.
    run(QStringLiteral("CREATE TABLE rp(id INTEGER PRIMARY KEY ON CONFLICT REPLACE, u TEXT UNIQUE ON CONFLICT REPLACE, "
                       "v TEXT);"
                       "INSERT INTO rp VALUES (1, 'u1', 'a'), (2, 'u2', 'b'), (3, 'u3', 'c');"));
    readSchema();
    const auto model = table(QStringLiteral("rp"));
    // The row as the user saw it: id 2, u 'u2', v 'b'. From here on the map is out of date by
    // intention.
    const QVariantMap read = rowAt(*model, 2);
    ASSERT_EQ(read.value(QStringLiteral("u")).toString(), QStringLiteral("u2"));
    // Row 1 takes the key 2: SQLite deletes the row read, and 2 names another row now.
    run(QStringLiteral("UPDATE rp SET id = 2 WHERE id = 1;"));
    // Row 1 now sits under key 2 with its own values u1 and a, and the row that was read is gone.
    const QStringList after{"2|u1|a", "3|u3|c"};
    ASSERT_EQ(rows(QStringLiteral("rp")), after);

    QVariantMap edited = read;
    // The edit touches only v, so the statement still looks for key 2, which exists but belongs to
    // the other row.
    edited.insert(QStringLiteral("v"), QStringLiteral("EDIT"));
    QVariantMap params;
    VTError error;
    const QString update = model->generateUpdateForRow(read, edited, &params, &error);
    // Writing the statement does not look at the table, so the change goes unnoticed here and
    // comes out only when it runs.
    ASSERT_FALSE(error.isSet());
    // The key matches, but u is compared with the 'u2' that was read while the row holds 'u1'. No
    // row changes, and the other row is not overwritten with EDIT.
    EXPECT_FALSE(SQLTableManager::executeSingleRowStatement(*db, update, params, &error));
    EXPECT_EQ(error.localizedDescription(), SQLiteSingleRowStatement::RowChangedSinceReadMessage);
    // Cleared so that the code checked below comes from the delete and not from the update before
    // it.
    error = VTError();
    const QString remove = model->generateDeleteForRow(read, &params);
    EXPECT_FALSE(SQLTableManager::executeSingleRowStatement(*db, remove, params, &error));
    EXPECT_EQ(error.code(), SQLiteTable::RowCountErrorCode);
    EXPECT_EQ(rows(QStringLiteral("rp")), after);
    EXPECT_FALSE(db->inTransaction());

    // The row as it is now is written: a blob and a NULL are values it holds too.
    run(QStringLiteral("UPDATE rp SET u = x'00ff', v = NULL WHERE id = 3;"));
    // Read again after the change, so the comparison values include a blob with a zero byte and a
    // NULL; both have to match what is stored.
    const QVariantMap now = rowAt(*model, 3);
    edited = now;
    edited.insert(QStringLiteral("v"), QStringLiteral("written"));
    const QString fresh = model->generateUpdateForRow(now, edited, &params, &error);
    error = VTError();
    EXPECT_TRUE(SQLTableManager::executeSingleRowStatement(*db, fresh, params, &error))
        << error.toString().toStdString();
    // hex() makes the blob readable as text and shows that an edit of v left u's bytes alone.
    EXPECT_EQ(scalar(QStringLiteral("SELECT hex(u) || ':' || v FROM rp WHERE id = 3")).toString(),
              QStringLiteral("00FF:written"));
}

namespace {

// Whether a row statement may reach other rows, as the file's schema tells it.
struct ReachCase
{
    const char* label;
    // Empty when a case asks about a table that an earlier case created, so the order of the cases
    // matters.
    const char* schema;
    const char* table;
    // Whether foreign keys are enforced on the connection; a cascade can reach other rows only
    // while they are.
    bool foreignKeys;
    // Says that the statement itself carries OR REPLACE, which can remove other rows whatever the
    // table declares.
    bool statementReplaces;
    bool mayReach;
};

} // namespace

TEST_F(SchemaTestDatabase, WhetherARowStatementMayReachOtherRowsIsReadFromTheSchema)
{
    // Cases come in near pairs that differ in one point: the parent of a cascading key is reached
    // with foreign keys on but not off, and the child holding that key is not reached either way
    // it is asked here. REPLACE counts on a key, a UNIQUE or a NOT NULL, and ABORT does not. For a
    // view or a name that does not exist the answer is yes, so a caller does not assume that a
    // single row is all that can change.
    const QList<ReachCase> cases{
        {"a plain table", "CREATE TABLE plain(id INTEGER PRIMARY KEY, v);", "plain", true, false, false},
        {"a key that replaces", "CREATE TABLE k1(id INTEGER PRIMARY KEY ON CONFLICT REPLACE, v);", "k1", false, false,
         true},
        {"a UNIQUE column that replaces", "CREATE TABLE u1(id INTEGER PRIMARY KEY, u TEXT UNIQUE ON CONFLICT REPLACE);",
         "u1", false, false, true},
        {"a table constraint that replaces, spelt otherwise",
         "CREATE TABLE u2(a, b, UNIQUE(a, b) on   conflict\n replace);", "u2", false, false, true},
        {"a NOT NULL that replaces", "CREATE TABLE n1(a NOT NULL ON CONFLICT REPLACE DEFAULT 0);", "n1", false, false,
         true},
        {"a UNIQUE column that aborts", "CREATE TABLE u3(a UNIQUE ON CONFLICT ABORT);", "u3", false, false, false},
        {"a statement that says OR REPLACE", "CREATE TABLE plain2(a);", "plain2", false, true, true},
        {"a trigger", "CREATE TABLE t1(a); CREATE TRIGGER t1_i AFTER INSERT ON t1 BEGIN SELECT 1; END;", "t1", false,
         false, true},
        {"a temporary trigger on a main table",
         "CREATE TABLE t2(a); CREATE TEMP TRIGGER t2_d AFTER DELETE ON main.t2 BEGIN SELECT 1; END;", "t2", false,
         false, true},
        {"a cascade from another table, foreign keys on",
         "CREATE TABLE parent(id INTEGER PRIMARY KEY); CREATE TABLE child(p REFERENCES parent(id) ON DELETE CASCADE);",
         "parent", true, false, true},
        {"the same, foreign keys off", "", "parent", false, false, false},
        {"a name in other letter case", "", "PARENT", true, false, true},
        {"the table holding the key", "", "child", true, false, false},
        {"a SET NULL on update", "CREATE TABLE p3(id INTEGER PRIMARY KEY); "
                                 "CREATE TABLE c3(p REFERENCES p3(id) ON UPDATE SET NULL);",
         "p3", true, false, true},
        {"a key without an action", "CREATE TABLE p2(id INTEGER PRIMARY KEY); CREATE TABLE c2(p REFERENCES p2(id));",
         "p2", true, false, false},
        {"a view", "CREATE VIEW v1 AS SELECT 1 AS one;", "v1", false, false, true},
        {"no such table", "", "missing", false, false, true},
    };
    for (const ReachCase& each : cases) {
        SCOPED_TRACE(each.label);
        if (*each.schema)
            run(QString::fromUtf8(each.schema));
        run(QStringLiteral("PRAGMA foreign_keys = %1;").arg(each.foreignKeys ? 1 : 0));
        // The schema asked about is main, yet a temporary trigger on a main table has to count
        // too, although SQLite lists it in another schema table.
        EXPECT_EQ(SQLiteSingleRowStatement::mayReachOtherRows(*db, QString::fromUtf8(each.table), QStringLiteral("main"),
                                                              each.statementReplaces),
                  each.mayReach);
    }
}

// Emptying an INTEGER PRIMARY KEY, or typing a word into it, is explained by its column.
TEST_F(SchemaTestDatabase, AValueAnIntegerKeyCannotHoldNamesTheColumnAndWhy)
{
    // The key's name contains a space, so the message has to carry the plain name while the SQL
    // quotes it. The table tk has a text key, for which the explanation must not be given.
    run(QStringLiteral("CREATE TABLE ik(\"the id\" INTEGER PRIMARY KEY, v TEXT); INSERT INTO ik VALUES (1, 'a');"
                       "CREATE TABLE tk(k TEXT PRIMARY KEY, v TEXT);"));
    readSchema();
    const auto model = table(QStringLiteral("ik"));
    const QString name = QStringLiteral("the id");
    // An empty text, a NULL and a word: SQLite refuses all three as the value of an INTEGER
    // PRIMARY KEY.
    for (const QVariant& typed : {QVariant(QStringLiteral("")), QVariant(), QVariant(QStringLiteral("abc"))}) {
        SCOPED_TRACE(typed.toString().toStdString());
        QVariantMap params;
        VTError error;
        const QVariantMap old{{name, 1}, {QStringLiteral("v"), QStringLiteral("a")}};
        QVariantMap edited = old;
        edited.insert(name, typed);
        const QString update = model->generateUpdateForRow(old, edited, &params, &error);
        // The statement is well formed and fails only when it runs, which provides a genuine
        // SQLite error to explain.
        ASSERT_FALSE(SQLTableManager::executeSingleRowStatement(*db, update, params, &error));
        // Needs the values that were being written along with the error, because it is the value
        // for the key column that tells the reason.
        const VTError told = SQLiteSingleRowStatement::explained(*model, {{name, typed}}, error);
        EXPECT_EQ(told.localizedDescription(), SQLiteSingleRowStatement::integerKeyMessage(name, typed));
        EXPECT_TRUE(told.localizedDescription().contains(name));
        EXPECT_TRUE(told.localizedDescription().contains(QLatin1String("INTEGER PRIMARY KEY")));
        // An empty text and a NULL both turn into an empty string here, so they share the wording
        // about being empty; "abc" gets another one.
        EXPECT_EQ(told.localizedDescription().contains(QLatin1String("cannot be empty")), typed.toString().isEmpty());
        // Another column's error, or another table's, is told as SQLite tells it.
        EXPECT_EQ(SQLiteSingleRowStatement::explained(*model, {{QStringLiteral("v"), typed}}, error).localizedDescription(),
                  error.localizedDescription());
        // With a text key the same error has no such explanation, so its message has to pass
        // through unchanged.
        EXPECT_EQ(SQLiteSingleRowStatement::explained(*table(QStringLiteral("tk")), {{QStringLiteral("k"), typed}}, error)
                      .localizedDescription(),
                  error.localizedDescription());
    }
    // After three refused updates the row still holds 1 and 'a', which join to "1a".
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"the id\" || v FROM ik")).toString(), QStringLiteral("1a"));
}

TEST_F(SchemaTestDatabase, DateColumnsStoreTheirDatesAsSecondsSince2001)
{
    // The declared type decides the treatment: at and stamp are date columns, while note is plain
    // text even if it holds a date.
    run(QStringLiteral("CREATE TABLE events (id INTEGER PRIMARY KEY, at DATETIME, stamp TIMESTAMP, note TEXT);"));
    readSchema();
    const auto model = table(QStringLiteral("events"));
    QVariantMap params;
    VTError error;

    // Seconds since 2001-01-01 00:00:00 UTC: the moment typed (local time) less 978,307,200.
    EXPECT_FALSE(model
                     ->generateInsertForRow({{"at", "2014-01-01 00:00"}, {"stamp", "1234"}, {"note", "2014-01-01 00:00"}},
                                            &params, &error)
                     .isEmpty());
    EXPECT_FALSE(error.isSet());
    // On a machine set to UTC this is 1388534400 - 978307200 = 410227200, which is 4748 days.
    // Elsewhere it shifts with the local offset, just as the typed text does.
    const qint64 expected = QDateTime(QDate(2014, 1, 1), QTime(0, 0)).toSecsSinceEpoch() - 978307200;
    // Numbers follow the table's columns and not the sorted keys of the map, in which note would
    // come before stamp. The id is absent from the row and takes no number.
    EXPECT_EQ(params.value(QStringLiteral("insert0")), QVariant(expected));
    // A text of digits in a date column is taken as a value already stored and is kept as typed,
    // without an error.
    EXPECT_EQ(params.value(QStringLiteral("insert1")), QVariant(QStringLiteral("1234")));
    // The same text that became a number in at stays as it is here, because the column is declared
    // TEXT.
    EXPECT_EQ(params.value(QStringLiteral("insert2")), QVariant(QStringLiteral("2014-01-01 00:00")));

    // A zone in the text names the moment itself; 29 February and the form the grid shows
    // dates in are dates like any other.
    struct Typed
    {
        const char* text;
        QDateTime moment;
    };
    // The last entry is the starting point itself and must be stored as 0, which is a value and
    // must not be mistaken for a missing one.
    for (const Typed& each : {Typed{"2014-06-01T12:00:00Z", QDateTime(QDate(2014, 6, 1), QTime(12, 0), Qt::UTC)},
                              Typed{"2024/02/29 12:00:00", QDateTime(QDate(2024, 2, 29), QTime(12, 0))},
                              Typed{"2001-01-01T00:00:00Z", QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)}}) {
        EXPECT_FALSE(model->generateInsertForRow({{"at", QString::fromLatin1(each.text)}}, &params, &error).isEmpty());
        EXPECT_EQ(params.value(QStringLiteral("insert0")), QVariant(each.moment.toSecsSinceEpoch() - 978307200))
            << each.text;
    }

    // A text that is not a date is an error, not a silently dropped column.
    for (const bool update : {false, true}) {
        // Reset in each round, or the update could pass on the error that the insert left behind.
        error = VTError();
        // The old row of the update has no entry for at, and the new value is still treated as an
        // edit that must be readable.
        const QString statement = update
            ? model->generateUpdateForRow({{"id", 1}}, {{"id", 1}, {"at", "hello"}}, &params, &error)
            : model->generateInsertForRow({{"at", "hello"}, {"note", "x"}}, &params, &error);
        // An unreadable date yields no statement at all, so the other columns are not written
        // either.
        EXPECT_TRUE(statement.isEmpty());
        EXPECT_EQ(error.domain(), SQLiteTable::RowStatementErrorDomain);
        EXPECT_EQ(error.code(), SQLiteTable::UnreadableDateErrorCode);
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("hello")));
    }
}

namespace {

// The lists of columns, conditions and values run in parallel: entry n of each makes up one
// comparison, and join is placed between them.
struct FilterCase
{
    const char* label;
    QStringList columns;
    QStringList conditions;
    QVariantList values;
    const char* join;
    const char* clause;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.label;
}

class FilterClauseTest : public ::testing::TestWithParam<FilterCase> {};

} // namespace

// The clause is written from a model made in memory; only the column names matter to it.
TEST_P(FilterClauseTest, WritesTheWhereClause)
{
    const FilterCase& c = GetParam();
    SQLiteTable model;
    QList<std::shared_ptr<SQLiteTableColumn>> columns;
    // The last name has a space in it, so it must come out quoted in the clause.
    for (const char* name : {"first_name", "actor_id", "last update"}) {
        auto column = std::make_shared<SQLiteTableColumn>();
        column->setName(QString::fromLatin1(name));
        columns << column;
    }
    model.setColumns(columns);
    QVariantMap params;
    EXPECT_EQ(model.generateClauseWith(c.columns, c.conditions, c.values, &params, QString::fromUtf8(c.join)),
              QString::fromUtf8(c.clause));
    // Values are bound exactly as given under cl0, cl1 and so on. The percent signs of a
    // "contains" search are thus already in the value, and nothing adds them here.
    QVariantMap expected;
    for (qsizetype i = 0; i < c.values.size(); ++i)
        expected.insert(vtFormat("cl%ld", qint64(i)), c.values.at(i));
    EXPECT_EQ(params, expected);
}

// Words are mapped to operators: "contains" becomes LIKE, "is" and "Equals" become =, and a word
// without a mapping, such as GLOB, is used as it stands. Comparisons by size cast the column to
// REAL, because SQLite sorts any text above any number and a stored '9' would otherwise count as
// greater than 10. Without conditions only "WHERE " is left, so a caller has to leave the clause
// out itself.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterClauseTest,
    ::testing::Values(
        FilterCase{"contains and greater than",
                   {"first_name", "actor_id"},
                   {"contains", "is greater than"},
                   {"%a%", 10},
                   "OR",
                   "WHERE first_name LIKE :cl0 OR CAST(actor_id AS REAL) > :cl1"},
        FilterCase{"every word",
                   {"first_name", "first_name", "first_name", "actor_id", "actor_id", "actor_id", "actor_id"},
                   {"LIKE", "Equals", "is not", "is less than", "is less than or equal to",
                    "is greater than or equal to", "is"},
                   {"a", "b", "c", 1, 2, 3, 4},
                   "AND",
                   "WHERE first_name LIKE :cl0 AND first_name = :cl1 AND first_name != :cl2 AND "
                   "CAST(actor_id AS REAL) < :cl3 AND CAST(actor_id AS REAL) <= :cl4 AND "
                   "CAST(actor_id AS REAL) >= :cl5 AND actor_id = :cl6"},
        FilterCase{"other words and quoted names", {"last update"}, {"GLOB"}, {"x*"}, "AND",
                   "WHERE \"last update\" GLOB :cl0"},
        FilterCase{"no rows", {}, {}, {}, "AND", "WHERE "}));
