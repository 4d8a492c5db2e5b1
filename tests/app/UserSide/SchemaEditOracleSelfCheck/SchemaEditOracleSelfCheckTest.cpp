// The schema-edit oracle held against drivers of its own over plain SQLite: a faithful one
// (SQLite's ALTER TABLE where it has one, else, and where SQLite refuses to add or drop a
// column, a careful rebuild that renames the old table away first) that it must accept over many seeds, and faulty ones, each with a fault a
// schema editor is known to make, that it must catch.
//
// Long runs: SCHEMA_EDIT_SEEDS=5000 SCHEMA_EDIT_FIRST_SEED=1 ./test_app_SchemaEditOracleSelfCheck

#include "SchemaEditDatabase.h"
#include "SchemaEditDriver.h"
#include "SchemaEditObjects.h"
#include "SchemaEditReference.h"
#include "SchemaEditRunner.h"
#include "SchemaEditSnapshot.h"
#include "SchemaEditSqlText.h"
#include "SchemaEditTableText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <iostream>

using namespace SchemaEditOracle;

namespace {

enum class Fault
{
    None,
    ExactCaseTriggerLookup, // finds a table's triggers with `tbl_name = ?`, main only
    MissesStringViews,      // drops columns by rebuilding, after looking for dependents in every quoting but 'x'
    NarrowsIndexes,         // drops columns by rebuilding, taking the column out of every index, and names no index
    MergesDeferrability,    // a rebuild makes every foreign key deferred when one is
    SilentSheet,            // names nothing on the confirm sheet
    TempTriggersMadeMain,   // a rebuild makes a TEMP trigger again from its stored text, so in main
    UnicodeFoldedColumns,   // drops columns by rebuilding, taking the foreign key off every column equal under Unicode case folding
    UnqualifiedTable,       // names the edited table without main., so a TEMP table of its name takes the edit
};

class SelfCheckDriver : public SchemaEditDriver
{
public:
    explicit SelfCheckDriver(Fault fault)
        : m_fault(fault)
    {
    }

    EditResult apply(const QString& path, const Edit& edit) override
    {
        SchemaEditDatabase db(path);
        for (const QString& statement : edit.sessionStatements)
            db.exec(statement);
        EditResult result;
        // An unqualified name reads temp's object first: no edit while one hides the file's.
        if (m_fault != Fault::UnqualifiedTable
            && db.value(QStringLiteral("SELECT count(*) FROM temp.sqlite_master t JOIN main.sqlite_master m ON t.name = m.name "
                                       "COLLATE NOCASE WHERE t.type IN ('table', 'view') AND m.type IN ('table', 'view')"))
                   != QLatin1String("0")) {
            result.refusal = QStringLiteral("a TEMP object hides a table or view of the file");
            result.tempSchema = db.firstColumn(QStringLiteral("SELECT sql FROM temp.sqlite_master ORDER BY rowid"));
            return result;
        }
        if (m_fault != Fault::SilentSheet)
            result.sheetObjects = objectsNaming(db, edit.table, m_fault != Fault::NarrowsIndexes);
        const bool byRebuild = edit.kind == Edit::Kind::DropColumn
                            && (m_fault == Fault::MissesStringViews || m_fault == Fault::NarrowsIndexes
                                || m_fault == Fault::UnicodeFoldedColumns);
        QString alter = byRebuild ? QString() : SchemaEditReference::alterStatement(edit);
        if (m_fault == Fault::UnqualifiedTable)
            alter.replace(QLatin1String("ALTER TABLE main."), QLatin1String("ALTER TABLE "));
        QString refusal;
        if (!alter.isEmpty()) {
            refusal = alterChecked(db, alter);
            if (!refusal.isEmpty() && (edit.kind == Edit::Kind::AddColumn || edit.kind == Edit::Kind::DropColumn))
                refusal = rebuild(db, edit);
        } else if (byRebuild && m_fault == Fault::MissesStringViews && namedUnquotedOrQuoted(db, edit)) {
            refusal = QStringLiteral("a view or trigger uses the column");
        } else {
            refusal = rebuild(db, edit);
        }
        result.applied = refusal.isEmpty();
        result.refusal = refusal;
        result.tempSchema = db.firstColumn(QStringLiteral("SELECT sql FROM temp.sqlite_master ORDER BY rowid"));
        return result;
    }

private:
    // Every object whose text names the table, in any spelling: more than the edit changes.
    static QStringList objectsNaming(SchemaEditDatabase& db, const QString& table, bool indexes)
    {
        QStringList out;
        for (const QString& schema : {QStringLiteral("main"), QStringLiteral("temp")})
            for (const SchemaObject& o : SchemaEditObjects::all(db, schema))
                for (const SqlToken& t : SchemaEditSqlText::tokens(indexes || o.type != QLatin1String("index") ? o.sql : QString()))
                    if ((t.isName() || t.kind == SqlToken::Kind::String) && SchemaEditSqlText::sameName(t.value, table)
                        && !out.contains(o.name) && !SchemaEditSqlText::sameName(o.name, table))
                        out << o.name;
        return out;
    }

