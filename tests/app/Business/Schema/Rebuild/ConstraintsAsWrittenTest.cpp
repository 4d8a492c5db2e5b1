#include "RebuildTestDatabase.h"

// A rebuild carries every key and index as written, or refuses with the reason: it never
// makes another constraint of one, and what it drops with a column the sheet says first.
namespace {

class ConstraintsAsWrittenTest : public RebuildTestDatabase
{
protected:
    static std::function<void(SQLiteTable&)> dropping(const char* column)
    {
        return [name = QString::fromUtf8(column)](SQLiteTable& t) { t.removeColumnAtIndex(positionOfColumn(t, name)); };
    }
};

} // namespace

TEST_F(ConstraintsAsWrittenTest, DroppingAColumnOfACompositeForeignKeyIsRefused)
{
    run(QStringLiteral("CREATE TABLE p(b, x, PRIMARY KEY (b, x));"
                       "CREATE TABLE c(id INTEGER PRIMARY KEY, flag, note, other, "
                       "FOREIGN KEY (flag, note) REFERENCES p(b, x));"));
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(rebuildTable(QStringLiteral("c"), dropping("flag"), nullptr, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("foreign key"))) << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    // Another column goes as before.
    ASSERT_TRUE(rebuildTable(QStringLiteral("c"), dropping("other"), nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list('c') ORDER BY seq")),
              (QStringList{QStringLiteral("flag|p|b"), QStringLiteral("note|p|x")}));
}

// As SQLite's DROP COLUMN: a column's own REFERENCES goes with it, a FOREIGN KEY written
// after the columns that names it stops the drop, even over that column alone.
TEST_F(ConstraintsAsWrittenTest, AForeignKeyWrittenAfterTheColumnsStopsTheDropOfItsColumn)
{
    run(QStringLiteral("CREATE TABLE p(b PRIMARY KEY, x UNIQUE);"
                       "CREATE TABLE c(id INTEGER PRIMARY KEY, own REFERENCES p(b), flag, "
                       "FOREIGN KEY ([FLAG]) REFERENCES p(x) ON DELETE CASCADE);"));
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(rebuildTable(QStringLiteral("c"), dropping("flag"), nullptr, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("the foreign key")))
        << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    ASSERT_TRUE(rebuildTable(QStringLiteral("c"), dropping("own"), nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list('c')")),
              QStringList{QStringLiteral("flag|p|x|CASCADE")});
}

TEST_F(ConstraintsAsWrittenTest, TwoForeignKeysOnOneColumnKeepTheirOwnDeferral)
{
    run(QStringLiteral("CREATE TABLE p1(id INTEGER PRIMARY KEY); CREATE TABLE p2(id INTEGER PRIMARY KEY);"
                       "CREATE TABLE c(id INTEGER PRIMARY KEY, ref INT, note TEXT,"
                       " FOREIGN KEY (ref) REFERENCES p1(id),"
                       " CONSTRAINT later FOREIGN KEY (ref) REFERENCES p2(id) DEFERRABLE INITIALLY DEFERRED);"));
    VTError error;
    ASSERT_TRUE(rebuildTable(QStringLiteral("c"),
                             [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("note"))->setDataType(QStringLiteral("BLOB")); },
                             nullptr, &error))
        << error.toString().toStdString();
    const QString sql = rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'c'")).value(0);
    EXPECT_EQ(sql.count(QStringLiteral("DEFERRABLE")), 1) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("CONSTRAINT later FOREIGN KEY (ref) REFERENCES p2 (id) DEFERRABLE INITIALLY DEFERRED"))
                || sql.contains(QStringLiteral("CONSTRAINT later FOREIGN KEY (ref) REFERENCES p2(id) DEFERRABLE INITIALLY DEFERRED")))
        << sql.toStdString();
    // The key to p1 is checked at once, the one to p2 at the commit.
    run(QStringLiteral("PRAGMA foreign_keys = ON"));
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO c (ref) VALUES (5)")));
    run(QStringLiteral("INSERT INTO p1 VALUES (5)"));
    run(QStringLiteral("BEGIN; INSERT INTO c (ref) VALUES (5); INSERT INTO p2 VALUES (5); COMMIT;"));
}

