/*
 * Feeds CREATE statements to SQLite2SchemaRewriter as plain strings, with no database opened, and
 * compares what comes back. rewriteTable and rewriteIndex fill a struct with the new text and
 * facts drawn from it, while rewriteOther fills a string for views and triggers. All three return
 * false on a refusal and leave a full sentence in `problem`. The tests loop over small tables of
 * cases, so a new rule usually needs one more row and no new code.
 */
#include "SQLite2SchemaRewriter.h"

#include <gtest/gtest.h>

TEST(SQLite2SchemaRewriter, TablesSQLite2CanHoldKeepTheirMeaning)
{
    const struct
    {
        const char* label;
        const char* sql;
        // Compared to the letter, blanks included. Removing an ON ... NO ACTION clause keeps the
        // blanks around it, hence the two spaces before ON UPDATE CASCADE and the one before the
        // closing parenthesis.
        const char* rewritten;
    } cases[] = {
        {"plain", "CREATE TABLE t(a, b TEXT)", "CREATE TABLE t(a, b TEXT)"},
        {"brackets and backquotes become double quotes", "CREATE TABLE [my table]([a b] INT, `c``d` TEXT)",
         "CREATE TABLE \"my table\"(\"a b\" INT, \"c`d\" TEXT)"},
        {"NO ACTION goes, other actions stay",
         "CREATE TABLE c(p INTEGER REFERENCES p(id) ON DELETE NO ACTION ON UPDATE CASCADE, "
         "FOREIGN KEY (p) REFERENCES p (id) ON UPDATE NO ACTION)",
         "CREATE TABLE c(p INTEGER REFERENCES p(id)  ON UPDATE CASCADE, FOREIGN KEY (p) REFERENCES p (id) )"},
        {"a name SQLite 2 reserves gets quotes", "CREATE TABLE t(\"order\" INT, \"group\" TEXT)",
         "CREATE TABLE t(\"order\" INT, \"group\" TEXT)"},
        {"literal defaults, checks and conflict clauses",
         "CREATE TABLE t(a INT DEFAULT -1, b TEXT DEFAULT 'x' NOT NULL ON CONFLICT REPLACE, c REAL DEFAULT 1.5e3 "
         "CHECK (c > 0), d DEFAULT NULL, UNIQUE (a, b) ON CONFLICT IGNORE, CHECK (a < 10))",
         "CREATE TABLE t(a INT DEFAULT -1, b TEXT DEFAULT 'x' NOT NULL ON CONFLICT REPLACE, c REAL DEFAULT 1.5e3 "
         "CHECK (c > 0), d DEFAULT NULL, UNIQUE (a, b) ON CONFLICT IGNORE, CHECK (a < 10))"},
        {"sized types", "CREATE TABLE t(a VARCHAR(10), b DECIMAL(10, 2), c DOUBLE PRECISION)",
         "CREATE TABLE t(a VARCHAR(10), b DECIMAL(10, 2), c DOUBLE PRECISION)"},
    };
    for (const auto& c : cases) {
        SQLite2SchemaRewriter::Table table;
        QString problem;
        // A refusal ends the test here, since `table` would hold nothing worth comparing; the
        // message gives the case's label and the rewriter's reason.
        ASSERT_TRUE(SQLite2SchemaRewriter::rewriteTable(QString::fromUtf8(c.sql), QStringLiteral("t"), &table, &problem))
            << c.label << ": " << problem.toStdString();
        EXPECT_EQ(table.sql, QString::fromUtf8(c.rewritten)) << c.label;
    }
}

TEST(SQLite2SchemaRewriter, PrimaryKeysAndUniqueConstraintsGiveTheLibrarysIndexes)
{
    const struct
    {
        const char* sql;
        // Counted from 0, or -1 when no column stands for the rowid. The type must be INTEGER in
        // any letter case: `b integer` with PRIMARY KEY (b) gives 1, while INT or a key of two
        // columns gives -1.
        int rowidColumn;
        // One list of column names for each index, in the order the constraints are written: c
        // UNIQUE, PRIMARY KEY (a, b), UNIQUE (b, c) give {c}, {a, b}, {b, c}. A rowid key adds no
        // index.
        QList<QStringList> automaticIndexes;
        // One entry per column, empty where no type is declared. Letter case stays as written, but
        // blanks go: `VARCHAR ( 10 )` gives `VARCHAR(10)`.
        QStringList types;
    } cases[] = {
        {"CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT UNIQUE)", 0, {{"a"}}, {"INTEGER", "TEXT"}},
        {"CREATE TABLE t(id INT PRIMARY KEY, a)", -1, {{"id"}}, {"INT", ""}},
        {"CREATE TABLE t(a, b integer, PRIMARY KEY (b))", 1, {}, {"", "integer"}},
        {"CREATE TABLE t(a, b INTEGER, c UNIQUE, PRIMARY KEY (a, b), UNIQUE (b, c))", -1,
         {{"c"}, {"a", "b"}, {"b", "c"}}, {"", "INTEGER", ""}},
        {"CREATE TABLE t(a VARCHAR ( 10 ) PRIMARY KEY DESC)", -1, {{"a"}}, {"VARCHAR(10)"}},
    };
    for (const auto& c : cases) {
        SQLite2SchemaRewriter::Table table;
        QString problem;
        ASSERT_TRUE(SQLite2SchemaRewriter::rewriteTable(QString::fromUtf8(c.sql), QStringLiteral("t"), &table, &problem))
            << c.sql << ": " << problem.toStdString();
        EXPECT_EQ(table.rowidColumn, c.rowidColumn) << c.sql;
        EXPECT_EQ(table.automaticIndexes, c.automaticIndexes) << c.sql;
        EXPECT_EQ(table.types, c.types) << c.sql;
    }
}

