#include "RebuildTestDatabase.h"
#include "SQLiteChange.h"
#include "SQLiteConnectionTestAccess.h"
#include "SQLiteSchemaHealth.h"

#include <QFile>

#include <sqlite3.h>

// The rebuild checks its own result before it keeps it: an edit that would leave a view
// or a trigger failing is undone with the object and SQLite's error named, and the file
// is left byte for byte as it was. The same dry run lists what an edit changes.
namespace {

const char* const ChecksSchema =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b TEXT, c TEXT, d TEXT);"
    "INSERT INTO t (a, b, c, d) VALUES (1, 'one', 'x', 'y'), (2, 'two', 'x', 'y');"
    "CREATE TABLE log (what TEXT);"
    "CREATE VIEW shown AS SELECT t.id, t.b FROM t;"
    "CREATE TRIGGER noted AFTER UPDATE ON t BEGIN INSERT INTO log VALUES (NEW.c); END;";

struct BreakingCase
{
    const char* label;
    const char* column;
    // The object the error names, and its kind.
    const char* object;
    const char* kind;
};

void PrintTo(const BreakingCase& c, std::ostream* os)
{
    *os << c.label;
}

class RebuildChecksTest : public RebuildTestDatabase
{
protected:
    void SetUp() override
    {
        RebuildTestDatabase::SetUp();
        run(QString::fromUtf8(ChecksSchema));
    }

    QByteArray fileBytes()
    {
        QFile file(db->databasePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QList<std::shared_ptr<SQLiteChange>> dryRun(const std::function<void(SQLiteTable&)>& edit,
                                                const SQLTableManager::ColumnMapping* mapping = nullptr)
    {
        const auto live = table(QStringLiteral("t"));
        EXPECT_TRUE(live);
        if (!live)
            return {};
        const auto copy = workingCopy(*live);
        edit(*copy);
        VTError error;
        auto changes = SQLTableManager::dependentChanges(*live, *copy, *db, mapping, &error);
        EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
        return changes;
    }
};

class BreakingEditTest : public RebuildChecksTest, public ::testing::WithParamInterface<BreakingCase>
{
};

const BreakingCase breakingCases[] = {
    {"ColumnOfAView", "b", "shown", "view"},
    {"ColumnOfATrigger", "c", "noted", "trigger"},
};

} // namespace

TEST_P(BreakingEditTest, IsListedThenRolledBackLeavingTheFileByteIdentical)
{
    const BreakingCase& c = GetParam();
    const QString column = QString::fromUtf8(c.column);
    const auto drop = [&](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, column)); };
    const QByteArray before = fileBytes();
    ASSERT_FALSE(before.isEmpty());

    // The dry run lists the object it would break, and changes nothing.
    const auto changes = dryRun(drop);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first()->target()->displayName().contains(QString::fromUtf8(c.object)), true)
        << changes.first()->target()->displayName().toStdString();
    EXPECT_TRUE(changes.first()->changeDescription().contains(QStringLiteral("no such column")))
        << changes.first()->changeDescription().toStdString();
    EXPECT_EQ(fileBytes(), before);

    VTError error;
    EXPECT_FALSE(rebuildTable(QStringLiteral("t"), drop, nullptr, &error));
    const QString message = error.localizedDescription();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.kind) + QLatin1Char(' ') + QString::fromUtf8(c.object)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("no such column"))) << message.toStdString();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM shown ORDER BY id")),
              (QStringList{QStringLiteral("1|one"), QStringLiteral("2|two")}));
}

// Refuses every write of the rows of table t: what runs meanwhile touches the schema only.
int refuseRowWrites(void*, int action, const char* first, const char*, const char*, const char*)
{
    const bool rowsOfT = first && QString::fromUtf8(first) == QLatin1String("t");
    const bool writes = action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE
        || action == SQLITE_DROP_TABLE;
    return rowsOfT && writes ? SQLITE_DENY : SQLITE_OK;
}

INSTANTIATE_TEST_SUITE_P(Drops, BreakingEditTest, ::testing::ValuesIn(breakingCases),
                         [](const ::testing::TestParamInfo<BreakingCase>& info) { return info.param.label; });

