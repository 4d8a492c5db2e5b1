/*
 * Checks schema edits made through SQLTableManager against the same edits made by SQLite on a copy
 * of the database file. One suite runs a fixed table of cases with the sqlite3 program, which must
 * be on the search path, as its reference; the other generates cases from seeds and drives the
 * copy through a second SQLiteConnection. Both turn a database into a flat list of strings and
 * compare the two lists. The copy has to be taken after the schema is set up and before either
 * edit, and the probing statements run before the files are observed, so that their effects count.
 */
#include "AlterCaseGenerator.h"
#include "RebuildTestDatabase.h"
#include "SQLiteChange.h"
#include "SQLiteRowsAsText.h"
#include "SQLiteSchemaHealth.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <iostream>
#include <optional>

// Each edit is made twice from the same file: by the program on the file, and by SQLite
// itself on a copy (its own ALTER TABLE, run by the sqlite3 shell; where SQLite has no
// statement for the edit, the rebuild its documentation lays out). Both files must then
// answer alike: every view's rows, every table's columns, rows, UNIQUE indexes and
// statistics, the effect of the same statements (which fire the triggers), and the
// integrity and foreign-key checks. Where SQLite refuses the edit, the program refuses it
// too, with the object and SQLite's error named and the file left byte for byte.
namespace {

using Mapping = SQLTableManager::ColumnMapping;
using Edit = std::function<void(SQLiteTable&)>;

// One fixed case. The fields exclude each other in part: with `newName` set, `edit`, `mapping` and
// `times` are not looked at, and with `refusal` set the probes never run.
struct OracleCase
{
    const char* label;
    const char* schema;
    // The program's edit: a table rename (`newName` set) or an edit of `table`'s columns.
    const char* table;
    // Null selects the column edit; anything else is the table's new name.
    const char* newName;
    Edit edit;
    // Old column name to new one. An empty mapping reaches the rebuild as a null pointer and not
    // as an empty map.
    Mapping mapping;
    // How often the column edit is made, the schema read again each time.
    int times;
    // What SQLite is given on the copy.
    const char* oracle;
    // Statements run on both files afterwards, one by one, each outcome compared.
    QStringList probes;
    // Where SQLite refuses: what the program's error must name.
    QStringList refusal;
};

// GoogleTest finds this overload by the argument's type and prints the label for a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const OracleCase& c, std::ostream* os)
{
    *os << c.label;
}

// The position is looked up when the edit runs and not when it is made, since the table it works
// on is read only then.
Edit dropColumn(const char* name)
{
    return [column = QString::fromUtf8(name)](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, column)); };
}

Edit renameColumn(const char* from, const char* to)
{
    return [from = QString::fromUtf8(from), to = QString::fromUtf8(to)](SQLiteTable& t) { t.renameColumn(from, to); };
}

Edit retype(const char* name, const char* type, const char* otherType)
{
    // Toggles between the two types, so that every repetition changes the table.
    return [column = QString::fromUtf8(name), type = QString::fromUtf8(type), other = QString::fromUtf8(otherType)](
               SQLiteTable& t) {
        const auto edited = t.getColumnByName(column);
        // Twice over a TEXT column, retype("v", "INTEGER", "TEXT") gives INTEGER and then TEXT
        // again. The case that runs it twice therefore declares v as TEXT in its reference
        // statements.
        edited->setDataType(edited->dataType().compare(type, Qt::CaseInsensitive) == 0 ? other : type);
    };
}

Edit makeUnique(const char* name)
{
    return [column = QString::fromUtf8(name)](SQLiteTable& t) { t.getColumnByName(column)->setIsIndividuallyUnique(true); };
}

Edit forbidNulls(const char* name)
{
    return [column = QString::fromUtf8(name)](SQLiteTable& t) { t.getColumnByName(column)->setAllowsNulls(false); };
}

// Runs `second` on what `first` left, so a name that the first edit changed must be given to the
// second in its new form. Both are captured by value, because the arguments are temporaries in the
// table of cases.
Edit both(Edit first, Edit second)
{
    return [first, second](SQLiteTable& t) {
        first(t);
        second(t);
    };
}

// Goes before the schema of each fixed case, which may therefore use these three tables without
// creating them. Triggers write to `log`, so comparing the rows of the tables also shows whether a
// trigger ran and what it read.
const char* const Schema4 = "CREATE TABLE t (id INTEGER PRIMARY KEY, a, b);"
                            "CREATE TABLE o (x);"
                            "CREATE TABLE log (m);"
                            "INSERT INTO t VALUES (1, 5, 6), (2, 7, 8);"
                            "INSERT INTO o VALUES (42);";