    static QString alterChecked(SchemaEditDatabase& db, const QString& alter)
    {
        db.exec(QStringLiteral("BEGIN"));
        QString error = db.exec(alter);
        if (error.isEmpty() && db.value(QStringLiteral("PRAGMA integrity_check")) != QLatin1String("ok"))
            error = QStringLiteral("the file would fail its integrity check");
        db.exec(error.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        return error;
    }

    // The faulty dependency check: the table's name in "x", [x], `x` or bare, next to the column.
    static bool namedUnquotedOrQuoted(SchemaEditDatabase& db, const Edit& edit)
    {
        const QStringList spellings = {SchemaEditSqlText::quoted(edit.table), "[" + edit.table + "]",
                                       SchemaEditSqlText::quoted(edit.table, SchemaEditSqlText::Quoting::Backtick), edit.table};
        for (const SchemaObject& o : SchemaEditObjects::all(db) + SchemaEditObjects::all(db, QStringLiteral("temp")))
            if ((o.type == QLatin1String("view") || o.type == QLatin1String("trigger")) && o.sql.contains(edit.column, Qt::CaseInsensitive))
                for (const QString& s : spellings)
                    if (QRegularExpression("(^|[^A-Za-z_'])" + QRegularExpression::escape(s) + "($|[^A-Za-z_'])",
                                           QRegularExpression::CaseInsensitiveOption)
                            .match(o.sql)
                            .hasMatch())
                        return true;
        return false;
    }

    QList<SchemaObject> dependents(SchemaEditDatabase& db, const QString& table) const
    {
        if (m_fault != Fault::ExactCaseTriggerLookup)
            return SchemaEditObjects::ofTable(db, table);
        QList<SchemaObject> out;
        for (const QStringList& r : db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE tbl_name = ? "
                                                            "AND type IN ('index', 'trigger') AND sql IS NOT NULL"),
                                             {table})
                                        .rows)
            out << SchemaObject{QStringLiteral("main"), r[0], r[1], r[2], r[3]};
        return out;
    }

    QString tableText(const QString& original, const Edit& edit, QString* refusal) const
    {
        SchemaEditTableText text(original);
        QStringList givenUp; // a drop takes the CHECKs, and a key or UNIQUE over the column alone, with it
        *refusal = text.apply(edit, edit.kind == Edit::Kind::DropColumn ? &givenUp : nullptr);
        QString out = text.text();
        if (m_fault == Fault::UnicodeFoldedColumns && edit.kind == Edit::Kind::DropColumn) {
            // The fault: every column "like" the dropped one loses its key with it.
            static const QRegularExpression key(
                QStringLiteral("([\\[\"`]?([^\\s,()\\[\\]\"`]+)[\\]\"`]? INTEGER) REFERENCES [^(]*\\([^)]*\\)(?: ON DELETE (?:CASCADE|SET NULL))?"));
            QString stripped;
            int at = 0;
            for (auto it = key.globalMatch(out); it.hasNext();) {
                const auto m = it.next();
                if (m.captured(2).toCaseFolded() != edit.column.toCaseFolded())
                    continue;
                stripped += out.mid(at, m.capturedStart() - at) + m.captured(1);
                at = int(m.capturedEnd());
            }
            out = stripped + out.mid(at);
        }
        if (m_fault == Fault::MergesDeferrability && out.contains(QLatin1String("DEFERRABLE"))) {
            static const QRegularExpression clause(
                QStringLiteral("REFERENCES [^,()]*\\([^)]*\\)((?: ON (?:DELETE|UPDATE) (?:SET NULL|SET DEFAULT|CASCADE|RESTRICT|NO "
                               "ACTION))*)( DEFERRABLE INITIALLY DEFERRED)?"));
            QString merged;
            int at = 0;
            for (auto it = clause.globalMatch(out); it.hasNext();) {
                const auto m = it.next();
                merged += out.mid(at, m.capturedEnd() - at);
                if (m.captured(2).isEmpty())
                    merged += QStringLiteral(" DEFERRABLE INITIALLY DEFERRED");
                at = int(m.capturedEnd());
            }
            out = merged + out.mid(at);
        }
        return out;
    }