TEST_F(RebuildChecksTest, ARenameListsEveryRewrittenDependentAndCarriesThem)
{
    const QByteArray before = fileBytes();
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("b"), QStringLiteral("label")},
                                                 {QStringLiteral("c"), QStringLiteral("note")}};
    const auto rename = [](SQLiteTable& t) {
        t.renameColumn(QStringLiteral("b"), QStringLiteral("label"));
        t.renameColumn(QStringLiteral("c"), QStringLiteral("note"));
    };
    const auto changes = dryRun(rename, &mapping);
    ASSERT_EQ(changes.size(), 2);
    QStringList names;
    for (const auto& change : changes) {
        names << change->target()->displayName();
        EXPECT_NE(change->origionalSQL(), change->updatedSQL());
        EXPECT_TRUE(change->shouldApply());
    }
    EXPECT_TRUE(names.join(' ').contains(QStringLiteral("shown"))) << names.join(' ').toStdString();
    EXPECT_TRUE(names.join(' ').contains(QStringLiteral("noted"))) << names.join(' ').toStdString();
    EXPECT_EQ(fileBytes(), before);

    VTError error;
    ASSERT_TRUE(rebuildTable(QStringLiteral("t"), rename, &mapping, &error)) << error.toString().toStdString();
    expectClean();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM shown ORDER BY id")),
              (QStringList{QStringLiteral("1|one"), QStringLiteral("2|two")}));
    run(QStringLiteral("UPDATE t SET note = 'fired' WHERE id = 1"));
    EXPECT_EQ(rows(QStringLiteral("SELECT what FROM log")), QStringList{QStringLiteral("fired")});
}

TEST_F(RebuildChecksTest, SwappedNamesGoThroughUniqueNamesAndEditsThatBreakNothingListNothing)
{
    // Two columns swap names: the view keeps showing what it showed under the new names.
    const SQLTableManager::ColumnMapping swap{{QStringLiteral("c"), QStringLiteral("d")},
                                              {QStringLiteral("d"), QStringLiteral("c")}};
    const auto swapping = [](SQLiteTable& t) {
        t.renameColumn(QStringLiteral("c"), QStringLiteral("tmp"));
        t.renameColumn(QStringLiteral("d"), QStringLiteral("c"));
        t.renameColumn(QStringLiteral("tmp"), QStringLiteral("d"));
    };
    VTError error;
    ASSERT_TRUE(rebuildTable(QStringLiteral("t"), swapping, &swap, &error)) << error.toString().toStdString();
    expectClean();
    EXPECT_EQ(rows(QStringLiteral("SELECT c, d FROM t WHERE id = 1")), QStringList{QStringLiteral("y|x")});
    // The trigger named c, which is d now.
    run(QStringLiteral("UPDATE t SET d = 'swapped' WHERE id = 1"));
    EXPECT_EQ(rows(QStringLiteral("SELECT what FROM log")), QStringList{QStringLiteral("swapped")});

    // A retype and a drop of a column nothing names change no dependent.
    EXPECT_TRUE(dryRun([](SQLiteTable& t) {
                    t.getColumnByName(QStringLiteral("a"))->setDataType(QStringLiteral("TEXT"));
                }).isEmpty());
    EXPECT_TRUE(dryRun([](SQLiteTable& t) {
                    t.removeColumnAtIndex(positionOfColumn(t, QStringLiteral("a")));
                }).isEmpty());
}

