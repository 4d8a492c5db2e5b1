/*
 * Checks the MySQL dumps that MySQLExporter writes from SQLite tables. The fixture tests build
 * tables by SQL, and most pass their names to dump(), which exports them to a file and returns its
 * bytes. Those are compared whole, with the constants below for the fixed parts, or searched for
 * single definitions. parseValues() goes the other way and turns the INSERT statements back into
 * values, to show that escaping loses nothing. Literals and the mapping of names are also tested
 * directly, without a dump.
 */
#include "MySQLExporter.h"
#include "MySQLNames.h"
#include "SQLTableManager.h"
#include "SQLiteTable.h"
#include "SQLiteTestFixture.h"

#include <QFile>

namespace {

class MySQLExportTest : public SQLiteTestFixture
{
protected:
    // Exports the named tables in the order of `names`. A name without a table adds nothing, and a
    // failed export marks the test as failed but lets it go on, with whatever the file then holds
    // or empty bytes.
    QByteArray dump(const QStringList& names, MySQLExporter::Options options = {})
    {
        VTError error;
        const auto all = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
        QList<std::shared_ptr<SQLiteTable>> chosen;
        // The names are the outer loop so that they set the order of the dump, not the database's
        // own listing; the tests use this to put a child table before its parent.
        for (const QString& name : names) {
            for (const auto& table : all) {
                if (table->name() == name)
                    chosen << table;
            }
        }
        const QString path = dir.filePath("dump.sql");
        EXPECT_TRUE(MySQLExporter::exportTables(chosen, path, options, *db, &error))
            << error.localizedDescription().toStdString();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Reads MySQL string and number literals back the way a MySQL server reads them (with
// its default SQL mode): the values of every "VALUES (...)" of a dump.
QList<QVariantList> parseValues(const QString& dump)
{
    QList<QVariantList> rows;
    qsizetype i = 0;
    // The search goes on from the end of the last row read, so a " VALUES (" inside a string value
    // is never taken for the start of another row.
    while ((i = dump.indexOf(QLatin1String(" VALUES ("), i)) >= 0) {
        // The length of " VALUES (", which leaves i on the first character of the first value.
        i += 9;
        QVariantList row;
        for (;;) {
            // Only a quote starts a text. Anything else, a blob literal such as X'01' included, is
            // kept as the token it is written as.
            if (dump.at(i) == QLatin1Char('\'')) {
                QString text;
                ++i;
                for (;;) {
                    const QChar c = dump.at(i++);
                    // A backslash takes the next character with it, so an escaped quote cannot end
                    // the text. The value it\'s is written 'it\\\'s': the first pair gives the
                    // backslash, the second the quote.
                    if (c == QLatin1Char('\\')) {
                        const QChar e = dump.at(i++);
                        switch (e.unicode()) {
                        case '0': text += QChar(0); break;
                        case 'n': text += QLatin1Char('\n'); break;
                        case 'r': text += QLatin1Char('\r'); break;
                        case 'Z': text += QChar(0x1A); break;
                        case 't': text += QLatin1Char('\t'); break;
                        // Covers \' and \\, which stand for the character after the backslash.
                        default: text += e; break;
                        }
                    } else if (c == QLatin1Char('\'')) {
                        // Two quotes in a row are one quote of the text; a single one closes it
                        // and leaves i just behind it.
                        if (dump.at(i) == QLatin1Char('\'')) {
                            text += c;
                            ++i;
                            continue;
                        }
                        break;
                    } else {
                        text += c;
                    }
                }
                row << text;
            } else {
                qsizetype end = i;
                // Numbers and NULL hold neither a comma nor a parenthesis, so the first of these
                // ends the token.
                while (dump.at(end) != QLatin1Char(',') && dump.at(end) != QLatin1Char(')'))
                    ++end;
                const QString token = dump.mid(i, end - i);
                // NULL becomes an invalid QVariant, while a number stays text: 1 is read as "1",
                // and the tests compare it so.
                row << (token == QLatin1String("NULL") ? QVariant() : QVariant(token));
                i = end;
            }
            // After either kind of value i stands on a comma or on the parenthesis that closes the
            // row.
            if (dump.at(i) == QLatin1Char(')'))
                break;
            ++i; // the comma
        }
        rows << row;
    }
    return rows;
}

} // namespace

// With foreign key checks off, tables and rows load in any order, even a child before its parent.
// NO_AUTO_VALUE_ON_ZERO keeps a 0 in an AUTO_INCREMENT column, which MySQL would otherwise replace
// by the next number. The old settings are kept in variables for the epilogue to restore.
const QByteArray Preamble = "SET NAMES utf8mb4;\r\n"
                           "SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;\r\n"
                           "SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE=CONCAT(@@SQL_MODE, ',NO_AUTO_VALUE_ON_ZERO');\r\n\r\n";
const QByteArray Epilogue = "\r\nSET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS;\r\nSET SQL_MODE=@OLD_SQL_MODE;\r\n";
// The binary collation keeps texts that differ only in case apart, as SQLite does by default, so a
// unique key does not reject them. The semicolon is chopped off where AUTO_INCREMENT has to
// follow.
const QByteArray TableOptions = " DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;";
// What follows the type of a text column.
const QByteArray C = MySQLExporter::TextCollation.toUtf8();
// The same text as a QString, for tests that search the decoded dump instead of comparing its
// bytes.
const QString TextC = MySQLExporter::TextCollation;

TEST_F(MySQLExportTest, ThePartsExampleByteForByte)
{
    run("CREATE TABLE person (id integer NOT NULL PRIMARY KEY AUTOINCREMENT, name varchar);"
        "CREATE UNIQUE INDEX idx_name ON person (name);"
        "INSERT INTO person VALUES (1, 'Ann'), (2, NULL);");
    // The highest id is 2, so the counter goes on at 3. A varchar without a length gets 256, which
    // MySQL needs spelled out. The last INSERT has no line break of its own: the epilogue starts
    // with it.
    EXPECT_EQ(dump({"person"}), Preamble + "DROP TABLE IF EXISTS `person`;\r\n"
                                           "CREATE TABLE `person` (\r\n"
                                           "  `id` integer NOT NULL AUTO_INCREMENT,\r\n"
                                           "  `name` varchar(256)" + C + ",\r\n"
                                           "  PRIMARY KEY (`id`)\r\n"
                                           ")" + TableOptions.chopped(1) + " AUTO_INCREMENT=3;\r\n"
                                           "\r\n"
                                           "CREATE UNIQUE INDEX idx_name ON `person` (name);\r\n"
                                           "INSERT INTO `person` (`id`,`name`) VALUES (1,'Ann');\r\n"
                                           "INSERT INTO `person` (`id`,`name`) VALUES (2,NULL);" + Epilogue);
}

TEST_F(MySQLExportTest, Variants)
{
    // The printf makes a text of 300 characters, more than the 256 a varchar without a length
    // gets, so `big` becomes varchar(300). The other columns of that row are NULL and leave their
    // types to the declaration.
    run("CREATE TABLE a (x); INSERT INTO a VALUES (1), (2);"
        "CREATE TABLE b (y); INSERT INTO b VALUES ('b');"
        "CREATE TABLE sizes (p NUMERIC(10,2), t text, n nvarchar, c CHARACTER, untyped, big varchar);"
        "INSERT INTO sizes (big) VALUES (printf('%.300c', 'x'));"
        "CREATE VIEW v AS SELECT x FROM a;");
    struct Case
    {
        const char* name;
        QStringList tables;
        // The three flags ask for the DROP, CREATE and INSERT statements, in this order; the
        // indexes come with CREATE.
        MySQLExporter::Options options;
        QByteArray expected;
    };
    // With every flag off there is no preamble or epilogue either: one table gives an empty file,
    // two give just the line break between them. The view has no declared type to go by, so its
    // integers make the column bigint.
    const QList<Case> cases{
        {"insert only, two tables", {"a", "b"}, {false, false, true},
         Preamble + "INSERT INTO `a` (`x`) VALUES (1);\r\nINSERT INTO `a` (`x`) VALUES (2);\r\n"
                    "INSERT INTO `b` (`y`) VALUES ('b');" + Epilogue},
        {"no options, one table", {"a"}, {false, false, false}, ""},
        {"no options, two tables", {"a", "b"}, {false, false, false}, "\r\n"},
        // MySQL's CHAR holds at most 255 characters; a column without a type holding nothing
        // is text.
        {"sizes", {"sizes"}, {false, true, false},
         Preamble + "CREATE TABLE `sizes` (\r\n  `p` numeric(10,2),\r\n  `t` text" + C + ",\r\n  `n` varchar(256)" + C
             + ",\r\n  `c` varchar(256)" + C + ",\r\n  `untyped` longtext" + C + ",\r\n  `big` varchar(300)" + C
             + "\r\n)" + TableOptions
             + "\r\n\r\n" + Epilogue},
        {"a view like a table", {"v"}, {true, true, true},
         Preamble + "DROP TABLE IF EXISTS `v`;\r\nCREATE TABLE `v` (\r\n  `x` bigint\r\n)" + TableOptions
             + "\r\n\r\nINSERT INTO `v` (`x`) VALUES (1);\r\nINSERT INTO `v` (`x`) VALUES (2);" + Epilogue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dump(c.tables, c.options), c.expected) << c.name;
}

// Every column gets a type that holds what SQLite keeps in it: the declared one where it
// does, else one its values ask for.
TEST_F(MySQLExportTest, ColumnTypesHoldTheirValues)
{
    struct Case
    {
        const char* name;
        // Put behind the column name as it stands; empty makes a column without a type.
        const char* declared;
        QVariantList values;
        // All that may follow the column name, collation included, because the check below matches
        // up to the end of the line.
        QString type;
    };
    const QString text = QString::fromUtf8(C);
    // The limits behind some cases: DECIMAL(5,2) ends at 999.99, so -999.99 just fits; 2.5 needs a
    // decimal place that DECIMAL(3,0) lacks; MySQL's decimals end at 65 digits, hence not 70. TEXT
    // holds 65,535 bytes, fewer than 70,000 letters take. BIT(3) ends at 7, YEAR starts at 1901
    // and TIMESTAMP ends in 2038. MySQL's FLOAT would round 0.1 to single precision, and its CHAR
    // drops trailing blanks when read. 2008 was a leap year, so its 29 February is a date.
    const QList<Case> cases{
        {"integers that fit", "INTEGER", {qint64(-2147483648LL), qint64(2147483647)}, "integer"},
        {"integers beyond 32 bits", "INTEGER", {qint64(2147483648LL)}, "bigint"},
        {"a small integer type too small", "SMALLINT", {qint64(40000)}, "bigint"},
        {"a fraction in an integer column", "INTEGER", {qint64(1), 1.5}, "double"},
        {"numeric without size", "NUMERIC", {1.5, qint64(2)}, "numeric(65,30)"},
        {"decimal with a size", "DECIMAL(10,2)", {1.5}, "decimal(10,2)"},
        {"a decimal every value fits exactly", "DECIMAL(5,2)", {-999.99, qint64(999), 0.1}, "decimal(5,2)"},
        {"digits beyond a decimal's", "DECIMAL(3,0)", {qint64(12345)}, "bigint"},
        {"a fraction beyond a decimal's", "DECIMAL(3,0)", {2.5}, "double"},
        {"a size MySQL has no decimal of", "DECIMAL(70,2)", {qint64(1)}, "bigint"},
        {"numeric too large for a decimal", "NUMERIC", {1e300}, "double"},
        {"a float is a double", "FLOAT", {0.1}, "double"},
        {"a real with a size is a double", "REAL(5,2)", {1.234}, "double"},
        {"text in a number column", "REAL", {0.5, "n/a"}, "longblob"},
        {"untyped integers", "", {qint64(1)}, "bigint"},
        {"untyped numbers", "", {qint64(1), 0.5}, "double"},
        {"untyped text", "", {"a"}, "longtext" + text},
        {"untyped blobs and text", "", {"a", QByteArray("\x01")}, "longblob"},
        {"untyped, nothing at all", "", {QVariant()}, "longtext" + text},
        {"a type MySQL does not know", "STRING", {"a"}, "longtext" + text},
        {"JSON, which MySQL would check and write again", "JSON", {"{\"a\":  1}", "not json"}, "longtext" + text},
        {"a longer text than declared", "VARCHAR(3)", {"four"}, "varchar(4)" + text},
        {"a char longer than MySQL's", "CHAR", {"x"}, "varchar(256)" + text},
        {"a char keeps its trailing blanks", "CHAR(5)", {"a "}, "varchar(5)" + text},
        {"a text longer than TEXT holds", "TEXT", {QString(70000, QLatin1Char('x'))}, "mediumtext" + text},
        {"a blob in a text column", "TEXT", {QByteArray("\xff")}, "longblob"},
        {"dates as declared", "DATETIME", {"2009-01-01 00:00:00"}, "datetime"},
        {"days as declared", "DATE", {"2009-01-01", "2008-02-29"}, "date"},
        {"text in a date column", "DATE", {"2009-01-01", "soon"}, "longtext" + text},
        {"a day that does not exist", "DATE", {"2009-02-30"}, "longtext" + text},
        {"a fraction of a second", "DATETIME", {"2009-01-01 00:00:00.5"}, "longtext" + text},
        {"a number in a date column", "DATE", {qint64(20090101)}, "bigint"},
        {"a timestamp is a datetime", "TIMESTAMP", {"2040-01-01 00:00:00"}, "datetime"},
        {"years", "YEAR", {qint64(1999)}, "year"},
        {"a year MySQL has not", "YEAR", {qint64(1800)}, "bigint"},
        {"bits", "BIT(3)", {qint64(7)}, "bit(3)"},
        {"more bits than declared", "BIT(3)", {qint64(8)}, "bigint"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below, also when the ASSERT on an insert ends the whole
        // test.
        SCOPED_TRACE(c.name);
        // Every case reuses the name t, so the table of the case before has to go first.
        run(QStringLiteral("DROP TABLE IF EXISTS t; CREATE TABLE t (c %1);").arg(QString::fromLatin1(c.declared)));
        // Bound instead of written into the SQL, so a QByteArray arrives as a blob and a QString
        // as text, before SQLite applies the column's affinity.
        for (const QVariant& value : c.values)
            ASSERT_TRUE(db->executeUpdate("INSERT INTO t VALUES (?)", {value}));
        // Hides the collation of the same name outside the loop, which is already part of the
        // expected types.
        const QString text = QString::fromUtf8(dump({"t"}, {false, true, false}));
        EXPECT_TRUE(text.contains("CREATE TABLE `t` (\r\n  `c` " + c.type + "\r\n)")) << text.toStdString();
    }
}

// Keys as MySQL takes them: text and blob columns keyed by the length of their longest
// value, foreign keys with the columns they reference, their own actions and integer
// columns of one width.
TEST_F(MySQLExportTest, KeysAndForeignKeys)
{
    // The id 3000000000 is beyond 32 bits and makes parent.id a bigint. The first foreign key
    // names no column and so means that id. Its ON UPDATE SET DEFAULT, which InnoDB refuses, and
    // its deferral, which MySQL does not have, are both absent from the constraint expected below.
    run(R"(CREATE TABLE parent (id INTEGER PRIMARY KEY, code VARCHAR(10) UNIQUE);
           CREATE TABLE child (id INTEGER PRIMARY KEY, parent SMALLINT REFERENCES parent ON DELETE CASCADE
                               ON UPDATE SET DEFAULT DEFERRABLE INITIALLY DEFERRED,
                               code VARCHAR(10), note TEXT,
                               FOREIGN KEY (code) REFERENCES parent (code) ON UPDATE SET NULL);
           CREATE TABLE tagged (tag TEXT, item BLOB, PRIMARY KEY (tag, item));
           CREATE INDEX by_note ON child (note DESC, parent);
           CREATE UNIQUE INDEX partly ON child (note) WHERE parent > 0;
           CREATE INDEX computed ON child (lower(note));
           INSERT INTO parent VALUES (1, 'abc'), (3000000000, NULL);
           INSERT INTO child VALUES (1, 1, 'abc', 'a note');
           INSERT INTO tagged VALUES ('red', X'0102'), ('a longer tag', X'01');)");
    // The child comes first on purpose: its foreign keys then name a table that is created later
    // in the dump.
    const QString text = QString::fromUtf8(dump({"child", "parent", "tagged"}, {false, true, false}));
    // Declared SMALLINT and holding only 1, but MySQL wants both sides of a foreign key to be the
    // same integer type, so it follows parent.id.
    EXPECT_TRUE(text.contains("  `parent` bigint,")) << text.toStdString();
    // UNIQUE constraints are keys, under the name SQLite gives their index.
    EXPECT_TRUE(text.contains("  `code` varchar(10)" + TextC + ",\r\n  PRIMARY KEY (`id`),\r\n"
                              "  UNIQUE KEY sqlite_autoindex_parent_1 (`code`)\r\n"))
        << text.toStdString();
    // Each under a name of its own, as MySQL would name it.
    EXPECT_TRUE(text.contains("  CONSTRAINT `child_ibfk_1` FOREIGN KEY (`parent`) REFERENCES `parent` (`id`) ON DELETE "
                              "CASCADE,CONSTRAINT `child_ibfk_2` FOREIGN KEY (`code`) REFERENCES `parent` (`code`) ON "
                              "UPDATE SET NULL\r\n"))
        << text.toStdString();
    // A text in an index is keyed by as much as the index has room for.
    EXPECT_TRUE(text.contains("CREATE INDEX by_note ON `child` (note(766) DESC, parent);")) << text.toStdString();
    // Alone in its index the text gets 3072 / 4 = 768 characters, at up to four bytes each in
    // utf8mb4; beside the 8 bytes of the bigint above it gets (3072 - 8) / 4 = 766. MySQL has no
    // partial indexes, so the WHERE is dropped, and UNIQUE with it: rows outside the condition may
    // repeat a note.
    EXPECT_TRUE(text.contains("CREATE INDEX partly ON `child` (note(768));")) << text.toStdString();
    // An index on an expression is left out altogether.
    EXPECT_FALSE(text.contains("computed")) << text.toStdString();
    // A rowid numbers the rows added without one.
    EXPECT_TRUE(text.contains("  `id` bigint AUTO_INCREMENT,")) << text.toStdString();
    // The child's ids fit in 32 bits and nothing refers to them, so the declared type stays.
    EXPECT_TRUE(text.contains("  `id` integer AUTO_INCREMENT,")) << text.toStdString();
    // Text and blobs in a key are sized to its share of MySQL's 3,072 bytes and keyed whole.
    EXPECT_TRUE(text.contains("  `tag` varchar(384)" + TextC)) << text.toStdString();
    // Two columns share the key, 3072 / 2 = 1536 bytes each: that many for the blob, and 1536 / 4
    // = 384 characters for the tag.
    EXPECT_TRUE(text.contains("  `item` varbinary(1536)")) << text.toStdString();
    // No prefix lengths here: with them, two tags alike in their first characters would count as
    // duplicates.
    EXPECT_TRUE(text.contains("  PRIMARY KEY (`tag`,`item`)")) << text.toStdString();
}

TEST_F(MySQLExportTest, HostileNamesAndValuesCannotChangeTheDump)
{
    // The second column's declared type carries a semicolon and a keyword. MySQL does not know the
    // type, so longtext takes its place and none of its text reaches the dump.
    run("CREATE TABLE \"t`x\" (\"c`1\" TEXT, \"weird type\" \"a; DROP\" , k);"
        "CREATE INDEX \"my index\" ON \"t`x\" (\"c`1\" DESC);"
        "CREATE INDEX \"select\" ON \"t`x\" (k);");
    // Each value would break a careless literal: a backslash before a quote, one that would escape
    // the closing quote, a bare quote, control characters, and SQL behind a double quote. The
    // backslash and 0 in the fourth must come back as two characters, not as the NUL that starts
    // it.
    const QVariantList values{QStringLiteral("it\\'s"), QStringLiteral("ends in \\"), QStringLiteral("a'b"),
                              QString(QChar(0)) + "\r\n" + QChar(0x1A) + "\\0", QStringLiteral("\"; DROP TABLE x; --")};
    for (const QVariant& value : values)
        ASSERT_TRUE(db->executeUpdate("INSERT INTO \"t`x\" VALUES (?, NULL, 1)", {value}));
    const QString text = QString::fromUtf8(dump({"t`x"}));
    EXPECT_TRUE(text.contains(
        "CREATE TABLE `t``x` (\r\n  `c``1` text" + TextC + ",\r\n  `weird type` longtext" + TextC + ",\r\n  `k` bigint\r\n)"));
    EXPECT_TRUE(text.contains("CREATE INDEX `my index` ON `t``x` (`c``1`(768) DESC);"));
    // Plain index and column names go without backticks here, like k; a reserved word or a blank
    // brings them.
    EXPECT_TRUE(text.contains("CREATE INDEX `select` ON `t``x` (k);"));
    const QList<QVariantList> rows = parseValues(text);
    // Stops the test before the loop, which takes one row for each value in the order they were
    // inserted.
    ASSERT_EQ(rows.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_EQ(rows.at(i).value(0), values.at(i)) << i;
        EXPECT_FALSE(rows.at(i).value(1).isValid());
        EXPECT_EQ(rows.at(i).value(2), QVariant("1"));
    }
    EXPECT_EQ(text.count("\r\n"), text.count('\n')) << "no bare line feed: every value's breaks are escaped";
}

TEST(MySQLLiterals, Table)
{
    struct Case
    {
        QVariant value;
        QString literal;
    };
    // The blob's length is given because its first byte is NUL, where a C string would end. NULL,
    // an empty blob and an empty text each have a literal of their own.
    const QList<Case> cases{
        {QVariant(), "NULL"},           {qint64(-7), "-7"},     {2.5, "2.5"},
        {QByteArray("\x00\xff", 2), "X'00ff'"}, {QByteArray(), "X''"}, {"it's", "'it\\'s'"},
        {"back\\slash", "'back\\\\slash'"},   {QString(QChar(0)), "'\\0'"},
        {QString("\r\n\x1a"), "'\\r\\n\\Z'"},  {"", "''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MySQLExporter::literal(c.value), c.literal) << c.literal.toStdString();
    EXPECT_EQ(MySQLExporter::escapeName("a`b"), "`a``b`");
    EXPECT_TRUE(MySQLExporter::isTextAffinity("NVarChar"));
    // Case does not matter for NVarChar, yet "text" itself is not accepted, so this is not
    // SQLite's own rule for TEXT affinity.
    EXPECT_FALSE(MySQLExporter::isTextAffinity("text"));
}

// Names MySQL refuses get names of their own: the same every time, never one another's.
TEST_F(MySQLExportTest, NamesMySQLRefusesAreMappedApart)
{
    // Both names are longer than MySQL's 64 characters and differ only in the 70th, so cutting
    // them short would make them equal.
    const QString longName = QString(70, QLatin1Char('n'));
    const QString otherLongName = QString(69, QLatin1Char('n')) + QLatin1Char('m');
    const QString longColumn = QString(66, QLatin1Char('c'));
    // MySQL refuses names that end in a blank and ignores the case of column names: without their
    // blanks, "a " and "A  " would be the same column. It also keeps PRIMARY for the primary key,
    // in any case, so no index may be called that.
    run(QStringLiteral("CREATE TABLE \"%1\" (\"a \" INTEGER, \"A  \" INTEGER, \"%3\" TEXT, ok INTEGER);"
                       "CREATE TABLE \"%2\" (x INTEGER);"
                       "CREATE INDEX \"primary\" ON \"%1\" (ok);")
            .arg(longName, otherLongName, longColumn));
    VTError error;
    const auto tables = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
    // Plain pointers into `tables`, which has to stay alive for as long as they are used.
    QList<const SQLiteTable*> all;
    for (const auto& table : tables)
        all << table.get();
    const MySQLNames names = MySQLNames::forTables(all, {});
    const QStringList mapped{names.table(longName),           names.table(otherLongName),
                             names.column(longName, "a "),    names.column(longName, "A  "),
                             names.column(longName, longColumn), names.index(longName, "primary")};
    for (const QString& name : mapped) {
        EXPECT_TRUE(MySQLNames::isAccepted(name, true)) << name.toStdString();
        EXPECT_EQ(mapped.count(name), 1) << name.toStdString();
        EXPECT_LE(name.size(), MySQLNames::LongestName);
    }
    EXPECT_EQ(names.column(longName, "ok"), "ok");
    // 55 letters and the underscore leave 8 of the 64 characters to tell apart names that begin
    // alike.
    EXPECT_TRUE(names.table(longName).startsWith(QString(55, QLatin1Char('n')) + "_")) << names.table(longName).toStdString();
    EXPECT_TRUE(names.column(longName, "a ").startsWith("a_")) << "the blank is dropped";
    // The mapping depends only on the names.
    EXPECT_EQ(MySQLNames::forTables(all, {}).table(longName), names.table(longName));

    // A table already named as another's mapping pushes that one to a name of its own.
    run(QStringLiteral("CREATE TABLE \"%1\" (x INTEGER);").arg(names.table(otherLongName)));
    // Listed again to include the table just created, whose name MySQL accepts.
    const auto more = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
    QList<const SQLiteTable*> withClash;
    for (const auto& table : more)
        withClash << table.get();
    const MySQLNames again = MySQLNames::forTables(withClash, {});
    // The accepted name keeps its place and the mapped one gives way; the other way round, a table
    // with a good name would be renamed.
    EXPECT_EQ(again.table(names.table(otherLongName)), names.table(otherLongName));
    EXPECT_NE(again.table(otherLongName), names.table(otherLongName));
    EXPECT_TRUE(MySQLNames::isAccepted(again.table(otherLongName)));

    // The dump uses them everywhere.
    const QString text = QString::fromUtf8(dump({longName}));
    EXPECT_FALSE(text.contains(longName));
    // The index name may stand with or without backticks, as its mapped form requires. `names` was
    // made from two tables and this dump holds one, so the mapping must not depend on which tables
    // are exported together.
    EXPECT_TRUE(text.contains("CREATE INDEX `" + names.index(longName, "primary") + "` ON `" + names.table(longName) + "`")
                || text.contains("CREATE INDEX " + names.index(longName, "primary") + " ON `" + names.table(longName) + "`"))
        << text.toStdString();
}

// Column defaults that are literals are written as MySQL takes them.
TEST_F(MySQLExportTest, Defaults)
{
    // The table has no rows, so declarations and defaults alone decide the types: 'word' does not
    // fit an integer, which makes `w` a longtext. MySQL takes defaults of TEXT and BLOB columns
    // only as expressions, hence the parentheses that the varchar does without. The default is
    // left out for `k`, where NULL contradicts NOT NULL, for the computed `e`, and for
    // CURRENT_TIMESTAMP on a text column.
    run("CREATE TABLE d (n INTEGER DEFAULT 7, t TEXT DEFAULT 'it''s', v VARCHAR(3) DEFAULT 'x', b BLOB DEFAULT X'01',"
        " z DEFAULT NULL, k INTEGER NOT NULL DEFAULT NULL, e INTEGER DEFAULT (1 + 2), w INTEGER DEFAULT 'word',"
        " at DATETIME DEFAULT CURRENT_TIMESTAMP, s TEXT DEFAULT CURRENT_TIMESTAMP);");
    const QString text = QString::fromUtf8(dump({"d"}, {false, true, false}));
    // The comma or line break that ends each fragment shows that nothing follows, so a default
    // left out is really absent.
    for (const QString& definition :
         {QStringLiteral("`n` integer DEFAULT 7,"), "`t` text" + TextC + " DEFAULT ('it\\'s'),",
          "`v` varchar(3)" + TextC + " DEFAULT 'x',", QStringLiteral("`b` blob DEFAULT (X'01'),"),
          "`z` longtext" + TextC + " DEFAULT (NULL),", QStringLiteral("`k` integer NOT NULL,"),
          QStringLiteral("`e` integer,"), "`w` longtext" + TextC + " DEFAULT ('word'),",
          QStringLiteral("`at` datetime DEFAULT CURRENT_TIMESTAMP,"), "`s` text" + TextC + "\r\n"})
        EXPECT_TRUE(text.contains(definition)) << definition.toStdString() << "\n" << text.toStdString();
}

// Text longer than a MySQL key takes is keyed by a prefix, and a foreign key on it, which
// MySQL cannot make, is left out instead of stopping the load.
TEST_F(MySQLExportTest, KeysOnTextLongerThanAKeyTakes)
{
    // 1000 characters may take 4000 bytes, more than the 3072 of a key, so the column stays text
    // and its key covers the first 768.
    run("CREATE TABLE p (code TEXT PRIMARY KEY); CREATE TABLE c (code TEXT REFERENCES p);"
        "INSERT INTO p VALUES (printf('%.1000c', 'x')); INSERT INTO c VALUES (printf('%.1000c', 'x'));");
    const QString text = QString::fromUtf8(dump({"c", "p"}, {false, true, false}));
    EXPECT_TRUE(text.contains("  `code` text" + TextC + ",\r\n  PRIMARY KEY (`code`(768))\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("FOREIGN KEY")) << text.toStdString();
}