const OracleCase oracleCases[] = {
    {"TriggerWhenJoinsTheRenamedTable",
     "CREATE TRIGGER tr AFTER INSERT ON o WHEN (SELECT count(*) FROM log JOIN t ON t.id = NEW.x) >= 0 "
     "BEGIN INSERT INTO log VALUES (NEW.x); END;",
     "t", "u", {}, {}, 1, "ALTER TABLE t RENAME TO u", {"INSERT INTO o VALUES (1)"}, {}},
    {"ViewReadsASubqueryAliasedAsTheTable",
     "CREATE VIEW v AS SELECT t.a, t.b FROM (SELECT * FROM t WHERE a > 0) AS t;", "t", "u", {}, {}, 1,
     "ALTER TABLE t RENAME TO u", {}, {}},
    {"ViewReadsACommonTableExpressionNamedAsTheTable", "CREATE VIEW v AS WITH t AS (SELECT x AS a FROM o) SELECT a FROM t;",
     "t", "u", {}, {}, 1, "ALTER TABLE t RENAME TO u", {}, {}},
    {"ViewAliasesAnotherTableWithTheName", "CREATE VIEW v AS SELECT t.x FROM o AS t;", "t", "u", {}, {}, 1,
     "ALTER TABLE t RENAME TO u", {}, {}},
    {"RenamedParentTakesKeysCounterAndStatistics",
     "CREATE TABLE p (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
     "CREATE TABLE c (p INTEGER REFERENCES p (id) ON DELETE CASCADE);"
     "CREATE INDEX c_p ON c (p);"
     "INSERT INTO p (name) VALUES ('a'), ('b'), ('c'); DELETE FROM p WHERE id = 3;"
     "INSERT INTO c VALUES (1), (2); ANALYZE;",
     "p", "parent", {}, {}, 1, "ALTER TABLE p RENAME TO parent",
     {"INSERT INTO parent (name) VALUES ('d')", "DELETE FROM parent WHERE id = 1", "INSERT INTO c VALUES (9)"}, {}},
    {"ColumnOnlyAnUpdateOfTriggerNames",
     "CREATE TRIGGER tu AFTER UPDATE OF a ON t BEGIN INSERT INTO log VALUES (OLD.a); END;", "t", nullptr,
     dropColumn("a"), {}, 1, "ALTER TABLE t DROP COLUMN a", {}, {"tu", "no such column: OLD.a"}},
    {"IndexedColumnOnlyAnUpdateOfTriggerNames",
     "CREATE INDEX t_a ON t (a);"
     "CREATE TRIGGER tu AFTER UPDATE OF a ON t BEGIN INSERT INTO log VALUES (OLD.a); END;",
     "t", nullptr, dropColumn("a"), {}, 1, "DROP INDEX t_a; ALTER TABLE t DROP COLUMN a", {},
     {"tu", "no such column: OLD.a"}},
    {"ColumnAnUpdateOfTriggerListsButDoesNotRead",
     "CREATE TRIGGER tu AFTER UPDATE OF a ON t BEGIN INSERT INTO log VALUES ('changed'); END;", "t", nullptr,
     dropColumn("a"), {}, 1, "ALTER TABLE t DROP COLUMN a", {"UPDATE t SET b = 1"}, {}},
    {"SelfReferencingKeyColumnRenamed",
     "CREATE TABLE n (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES n (id));"
     "INSERT INTO n VALUES (1, NULL), (2, 1);",
     "n", nullptr, renameColumn("id", "nid"), {{"id", QStringLiteral("nid")}}, 1,
     "ALTER TABLE n RENAME COLUMN id TO nid", {"INSERT INTO n VALUES (3, 99)", "INSERT INTO n VALUES (4, 2)"}, {}},
    {"SelfReferencingKeyColumnRenamedAndAnotherRetyped",
     "CREATE TABLE n (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES n (id), note TEXT);"
     "INSERT INTO n VALUES (1, NULL, 'x'), (2, 1, 'y');",
     "n", nullptr, both(renameColumn("id", "nid"), retype("note", "BLOB", "TEXT")), {{"id", QStringLiteral("nid")}}, 1,
     "ALTER TABLE n RENAME COLUMN id TO nid; PRAGMA legacy_alter_table = ON;"
     "CREATE TABLE n2 (nid INTEGER PRIMARY KEY, parent INTEGER REFERENCES n (nid), note BLOB);"
     "INSERT INTO n2 SELECT * FROM n; DROP TABLE n; ALTER TABLE n2 RENAME TO n;",
     {"INSERT INTO n VALUES (3, 99, 'z')", "INSERT INTO n VALUES (4, 2, 'w')"}, {}},
    {"OldKeyViolationElsewhereBlocksNoRebuild",
     "CREATE TABLE parent (id INTEGER PRIMARY KEY); CREATE TABLE child (p INTEGER REFERENCES parent (id));"
     "INSERT INTO child VALUES (9);",
     "t", nullptr, retype("b", "TEXT", "INTEGER"), {}, 1,
     "PRAGMA legacy_alter_table = ON; CREATE TABLE t2 (id INTEGER PRIMARY KEY, a, b TEXT);"
     "INSERT INTO t2 SELECT * FROM t; DROP TABLE t; ALTER TABLE t2 RENAME TO t;",
     {"INSERT INTO child VALUES (10)"}, {}},
    {"OldKeyViolationOfTheEditedTableBlocksNothing",
     "CREATE TABLE parent (id INTEGER PRIMARY KEY); CREATE TABLE child (p INTEGER REFERENCES parent (id), q);"
     "INSERT INTO child VALUES (9, 1);",
     "child", nullptr, retype("q", "TEXT", "INTEGER"), {}, 1,
     "PRAGMA legacy_alter_table = ON; CREATE TABLE c2 (p INTEGER REFERENCES parent (id), q TEXT);"
     "INSERT INTO c2 SELECT * FROM child; DROP TABLE child; ALTER TABLE c2 RENAME TO child;",
     {}, {}},
    {"UniqueStaysOnTheColumnNamedAQuote",
     "CREATE TABLE q (k INTEGER PRIMARY KEY, \"\"\"\" TEXT UNIQUE, \" \" TEXT, v TEXT);"
     "INSERT INTO q VALUES (1, 'a', 'same', 'x');",
     "q", nullptr, retype("v", "INTEGER", "TEXT"), {}, 2,
     "CREATE TABLE q2 (k INTEGER PRIMARY KEY, \"\"\"\" TEXT UNIQUE, \" \" TEXT, v TEXT);"
     "INSERT INTO q2 SELECT * FROM q; DROP TABLE q; ALTER TABLE q2 RENAME TO q;",
     {"INSERT INTO q VALUES (2, 'b', 'same', 'y')", "INSERT INTO q VALUES (3, 'a', 'other', 'z')"}, {}},
    {"StatisticsOfARebuiltTableStay",
     "CREATE TABLE s (id INTEGER PRIMARY KEY, a, b, c); CREATE INDEX s_a ON s (a); CREATE INDEX s_c ON s (c);"
     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
     "INSERT INTO s SELECT i, i % 7, i % 3, i FROM n;"
     "ANALYZE;",
     "s", nullptr, dropColumn("c"), {}, 1, "DROP INDEX s_c; ALTER TABLE s DROP COLUMN c", {}, {}},
    // SQLite has no statement for a retype; its rebuild drops the table's statistics, so
    // the floor puts them back by hand.
    {"StatisticsOfARetypedTableStay",
     "CREATE TABLE s (id INTEGER PRIMARY KEY, a, b, c); CREATE INDEX s_a ON s (a); CREATE INDEX s_c ON s (c);"
     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
     "INSERT INTO s SELECT i, i % 7, i % 3, i FROM n;"
     "ANALYZE;",
     "s", nullptr, retype("b", "TEXT", "INTEGER"), {}, 1,
     "CREATE TEMP TABLE kept AS SELECT * FROM sqlite_stat1 WHERE tbl = 's';"
     "PRAGMA legacy_alter_table = ON; CREATE TABLE s2 (id INTEGER PRIMARY KEY, a, b TEXT, c);"
     "INSERT INTO s2 SELECT * FROM s; DROP TABLE s; ALTER TABLE s2 RENAME TO s;"
     "CREATE INDEX s_a ON s (a); CREATE INDEX s_c ON s (c); INSERT INTO sqlite_stat1 SELECT * FROM kept;",
     {}, {}},
    {"ColumnRenameCarriesViewsAndTriggers",
     "CREATE VIEW v AS WITH w AS (SELECT a AS x FROM t) SELECT x FROM w;"
     "CREATE TRIGGER tb AFTER INSERT ON o WHEN NEW.x IN (SELECT a FROM t) BEGIN INSERT INTO log SELECT a FROM t; END;",
     "t", nullptr, renameColumn("a", "z"), {{"a", QStringLiteral("z")}}, 1, "ALTER TABLE t RENAME COLUMN a TO z",
     {"INSERT INTO o VALUES (5)"}, {}},
    {"KeyColumnsNamedInBracketsStayQuoted",
     "CREATE TABLE p (\"[k]\" INTEGER PRIMARY KEY); CREATE TABLE f (\"[br]\" INTEGER REFERENCES p (\"[k]\"), v TEXT);"
     "INSERT INTO p VALUES (1); INSERT INTO f VALUES (1, 'x');",
     "f", nullptr, retype("v", "BLOB", "TEXT"), {}, 1,
     "PRAGMA legacy_alter_table = ON; CREATE TABLE f2 (\"[br]\" INTEGER REFERENCES p (\"[k]\"), v BLOB);"
     "INSERT INTO f2 SELECT * FROM f; DROP TABLE f; ALTER TABLE f2 RENAME TO f;",
     {"INSERT INTO f VALUES (9, 'y')", "INSERT INTO f VALUES (1, 'z')", "DELETE FROM p"}, {}},
    {"UniqueOnAnAutoIncrementKey",
     "CREATE TABLE ai (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT); INSERT INTO ai (v) VALUES ('a'), ('b');",
     "ai", nullptr, makeUnique("id"), {}, 1,
     "PRAGMA legacy_alter_table = ON; CREATE TABLE ai2 (id INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, v TEXT);"
     "INSERT INTO ai2 SELECT * FROM ai; DROP TABLE ai; ALTER TABLE ai2 RENAME TO ai;",
     {"INSERT INTO ai (v) VALUES ('c')"}, {}},
    {"ColumnOfACompositeUnique", "CREATE TABLE u (a, b, c, UNIQUE (a, b)); INSERT INTO u VALUES (1, 1, 1), (1, 2, 2);",
     "u", nullptr, dropColumn("b"), {}, 1, "ALTER TABLE u DROP COLUMN b", {}, {"u", "UNIQUE", "b"}},
    {"ColumnOfACompositePrimaryKey",
     "CREATE TABLE k (a, b, c, PRIMARY KEY (a, b)); INSERT INTO k VALUES (1, 1, 1), (1, 2, 2);", "k", nullptr,
     dropColumn("b"), {}, 1, "ALTER TABLE k DROP COLUMN b", {}, {"k", "PRIMARY KEY", "b"}},
    {"ColumnOfACompositeUniqueIndex",
     "CREATE TABLE u (a, b, c); CREATE UNIQUE INDEX u_ab ON u (a, b); INSERT INTO u VALUES (1, 1, 1), (1, 2, 2);",
     "u", nullptr, dropColumn("b"), {}, 1, "ALTER TABLE u DROP COLUMN b", {}, {"u_ab", "b"}},
    {"NotNullOverNullsNamesTheTable", "INSERT INTO t VALUES (3, 9, NULL);", "t", nullptr, forbidNulls("b"), {}, 1,
     "CREATE TABLE t2 (id INTEGER PRIMARY KEY, a, b NOT NULL); INSERT INTO t2 SELECT * FROM t;", {},
     {"NOT NULL constraint failed: t.b"}},
    {"ColumnOfAnIndexExpression", "CREATE INDEX t_e ON t (a + b);", "t", nullptr, dropColumn("b"), {}, 1,
     "ALTER TABLE t DROP COLUMN b", {}, {"t_e", "no such column: b"}},
    {"ColumnOfAPartialIndexCondition", "CREATE INDEX t_p ON t (a) WHERE b > 0;", "t", nullptr, dropColumn("b"), {}, 1,
     "ALTER TABLE t DROP COLUMN b", {}, {"t_p", "no such column: b"}},
    {"RenameMakesAViewAmbiguous", "CREATE VIEW v AS SELECT x FROM t, o;", "t", nullptr, renameColumn("a", "x"),
     {{"a", QStringLiteral("x")}}, 1, "ALTER TABLE t RENAME COLUMN a TO x", {}, {"v", "ambiguous column name: x"}},
    // SQLite takes a name in another letter case for the same name; the rename goes
    // through a name of its own.
    {"TableRenamedInAnotherCase",
     "CREATE VIEW v AS SELECT a FROM t; CREATE TABLE c (r INTEGER REFERENCES t (id));"
     "CREATE TRIGGER tt AFTER INSERT ON o BEGIN INSERT INTO log SELECT count(*) FROM t; END;"
     "INSERT INTO c VALUES (1);",
     "t", "T", {}, {}, 1, "ALTER TABLE t RENAME TO case_step; ALTER TABLE case_step RENAME TO T",
     {"INSERT INTO o VALUES (3)", "INSERT INTO c VALUES (7)", "DELETE FROM T WHERE id = 1"}, {}},
    {"TableWithAQuoteRenamedInAnotherCase",
     "CREATE TABLE \"tb\"\"q\" (k INTEGER PRIMARY KEY, w); INSERT INTO \"tb\"\"q\" VALUES (1, 'w');"
     "CREATE VIEW v AS SELECT w FROM \"tb\"\"q\";",
     "tb\"q", "TB\"Q", {}, {}, 1,
     "ALTER TABLE \"tb\"\"q\" RENAME TO case_step; ALTER TABLE case_step RENAME TO \"TB\"\"Q\"", {}, {}},
};