TEST(SQLite2SchemaRewriter, DefinitionsSQLite2CannotHoldAreRefusedByName)
{
    const struct
    {
        const char* label;
        const char* sql;
        // Just the reason, which the loop puts into the full sentence. It names the first word the
        // rewriter stops at: WITHOUT for WITHOUT ROWID, and the plus sign for 1+2.
        const char* problem;
    } cases[] = {
        {"WITHOUT ROWID", "CREATE TABLE t(a PRIMARY KEY) WITHOUT ROWID", "SQLite 2 does not know “WITHOUT” here"},
        {"STRICT", "CREATE TABLE t(a INT) STRICT", "SQLite 2 does not know “STRICT” here"},
        {"a generated column", "CREATE TABLE t(a INT, b INT GENERATED ALWAYS AS (a * 2))",
         "SQLite 2 does not know “GENERATED” here"},
        {"a short generated column", "CREATE TABLE t(a INT, b INT AS (a * 2))", "SQLite 2 does not know “AS” here"},
        {"AUTOINCREMENT", "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT)",
         "SQLite 2 does not know “AUTOINCREMENT” here"},
        {"a collation", "CREATE TABLE t(a TEXT COLLATE NOCASE)", "SQLite 2 does not know “COLLATE” here"},
        {"an expression as default", "CREATE TABLE t(a INT DEFAULT 1+2)", "SQLite 2 does not know “+” here"},
        {"the current time as default", "CREATE TABLE t(a DEFAULT CURRENT_TIMESTAMP)",
         "SQLite 2 does not know “CURRENT_TIMESTAMP” here"},
        {"a blob as default", "CREATE TABLE t(a DEFAULT x'00')", "SQLite 2 does not know “x'00'” here"},
        {"a virtual table", "CREATE VIRTUAL TABLE t USING fts4(a)", "SQLite 2 does not know “VIRTUAL” here"},
    };
    for (const auto& c : cases) {
        SQLite2SchemaRewriter::Table table;
        QString problem;
        EXPECT_FALSE(SQLite2SchemaRewriter::rewriteTable(QString::fromUtf8(c.sql), QStringLiteral("t"), &table, &problem))
            << c.label;
        // The table's name in the sentence is the one passed as the second argument.
        EXPECT_EQ(problem, QStringLiteral("The table “t” cannot be written to an SQLite 2 file: %1.")
                               .arg(QString::fromUtf8(c.problem)))
            << c.label;
    }
}

TEST(SQLite2SchemaRewriter, IndexesViewsAndTriggers)
{
    SQLite2SchemaRewriter::Index index;
    QString problem;
    ASSERT_TRUE(SQLite2SchemaRewriter::rewriteIndex(QStringLiteral("CREATE UNIQUE INDEX [i x] ON [t] ([a] DESC, b)"),
                                                    QStringLiteral("i x"), &index, &problem));
    // Brackets turn into double quotes, while a name written bare, such as b, stays bare.
    EXPECT_EQ(index.sql, QStringLiteral("CREATE UNIQUE INDEX \"i x\" ON \"t\" (\"a\" DESC, b)"));
    EXPECT_EQ(index.table, QStringLiteral("t"));
    // Plain names, without the quotes and without DESC.
    EXPECT_EQ(index.columns, QStringList({"a", "b"}));
    for (const char* refused : {"CREATE INDEX i ON t(a) WHERE a > 0", "CREATE INDEX i ON t(lower(a))",
                                "CREATE INDEX i ON t(a COLLATE NOCASE)"}) {
        EXPECT_FALSE(SQLite2SchemaRewriter::rewriteIndex(QString::fromUtf8(refused), QStringLiteral("i"), &index, &problem))
            << refused;
        // Just the start is compared, because the three statements are refused for different
        // reasons: a WHERE clause, an expression and a collation.
        EXPECT_TRUE(problem.startsWith(QStringLiteral("The index “i” cannot be written to an SQLite 2 file: "))) << refused;
    }

    QString sql;
    ASSERT_TRUE(SQLite2SchemaRewriter::rewriteOther(QStringLiteral("CREATE VIEW v AS SELECT [a] FROM `t`"),
                                                    QStringLiteral("v"), &sql, &problem));
    EXPECT_EQ(sql, QStringLiteral("CREATE VIEW v AS SELECT \"a\" FROM \"t\""));
    const struct
    {
        const char* sql;
        // “here” belongs to a refusal in the head of the statement, such as the column list after
        // the view's name. A word refused inside the body is named without it.
        const char* problem;
    } refusals[] = {
        {"CREATE VIEW v(x) AS SELECT a FROM t", "SQLite 2 does not know “(” here"},
        {"CREATE VIEW v AS SELECT CAST(a AS TEXT) FROM t", "SQLite 2 does not know “CAST”"},
        {"CREATE VIEW v AS WITH w AS (SELECT 1) SELECT * FROM w", "SQLite 2 does not know “WITH”"},
        {"CREATE VIEW v AS SELECT a -> '$.x' FROM t", "SQLite 2 does not know “->”"},
        {"CREATE TRIGGER r AFTER INSERT ON t BEGIN INSERT INTO u VALUES (x'01'); END", "SQLite 2 does not know “x'01'”"},
    };
    for (const auto& r : refusals) {
        EXPECT_FALSE(SQLite2SchemaRewriter::rewriteOther(QString::fromUtf8(r.sql), QStringLiteral("v"), &sql, &problem))
            << r.sql;
        // The trigger in the last case is called r, yet the sentence says “v”: the name comes from
        // the argument and not from the SQL.
        EXPECT_EQ(problem, QStringLiteral("“v” cannot be written to an SQLite 2 file: %1.").arg(QString::fromUtf8(r.problem)))
            << r.sql;
    }
}