    // The index without the parts and the WHERE clause that name `column`; empty when no part is left.
    static QString narrowed(const QString& sql, const QString& column)
    {
        const QList<SqlToken> t = SchemaEditSqlText::tokens(sql);
        int open = 0;
        while (open < t.size() && !t[open].isPunct("("))
            ++open;
        const int close = SchemaEditSqlText::closingParen(t, open);
        if (close >= t.size())
            return sql;
        QStringList parts;
        int start = open + 1, depth = 0;
        for (int i = open + 1; i <= close; ++i) {
            depth += t[i].isPunct("(") ? 1 : t[i].isPunct(")") && i != close ? -1 : 0;
            if ((depth == 0 && t[i].isPunct(",")) || i == close) {
                if (!SchemaEditSqlText::mentions(t, start, i, column))
                    parts << sql.mid(t[start].begin, t[i - 1].end - t[start].begin);
                start = i + 1;
            }
        }
        if (parts.isEmpty())
            return {};
        const bool whereNamesIt = SchemaEditSqlText::mentions(t, close + 1, int(t.size()), column);
        return sql.left(t[open].end) + parts.join(QLatin1String(", ")) + u')'
             + (whereNamesIt || close + 1 >= t.size() ? QString() : u' ' + sql.mid(t[close + 1].begin));
    }

    // Renames the old table away (SQLite's legacy rename: nothing else is rewritten), makes the
    // new one under the table's name, copies the rows, drops the old one, makes the indexes and
    // triggers again and checks what the edit touched.
    QString rebuild(SchemaEditDatabase& db, const Edit& edit)
    {
        db.exec(QStringLiteral("PRAGMA foreign_keys = OFF; SAVEPOINT self_check_rebuild"));
        const QString refusal = rebuildSteps(db, edit);
        db.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        db.exec(refusal.isEmpty() ? QStringLiteral("RELEASE self_check_rebuild")
                                  : QStringLiteral("ROLLBACK TO self_check_rebuild; RELEASE self_check_rebuild"));
        return refusal;
    }

    QString rebuildSteps(SchemaEditDatabase& db, const Edit& edit)
    {
        const QString quotedTable = SchemaEditSqlText::quoted(edit.table);
        const QString original = db.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {edit.table});
        const QList<SchemaObject> objects = dependents(db, edit.table);
        const QMap<QString, QString> problems = SchemaEditObjects::problems(db);
        QString refusal;
        const QString created = tableText(original, edit, &refusal);
        if (!refusal.isEmpty())
            return refusal;
        const QStringList oldColumns = SchemaEditObjects::writableColumns(db, edit.table);
        const bool integerKey = db.value(QStringLiteral("SELECT count(*) FROM pragma_table_xinfo(?) WHERE pk > 0 AND upper(type) = "
                                                        "'INTEGER' AND (SELECT count(*) FROM pragma_table_xinfo(?) WHERE pk > 0) = 1"),
                                         {edit.table, edit.table})
                             == QLatin1String("1");
        const bool rowid = !integerKey && db.value(QStringLiteral("SELECT wr FROM pragma_table_list WHERE name = ?"), {edit.table})
                                              == QLatin1String("0");
        for (const QString& step : {QStringLiteral("PRAGMA legacy_alter_table = ON"), "ALTER TABLE " + quotedTable + " RENAME TO self_check_old"})
            if (const QString e = db.exec(step); !e.isEmpty())
                return e;
        if (const QString e = db.exec(created); !e.isEmpty())
            return e;
        QStringList columns;
        for (const QString& c : SchemaEditObjects::writableColumns(db, edit.table))
            for (const QString& old : oldColumns)
                if (SchemaEditSqlText::sameName(c, old) && !(edit.kind == Edit::Kind::AddColumn && SchemaEditSqlText::sameName(c, edit.newName)))
                    columns << SchemaEditSqlText::quoted(c);
        if (rowid && db.value(QStringLiteral("SELECT wr FROM pragma_table_list WHERE name = ?"), {edit.table}) == QLatin1String("0"))
            columns.prepend(QStringLiteral("rowid"));
        const QString list = columns.join(QLatin1String(", "));
        const QString counter = db.value(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'self_check_old'"));
        for (const QString& step : {"INSERT INTO " + quotedTable + " (" + list + ") SELECT " + list + " FROM self_check_old",
                                    QStringLiteral("DROP TABLE self_check_old"), QStringLiteral("PRAGMA legacy_alter_table = OFF")})
            if (const QString e = db.exec(step); !e.isEmpty())
                return e;
        if (!counter.isEmpty())
            db.query(QStringLiteral("INSERT OR REPLACE INTO sqlite_sequence (rowid, name, seq) VALUES ((SELECT rowid FROM sqlite_sequence "
                                    "WHERE name = ?1), ?1, max(CAST(?2 AS INTEGER), coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0)))"),
                     {edit.table, counter});
        for (const SchemaObject& o : objects) {
            QString sql = m_fault == Fault::TempTriggersMadeMain ? o.sql : SchemaEditObjects::createStatement(o);
            if (m_fault == Fault::NarrowsIndexes && o.type == QLatin1String("index") && edit.kind == Edit::Kind::DropColumn)
                if ((sql = narrowed(o.sql, edit.column)).isEmpty())
                    continue;
            if (const QString e = db.exec(sql); !e.isEmpty())
                return o.name + ": " + e;
        }
        if (m_fault != Fault::MissesStringViews)
            for (auto [key, problem] : SchemaEditObjects::problems(db).asKeyValueRange())
                if (!problems.contains(key))
                    return key + ": " + problem;
        if (const auto v = db.query(QStringLiteral("PRAGMA foreign_key_check")); !v.error.isEmpty() || !v.rows.isEmpty())
            return "foreign keys: " + v.error + v.rows.value(0).join(u' ');
        if (const QString integrity = db.value(QStringLiteral("PRAGMA integrity_check")); integrity != QLatin1String("ok"))
            return integrity;
        return {};
    }