TEST_F(RebuildChecksTest, AViewThatWasBrokenBeforeDoesNotStopAnEdit)
{
    run(QStringLiteral("PRAGMA legacy_alter_table = ON; CREATE VIEW stale AS SELECT gone FROM t;"
                       "PRAGMA legacy_alter_table = OFF;"));
    const QString staleText = scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'stale'")).toString();
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("b"), QStringLiteral("label")}};
    VTError error;
    // SQLite's own rename refuses while any view is broken: the broken view is put aside
    // meanwhile, so the rename carries the view that uses the column, and the old fault
    // stays as it was.
    ASSERT_TRUE(rebuildTable(
        QStringLiteral("t"), [](SQLiteTable& t) { t.renameColumn(QStringLiteral("b"), QStringLiteral("label")); },
        &mapping, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM shown ORDER BY id")),
              (QStringList{QStringLiteral("1|one"), QStringLiteral("2|two")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'stale'")).toString(), staleText);
    EXPECT_TRUE(rebuildTable(
        QStringLiteral("t"), [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("a"))->setDataType(QStringLiteral("TEXT")); },
        nullptr, &error))
        << error.toString().toStdString();
    // A table rename too.
    const auto live = table(QStringLiteral("t"));
    ASSERT_TRUE(live);
    const auto changes = SQLTableManager::changesForTableRename(*live, QStringLiteral("u"), tables, *db, &error);
    ASSERT_FALSE(error.isSet()) << error.toString().toStdString();
    ASSERT_TRUE(SQLTableManager::executeTableRename(*live, QStringLiteral("u"), changes, *db, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM shown")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'stale'")).toString(), staleText);
}

// The dependents are listed without a row of the table moved: the list takes the time of
// the schema whatever the table holds.
TEST_F(RebuildChecksTest, TheDryRunTouchesNoRow)
{
    const QByteArray before = fileBytes();
    sqlite3_set_authorizer(SQLiteConnectionTestAccess::handle(*db), refuseRowWrites, nullptr);
    const auto dropB = dryRun([](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, QStringLiteral("b"))); });
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("c"), QStringLiteral("note")}};
    const auto renameAndRetype = dryRun(
        [](SQLiteTable& t) {
            t.renameColumn(QStringLiteral("c"), QStringLiteral("note"));
            t.getColumnByName(QStringLiteral("a"))->setDataType(QStringLiteral("TEXT"));
        },
        &mapping);
    sqlite3_set_authorizer(SQLiteConnectionTestAccess::handle(*db), nullptr, nullptr);
    ASSERT_EQ(dropB.size(), 1);
    EXPECT_EQ(dropB.first()->target()->displayName(), QStringLiteral("View: shown"));
    ASSERT_EQ(renameAndRetype.size(), 1);
    EXPECT_EQ(renameAndRetype.first()->target()->displayName(), QStringLiteral("Trigger: noted"));
    EXPECT_TRUE(renameAndRetype.first()->updatedSQL().contains(QStringLiteral("NEW.note")))
        << renameAndRetype.first()->updatedSQL().toStdString();
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(db->inTransaction());
}

// SQLite's own ADD COLUMN would leave a trigger that fills every column failing; the
// edit's checks find it new and undo the edit.
TEST_F(RebuildChecksTest, AnAddedColumnThatBreaksATriggerIsUndone)
{
    run(QStringLiteral("CREATE TABLE source (x); CREATE TRIGGER copied AFTER INSERT ON source "
                       "BEGIN INSERT INTO t VALUES (NULL, NEW.x, 'b', 'c', 'd'); END;"));
    const QByteArray before = fileBytes();
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("e"), std::nullopt}};
    VTError error;
    EXPECT_FALSE(rebuildTable(QStringLiteral("t"), [](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("e")); },
                              &mapping, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("trigger copied"))) << error.toString().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("5 values were supplied"))) << error.toString().toStdString();
    EXPECT_EQ(fileBytes(), before);
}

// The dry run finds the objects that name the table however the name is written in their
// text: a quote inside a name is doubled there.
TEST_F(RebuildChecksTest, ARenameListsTheDependentsOfATableWhateverItsName)
{
    for (const char* name : {"tbq", "tb\"q", "tb`q", "tb]q"}) {
        const QString table = QString::fromUtf8(name);
        const QString quoted = SQLiteTable::escapeTableNamed(table);
        run(QStringLiteral("CREATE TABLE %1 (k INTEGER PRIMARY KEY, w TEXT);"
                           "CREATE VIEW %2 AS SELECT w FROM %1;"
                           "CREATE TRIGGER %3 AFTER INSERT ON log BEGIN UPDATE %1 SET w = NEW.what; END;")
                .arg(quoted, SQLiteTable::escapeTableNamed(table + QStringLiteral("_v")),
                     SQLiteTable::escapeTableNamed(table + QStringLiteral("_tr"))));
        const auto live = this->table(table);
        ASSERT_TRUE(live) << name;
        const auto copy = workingCopy(*live);
        copy->renameColumn(QStringLiteral("w"), QStringLiteral("z"));
        const SQLTableManager::ColumnMapping mapping{{QStringLiteral("w"), QStringLiteral("z")}};
        VTError error;
        const auto changes = SQLTableManager::dependentChanges(*live, *copy, *db, &mapping, &error);
        EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
        QStringList listed;
        for (const auto& change : changes)
            listed << change->target()->displayName();
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("Trigger: ") + table + QStringLiteral("_tr"),
                                       QStringLiteral("View: ") + table + QStringLiteral("_v")}))
            << name;
    }
}

