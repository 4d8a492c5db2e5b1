/*
 * Compares the SQL that SQLTableManager::createTableQueryForTable writes with fixed strings. Each
 * test makes a schema with plain SQL, loads the table or view through table() and asks for its
 * text, so the results depend on what was loaded as well as on the writer. One form of the call
 * returns a list of statements and hands triggers and indexes out through pointers; the other
 * joins them into one text. Line ends and indentation are part of many expected strings, so a
 * change of layout fails here.
 */
#include "RebuildTestDatabase.h"
#include "SQLiteTableIndex.h"

#include <QSet>

namespace {

class CreateStatementTest : public RebuildTestDatabase
{
protected:
    // Gives the single statement of the named table, or a null string when the call returns none
    // or several, so that a comparison with expected text fails instead of reading a missing
    // entry. The table must exist, because the loaded model is dereferenced at once.
    QString tableStatement(const QString& name, bool intermediate)
    {
        QStringList triggers;
        const QStringList statements =
            SQLTableManager::createTableQueryForTable(*table(name), intermediate, &triggers, nullptr);
        return statements.size() == 1 ? statements.first() : QString();
    }
};

} // namespace

TEST_F(CreateStatementTest, NormalAndIntermediateForms)
{
    run(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY AUTOINCREMENT, name text NOT NULL DEFAULT 'x');"));
    EXPECT_EQ(tableStatement(QStringLiteral("t"), false),
              QStringLiteral("CREATE TABLE IF NOT EXISTS t (\r\n  id integer PRIMARY KEY AUTOINCREMENT,\r\n"
                             "  name text NOT NULL DEFAULT('x')\r\n);\r\n\r\n"));
    // The intermediate form drops AUTOINCREMENT but keeps the column's own PRIMARY KEY and its
    // default.
    EXPECT_EQ(tableStatement(QStringLiteral("t"), true),
              QStringLiteral("CREATE TABLE IF NOT EXISTS t (\r\n  id integer PRIMARY KEY,\r\n"
                             "  name text NOT NULL DEFAULT('x')\r\n);\r\n\r\n"));
}

TEST_F(CreateStatementTest, TableConstraintsOnlyInNormalMode)
{
    // UNIQUE on b is declared twice, once with the column and once as a table constraint, to see
    // that it is written only once.
    run(QStringLiteral("CREATE TABLE p (x int, y int, PRIMARY KEY (x, y));"
                       "CREATE TABLE t (a int, b varchar(10) UNIQUE, c int, PRIMARY KEY (a, b), UNIQUE (a ASC, c),"
                       " UNIQUE (b), FOREIGN KEY (a, c) REFERENCES p (x, y) ON DELETE CASCADE) WITHOUT ROWID;"));
    const QString normal = tableStatement(QStringLiteral("t"), false);
    EXPECT_TRUE(normal.contains(QStringLiteral("\r\n  b varchar(10) UNIQUE"))) << normal.toStdString();
    EXPECT_TRUE(normal.contains(QStringLiteral("\r\n  FOREIGN KEY (a, c) REFERENCES p (x, y) ON DELETE CASCADE,")))
        << normal.toStdString();
    // Table constraints are separated by commas (SQLite would also take them without).
    EXPECT_TRUE(normal.contains(QStringLiteral("\r\n  PRIMARY KEY(a, b),\r\n  UNIQUE (a ASC, c)\r\n)")))
        << normal.toStdString();
    // The table constraint on b alone is already covered by the UNIQUE in the column's line.
    EXPECT_FALSE(normal.contains(QStringLiteral("UNIQUE (b)")));
    EXPECT_TRUE(normal.endsWith(QStringLiteral(") WITHOUT ROWID;\r\n\r\n")));

    const QString intermediate = tableStatement(QStringLiteral("t"), true);
    // The bracket in "UNIQUE (" limits the check to table constraints, so a plain UNIQUE in the
    // line of b does not fail it. PRIMARY KEY must be absent because the key here is a table
    // constraint.
    for (const char* absent : {"PRIMARY KEY", "FOREIGN KEY", "UNIQUE (", "WITHOUT ROWID"})
        EXPECT_FALSE(intermediate.contains(QLatin1String(absent))) << absent << " in " << intermediate.toStdString();
    // Both forms are SQL that SQLite accepts.
    run(QString(normal).replace(QStringLiteral(" t ("), QStringLiteral(" t2 (")));
    // The table t exists, so IF NOT EXISTS would let SQLite skip the statement; a free name makes
    // it really create the table. The copy is needed because replace() edits in place.
    run(QString(intermediate).replace(QStringLiteral(" t ("), QStringLiteral(" t3 (")));
}