    Fault m_fault;
};

TEST(SchemaEditOracleSelfCheck, AcceptsAFaithfulEditorOverManySeeds)
{
    SelfCheckDriver driver(Fault::None);
    SchemaEditRunner runner(driver);
    const auto [first, count] = SchemaEditRunner::seeds(1, 200);
    const auto summary = runner.run(first, count);
    EXPECT_FALSE(summary.failed) << summary.report.toStdString();
    std::cout << SchemaEditRunner::tallyText(summary).toStdString() << std::endl;
    // The generator reaches every outcome a faithful editor can have.
    EXPECT_GT(summary.tally.value(SchemaEditJudge::name(Outcome::Right)), count / 3);
    EXPECT_GT(summary.tally.value(SchemaEditJudge::name(Outcome::BothRefuse)), 0);
}

// Twin names (a Unicode case fold makes them one, SQLite keeps them apart) with foreign keys
// between them, and TEMP objects of the file's names in the session.
TEST(SchemaEditOracleSelfCheck, AcceptsAFaithfulEditorOverTwinNames)
{
    SelfCheckDriver driver(Fault::None);
    SchemaEditRunner runner(driver);
    runner.drawTwins();
    const auto [first, count] = SchemaEditRunner::seeds(1, 100);
    const auto summary = runner.run(first, count);
    EXPECT_FALSE(summary.failed) << summary.report.toStdString();
    std::cout << SchemaEditRunner::tallyText(summary).toStdString() << std::endl;
    EXPECT_GT(summary.tally.value(SchemaEditJudge::name(Outcome::Right)), count / 3);
    EXPECT_GT(summary.tally.value(SchemaEditJudge::name(Outcome::BothRefuse)), 0);
}

struct FaultCase
{
    Fault fault;
    const char* name;
    QList<Outcome> caughtAs;
    bool twins = false; // drawn from the twins generator
};

void PrintTo(const FaultCase& faultCase, std::ostream* out)
{
    *out << faultCase.name;
}

class SchemaEditOracleCatches : public testing::TestWithParam<FaultCase>
{
};