// A STRICT table refuses to store a value of another type than its column's: a column
// added with a default it cannot hold would fail every row that takes the default, and
// the file's integrity check.
TEST_F(RebuildChecksTest, AColumnAddedToAStrictTableTakesOnlyADefaultItCanHold)
{
    run(QStringLiteral("CREATE TABLE s (id INTEGER PRIMARY KEY, v TEXT) STRICT; INSERT INTO s VALUES (1, 'x');"));
    struct Case
    {
        const char* type;
        const char* defaultValue;
        const char* refusal; // null when the column is added
    };
    const Case cases[] = {
        {"INTEGER", "'abc'", "cannot store TEXT value in INTEGER column"},
        {"INTEGER", "'5'", nullptr},
        {"INTEGER", "5", nullptr},
        {"INT", "2.5", "cannot store REAL value in INT column"},
        {"REAL", "'x'", "cannot store TEXT value in REAL column"},
        {"REAL", "3", nullptr},
        {"TEXT", "5", nullptr},
        {"TEXT", "x'00'", "cannot store BLOB value in TEXT column"},
        {"BLOB", "'x'", "cannot store TEXT value in BLOB column"},
        {"ANY", "'x'", nullptr},
        {"INTEGER", "NULL", nullptr},
    };
    for (const bool atTheEnd : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.type) + " DEFAULT " + c.defaultValue + (atTheEnd ? " at the end" : " first"));
            const QByteArray before = fileBytes();
            const SQLTableManager::ColumnMapping mapping{{QStringLiteral("d"), std::nullopt}};
            VTError error;
            const bool added = rebuildTable(
                QStringLiteral("s"),
                [&](SQLiteTable& t) {
                    const auto column = t.addDefaultColumn(QStringLiteral("d"));
                    column->setDataType(QString::fromUtf8(c.type));
                    column->setDataTypeLength(std::nullopt);
                    column->setAllowsNulls(true);
                    column->setDefaultValue(QString::fromUtf8(c.defaultValue));
                    if (!atTheEnd) {
                        auto columns = t.columns();
                        columns.move(columns.size() - 1, 0);
                        t.setColumns(columns);
                    }
                },
                &mapping, &error);
            if (c.refusal) {
                EXPECT_FALSE(added);
                const QString message = error.localizedDescription();
                EXPECT_TRUE(message.contains(QString::fromUtf8(c.refusal))) << message.toStdString();
                EXPECT_TRUE(message.contains(QStringLiteral("s.d")) || message.contains(QStringLiteral("column d")))
                    << message.toStdString();
                EXPECT_EQ(fileBytes(), before);
                continue;
            }
            ASSERT_TRUE(added) << error.toString().toStdString();
            expectClean();
            run(QStringLiteral("INSERT INTO s (id, v) VALUES (2, 'y'); DELETE FROM s WHERE id = 2;"
                               "ALTER TABLE s DROP COLUMN d;"));
        }
    }
}

