#include "RebuildTestDatabase.h"

// A drop that SQLite's own DROP COLUMN refuses (a key, a UNIQUE column, an index over it) is
// made by a rebuild, which makes the table's triggers again as written. A trigger that reads
// the column (OLD.x, NEW.x) would fail with every change of the table, and one whose UPDATE
// OF names it would never fire again: the drop is refused with the trigger named, and
// nothing changes.
namespace {

struct TriggerOnDroppedColumn
{
    const char* label;
    const char* schema; // table t, besides lg(m)
    const char* column;
    const char* trigger;
};

void PrintTo(const TriggerOnDroppedColumn& c, std::ostream* os)
{
    *os << c.label;
}

class DroppedColumnTriggersTest : public RebuildTestDatabase,
                                  public ::testing::WithParamInterface<TriggerOnDroppedColumn>
{
protected:
    // The whole file, with the temporary schema's texts.
    QStringList state()
    {
        return dump() + rows(QStringLiteral("SELECT type, name, sql FROM sqlite_temp_master ORDER BY name"));
    }
};

const TriggerOnDroppedColumn droppedColumnCases[] = {
    {"UpdateOfAnIndexedColumn",
     "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT); CREATE INDEX ib ON t(b);"
     "CREATE TRIGGER tr BEFORE UPDATE OF B ON t BEGIN INSERT INTO lg VALUES (NEW.a); END;",
     "b", "tr"},
    {"UpdateOfAUniqueColumnAmongOthers",
     "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT UNIQUE);"
     "CREATE TRIGGER tr BEFORE UPDATE OF a, [b] ON 'T' BEGIN INSERT INTO lg VALUES (NEW.a); END;",
     "b", "tr"},
    {"UpdateOfAKeyColumn",
     "CREATE TABLE t(k INT, a TEXT, b INT, PRIMARY KEY (k));"
     "CREATE TRIGGER tr AFTER UPDATE OF `K` ON t BEGIN INSERT INTO lg VALUES (NEW.a); END;",
     "k", "tr"},
    {"UpdateOfInATemporaryTrigger",
     "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT UNIQUE);"
     "CREATE TEMP TRIGGER tt AFTER UPDATE OF b ON main.t BEGIN INSERT INTO lg VALUES (NEW.a); END;",
     "b", "tt"},
    {"OldOfTheRowidKey",
     "CREATE TABLE t(nr INTEGER PRIMARY KEY, a TEXT, b INT);"
     "CREATE TRIGGER tr BEFORE DELETE ON t BEGIN INSERT INTO lg VALUES (quote(OLD.\"nr\")); END;",
     "nr", "tr"},
    {"OldOfTheRowidKeyBesideAFailingTrigger",
     "CREATE TABLE t(nr INTEGER PRIMARY KEY, a TEXT, b INT);"
     "CREATE TRIGGER tr BEFORE DELETE ON t BEGIN INSERT INTO lg VALUES (quote(OLD.\"nr\")); END;"
     "CREATE TRIGGER failing AFTER DELETE ON [T] WHEN OLD.nr IS NOT NULL "
     "BEGIN INSERT INTO lg SELECT x FROM missing; END;",
     "nr", "tr"},
    {"NewOfAUniqueColumn",
     "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT UNIQUE);"
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO lg VALUES (NEW.b); END;",
     "b", "tr"},
};

} // namespace

TEST_P(DroppedColumnTriggersTest, TheDropIsRefusedWithTheTriggerNamed)
{
    run(QStringLiteral("CREATE TABLE lg(m);") + QString::fromUtf8(GetParam().schema)
        + QStringLiteral("INSERT INTO t (a) VALUES ('x');"));
    const QStringList before = state();
    const QString column = QString::fromUtf8(GetParam().column);
    VTError error;
    EXPECT_FALSE(rebuildTable(QStringLiteral("t"),
                              [&column](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, column)); }, nullptr,
                              &error));
    EXPECT_EQ(error.userInfo().value(QStringLiteral("object")).toString(), QString::fromUtf8(GetParam().trigger))
        << error.toString().toStdString();
    EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DroppedColumnTriggersTest, ::testing::ValuesIn(droppedColumnCases),
                         [](const auto& info) { return std::string(info.param.label); });