TEST_P(SchemaEditOracleCatches, AFaultyEditorWithinAFewHundredSeeds)
{
    SelfCheckDriver driver(GetParam().fault);
    SchemaEditRunner runner(driver);
    if (GetParam().twins)
        runner.drawTwins();
    const auto summary = runner.run(1, 400);
    ASSERT_TRUE(summary.failed) << "not caught: " << SchemaEditRunner::tallyText(summary).toStdString();
    EXPECT_TRUE(GetParam().caughtAs.contains(summary.verdict.outcome)) << "caught as another outcome";
    EXPECT_LE(summary.verdict.statements.size(), 8) << "not shrunk";
    std::cout << summary.report.toStdString() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SchemaEditOracleCatches,
    testing::Values(FaultCase{Fault::ExactCaseTriggerLookup, "ExactCaseTriggerLookup", {Outcome::LostOrBroken}},
                    FaultCase{Fault::MissesStringViews, "MissesStringViews", {Outcome::LostOrBroken}},
                    FaultCase{Fault::NarrowsIndexes, "NarrowsIndexes", {Outcome::UnnamedChange, Outcome::Differs, Outcome::LostOrBroken}},
                    FaultCase{Fault::MergesDeferrability, "MergesDeferrability", {Outcome::Differs}},
                    FaultCase{Fault::SilentSheet, "SilentSheet", {Outcome::UnnamedChange}},
                    FaultCase{Fault::TempTriggersMadeMain, "TempTriggersMadeMain", {Outcome::LostOrBroken}},
                    FaultCase{Fault::UnicodeFoldedColumns, "UnicodeFoldedColumns", {Outcome::LostOrBroken, Outcome::Differs}, true},
                    FaultCase{Fault::UnqualifiedTable, "UnqualifiedTable", {Outcome::LostOrBroken}, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The oracle's own parts on the cases the generator was built around.
TEST(SchemaEditOracleSelfCheck, LooksTriggersAndViewsUpAsSQLiteDoes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.sqlite"));
    SchemaEditDatabase db(path);
    ASSERT_EQ(db.exec(QStringLiteral("CREATE TABLE \"it's\"(id INTEGER PRIMARY KEY, a TEXT, b INT); CREATE TABLE lg(m);"
                                     "CREATE TRIGGER t1 AFTER UPDATE ON 'it''s' BEGIN INSERT INTO lg VALUES (NEW.a); END;"
                                     "CREATE TRIGGER t2 AFTER UPDATE ON [IT'S] BEGIN INSERT INTO lg VALUES (NEW.a); END;"
                                     "CREATE TRIGGER t3 AFTER UPDATE ON lg BEGIN SELECT 1; END;"
                                     "CREATE TEMP TRIGGER t4 AFTER INSERT ON `It's` BEGIN INSERT INTO lg VALUES (NEW.b); END;"
                                     "CREATE VIEW v AS SELECT a FROM 'it''s'")),
              QString());
    QStringList names;
    for (const SchemaObject& o : SchemaEditObjects::ofTable(db, QStringLiteral("it's")))
        names << o.name;
    EXPECT_EQ(names, (QStringList{"t1", "t2", "t4"}));
    // A TEMP trigger's stored text has lost the word TEMP: made again, it is TEMP again.
    const SchemaObject temporary = SchemaEditObjects::ofTable(db, QStringLiteral("it's")).last();
    ASSERT_EQ(db.exec(QStringLiteral("DROP TRIGGER temp.t4")), QString());
    ASSERT_EQ(db.exec(SchemaEditObjects::createStatement(temporary)), QString());
    EXPECT_EQ(db.value(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE name = 't4'")), QStringLiteral("1"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE name = 't4'")), QStringLiteral("0"));
    EXPECT_EQ(SchemaEditSqlText::normalized(QStringLiteral("CREATE VIEW v AS SELECT a FROM 'it''s'")),
              SchemaEditSqlText::normalized(QStringLiteral("create view \"V\" as select [A] from `IT'S` -- note")));
    // SQLite's own ALTER weighs the temp triggers too.
    EXPECT_NE(db.exec(QStringLiteral("ALTER TABLE \"it's\" DROP COLUMN b")), QString());
}

TEST(SchemaEditOracleSelfCheck, RebuildsKeepEveryConstraintAsWritten)
{
    struct TextCase
    {
        const char* create;
        Edit::Kind kind;
        const char* column;
        const char* value;
        const char* expected; // empty: refused
    };
    const TextCase cases[] = {
        {"CREATE TABLE t(a INT NOT NULL DEFAULT 1, \"b c\" TEXT COLLATE NOCASE CHECK (\"b c\" <> 'x'))", Edit::Kind::Retype, "B C",
         "VARCHAR(9)", "CREATE TABLE t(a INT NOT NULL DEFAULT 1, \"b c\" VARCHAR(9) COLLATE NOCASE CHECK (\"b c\" <> 'x'))"},
        {"CREATE TABLE t(a INT NOT NULL DEFAULT (1 + 1), b)", Edit::Kind::SetDefault, "a", "-5",
         "CREATE TABLE t(a INT NOT NULL DEFAULT -5, b)"},
        {"CREATE TABLE t(a INT NOT NULL DEFAULT 1, b)", Edit::Kind::SetNotNull, "a", "", "CREATE TABLE t(a INT DEFAULT 1, b)"},
        {"CREATE TABLE t(a, b REFERENCES p(x) DEFERRABLE INITIALLY DEFERRED, c, UNIQUE (a, c))", Edit::Kind::MoveColumn, "c", "0",
         "CREATE TABLE t(c, a, b REFERENCES p(x) DEFERRABLE INITIALLY DEFERRED, UNIQUE (a, c))"},
        {"CREATE TABLE t(a, b, c, FOREIGN KEY (b, c) REFERENCES p(x, y))", Edit::Kind::DropColumn, "c", "", ""},
        {"CREATE TABLE t(a, b, c AS (b || 'x'))", Edit::Kind::DropColumn, "b", "", ""},
        {"CREATE TABLE t(a, b CHECK (b > a), c)", Edit::Kind::DropColumn, "a", "", ""},
        {"CREATE TABLE t(a, b CHECK (b > 0), c)", Edit::Kind::DropColumn, "b", "", "CREATE TABLE t(a, c)"},
    };
    for (const TextCase& c : cases) {
        SchemaEditTableText text(QString::fromUtf8(c.create));
        QString refusal;
        switch (c.kind) {
        case Edit::Kind::Retype:
            refusal = text.retype(c.column, c.value);
            break;
        case Edit::Kind::SetDefault:
            refusal = text.setDefault(c.column, c.value);
            break;
        case Edit::Kind::SetNotNull:
            refusal = text.setNotNull(c.column, false);
            break;
        case Edit::Kind::MoveColumn:
            refusal = text.move(c.column, QString(c.value).toInt());
            break;
        default:
            refusal = text.dropColumn(c.column, nullptr);
        }
        if (*c.expected)
            EXPECT_EQ(text.text(), QString::fromUtf8(c.expected)) << c.create << ": " << refusal.toStdString();
        else
            EXPECT_FALSE(refusal.isEmpty()) << c.create;
    }
}

// Where SQLite's DROP COLUMN refuses, the fallback drops a PRIMARY KEY or UNIQUE over the
// column alone with it, and nothing that a constraint over other columns or another table needs.
TEST(SchemaEditOracleSelfCheck, DropsAKeyOverTheDroppedColumnAloneWhereSQLiteRefuses)
{
    struct DropCase
    {
        const char* schema;
        const char* column;  // of table t
        const char* columns; // t's columns afterwards; empty: refused
    };
    const DropCase cases[] = {
        {"CREATE TABLE t(a, b INT DEFAULT (1 + 1) UNIQUE, c); INSERT INTO t VALUES (1, 2, 3), (4, 5, 6)", "b", "a, c"},
        {"CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a); INSERT INTO t (a) VALUES (1), (2), (3); DELETE FROM t WHERE id = 3",
         "id", "a"},
        {"CREATE TABLE t(a TEXT, b, PRIMARY KEY ([A] DESC)); INSERT INTO t VALUES ('x', 1)", "a", "b"},
        {"CREATE TABLE t(id INTEGER PRIMARY KEY, a); CREATE TABLE c(x REFERENCES t(id))", "id", ""},
        {"CREATE TABLE t(a, b, c, UNIQUE (b, c))", "b", ""},
        {"CREATE TABLE t(a TEXT PRIMARY KEY, b) WITHOUT ROWID", "a", ""},
    };
    for (const DropCase& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("t.sqlite"));
        {
            SchemaEditDatabase db(path);
            ASSERT_EQ(db.exec(QString::fromUtf8(c.schema)), QString()) << c.schema;
        }
        const QString rows = SchemaEditDatabase(path).value(QStringLiteral("SELECT count(*) FROM t"));
        Edit edit;
        edit.kind = Edit::Kind::DropColumn;
        edit.table = QStringLiteral("t");
        edit.column = QString::fromUtf8(c.column);
        ASSERT_FALSE(SchemaEditReference::sqlite(path, edit).applied) << c.schema;
        const ReferenceOutcome fallback = SchemaEditReference::fallback(path, edit);
        EXPECT_EQ(fallback.applied, *c.columns != 0) << c.schema << ": " << fallback.refusal.toStdString();
        SchemaEditDatabase db(path);
        if (!*c.columns)
            continue;
        EXPECT_EQ(db.firstColumn(QStringLiteral("SELECT name FROM pragma_table_xinfo('t')")).join(QLatin1String(", ")),
                  QString::fromUtf8(c.columns));
        EXPECT_EQ(db.value(QStringLiteral("SELECT count(*) FROM pragma_index_list('t')")), QStringLiteral("0")) << c.schema;
        EXPECT_EQ(db.value(QStringLiteral("SELECT count(*) FROM t")), rows) << c.schema;
        EXPECT_EQ(db.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")) == QLatin1String("1")
                      ? db.value(QStringLiteral("SELECT count(*) FROM sqlite_sequence"))
                      : QStringLiteral("0"),
                  QStringLiteral("0"))
            << c.schema;
    }
}

// Two texts of one foreign key read alike, two different keys do not: SQLite keeps the last
// action of each kind, takes a key as deferred only for DEFERRABLE INITIALLY DEFERRED, and
// ignores ON INSERT and MATCH.
TEST(SchemaEditOracleSelfCheck, ReadsForeignKeysAsSQLiteDoes)
{
    struct KeyCase
    {
        const char* first;
        const char* second;
        bool same;
    };
    const KeyCase cases[] = {
        {"a INT REFERENCES [iT'S] (FLAg) ON UPDATE SET DEFAULT ON UPDATE CASCADE", "a INT REFERENCES \"it's\" (flag) ON UPDATE CASCADE",
         true},
        {"a REFERENCES p(x) ON UPDATE CASCADE ON UPDATE SET DEFAULT", "a REFERENCES p(x) ON UPDATE CASCADE", false},
        {"a REFERENCES p(x) ON DELETE CASCADE ON UPDATE SET NULL", "a REFERENCES p(x) ON UPDATE SET NULL ON DELETE CASCADE", true},
        {"a REFERENCES p(x) ON DELETE NO ACTION MATCH FULL", "a, FOREIGN KEY (a) REFERENCES p(x)", true},
        {"a REFERENCES p(x) NOT DEFERRABLE INITIALLY DEFERRED", "a REFERENCES p(x) DEFERRABLE", true},
        {"a REFERENCES p(x) DEFERRABLE INITIALLY DEFERRED", "a REFERENCES p(x)", false},
        {"a REFERENCES p(x) ON DELETE SET NULL", "a REFERENCES p(x) ON DELETE SET DEFAULT", false},
    };
    for (const KeyCase& c : cases) {
        const auto keys = [](const char* columns) {
            return SchemaEditTableText("CREATE TABLE t(" + QString::fromUtf8(columns) + u')').foreignKeys();
        };
        EXPECT_EQ(keys(c.first) == keys(c.second), c.same)
            << c.first << " | " << c.second << ": " << keys(c.first).join(u'/').toStdString() << " vs "
            << keys(c.second).join(u'/').toStdString();
    }
    // PRAGMA foreign_key_list numbers the keys by their place in the table: a file's keys
    // compare as a multiset.
    const char* const files[] = {
        "CREATE TABLE c(a REFERENCES p(x), b REFERENCES p(y) ON DELETE CASCADE, FOREIGN KEY (a, b) REFERENCES p(x, y))",
        "CREATE TABLE c(b REFERENCES p(y) ON DELETE CASCADE, a REFERENCES p(x), FOREIGN KEY (a, b) REFERENCES p(x, y))",
        "CREATE TABLE c(b REFERENCES p(y) ON DELETE SET NULL, a REFERENCES p(x), FOREIGN KEY (a, b) REFERENCES p(x, y))",
    };
    QTemporaryDir folder;
    QStringList facts;
    for (const char* file : files) {
        const QString path = folder.filePath(QString::number(facts.size()));
        ASSERT_EQ(SchemaEditDatabase(path).exec("CREATE TABLE p(x, y, UNIQUE (x, y), UNIQUE (x), UNIQUE (y)); " + QString::fromUtf8(file)),
                  QString());
        facts << SchemaEditSnapshot::facts(path, {}).value(QStringLiteral("table \"c\": foreign keys"));
    }
    EXPECT_FALSE(facts[0].isEmpty());
    EXPECT_EQ(facts[0], facts[1]);
    EXPECT_NE(facts[1], facts[2]);
}


// An AUTOINCREMENT counter of 0 is no counter: SQLite reads a missing row as 0, so both hand
// out the same next rowid, and a rebuild that copies no row writes (name, 0) where the file had
// none. A counter above 0 is one.
TEST(SchemaEditOracleSelfCheck, ReadsACounterOfZeroAsNone)
{
    const char* const counters[] = {
        "",                                           // never a row
        "INSERT INTO t SELECT * FROM t WHERE 0",      // (t, 0), as a rebuild of the empty table writes
        "INSERT INTO t (a) VALUES (1); DELETE FROM t", // (t, 1)
    };
    QTemporaryDir folder;
    QStringList facts;
    QStringList nextRowids;
    for (const char* counter : counters) {
        const QString path = folder.filePath(QString::number(facts.size()));
        SchemaEditDatabase db(path);
        ASSERT_EQ(db.exec(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a); ") + QString::fromUtf8(counter)),
                  QString());
        facts << SchemaEditSnapshot::facts(path, {}).value(QStringLiteral("table \"sqlite_sequence\": rows"));
        ASSERT_EQ(db.exec(QStringLiteral("INSERT INTO t (a) VALUES (2)")), QString());
        nextRowids << db.value(QStringLiteral("SELECT max(id) FROM t"));
    }
    EXPECT_EQ(nextRowids, (QStringList{"1", "1", "2"}));
    EXPECT_FALSE(facts[0].isEmpty());
    EXPECT_EQ(facts[0], facts[1]);
    EXPECT_NE(facts[1], facts[2]);
}

// An editor that makes a drop SQLite refuses and keeps a given-up index, narrowed and named on
// the sheet, is probed without that index: a query without ORDER BY may read through an index,
// and the fallback, which gave the index up, has none. Whatever the index's name.
class KeepsNarrowedIndexDriver : public SchemaEditDriver
{
public:
    explicit KeepsNarrowedIndexDriver(QString index)
        : m_index(std::move(index))
    {
    }

    EditResult apply(const QString& path, const Edit& edit) override
    {
        SchemaEditDatabase db(path);
        const QString index = SchemaEditSqlText::quoted(m_index);
        EditResult result;
        result.refusal = db.exec("DROP INDEX " + index + "; ALTER TABLE " + SchemaEditSqlText::quoted(edit.table) + " DROP COLUMN "
                                 + SchemaEditSqlText::quoted(edit.column) + "; CREATE INDEX " + index + " ON "
                                 + SchemaEditSqlText::quoted(edit.table) + " (note)");
        result.applied = result.refusal.isEmpty();
        result.sheetObjects = {m_index};
        return result;
    }

private:
    QString m_index;
};

TEST(SchemaEditOracleSelfCheck, ProbesWithoutTheGivenUpObjectsAnEditorKept)
{
    for (const QString& index : {QStringLiteral("ix"), QStringLiteral("Tr 2"), QStringLiteral("a \"b\" c")}) {
        SchemaCase schemaCase;
        schemaCase.seed = 1;
        // The probes' inserts into x come before any probe of "it's": each logs the note of the
        // row SQLite reads first.
        schemaCase.statements = {
            QStringLiteral("CREATE TABLE lg(m)"),
            QStringLiteral("CREATE TABLE x(a)"),
            QStringLiteral("CREATE TRIGGER tx AFTER INSERT ON x BEGIN INSERT INTO lg SELECT note FROM \"it's\" LIMIT 1; END"),
            QStringLiteral("CREATE TABLE \"it's\"(b REAL, note REAL, price)"),
            QStringLiteral("INSERT INTO \"it's\" VALUES (-2.5, 1000, 'p'), (0.5, 2, 3)"),
            "CREATE INDEX " + SchemaEditSqlText::quoted(index) + " ON \"it's\"(note, price)",
        };
        schemaCase.edit.kind = Edit::Kind::DropColumn;
        schemaCase.edit.table = QStringLiteral("it's");
        schemaCase.edit.column = QStringLiteral("price");
        KeepsNarrowedIndexDriver driver(index);
        QTemporaryDir folder;
        const Verdict verdict = SchemaEditJudge::judge(driver, schemaCase, folder.filePath(QStringLiteral("case")));
        EXPECT_EQ(verdict.outcome, Outcome::BeyondSQLite)
            << index.toStdString() << ": " << SchemaEditRunner::report(schemaCase, verdict).toStdString();
    }
}

} // namespace