// The checks read only the objects whose text names the edited table; SQLite's ALTER
// TABLE still reads the whole schema and refuses while a view elsewhere fails. Such a view
// failed before the edit: it is put aside meanwhile and comes back as it was.
TEST_F(RebuildChecksTest, AViewElsewhereThatWasBrokenBeforeStopsNoEdit)
{
    run(QStringLiteral("CREATE TABLE other (x); CREATE VIEW stale AS SELECT x FROM other;"
                       "CREATE TRIGGER stale_tr INSTEAD OF DELETE ON stale BEGIN SELECT 1; END;"
                       "DROP TABLE other;"));
    const QString staleText = scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'stale'")).toString();
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("b"), QStringLiteral("label")}};
    VTError error;
    ASSERT_TRUE(rebuildTable(
        QStringLiteral("t"), [](SQLiteTable& t) { t.renameColumn(QStringLiteral("b"), QStringLiteral("label")); },
        &mapping, &error))
        << error.toString().toStdString();
    ASSERT_TRUE(rebuildTable(
        QStringLiteral("t"), [](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, QStringLiteral("a"))); },
        nullptr, &error))
        << error.toString().toStdString();
    const auto live = table(QStringLiteral("t"));
    ASSERT_TRUE(live);
    const auto changes = SQLTableManager::changesForTableRename(*live, QStringLiteral("u"), tables, *db, &error);
    ASSERT_FALSE(error.isSet()) << error.toString().toStdString();
    ASSERT_TRUE(SQLTableManager::executeTableRename(*live, QStringLiteral("u"), changes, *db, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM shown ORDER BY id")),
              (QStringList{QStringLiteral("1|one"), QStringLiteral("2|two")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'shown'")),
              QStringList{QStringLiteral("CREATE VIEW shown AS SELECT \"u\".id, \"u\".label FROM \"u\"")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'stale'")).toString(), staleText);
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'stale_tr'")), QStringList{"stale_tr"});
    EXPECT_FALSE(db->inTransaction());
}

// Refuses every schema change and every savepoint: what runs meanwhile only reads.
int refuseSchemaChanges(void*, int action, const char*, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_INDEX:
    case SQLITE_SAVEPOINT:
    case SQLITE_TRANSACTION:
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

// The confirm sheet rehearses an edit on a private copy of what the edit can touch: the
// table, the objects whose text names it (a view read by another view, a trigger on another
// table) and what those read. The database itself is only read, whatever its size; where
// no copy answers as the database does (a module the copy lacks), the rehearsal runs on
// the database as before.
TEST_F(RebuildChecksTest, TheSheetRehearsesOnACopyOfWhatTheEditTouches)
{
    QString wide;
    for (int i = 0; i < 200; ++i)
        wide += QStringLiteral("CREATE TABLE other%1 (x, y); CREATE VIEW other_v%1 AS SELECT x FROM other%1;").arg(i);
    run(wide);
    run(QStringLiteral("CREATE VIEW outer_v AS SELECT b FROM shown JOIN other3 ON other3.x = shown.id;"
                       "CREATE TRIGGER elsewhere AFTER INSERT ON other7 BEGIN UPDATE t SET c = NEW.x; END;"));
    const QByteArray before = fileBytes();
    const auto rename = [](SQLiteTable& t) { t.renameColumn(QStringLiteral("c"), QStringLiteral("note")); };
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("c"), QStringLiteral("note")}};
    const auto live = table(QStringLiteral("t"));
    ASSERT_TRUE(live);
    const auto copy = workingCopy(*live);
    rename(*copy);
    sqlite3_set_authorizer(SQLiteConnectionTestAccess::handle(*db), refuseSchemaChanges, nullptr);
    VTError error;
    const auto changes = SQLTableManager::dependentChanges(*live, *copy, *db, &mapping, &error);
    EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
    const auto renames =
        SQLTableManager::changesForTableRename(*live, QStringLiteral("renamed"), tables, *db, &error);
    sqlite3_set_authorizer(SQLiteConnectionTestAccess::handle(*db), nullptr, nullptr);
    EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
    QStringList listed;
    for (const auto& change : changes)
        listed << change->target()->displayName() + QLatin1Char(' ') + change->updatedSQL();
    listed.sort();
    EXPECT_EQ(listed.size(), 2) << listed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(listed.value(0).startsWith(QStringLiteral("Trigger: elsewhere")) && listed.value(0).contains(QStringLiteral("note")))
        << listed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(listed.value(1).startsWith(QStringLiteral("Trigger: noted")) && listed.value(1).contains(QStringLiteral("NEW.note")))
        << listed.join(QLatin1Char('\n')).toStdString();
    QStringList renamed;
    for (const auto& change : renames)
        renamed << change->target()->displayName();
    renamed.sort();
    EXPECT_EQ(renamed, (QStringList{QStringLiteral("Trigger: elsewhere"), QStringLiteral("Trigger: noted"),
                                    QStringLiteral("View: shown")}));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(db->inTransaction());
}