TEST_F(ConstraintsAsWrittenTest, MovingAColumnOfAWithoutRowidTableKeyedOnEveryColumn)
{
    run(QStringLiteral("CREATE TABLE n(a TEXT, b INT, c TEXT, PRIMARY KEY (a, b, c)) WITHOUT ROWID;"
                       "INSERT INTO n VALUES ('x', 1, 'y'), ('z', 2, 'w');"));
    VTError error;
    ASSERT_TRUE(rebuildTable(QStringLiteral("n"),
                             [](SQLiteTable& t) {
                                 auto columns = t.columns();
                                 columns.move(1, 2);
                                 t.setColumns(columns);
                             },
                             nullptr, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM pragma_table_info('n') ORDER BY cid")),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b, c FROM n ORDER BY a")),
              (QStringList{QStringLiteral("x|1|y"), QStringLiteral("z|2|w")}));
    expectClean();
}

// An index that names a dropped column loses it or goes with it: SQLite's own ALTER
// refuses the drop, so the sheet tells the user first.
TEST_F(ConstraintsAsWrittenTest, AnIndexTheDropNarrowsOrDropsIsOnTheSheet)
{
    run(QStringLiteral("CREATE TABLE t(a INT, b INT, c INT);"
                       "CREATE INDEX n ON t(c, b); CREATE INDEX e ON t(b, abs(a)); CREATE INDEX k ON t(c);"));
    const QStringList lines = sheetLines(QStringLiteral("t"), dropping("b"));
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Index: n")).value(0).contains(QStringLiteral("b"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Index: e")).value(0).contains(QStringLiteral("Dropping"))) << lines.join('\n').toStdString();
    // An expression of an index naming the column cannot be narrowed: refused, the index named.
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(rebuildTable(QStringLiteral("t"), dropping("a"), nullptr, &error));
    EXPECT_EQ(error.userInfo().value(QStringLiteral("object")).toString(), QStringLiteral("e"))
        << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    ASSERT_TRUE(rebuildTable(QStringLiteral("t"), dropping("b"), nullptr, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name")),
              (QStringList{QStringLiteral("k|CREATE INDEX k ON t(c)"), QStringLiteral("n|CREATE INDEX n ON t (c)")}))
        << "k, which the drop leaves alone, stays as written; n is narrowed";
}

// SQLite checks a new row against a table's later indexes first and names the first one the
// row breaks: a rebuild makes the indexes again in the order they were made, so that a
// refused row is refused for the same reason.
TEST_F(ConstraintsAsWrittenTest, ARebuildMakesTheIndexesAgainInTheOrderTheyWereMade)
{
    run(QStringLiteral("CREATE TABLE t(x BLOB, flag INTEGER);"
                       "CREATE UNIQUE INDEX \"auslöser\" ON t(flag) WHERE x > 0;"
                       "CREATE INDEX zeta ON t(x);"
                       "CREATE UNIQUE INDEX LG_view ON t(flag, lower(flag)) WHERE x > 0;"
                       "INSERT INTO t VALUES (X'00FF', 1);"));
    const QString insert = QStringLiteral("INSERT INTO t VALUES (X'00FF', 1)");
    const QString order = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY rowid");
    const QStringList indexes = rows(order);
    ASSERT_FALSE(db->executeUpdate(insert));
    const QString reason = db->lastErrorMessage();
    EXPECT_TRUE(reason.contains(QStringLiteral("LG_view"))) << reason.toStdString();
    VTError error;
    ASSERT_TRUE(rebuildTable(QStringLiteral("t"),
                             [](SQLiteTable& t) { t.getColumnByName(QStringLiteral("flag"))->setAllowsNulls(false); },
                             nullptr, &error))
        << error.toString().toStdString();
    EXPECT_EQ(rows(order), indexes);
    EXPECT_FALSE(db->executeUpdate(insert));
    EXPECT_EQ(db->lastErrorMessage(), reason);
    expectClean();
}

// SQLite's integrity check reports a NULL in a NOT NULL column of some WITHOUT ROWID tables
// whose key stands after it, where no row holds one: a move that leads to such a table is
// refused with that reason, and nothing changes.
TEST_F(ConstraintsAsWrittenTest, AMoveThatSQLitesIntegrityCheckWouldFailIsRefused)
{
    run(QStringLiteral("CREATE TABLE w(k TEXT, c TEXT, flag BLOB NOT NULL, PRIMARY KEY (k)) WITHOUT ROWID;"
                       "INSERT INTO w VALUES ('2', 'x0', 2);"));
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(rebuildTable(QStringLiteral("w"),
                              [](SQLiteTable& t) {
                                  auto columns = t.columns();
                                  columns.move(0, 2);
                                  t.setColumns(columns);
                              },
                              nullptr, &error));
    const QString reason = error.localizedDescription();
    EXPECT_TRUE(reason.contains(QStringLiteral("NULL value in w.flag"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("no row holds a NULL"))) << reason.toStdString();
    EXPECT_EQ(dump(), before);
    expectClean();
}
