#include "MySQLExporter.h"
#include "SQLTableManager.h"
#include "SQLiteTable.h"
#include "SQLiteTestFixture.h"

#include <QFile>

namespace {

class MySQLExportTest : public SQLiteTestFixture
{
protected:
    QByteArray dump(const QStringList& names, MySQLExporter::Options options = {})
    {
        VTError error;
        const auto all = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
        QList<std::shared_ptr<SQLiteTable>> chosen;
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
    while ((i = dump.indexOf(QLatin1String(" VALUES ("), i)) >= 0) {
        i += 9;
        QVariantList row;
        for (;;) {
            if (dump.at(i) == QLatin1Char('\'')) {
                QString text;
                ++i;
                for (;;) {
                    const QChar c = dump.at(i++);
                    if (c == QLatin1Char('\\')) {
                        const QChar e = dump.at(i++);
                        switch (e.unicode()) {
                        case '0': text += QChar(0); break;
                        case 'n': text += QLatin1Char('\n'); break;
                        case 'r': text += QLatin1Char('\r'); break;
                        case 'Z': text += QChar(0x1A); break;
                        case 't': text += QLatin1Char('\t'); break;
                        default: text += e; break;
                        }
                    } else if (c == QLatin1Char('\'')) {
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
                while (dump.at(end) != QLatin1Char(',') && dump.at(end) != QLatin1Char(')'))
                    ++end;
                const QString token = dump.mid(i, end - i);
                row << (token == QLatin1String("NULL") ? QVariant() : QVariant(token));
                i = end;
            }
            if (dump.at(i) == QLatin1Char(')'))
                break;
            ++i; // the comma
        }
        rows << row;
    }
    return rows;
}

} // namespace

TEST_F(MySQLExportTest, ThePartsExampleByteForByte)
{
    run("CREATE TABLE person (id integer NOT NULL PRIMARY KEY AUTOINCREMENT, name varchar);"
        "CREATE UNIQUE INDEX idx_name ON person (name);"
        "INSERT INTO person VALUES (1, 'Ann'), (2, NULL);");
    EXPECT_EQ(dump({"person"}), QByteArray("DROP TABLE IF EXISTS `person`;\r\n"
                                           "CREATE TABLE `person` (\r\n"
                                           "  `id` integer NOT NULL AUTO_INCREMENT,\r\n"
                                           "  `name` varchar(256),\r\n"
                                           "  PRIMARY KEY (`id`)\r\n"
                                           ");\r\n"
                                           "\r\n"
                                           "CREATE UNIQUE INDEX idx_name ON `person` (name);\r\n"
                                           "INSERT INTO `person` (`id`,`name`) VALUES (1,'Ann');\r\n"
                                           "INSERT INTO `person` (`id`,`name`) VALUES (2,NULL);"));
}

TEST_F(MySQLExportTest, Variants)
{
    run("CREATE TABLE a (x); INSERT INTO a VALUES (1), (2);"
        "CREATE TABLE b (y); INSERT INTO b VALUES ('b');"
        "CREATE TABLE sizes (p NUMERIC(10,2), t text, n nvarchar, c CHARACTER, untyped, big varchar);"
        "INSERT INTO sizes (big) VALUES (printf('%.300c', 'x'));"
        "CREATE VIEW v AS SELECT x FROM a;");
    struct Case
    {
        const char* name;
        QStringList tables;
        MySQLExporter::Options options;
        QByteArray expected;
    };
    const QList<Case> cases{
        {"insert only, two tables", {"a", "b"}, {false, false, true},
         "INSERT INTO `a` (`x`) VALUES (1);\r\nINSERT INTO `a` (`x`) VALUES (2);\r\n"
         "INSERT INTO `b` (`y`) VALUES ('b');"},
        {"no options, one table", {"a"}, {false, false, false}, ""},
        {"no options, two tables", {"a", "b"}, {false, false, false}, "\r\n"},
        {"sizes", {"sizes"}, {false, true, false},
         "CREATE TABLE `sizes` (\r\n  `p` numeric(10,2),\r\n  `t` text,\r\n  `n` nvarchar(256),\r\n"
         "  `c` character(256),\r\n  `untyped`,\r\n  `big` varchar(300)\r\n);\r\n\r\n"},
        {"a view like a table", {"v"}, {true, true, true},
         "DROP TABLE IF EXISTS `v`;\r\nCREATE TABLE `v` (\r\n  `x`\r\n);\r\n\r\n"
         "INSERT INTO `v` (`x`) VALUES (1);\r\nINSERT INTO `v` (`x`) VALUES (2);"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dump(c.tables, c.options), c.expected) << c.name;
}

TEST_F(MySQLExportTest, HostileNamesAndValuesCannotChangeTheDump)
{
    run("CREATE TABLE \"t`x\" (\"c`1\" TEXT, \"weird type\" \"a; DROP\" , k);"
        "CREATE INDEX \"my index\" ON \"t`x\" (\"c`1\" DESC);"
        "CREATE INDEX \"select\" ON \"t`x\" (k);");
    const QVariantList values{QStringLiteral("it\\'s"), QStringLiteral("ends in \\"), QStringLiteral("a'b"),
                              QString(QChar(0)) + "\r\n" + QChar(0x1A) + "\\0", QStringLiteral("\"; DROP TABLE x; --")};
    for (const QVariant& value : values)
        ASSERT_TRUE(db->executeUpdate("INSERT INTO \"t`x\" VALUES (?, NULL, 1)", {value}));
    const QString text = QString::fromUtf8(dump({"t`x"}));
    EXPECT_TRUE(text.contains("CREATE TABLE `t``x` (\r\n  `c``1` text,\r\n  `weird type`,\r\n  `k`\r\n);"));
    EXPECT_TRUE(text.contains("CREATE INDEX `my index` ON `t``x` (`c``1` DESC);"));
    EXPECT_TRUE(text.contains("CREATE INDEX `select` ON `t``x` (k);"));
    const QList<QVariantList> rows = parseValues(text);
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
    EXPECT_FALSE(MySQLExporter::isTextAffinity("text"));
}
