#include "RebuildTestDatabase.h"
#include "SQLiteChange.h"
#include "SQLiteRowsAsText.h"

#include <QFile>
#include <QProcess>

#include <algorithm>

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

struct OracleCase
{
    const char* label;
    const char* schema;
    // The program's edit: a table rename (`newName` set) or an edit of `table`'s columns.
    const char* table;
    const char* newName;
    Edit edit;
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

void PrintTo(const OracleCase& c, std::ostream* os)
{
    *os << c.label;
}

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
        edited->setDataType(edited->dataType().compare(type, Qt::CaseInsensitive) == 0 ? other : type);
    };
}

Edit both(Edit first, Edit second)
{
    return [first, second](SQLiteTable& t) {
        first(t);
        second(t);
    };
}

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
};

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
        process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), path, sql});
        if (!process.waitForFinished(60000))
            return false;
        *message = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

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
        const QStringList tables = sortedRows(
            connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"));
        for (const QString& table : tables) {
            const QString quoted = SQLiteTable::escapeTableNamed(table);
            seen << QStringLiteral("table ") + table;
            for (const QStringList& column : TestSupport::rowsAsText(
                     connection, QStringLiteral("SELECT name, upper(type), \"notnull\", dflt_value, pk "
                                                "FROM pragma_table_info(%1)").arg(literal(table))))
                seen << QStringLiteral("column ") + column.join(QLatin1Char('|'));
            seen << sortedRows(connection, QStringLiteral("SELECT * FROM %1").arg(quoted));
            seen << sortedRows(connection,
                               QStringLiteral("SELECT 'unique ' || group_concat(i.name, ',') FROM pragma_index_list(%1) AS l, "
                                              "pragma_index_info(l.name) AS i WHERE l.\"unique\" GROUP BY l.name")
                                   .arg(literal(table)));
        }
        seen << sortedRows(connection, QStringLiteral("SELECT 'trigger ' || name || ' on ' || tbl_name FROM sqlite_master "
                                                      "WHERE type = 'trigger'"));
        if (!sortedRows(connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'")).isEmpty())
            seen << sortedRows(connection, QStringLiteral("SELECT 'stat ' || tbl || ' ' || ifnull(idx, '-') || ' ' || stat "
                                                          "FROM sqlite_stat1"));
        seen << sortedRows(connection, QStringLiteral("PRAGMA integrity_check"));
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
        for (const QString& probe : probes)
            seen << probe + (connection.executeUpdate(probe) ? QStringLiteral(": ok") : QStringLiteral(": refused"));
        return seen + observe(connection);
    }

    bool editByProgram(const OracleCase& c, VTError* error)
    {
        const QString name = QString::fromUtf8(c.table);
        if (c.newName) {
            const auto live = table(name);
            if (!live)
                return false;
            const QList<std::shared_ptr<SQLiteChange>> changes = SQLTableManager::changesForTableRename(
                *live, QString::fromUtf8(c.newName), tables, *db, error);
            return !error->isSet()
                && SQLTableManager::executeTableRename(*live, QString::fromUtf8(c.newName), changes, *db, error);
        }
        for (int i = 0; i < c.times; ++i) {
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
    run(QStringLiteral("PRAGMA foreign_keys = ON;"));
    const QString copy = dir.filePath(QStringLiteral("oracle.sqlite"));
    ASSERT_TRUE(QFile::copy(db->databasePath(), copy));
    const QByteArray before = fileBytes(db->databasePath());

    QString oracleMessage;
    const bool sqliteDidIt = shell(copy, QString::fromUtf8(c.oracle), &oracleMessage);
    VTError error;
    const bool programDidIt = editByProgram(c, &error);

    if (!c.refusal.isEmpty()) {
        EXPECT_FALSE(sqliteDidIt) << "the case expects SQLite to refuse";
        EXPECT_FALSE(programDidIt);
        for (const QString& part : c.refusal)
            EXPECT_TRUE(error.localizedDescription().contains(part)) << error.toString().toStdString();
        EXPECT_EQ(fileBytes(db->databasePath()), before);
        EXPECT_FALSE(db->inTransaction());
        return;
    }
    ASSERT_TRUE(sqliteDidIt) << oracleMessage.toStdString();
    ASSERT_TRUE(programDidIt) << error.toString().toStdString();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA legacy_alter_table")).toLongLong(), 0);

    auto oracle = SQLiteConnection::databaseWithPath(copy);
    ASSERT_TRUE(oracle->open());
    oracle->executeUpdate(QStringLiteral("PRAGMA foreign_keys = ON"));
    EXPECT_EQ(probeAndObserve(*db, c.probes), probeAndObserve(*oracle, c.probes));
}

INSTANTIATE_TEST_SUITE_P(Cases, AlterOracleTest, ::testing::ValuesIn(oracleCases),
                         [](const ::testing::TestParamInfo<OracleCase>& info) { return info.param.label; });