TEST_F(CreateStatementTest, DefaultsAreWrittenBackIncludingTheEmptyText)
{
    run(QStringLiteral("CREATE TABLE t (a text DEFAULT '', b int DEFAULT 0, c int);"));
    const QString sql = tableStatement(QStringLiteral("t"), false);
    // An empty text as default differs from no default: a keeps DEFAULT(''), while c below gets no
    // DEFAULT at all.
    EXPECT_TRUE(sql.contains(QStringLiteral("a text DEFAULT(''),"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("b int DEFAULT(0),")));
    EXPECT_TRUE(sql.contains(QStringLiteral("  c int\r\n)")));
}

TEST_F(CreateStatementTest, OneTextWithIndexesAndTriggers)
{
    run(QStringLiteral("CREATE TABLE \"my table\" (a int, \"b c\" text);"
                       "CREATE UNIQUE INDEX \"by b\" ON \"my table\" (\"b c\" COLLATE NOCASE DESC);"
                       "CREATE INDEX partial ON \"my table\" (a) WHERE a > 3;"
                       "CREATE TRIGGER tr AFTER INSERT ON \"my table\" BEGIN SELECT 1; END;"));
    const auto model = table(QStringLiteral("my table"));
    const QString text = SQLTableManager::createTableQueryForTable(*model, true, true);
    // A blank line separates the statements: one table, two indexes and one trigger make four
    // parts. A separator at the end would add an empty fifth.
    const QStringList parts = text.split(QStringLiteral("\r\n\r\n"));
    ASSERT_EQ(parts.size(), 4) << text.toStdString();
    EXPECT_TRUE(parts.at(0).startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS \"my table\" (")));
    EXPECT_TRUE(parts.at(0).endsWith(QStringLiteral(");")));
    // Indexes come in the model's order; a partial index keeps its WHERE clause.
    EXPECT_EQ((QSet<QString>{parts.at(1), parts.at(2)}),
              (QSet<QString>{QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS \"by b\" ON \"my table\" "
                                            "(\"b c\" COLLATE NOCASE DESC);"),
                             QStringLiteral("CREATE INDEX partial ON \"my table\" (a) WHERE a > 3;")}));
    // The trigger was created without IF NOT EXISTS; the writer puts it in, as it does for the
    // full index but not for the partial one.
    EXPECT_EQ(parts.at(3), QStringLiteral("CREATE TRIGGER IF NOT EXISTS tr AFTER INSERT ON \"my table\" BEGIN "
                                          "SELECT 1; END;"));

    // With both flags off the table's statement stands alone, without the blank line that ends it
    // in the list form.
    EXPECT_FALSE(SQLTableManager::createTableQueryForTable(*model, false, false).contains(QStringLiteral("\r\n\r\n")));
}

TEST_F(CreateStatementTest, ViewGivesItsStoredTextAndTriggersAsWritten)
{
    run(QStringLiteral("CREATE TABLE t (a int); CREATE VIEW v AS SELECT a FROM t;"
                       "CREATE TRIGGER vt INSTEAD OF INSERT ON v BEGIN INSERT INTO t VALUES (new.a); END;"));
    QStringList triggers;
    // A marker entry shows whether the call clears or extends the index list, which it must leave
    // alone for a view.
    QStringList indexes{QStringLiteral("untouched")};
    const auto view = table(QStringLiteral("v"));
    ASSERT_TRUE(SQLTableManager::loadTriggersForTable(*view, *db));
    // The view's text comes back without a closing semicolon or blank line, unlike a table's
    // statement.
    EXPECT_EQ(SQLTableManager::createTableQueryForTable(*view, false, &triggers, &indexes),
              QStringList{QStringLiteral("CREATE VIEW v AS SELECT a FROM t")});
    ASSERT_EQ(triggers.size(), 1);
    EXPECT_FALSE(triggers.first().contains(QStringLiteral("IF NOT EXISTS")));
    EXPECT_EQ(indexes, QStringList{QStringLiteral("untouched")});
}