// WithParamInterface adds the parameter to a fixture that already has a base of its own;
// TestWithParam would bring a second ::testing::Test.
class AlterOracleTest : public RebuildTestDatabase, public ::testing::WithParamInterface<OracleCase>
{
protected:
    QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Runs `sql` with SQLite's own shell on `path`; false when SQLite refuses.
    static bool shell(const QString& path, const QString& sql, QString* message)
    {
        QProcess process;
        // With -bail the shell stops at the first statement that fails, so the rest of a script
        // does not run over a half-made edit, and the exit code tells of the failure. -batch keeps
        // it from waiting for input.
        process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), path, sql});
        // A shell that does not start or takes longer than 60 seconds gives false as well, with
        // `message` left as it was.
        if (!process.waitForFinished(60000))
            return false;
        *message = QString::fromUtf8(process.readAllStandardError());
        // The exit code has a meaning only after a normal exit, so a crash is asked about first.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Sorted because SQL promises no row order without ORDER BY: the two files may hold the same
    // rows in different places, or read them through different indexes.
    static QStringList sortedRows(SQLiteConnection& connection, const QString& sql)
    {
        QStringList rows;
        for (const QStringList& row : TestSupport::rowsAsText(connection, sql))
            rows << row.join(QLatin1Char('|'));
        rows.sort();
        return rows;
    }

    // What a file answers: its views' rows, its tables' columns, rows, UNIQUE indexes and
    // statistics, its triggers and its checks.
    static QStringList observe(SQLiteConnection& connection)
    {
        QStringList seen;
        for (const QString& view : sortedRows(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"))) {
            seen << QStringLiteral("view ") + view;
            seen << sortedRows(connection, QStringLiteral("SELECT * FROM %1").arg(SQLiteTable::escapeTableNamed(view)));
        }
        // Leaves out SQLite's own tables, whose names start with sqlite. The statistics are
        // fetched separately further down.
        const QStringList tables = sortedRows(
            connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"));
        for (const QString& table : tables) {
            const QString quoted = SQLiteTable::escapeTableNamed(table);
            seen << QStringLiteral("table ") + table;
            // Read without sorting, so a column in the wrong place counts as a difference. The
            // type is compared in upper case, since its letter case changes nothing for SQLite.
            for (const QStringList& column : TestSupport::rowsAsText(
                     connection, QStringLiteral("SELECT name, upper(type), \"notnull\", dflt_value, pk "
                                                "FROM pragma_table_info(%1)").arg(literal(table))))
                seen << QStringLiteral("column ") + column.join(QLatin1Char('|'));
            seen << sortedRows(connection, QStringLiteral("SELECT * FROM %1").arg(quoted));
            // A UNIQUE index is described by its columns and not by its name. GROUP BY l.name
            // keeps two indexes of one table apart, so UNIQUE (a, b) gives one line and UNIQUE
            // (a), UNIQUE (b) give two.
            seen << sortedRows(connection,
                               QStringLiteral("SELECT 'unique ' || group_concat(i.name, ',') FROM pragma_index_list(%1) AS l, "
                                              "pragma_index_info(l.name) AS i WHERE l.\"unique\" GROUP BY l.name")
                                   .arg(literal(table)));
        }
        // Name and table only; what a trigger does is seen through the probes.
        seen << sortedRows(connection, QStringLiteral("SELECT 'trigger ' || name || ' on ' || tbl_name FROM sqlite_master "
                                                      "WHERE type = 'trigger'"));
        // The table exists only once ANALYZE has run, so its presence is checked before it is
        // read. ifnull covers the row of a table without indexes, where idx is NULL and would turn
        // the whole line into NULL.
        if (!sortedRows(connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'")).isEmpty())
            seen << sortedRows(connection, QStringLiteral("SELECT 'stat ' || tbl || ' ' || ifnull(idx, '-') || ' ' || stat "
                                                          "FROM sqlite_stat1"));
        seen << sortedRows(connection, QStringLiteral("PRAGMA integrity_check"));
        // The rowid that the check reports is left out: a rebuild may number the rows anew in a
        // table without an INTEGER PRIMARY KEY.
        seen << sortedRows(connection, QStringLiteral("SELECT 'violation ' || \"table\" || ' ' || parent "
                                                      "FROM pragma_foreign_key_check"));
        return seen;
    }

    static QString literal(const QString& text)
    {
        QString quoted = text;
        return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }

    // Each probe's outcome, then what the file answers.
    static QStringList probeAndObserve(SQLiteConnection& connection, const QStringList& probes)
    {
        QStringList seen;
        // A refused probe is an outcome to compare and not a failure of the test; some probes are
        // there to break a foreign key or a UNIQUE constraint. The probes change the file, so the
        // observation after them shows their effects too.
        for (const QString& probe : probes)
            seen << probe + (connection.executeUpdate(probe) ? QStringLiteral(": ok") : QStringLiteral(": refused"));
        return seen + observe(connection);
    }

    // Takes the same two steps for a table rename as its callers outside would: first the list of
    // dependent changes, then the rename with that list. `error` must not be null, since it is
    // read between the two.
    bool editByProgram(const OracleCase& c, VTError* error)
    {
        const QString name = QString::fromUtf8(c.table);
        if (c.newName) {
            const auto live = table(name);
            if (!live)
                return false;
            const QList<std::shared_ptr<SQLiteChange>> changes = SQLTableManager::changesForTableRename(
                *live, QString::fromUtf8(c.newName), tables, *db, error);
            // An error from working out the changes stops here, before the rename is tried.
            return !error->isSet()
                && SQLTableManager::executeTableRename(*live, QString::fromUtf8(c.newName), changes, *db, error);
        }
        for (int i = 0; i < c.times; ++i) {
            // rebuildTable is given the name and not a table object, so a second pass starts from
            // what the first one left. The first failure ends the edit.
            if (!rebuildTable(name, c.edit, c.mapping.isEmpty() ? nullptr : &c.mapping, error))
                return false;
        }
        return true;
    }
};

} // namespace

TEST_P(AlterOracleTest, AnswersAsSQLiteOwnAlterTable)
{
    const OracleCase& c = GetParam();
    run(QString::fromUtf8(Schema4) + QString::fromUtf8(c.schema));
    // Comes after the schema, because some cases start with a child row whose parent does not
    // exist.
    run(QStringLiteral("PRAGMA foreign_keys = ON;"));
    const QString copy = dir.filePath(QStringLiteral("oracle.sqlite"));
    // Taken before either edit, so both start from the same state.
    ASSERT_TRUE(QFile::copy(db->databasePath(), copy));
    const QByteArray before = fileBytes(db->databasePath());

    QString oracleMessage;
    // The shell opens a connection of its own. The foreign_keys setting made on `db` belongs to
    // that connection alone and does not reach the script.
    const bool sqliteDidIt = shell(copy, QString::fromUtf8(c.oracle), &oracleMessage);
    VTError error;
    const bool programDidIt = editByProgram(c, &error);

    // Both sides must refuse. The texts in `refusal` are looked for one by one, in no set order,
    // so the wording between them is free.
    if (!c.refusal.isEmpty()) {
        EXPECT_FALSE(sqliteDidIt) << "the case expects SQLite to refuse";
        EXPECT_FALSE(programDidIt);
        for (const QString& part : c.refusal)
            EXPECT_TRUE(error.localizedDescription().contains(part)) << error.toString().toStdString();
        // Compared as a plain bool, so that a mismatch does not print two whole database files.
        EXPECT_TRUE(fileBytes(db->databasePath()) == before) << "the refusal changed the file";
        EXPECT_FALSE(db->inTransaction());
        return;
    }
    // ASSERT for both, since comparing the files means nothing unless both edits were made.
    ASSERT_TRUE(sqliteDidIt) << oracleMessage.toStdString();
    ASSERT_TRUE(programDidIt) << error.toString().toStdString();
    EXPECT_FALSE(db->inTransaction());
    // A rebuild may switch these settings for its own work, but has to put them back: they would
    // otherwise change how later statements on this connection behave.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA legacy_alter_table")).toLongLong(), 0);

    auto oracle = SQLiteConnection::databaseWithPath(copy);
    ASSERT_TRUE(oracle->open());
    // The setting is not stored in the file. Without it here, a probe such as INSERT INTO child
    // VALUES (10) would be refused on one side and accepted on the other.
    oracle->executeUpdate(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Each call runs the probes on its own file, so both files are changed by the comparison.
    EXPECT_EQ(probeAndObserve(*db, c.probes), probeAndObserve(*oracle, c.probes));
}

INSTANTIATE_TEST_SUITE_P(Cases, AlterOracleTest, ::testing::ValuesIn(oracleCases),
                         [](const ::testing::TestParamInfo<OracleCase>& info) { return info.param.label; });

// The same judgment over generated schemas: each seed makes a schema and one edit of one
// of its tables (AlterCaseGenerator); the program makes the edit on the file, SQLite on a
// copy (its own ALTER TABLE, or the documented rebuild from the edited CREATE text), and
// the two files must answer alike: every table's columns and rows with their storage
// classes, every view's rows, the effect of statements that fire the triggers, the
// integrity and foreign-key checks. The confirm sheet made before the edit lists every
// object whose text the edit rewrote. A refusal leaves the file byte for byte; a refusal
// where SQLite goes on is right only when SQLite's result is unhealthy.
//
// TABULO_ALTER_SEEDS=first:count runs other seeds (scripts/alter-oracle.sh); the first
// case found wrong is printed shrunk to the statements it needs.
namespace {

using Generator = AlterCaseGenerator;

// The outcome of one generated case. Some kinds are no fault although the two sides part, such as
// a refusal where SQLite's own result is unhealthy.
struct Verdict
{
    // One of a fixed set of phrases. The tally counts by it and shrunk() compares it, so anything
    // that varies from case to case belongs in `detail`.
    QString kind;
    QString detail;
    bool fault = false;
};

// judge() replaces the fixture's `db` for each case, so inherited helpers that work on `db` see
// the case being judged.
class AlterOracleGeneratedTest : public RebuildTestDatabase
{
protected:
    static QStringList sortedRows(SQLiteConnection& connection, const QString& sql)
    {
        QStringList rows;
        auto cursor = connection.executeQuery(sql);
        // A statement that fails becomes a line of text. A view that is broken on one side only,
        // or broken in another way, then shows up as a difference instead of as an empty result.
        if (!cursor)
            return {QStringLiteral("<fails: %1>").arg(connection.lastError().localizedDescription())};
        while (cursor->next()) {
            QStringList values;
            for (int i = 0; i < cursor->columnCount(); ++i)
                values << cursor->value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
        rows.sort();
        return rows;
    }

    // Every value with its storage class: 1, 1.0, '1' and X'31' are told apart.
    static QString quotedColumns(SQLiteConnection& connection, const QString& object)
    {
        // For columns a and b this gives quote("a") || '|' || quote("b"). quote() also turns NULL
        // into the word NULL; without it a single NULL would make the whole row NULL. The names
        // come sorted, so column order plays no part here and is compared through cid in
        // observe().
        QStringList columns;
        for (const QString& name : sortedRows(connection, QStringLiteral("SELECT name FROM pragma_table_info(%1)")
                                                               .arg(Generator::literal(object))))
            columns << QStringLiteral("quote(%1)").arg(Generator::quoted(name));
        // With no columns to read, a constant still gives one line per row.
        return columns.isEmpty() ? QStringLiteral("1") : columns.join(QStringLiteral(" || '|' || "));
    }

    static QStringList observe(SQLiteConnection& connection)
    {
        QStringList seen;
        for (const QString& view : sortedRows(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"))) {
            seen << QStringLiteral("view ") + view;
            seen << sortedRows(connection, QStringLiteral("SELECT %1 FROM %2")
                                               .arg(quotedColumns(connection, view), Generator::quoted(view)));
        }
        for (const QString& table : sortedRows(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                                           "'table' AND name NOT LIKE 'sqlite%'"))) {
            seen << QStringLiteral("table ") + table;
            // The rows are sorted as text, so cid is part of the line: without it two columns that
            // changed places would look the same.
            seen << sortedRows(connection, QStringLiteral("SELECT cid, name, upper(type), \"notnull\", dflt_value, pk "
                                                          "FROM pragma_table_info(%1)")
                                               .arg(Generator::literal(table)));
            seen << sortedRows(connection, QStringLiteral("SELECT %1 FROM %2")
                                               .arg(quotedColumns(connection, table), Generator::quoted(table)));
            // `partial` is included because a UNIQUE index with a WHERE clause guards fewer rows
            // than one without, though their columns may be the same.
            seen << sortedRows(connection,
                               QStringLiteral("SELECT 'unique ' || l.partial || ' ' || group_concat(i.name, ',') FROM "
                                              "pragma_index_list(%1) AS l, pragma_index_info(l.name) AS i WHERE l.\"unique\" "
                                              "GROUP BY l.name")
                                   .arg(Generator::literal(table)));
        }
        seen << sortedRows(connection, QStringLiteral("SELECT 'trigger ' || name || ' on ' || tbl_name FROM sqlite_master "
                                                      "WHERE type = 'trigger'"));
        // The condition matches one row of sqlite_master, so each counter is listed once. In a
        // file that never had an AUTOINCREMENT table sqlite_sequence does not exist, and the line
        // is the error's text instead.
        seen << sortedRows(connection, QStringLiteral("SELECT 'sequence ' || name || ' ' || seq FROM sqlite_master, "
                                                      "sqlite_sequence WHERE sqlite_master.name = 'sqlite_sequence'"));
        seen << sortedRows(connection, QStringLiteral("PRAGMA integrity_check"));
        seen << sortedRows(connection, QStringLiteral("SELECT 'violation ' || \"table\" || ' ' || parent "
                                                      "FROM pragma_foreign_key_check"));
        return seen;
    }

    // Statements that fire the triggers of every table and view of the file, read from it.
    static QStringList probes(SQLiteConnection& connection)
    {
        QStringList statements;
        for (const QString& table : sortedRows(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                                           "'table' AND name NOT LIKE 'sqlite%'"))) {
            const QString name = Generator::quoted(table);
            // Fires the insert triggers without knowing the columns. A table that requires a value
            // refuses it, and the refusal is compared like any other outcome.
            statements << QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(name);
            // The first two columns are enough to reach UPDATE OF triggers on them and keep the
            // number of statements small.
            const QStringList columns = sortedRows(
                connection, QStringLiteral("SELECT name FROM pragma_table_info(%1) WHERE cid < 2").arg(Generator::literal(table)));
            // Assigning a column to itself still fires its update triggers, while the values stay
            // as they are unless a trigger changes them.
            for (const QString& column : columns)
                statements << QStringLiteral("UPDATE %1 SET %2 = %2").arg(name, Generator::quoted(column));
            // Deletes a single row, chosen by the lowest rowid, so that rows remain for the
            // statements that follow.
            statements << QStringLiteral("DELETE FROM %1 WHERE rowid = (SELECT min(rowid) FROM %1)").arg(name);
        }
        // SQLite refuses to delete from a view unless an INSTEAD OF trigger handles it, so this
        // tells whether such a trigger survived the edit.
        for (const QString& view : sortedRows(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'")))
            statements << QStringLiteral("DELETE FROM %1").arg(Generator::quoted(view));
        return statements;
    }

    static QStringList probeAndObserve(SQLiteConnection& connection, const QStringList& statements)
    {
        QStringList seen;
        for (const QString& statement : statements)
            seen << statement + (connection.executeUpdate(statement) ? QStringLiteral(": ok") : QStringLiteral(": refused"));
        return seen + observe(connection);
    }

    // What is wrong with a file an edit left: its integrity check, foreign-key violations
    // beyond `violationsBefore`, views and triggers that no longer compile.
    static QString unhealthy(SQLiteConnection& connection, const QStringList& integrityBefore,
                             qsizetype violationsBefore, const SQLiteSchemaHealth& healthBefore,
                             const QString& table = QString())
    {
        // A row that takes every default must be storable (a STRICT column refuses a
        // default of another type).
        if (!table.isEmpty() && connection.executeUpdate(QStringLiteral("SAVEPOINT probe"))) {
            // The row is only a trial inside the savepoint. ROLLBACK TO takes it back but leaves
            // the savepoint open, and RELEASE closes it.
            const bool stored =
                connection.executeUpdate(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Generator::quoted(table)));
            // Read before the rollback, because the connection's last error may change with the
            // next statement.
            const QString why = connection.lastError().localizedDescription();
            (void)connection.executeUpdate(QStringLiteral("ROLLBACK TO probe"));
            (void)connection.executeUpdate(QStringLiteral("RELEASE probe"));
            // Only a default of the wrong type counts. A row refused for another reason, such as a
            // NOT NULL column without a default, is ordinary for a sound table.
            if (!stored && why.contains(QStringLiteral("cannot store")))
                return QStringLiteral("a row taking the defaults: ") + why;
        }
        const QStringList integrity = sortedRows(connection, QStringLiteral("PRAGMA integrity_check"));
        // A complaint that was there before the edit is not held against it, and neither is one
        // that the edit made go away.
        if (integrity != integrityBefore && integrity != QStringList{QStringLiteral("ok")})
            return QStringLiteral("integrity_check: ") + integrity.join(QLatin1Char(' '));
        const QStringList violations = sortedRows(connection, QStringLiteral("SELECT * FROM pragma_foreign_key_check"));
        // Compared by number, so violations that the generated rows already had are allowed for.
        // With 2 before, 2 are accepted and 3 are reported.
        if (violations.size() > violationsBefore)
            return QStringLiteral("foreign_key_check: ") + violations.join(QLatin1Char(' '));
        // A view or trigger that compiled and no longer does, or that read a column and now
        // reads its name as a string (SQLite's own DROP COLUMN lets that pass).
        const QList<SQLiteSchemaHealth::ObjectState> broken =
            SQLiteSchemaHealth::newlyBroken(healthBefore, SQLiteSchemaHealth::read(connection));
        if (!broken.isEmpty())
            return QStringLiteral("%1 %2 fails: %3").arg(broken.last().type, broken.last().name, broken.last().error);
        // An empty text means that nothing was found.
        return {};
    }

    static QByteArray bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Maps "View: name", "Trigger: name" or "Table: name" to the stored CREATE text. judge() looks
    // these keys up in the confirm sheet, so they must be spelled just as the display names of the
    // changes are.
    static QMap<QString, QString> storedTexts(SQLiteConnection& connection)
    {
        QMap<QString, QString> texts;
        if (auto cursor = connection.executeQuery(QStringLiteral(
                "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'view', 'trigger') AND sql IS NOT NULL"))) {
            while (cursor->next()) {
                const QString type = cursor->value(0).toString();
                const QString label = type == QLatin1String("view")      ? QStringLiteral("View: ")
                                      : type == QLatin1String("trigger") ? QStringLiteral("Trigger: ")
                                                                         : QStringLiteral("Table: ");
                texts.insert(label + cursor->value(1).toString(), cursor->value(2).toString());
            }
        }
        return texts;
    }

    // SQLite's rebuild of the table from the edited CREATE text, as its documentation lays
    // it out: made under another name, filled, the table dropped, the new one renamed (the
    // legacy rename, which leaves the texts naming it as they are), its indexes and
    // triggers made again, the AUTOINCREMENT counter kept.
    static bool rebuildBySQLite(SQLiteConnection& oracle, const Generator::Case& c, QString* message)
    {
        const QString table = c.edit.table;
        const QString step = QStringLiteral("rebuild step");
        // Collected before the table is dropped, because DROP TABLE deletes its indexes and
        // triggers. Indexes that SQLite made for a constraint have no text and come back with the
        // new table. The order by rowid makes them again in the order they are stored.
        QStringList saved;
        if (auto cursor = oracle.executeQuery(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN "
                                                             "('index', 'trigger') AND sql IS NOT NULL ORDER BY rowid"),
                                              QVariantList{table})) {
            while (cursor->next())
                saved << cursor->value(0).toString();
        }
        QVariant sequence;
        // sqlite_sequence exists only in a file that has had an AUTOINCREMENT table. The counter
        // is read now because dropping the table removes its row.
        if (!sortedRows(oracle, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'")).isEmpty()) {
            if (auto cursor = oracle.executeQuery(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"),
                                                  QVariantList{table});
                cursor && cursor->next())
                sequence = cursor->value(0);
        }
        // The order carries the meaning: the rows are copied while the old table is still there,
        // and the new table takes the name only after the drop has freed it. INSERT ... SELECT *
        // matches columns by position, so this path suits only edits that keep their number and
        // order.
        QStringList statements{QStringLiteral("BEGIN"), Generator::createText(Generator::editedTable(c), step),
                               QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(Generator::quoted(step), Generator::quoted(table)),
                               QStringLiteral("DROP TABLE %1").arg(Generator::quoted(table)),
                               QStringLiteral("PRAGMA legacy_alter_table = ON"),
                               QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Generator::quoted(step), Generator::quoted(table)),
                               QStringLiteral("PRAGMA legacy_alter_table = OFF")};
        // Run after the rename, since these texts name the table by its final name.
        statements << saved;
        // Copying the rows sets the counter only to the highest copied id. With a counter of 3 and
        // rows 1 and 2 it would fall back to 2, so max(2, 3) restores 3. A table copied empty has
        // no counter row, and the second statement adds it.
        if (sequence.isValid())
            statements << QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, %1) WHERE name = %2")
                              .arg(sequence.toLongLong())
                              .arg(Generator::literal(table))
                       << QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT %2, %1 WHERE NOT EXISTS "
                                         "(SELECT 1 FROM sqlite_sequence WHERE name = %2)")
                              .arg(sequence.toLongLong())
                              .arg(Generator::literal(table));
        statements << QStringLiteral("COMMIT");
        for (const QString& statement : std::as_const(statements)) {
            // The message is taken before ROLLBACK can replace it. The setting is switched off by
            // hand on the way out, because a rollback does not undo it.
            if (oracle.executeUpdate(statement))
                continue;
            *message = oracle.lastError().localizedDescription();
            (void)oracle.executeUpdate(QStringLiteral("ROLLBACK"));
            (void)oracle.executeUpdate(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
            return false;
        }
        return true;
    }

    static bool alterBySQLite(SQLiteConnection& oracle, const Generator::Case& c, QString* message)
    {
        const QStringList statements = Generator::alterStatements(c);
        // An empty list means that SQLite has no ALTER statement for the edit, and the rebuild
        // takes its place.
        if (statements.isEmpty())
            return rebuildBySQLite(oracle, c, message);
        for (const QString& statement : statements) {
            // No transaction surrounds these statements, so a failure may leave earlier ones in
            // the copy. That does no harm, since judge() does not read the copy again after SQLite
            // has refused.
            if (!oracle.executeUpdate(statement)) {
                *message = oracle.lastError().localizedDescription();
                return false;
            }
        }
        return true;
    }

    // Splits a type into name and length, and expects the closing parenthesis as the last
    // character. For VARCHAR(10) `open` is 7, the name is VARCHAR and the length is the 11 - 7 - 2
    // = 2 characters from position 8, "10". A type without parentheses clears the length, so none
    // is left over from the old type.
    static void setType(SQLiteTableColumn& column, const QString& type)
    {
        const qsizetype open = type.indexOf(QLatin1Char('('));
        column.setDataType(open < 0 ? type : type.left(open));
        column.setDataTypeLength(open < 0 ? std::nullopt
                                          : std::optional<QString>(type.mid(open + 1, type.size() - open - 2)));
    }

    // The program's edit, with the confirm sheet it shows first.
    bool editByProgram(const Generator::Case& c, QStringList* sheet, VTError* error)
    {
        const Generator::Edit& edit = c.edit;
        const auto live = table(edit.table);
        if (!live) {
            *error = VTError(QStringLiteral("Test"), 1, QStringLiteral("the table cannot be read"));
            return false;
        }
        QList<std::shared_ptr<SQLiteChange>> changes;
        // Adds the current `changes` to the sheet. It captures the list by reference and is
        // therefore called only after the list has been filled, and before the edit is made.
        const auto listed = [&] {
            for (const auto& change : std::as_const(changes))
                *sheet << change->target()->displayName();
        };
        if (edit.kind == Generator::EditKind::RenameTable) {
            changes = SQLTableManager::changesForTableRename(*live, edit.newName, tables, *db, error);
            if (error->isSet())
                return false;
            listed();
            return SQLTableManager::executeTableRename(*live, edit.newName, changes, *db, error);
        }
        // The edit is made on a copy, while `live` keeps the table as it was read.
        // dependentChanges and updateTable are given both and work from the two.
        const auto copy = workingCopy(*live);
        SQLTableManager::ColumnMapping mapping;
        const auto column = copy->getColumnByName(edit.column);
        switch (edit.kind) {
        case Generator::EditKind::RenameColumn:
            copy->renameColumn(edit.column, edit.newName);
            // A rename is entered as old name to new name. An added column is entered under its
            // own name with nothing beside it, and the remaining kinds leave the mapping empty.
            mapping.insert(edit.column, edit.newName);
            break;
        case Generator::EditKind::DropColumn:
            copy->removeColumnAtIndex(positionOfColumn(*copy, edit.column));
            break;
        case Generator::EditKind::AddColumn: {
            const auto added = copy->addDefaultColumn(edit.added.name);
            setType(*added, edit.added.type);
            added->setAllowsNulls(!edit.added.notNull);
            added->setDefaultValue(edit.added.defaultValue);
            // The collation is handed over as the whole clause and not as its bare name; an empty
            // text stands for none.
            added->setCollation(edit.added.nocase ? QStringLiteral("COLLATE NOCASE") : QString());
            added->setIsIndividuallyUnique(edit.added.unique);
            mapping.insert(edit.added.name, std::nullopt);
            break;
        }
        case Generator::EditKind::Retype:
            setType(*column, edit.newType);
            break;
        case Generator::EditKind::SetNotNull:
            column->setAllowsNulls(false);
            break;
        case Generator::EditKind::MakeUnique:
            column->setIsIndividuallyUnique(true);
            break;
        // Handled above with a return; the case is listed so that the switch names this kind too.
        case Generator::EditKind::RenameTable:
            break;
        }
        const SQLTableManager::ColumnMapping* given = mapping.isEmpty() ? nullptr : &mapping;
        // Kept apart from `error`, so that a failing sheet does not stop the edit. The failure
        // travels as a line in the sheet, and judge() finds it by the words "<the sheet failed",
        // which must stay the same in both places.
        VTError sheetError;
        changes = SQLTableManager::dependentChanges(*live, *copy, *db, given, &sheetError);
        if (sheetError.isSet())
            *sheet << QStringLiteral("<the sheet failed: %1>").arg(sheetError.localizedDescription());
        listed();
        return SQLTableManager::updateTable(live.get(), *copy, *db, given, error);
    }

    // Runs one case from an empty file to its verdict. The checks are ordered: first what must
    // hold after success and refusal alike, then the refusals, then the confirm sheet, and last
    // the comparison with SQLite's file. Each return ends the case, so a verdict names the first
    // thing found.
    Verdict judge(const Generator::Case& c)
    {
        // A fresh number for each run, because shrinking judges many variants of a case within one
        // test.
        const QString path = dir.filePath(QStringLiteral("generated%1.sqlite").arg(++m_runs));
        const QString copy = dir.filePath(QStringLiteral("oracle%1.sqlite").arg(m_runs));
        // Declared before `oracle`, and so run after that connection is destroyed. It closes `db`
        // first and then removes both files, on each way out of the function.
        const auto cleanUp = qScopeGuard([&] {
            db.reset();
            QFile::remove(path);
            QFile::remove(copy);
        });
        db = SQLiteConnection::databaseWithPath(path);
        if (!db->open())
            return {QStringLiteral("cannot open"), db->lastErrorMessage(), true};
        // As the document opens its working copy; the oracle's copy likewise.
        (void)db->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF"));
        // Failures are passed over on purpose: shrinking takes away statements that others rely
        // on, and whatever state results is the same for both sides.
        for (const QString& statement : c.statements)
            (void)db->executeUpdate(statement);
        (void)db->executeUpdate(QStringLiteral("PRAGMA foreign_keys = ON"));
        if (!QFile::copy(path, copy))
            return {QStringLiteral("cannot copy"), path, true};
        const QByteArray before = bytes(path);
        // From here to healthBefore the state before the edit is recorded, so that faults the
        // generated file already has are not blamed on the edit.
        const QMap<QString, QString> textsBefore = storedTexts(*db);
        const QStringList integrityBefore = sortedRows(*db, QStringLiteral("PRAGMA integrity_check"));
        const qsizetype violationsBefore = sortedRows(*db, QStringLiteral("SELECT * FROM pragma_foreign_key_check")).size();
        const SQLiteSchemaHealth healthBefore = SQLiteSchemaHealth::read(*db);

        auto oracle = SQLiteConnection::databaseWithPath(copy);
        if (!oracle->open() || !oracle->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")))
            return {QStringLiteral("cannot open"), copy, true};
        QString oracleMessage;
        // Foreign keys are switched on for the copy only after the edit. With them enforced, the
        // rebuild's DROP TABLE would first delete the rows and so act on the tables that refer to
        // them.
        const bool sqliteDidIt = alterBySQLite(*oracle, c, &oracleMessage);
        (void)oracle->executeUpdate(QStringLiteral("PRAGMA foreign_keys = ON"));

        QStringList sheet;
        VTError error;
        const bool programDidIt = editByProgram(c, &sheet, &error);
        const QString why = error.localizedDescription();
        // Asked after a refusal too: an edit that gives up halfway must roll back and restore the
        // settings just like one that succeeds.
        if (db->inTransaction())
            return {QStringLiteral("left a transaction open"), why, true};
        if (scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong() != 1
            || scalar(QStringLiteral("PRAGMA legacy_alter_table")).toLongLong() != 0)
            return {QStringLiteral("left a setting changed"), why, true};

        if (!programDidIt) {
            // Closes the file before its bytes are compared. From here on `db` is null, so the
            // rest of this branch may use only the oracle.
            db.reset();
            if (bytes(path) != before)
                return {QStringLiteral("a refusal changed the file"), why, true};
            // The working copy's process-unique name means nothing to the user.
            static const QRegularExpression uniqueName(QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-"));
            // Matches the first two groups of a UUID, such as 0a1b2c3d-4e5f-, which would show
            // that an internal working name got into the message.
            if (why.isEmpty() || uniqueName.match(why).hasMatch())
                return {QStringLiteral("a refusal names no object of the user's"), why, true};
            if (!sqliteDidIt)
                return {QStringLiteral("both refuse"), why + QStringLiteral(" / ") + oracleMessage, false};
            // A column added to a STRICT table with a default its type cannot hold: every
            // row that takes the default would fail (SQLite tells, in a table of its own).
            const Generator::Table* edited = Generator::tableNamed(c.tables, c.edit.table);
            if (c.edit.kind == Generator::EditKind::AddColumn && edited && edited->strict) {
                // The added column alone, in a STRICT table in memory. If a row of defaults cannot
                // be stored there, the refusal was right whatever the copy looks like.
                SQLiteConnection scratch(QStringLiteral(":memory:"));
                if (scratch.open()
                    && scratch.executeUpdate(QStringLiteral("CREATE TABLE x (%1) STRICT")
                                                 .arg(Generator::columnDefinition(Generator::Table(), c.edit.added)))
                    && !scratch.executeUpdate(QStringLiteral("INSERT INTO x DEFAULT VALUES"))
                    && scratch.lastError().localizedDescription().contains(QStringLiteral("cannot store")))
                    return {QStringLiteral("rightly refused"),
                            why + QStringLiteral(" / SQLite: ") + scratch.lastError().localizedDescription(), false};
            }
            // After a table rename the copy knows the table by its new name, so that name is used
            // for the trial row.
            const QString oracleFault = unhealthy(*oracle, integrityBefore, violationsBefore, healthBefore,
                                                  c.edit.kind == Generator::EditKind::RenameTable ? c.edit.newName
                                                                                                : c.edit.table);
            if (!oracleFault.isEmpty())
                return {QStringLiteral("rightly refused"), why + QStringLiteral(" / SQLite left ") + oracleFault, false};
            // SQLite made the edit and its file is sound, so nothing is left to justify the
            // refusal.
            return {QStringLiteral("refused where SQLite makes it"), why, true};
        }
        const QStringList withoutSheet = sheet.filter(QStringLiteral("<the sheet failed"));
        if (!withoutSheet.isEmpty())
            return {QStringLiteral("the sheet failed"), withoutSheet.join(QLatin1Char(' ')), true};
        const QMap<QString, QString> textsAfter = storedTexts(*db);
        for (auto it = textsAfter.constBegin(); it != textsAfter.constEnd(); ++it) {
            // Three kinds of entry need no line in the sheet: the edited table itself, an object
            // whose name was not there before, and one whose text did not change. The second also
            // covers a renamed table, which now appears under a new key.
            if (it.key() == QStringLiteral("Table: ") + c.edit.table || !textsBefore.contains(it.key())
                || textsBefore.value(it.key()) == it.value())
                continue;
            if (!sheet.contains(it.key()))
                return {QStringLiteral("the sheet misses a rewritten object"),
                        it.key() + QStringLiteral(" (listed: ") + sheet.join(QStringLiteral(", ")) + QLatin1Char(')'), true};
        }
        // With no result from SQLite to compare, the program's file is judged by its health alone.
        // No table is passed, so the trial row of defaults is skipped.
        if (!sqliteDidIt) {
            const QString fault = unhealthy(*db, integrityBefore, violationsBefore, healthBefore);
            if (!fault.isEmpty())
                return {QStringLiteral("made where SQLite refuses, and unhealthy"), fault, true};
            return {QStringLiteral("made by a rebuild where SQLite's ALTER refuses"), oracleMessage, false};
        }
        // Read once from SQLite's file and run on both. A table or view missing from the program's
        // file then shows up as a refused statement instead of not being asked about.
        const QStringList statements = probes(*oracle);
        const QStringList mine = probeAndObserve(*db, statements);
        const QStringList theirs = probeAndObserve(*oracle, statements);
        if (mine != theirs) {
            // value(i) gives an empty string past the end of a list, so lists of unequal length
            // can be walked together. Only the first difference is reported, since later ones
            // often follow from it.
            for (qsizetype i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
                if (mine.value(i) != theirs.value(i))
                    return {QStringLiteral("differs"),
                            QStringLiteral("program: %1 / SQLite: %2").arg(mine.value(i), theirs.value(i)), true};
            }
        }
        return {QStringLiteral("right"), QString(), false};
    }

    // The case without every statement it does not need to give the same verdict.
    Generator::Case shrunk(Generator::Case c, const QString& kind)
    {
        // Passes are repeated until one removes nothing, because dropping one statement can make
        // another needless.
        for (bool removed = true; removed;) {
            removed = false;
            // From the end backwards, so that rows, views and triggers are tried before the tables
            // they need, and so that a removal does not shift the positions still to come.
            for (qsizetype i = c.statements.size() - 1; i >= 0; --i) {
                Generator::Case smaller = c;
                smaller.statements.removeAt(i);
                if (judge(smaller).kind == kind) {
                    c = smaller;
                    removed = true;
                }
            }
        }
        return c;
    }

    // Counts the calls of judge() and serves for the names of their files.
    qint64 m_runs = 0;
};

} // namespace

TEST_F(AlterOracleGeneratedTest, EditsOfGeneratedSchemasAnswerAsSQLiteOwn)
{
    quint64 first = 1;
    quint64 count = 300;
    const QString seeds = qEnvironmentVariable("TABULO_ALTER_SEEDS");
    // The value 500:20 runs the seeds 500 to 519.
    if (!seeds.isEmpty()) {
        first = seeds.section(QLatin1Char(':'), 0, 0).toULongLong();
        count = seeds.section(QLatin1Char(':'), 1, 1).toULongLong();
    }
    QMap<QString, int> counts;
    std::optional<quint64> firstFault;
    QString firstKind;
    for (quint64 seed = first; seed < first + count; ++seed) {
        const Verdict verdict = judge(Generator::generate(seed));
        ++counts[verdict.kind];
        // Only the first fault is kept, but the loop goes on, so the summary covers all the seeds
        // asked for.
        if (verdict.fault && !firstFault) {
            firstFault = seed;
            firstKind = verdict.kind;
        }
    }
    QStringList summary;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        summary << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    // Printed on success as well, which shows how many cases ended in a refusal and how many were
    // really compared.
    std::cout << "seeds " << first << " to " << first + count - 1 << ": " << summary.join(QStringLiteral(", ")).toStdString()
              << std::endl;
    if (!firstFault)
        return;
    // The case is generated again from its seed and not kept from the loop, which relies on
    // generate() giving the same case for the same seed.
    const Generator::Case smallest = shrunk(Generator::generate(*firstFault), firstKind);
    // Judged once more because shrinking may have changed the detail, and the report should fit
    // the statements printed with it.
    const Verdict verdict = judge(smallest);
    ADD_FAILURE() << "first differing seed " << *firstFault << ": " << verdict.kind.toStdString() << ": "
                  << verdict.detail.toStdString() << "\n  " << smallest.statements.join(QStringLiteral(";\n  ")).toStdString()
                  << ";\n  edit: " << Generator::describe(smallest.edit).toStdString();
}
