// MySQL dumps loaded into a MariaDB server of the test's own with the server's and the
// client's default settings, then read back and compared with the SQLite source value for
// value, each value as the MySQL column's type stores it.

#include "MariaDBTestServer.h"
#include "MySQLDumpSchemaGenerator.h"
#include "MySQLExporter.h"
#include "MySQLNames.h"
#include "SQLTableManager.h"
#include "SQLiteTable.h"
#include "SQLiteTestFixture.h"
#include "SQLiteRowsAsText.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>

namespace {

QString mysqlName(QString name)
{
    name.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + name + QLatin1Char('`');
}

QString sqliteName(QString name)
{
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// How MySQL stores the values of a column, by its DATA_TYPE.
enum class Family { Integer, Decimal, Double, Float, Temporal, Bytes };

Family familyOf(const QString& dataType)
{
    static const QHash<QString, Family> families{
        {"tinyint", Family::Integer}, {"smallint", Family::Integer}, {"mediumint", Family::Integer},
        {"int", Family::Integer},     {"bigint", Family::Integer},   {"decimal", Family::Decimal},
        {"double", Family::Double},   {"float", Family::Float},      {"date", Family::Temporal},
        {"time", Family::Temporal},   {"datetime", Family::Temporal}, {"timestamp", Family::Temporal},
        {"year", Family::Temporal},
    };
    return families.value(dataType, Family::Bytes);
}

QString doubleText(double value)
{
    // MySQL keeps no negative zero.
    return value == 0 ? QStringLiteral("0") : QString::number(value, 'g', 17);
}

// A whole number as its digits, anything else as the double it names.
QString decimalText(const QString& text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if (fraction.count(QLatin1Char('0')) == fraction.size()) {
        bool ok = false;
        const qint64 whole = (point < 0 ? text : text.left(point)).toLongLong(&ok);
        if (ok)
            return QString::number(whole);
    }
    return doubleText(text.toDouble());
}

// The value SQLite holds, as a column of `family` must show it once loaded.
QString expectedText(Family family, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    const bool isInteger = value.typeId() == QMetaType::LongLong;
    const bool isReal = value.typeId() == QMetaType::Double;
    switch (family) {
    case Family::Integer:
        if (isInteger)
            return value.toString();
        break;
    case Family::Decimal:
        if (isInteger)
            return value.toString();
        if (isReal) {
            const double number = value.toDouble();
            if (std::trunc(number) == number && std::fabs(number) < 9.2e18)
                return QString::number(qint64(number));
            return doubleText(number);
        }
        break;
    case Family::Double:
        if (isInteger || isReal)
            return doubleText(value.toDouble());
        break;
    case Family::Float:
        if (isInteger || isReal)
            return QString::number(float(value.toDouble()), 'g', 9);
        break;
    case Family::Temporal:
        return value.toString();
    case Family::Bytes:
        return hexOf(value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8());
    }
    return QStringLiteral("(not a number: %1)").arg(value.toString());
}

// What the client printed for a column of `family` (text and bytes arrive in hexadecimal).
QString shownText(Family family, const QString& text)
{
    if (text == QLatin1String("NULL"))
        return text;
    switch (family) {
    case Family::Decimal:
        return decimalText(text);
    case Family::Double:
        return doubleText(text.toDouble());
    case Family::Float:
        return QString::number(text.toFloat(), 'g', 9);
    default:
        return text;
    }
}

class MySQLDumpLoadTest : public SQLiteTestFixture
{
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<MariaDBTestServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        SQLiteTestFixture::SetUp();
        START_MARIADB(*s_server);
    }

    // The dump of every table of the SQLite database, with every option.
    QByteArray dump()
    {
        VTError error;
        const auto tables = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
        QList<const SQLiteTable*> all;
        for (const auto& table : tables)
            all << table.get();
        dumpNames = MySQLNames::forTables(all, {});
        const QString path = dir.filePath(QStringLiteral("dump.sql"));
        dumpNotices.clear();
        EXPECT_TRUE(MySQLExporter::exportTables(tables, path, {}, *db, &error, &dumpNotices))
            << error.localizedDescription().toStdString();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Loads the dump into a new database with the client's default settings; what the
    // client printed for `after`, run in the same session once the dump is in.
    QByteArray load(const QString& database, const QByteArray& text, const QByteArray& after = {})
    {
        QString problem;
        EXPECT_TRUE(s_server->client({}, "CREATE DATABASE " + mysqlName(database).toUtf8() + ";", {}, nullptr, &problem))
            << problem.toStdString();
        QByteArray output;
        EXPECT_TRUE(s_server->client(database, text + "\n" + after, {}, &output, &problem)) << problem.toStdString();
        return output;
    }

    QList<QStringList> mysqlRows(const QString& database, const QString& sql)
    {
        QList<QStringList> rows;
        QString problem;
        EXPECT_TRUE(s_server->query(database, sql, &rows, &problem)) << sql.toStdString() << ": " << problem.toStdString();
        return rows;
    }

    QStringList sqliteTables()
    {
        QStringList names;
        auto cursor = db->executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"));
        while (cursor && cursor->next())
            names << cursor->value(0).toString();
        return names;
    }

    // Every row of every table of the SQLite database is in `database`, every value as
    // its MySQL column stores it; answers the number of values compared.
    qint64 expectSameValues(const QString& database)
    {
        qint64 compared = 0;
        for (const QString& difference : differences(database, &compared))
            ADD_FAILURE() << difference.toStdString();
        return compared;
    }

    // Where `database` differs from the SQLite database: tables or columns missing or
    // named otherwise, rows missing or more, values other than the MySQL column must
    // show (five at most per table), one text each naming the table. `compared` gets the
    // number of values compared, `unequal` the SQLite tables that differ.
    QStringList differences(const QString& database, qint64* compared, QStringList* unequal = nullptr)
    {
        QStringList found;
        for (const QString& table : sqliteTables()) {
            const qsizetype before = found.size();
            const QString where = QStringLiteral("table “%1”: ").arg(table);
            QStringList names;
            auto info = db->executeQuery(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
            while (info && info->next())
                names << info->value(0).toString();

            const QList<QStringList> columns = mysqlRows(
                database, QStringLiteral("SELECT HEX(COLUMN_NAME), DATA_TYPE FROM information_schema.COLUMNS "
                                         "WHERE TABLE_SCHEMA = '%1' AND TABLE_NAME = CONVERT(X'%2' USING utf8mb4) COLLATE utf8mb4_bin "
                                         "ORDER BY ORDINAL_POSITION")
                              .arg(database, hexOf(dumpNames.table(table).toUtf8())));
            QStringList mysqlNames;
            QList<Family> families;
            QStringList selected;
            for (const QStringList& column : columns) {
                const QString name = QString::fromUtf8(QByteArray::fromHex(column.value(0).toLatin1()));
                mysqlNames << name;
                families << familyOf(column.value(1));
                selected << (families.constLast() == Family::Bytes ? QStringLiteral("HEX(%1)").arg(mysqlName(name))
                                                                    : mysqlName(name));
            }
            if (mysqlNames != dumpNames.columns(table, names)) {
                found << where + QStringLiteral("the table and its columns, in order: [%1], expected [%2]")
                                     .arg(mysqlNames.join(QStringLiteral(", ")),
                                          dumpNames.columns(table, names).join(QStringLiteral(", ")));
                if (unequal)
                    *unequal << table;
                continue;
            }

            QStringList shown;
            for (const QStringList& row : mysqlRows(database, QStringLiteral("SELECT %1 FROM %2")
                                                                  .arg(selected.join(QLatin1Char(',')),
                                                                       mysqlName(dumpNames.table(table))))) {
                QStringList values;
                for (qsizetype i = 0; i < families.size(); ++i)
                    values << shownText(families.at(i), row.value(i));
                shown << values.join(QLatin1Char('\t'));
            }
            QStringList expected;
            auto cursor = db->executeQuery(QStringLiteral("SELECT * FROM %1").arg(sqliteName(table)));
            while (cursor && cursor->next()) {
                QStringList values;
                for (qsizetype i = 0; i < families.size(); ++i)
                    values << expectedText(families.at(i), cursor->value(int(i)));
                expected << values.join(QLatin1Char('\t'));
            }
            shown.sort();
            expected.sort();
            if (shown.size() != expected.size())
                found << where + QStringLiteral("%1 rows loaded, %2 expected").arg(shown.size()).arg(expected.size());
            int reported = 0;
            for (qsizetype i = 0; i < std::min(shown.size(), expected.size()) && reported < 5; ++i) {
                if (shown.at(i) != expected.at(i)) {
                    found << where + QStringLiteral("\nloaded:   %1\nexpected: %2").arg(shown.at(i), expected.at(i));
                    ++reported;
                }
            }
            *compared += qint64(expected.size()) * families.size();
            if (unequal && found.size() > before)
                *unequal << table;
        }
        return found;
    }

    // Whether `sql` succeeds in SQLite and, once the dump is loaded, in `database`.
    struct Outcome
    {
        bool sqlite = false;
        bool mysql = false;
    };
    Outcome runBoth(const QString& database, const QString& sql, const QString& mysqlSQL = {})
    {
        Outcome outcome;
        outcome.sqlite = db->executeUpdate(sql);
        QString problem;
        outcome.mysql = s_server->client(database, (mysqlSQL.isEmpty() ? sql : mysqlSQL).toUtf8(), {}, nullptr, &problem);
        return outcome;
    }

    // The type MySQL gave a column, as information_schema shows it.
    QString mysqlType(const QString& database, const QString& table, const QString& column)
    {
        const QList<QStringList> rows = mysqlRows(
            database, QStringLiteral("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%1' "
                                     "AND TABLE_NAME = '%2' AND COLUMN_NAME = '%3'")
                          .arg(database, table, column));
        return rows.value(0).value(0);
    }

    // What a generated case came to: the tables SQLite holds, those that differ once
    // loaded, and every problem (the load's errors, the differences).
    struct GeneratedRun
    {
        qsizetype tables = 0;
        QStringList unequal;
        QStringList problems;
    };
    GeneratedRun runGenerated(const QList<MySQLDumpSchemaGenerator::Table>& tables)
    {
        return runGenerated(tables, {});
    }
    // The same, `more` adding what else it finds in the loaded database.
    GeneratedRun runGenerated(const QList<MySQLDumpSchemaGenerator::Table>& tables,
                              const std::function<QStringList(const QString& database)>& more)
    {
        GeneratedRun outcome;
        const QString label = QStringLiteral("generated_%1").arg(++s_generated);
        db->close();
        open(dir.filePath(label + QStringLiteral(".sqlite")));
        QString problem;
        if (!MySQLDumpSchemaGenerator::create(*db, tables, &problem)) {
            outcome.problems << QStringLiteral("SQLite refuses the case: ") + problem;
            return outcome;
        }
        outcome.tables = sqliteTables().size();
        const QByteArray text = dump();
        if (!s_server->client({}, "CREATE DATABASE " + label.toUtf8() + ";", {}, nullptr, &problem))
            outcome.problems << problem;
        // Every statement that loads does, so that each table is judged on its own.
        if (!s_server->client(label, text, {QStringLiteral("--force")}, nullptr, &problem))
            outcome.problems << QStringLiteral("the load: ") + problem;
        qint64 compared = 0;
        outcome.problems << differences(label, &compared, &outcome.unequal);
        if (more)
            outcome.problems << more(label);
        s_server->client({}, "DROP DATABASE " + label.toUtf8() + ";", {}, nullptr, &problem);
        return outcome;
    }

    // The smallest case found that still fails: tables, then rows, indexes, UNIQUE
    // constraints and foreign keys left out one at a time while the case keeps failing.
    QList<MySQLDumpSchemaGenerator::Table> shrunk(QList<MySQLDumpSchemaGenerator::Table> tables)
    {
        using Tables = QList<MySQLDumpSchemaGenerator::Table>;
        const auto fails = [this](const Tables& candidate) { return !runGenerated(candidate).problems.isEmpty(); };
        for (qsizetype i = tables.size() - 1; i >= 0; --i) {
            Tables fewer = tables;
            fewer.removeAt(i);
            if (!fewer.isEmpty() && fails(fewer))
                tables = fewer;
        }
        const auto shrinkEach = [&](auto member) {
            for (qsizetype t = 0; t < tables.size(); ++t) {
                for (qsizetype i = (tables[t].*member).size() - 1; i >= 0; --i) {
                    Tables fewer = tables;
                    (fewer[t].*member).removeAt(i);
                    if (fails(fewer))
                        tables = fewer;
                }
            }
        };
        shrinkEach(&MySQLDumpSchemaGenerator::Table::rows);
        shrinkEach(&MySQLDumpSchemaGenerator::Table::indexes);
        shrinkEach(&MySQLDumpSchemaGenerator::Table::uniques);
        shrinkEach(&MySQLDumpSchemaGenerator::Table::foreignKeys);
        return tables;
    }

    static inline int s_generated = 0;

    // The MySQL names and the notices of the last dump.
    MySQLNames dumpNames;
    QStringList dumpNotices;

    static inline std::unique_ptr<MariaDBTestServer> s_server;
};

} // namespace

TEST_F(MySQLDumpLoadTest, ChinookLoadsWithEveryValue)
{
    QString chinook;
    COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    db->close();
    open(chinook);
    load(QStringLiteral("chinook"), dump());
    // Every table, and in them every row and every value.
    EXPECT_EQ(mysqlRows(QStringLiteral("chinook"), QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                                                  "WHERE TABLE_SCHEMA = 'chinook'")),
              (QList<QStringList>{{QString::number(sqliteTables().size())}}));
    EXPECT_EQ(expectSameValues(QStringLiteral("chinook")), 66439);
}

TEST_F(MySQLDumpLoadTest, HostileValuesLoadWhole)
{
    run(R"(
        CREATE TABLE "hostile `values`" (
            id INTEGER PRIMARY KEY, t TEXT, v VARCHAR(8), i INTEGER, r REAL, n NUMERIC, b BLOB, u,
            "weird ` name" TEXT);
        CREATE INDEX "by text" ON "hostile `values`" (t, "weird ` name" DESC);
        CREATE TABLE "text keys" (k TEXT PRIMARY KEY, v INTEGER);
        CREATE TABLE "blob keys" (k BLOB PRIMARY KEY);
        CREATE TABLE "untyped keys" (k PRIMARY KEY, other);
        CREATE TABLE "a parent" (id INTEGER PRIMARY KEY);
        CREATE TABLE "b child" (id INTEGER PRIMARY KEY,
                                parent INTEGER REFERENCES "a parent" ON DELETE CASCADE ON UPDATE SET NULL);
        INSERT INTO "text keys" VALUES ('a', 1), ('A', 2), ('a longer key', 3), ('ä', 4), ('😀', 5);
        INSERT INTO "blob keys" VALUES (X'00'), (X'0000'), (X'FF'), (X'');
        INSERT INTO "untyped keys" VALUES ('x', 1.5), (1, 'one'), (X'01', NULL);
        INSERT INTO "a parent" VALUES (1), (3000000000);
        INSERT INTO "b child" VALUES (1, 1), (2, NULL);
    )");
    const QVariant Null;
    const QVariantList texts{
        "it's", "say \"hi\"", "back\\slash", "\\", "ends in \\", "\\'", QStringLiteral("a") + QChar(0) + "b",
        "\r\n", "line\nbreak", "cr\r", "\t", QString(QChar(0x1A)), QStringLiteral("😀 emoji"), "",
        QStringLiteral("ü ñ 中文"), "%_", "'; DROP TABLE x; --", Null,
    };
    const QVariantList shortTexts{"short", "", Null, "longer than eight"};
    const QVariantList integers{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), qint64(0),
                                qint64(-1), qint64(2147483648LL), Null};
    const QVariantList reals{0.1, 1e308, -0.0, -1e308, 1.5, 2.2250738585072014e-308, Null};
    const QVariantList numerics{1.5, 0.1, std::numeric_limits<qint64>::max(), -2.25, qint64(0), Null, 123456789.123};
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += char(byte);
    const QVariantList blobs{QByteArray("", 0), QByteArray("\x00\xff", 2), everyByte, QByteArray("\xc3\x28"), Null};
    const QVariantList untyped{qint64(42), "text", QByteArray("\x01"), std::numeric_limits<qint64>::min(), Null};
    const QVariantList emptyOrNull{"", Null};
    for (qsizetype k = 0; k < texts.size(); ++k) {
        const auto at = [k](const QVariantList& list) { return list.at(k % list.size()); };
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO \"hostile `values`\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                      {qint64(k + 1), texts.at(k), at(shortTexts), at(integers), at(reals), at(numerics),
                                       at(blobs), at(untyped), at(emptyOrNull)}))
            << k;
    }

    const QString database = QStringLiteral("hostile");
    const QByteArray output = load(database, dump(), "SELECT @@FOREIGN_KEY_CHECKS AS checks;");
    EXPECT_TRUE(output.endsWith("checks\n1\n")) << "key checks are on again after the load: " << output.toStdString();
    EXPECT_EQ(expectSameValues(database), texts.size() * 9 + 5 * 2 + 4 + 3 * 2 + 2 + 2 * 2);

    // The foreign key keeps its actions, names the parent's key and loads with the parent's
    // type; numbers without a size keep their fractions.
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT r.DELETE_RULE, r.UPDATE_RULE, k.REFERENCED_TABLE_NAME, "
                                                 "k.REFERENCED_COLUMN_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS r "
                                                 "JOIN information_schema.KEY_COLUMN_USAGE k USING (CONSTRAINT_SCHEMA, "
                                                 "CONSTRAINT_NAME) WHERE r.CONSTRAINT_SCHEMA = 'hostile'")),
              (QList<QStringList>{{"CASCADE", "SET NULL", "a parent", "id"}}));
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT n FROM `hostile ``values``` WHERE id = 1")),
              (QList<QStringList>{{"1.500000000000000000000000000000"}}));
    // A key of text tells letter cases apart, as SQLite does.
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT v FROM `text keys` WHERE k = 'A'")), (QList<QStringList>{{"2"}}));
}

// One small table for each way a dump used to stop the load or change values. Every
// value compares equal once loaded, and rows added afterwards are taken or refused as
// SQLite takes or refuses them.
TEST_F(MySQLDumpLoadTest, KeysTypesNamesAndDefaultsBehaveAsInSQLite)
{
    const QString longTable = QStringLiteral("a table name longer than sixty-four characters, which MySQL refuses");
    const QString longColumn = QString(70, QLatin1Char('c'));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA foreign_keys = ON")));
    run(QStringLiteral(R"(
        CREATE TABLE prefixed (code TEXT PRIMARY KEY);
        INSERT INTO prefixed VALUES ('a');
        CREATE TABLE big (id INTEGER PRIMARY KEY);
        INSERT INTO big VALUES (1), (3000000000);
        CREATE TABLE versions (n SMALLINT REFERENCES big, code TEXT, PRIMARY KEY (n, code));
        INSERT INTO versions VALUES (1, 'a');
        CREATE TABLE blanks (k TEXT PRIMARY KEY, v VARCHAR(5) UNIQUE, b BLOB UNIQUE);
        INSERT INTO blanks VALUES ('a', 'x', X'61'), ('a ', 'x ', X'6120');
        CREATE TABLE uniques (id INTEGER PRIMARY KEY, email TEXT UNIQUE, a INTEGER, b TEXT, UNIQUE (a, b));
        INSERT INTO uniques VALUES (1, 'ann@example.org', 1, 'one');
        CREATE TABLE pairs (x TEXT, y TEXT, UNIQUE (x, y));
        INSERT INTO pairs VALUES ('p', 'q');
        CREATE TABLE pair_refs (id INTEGER PRIMARY KEY, x TEXT, y TEXT, FOREIGN KEY (x, y) REFERENCES pairs (x, y));
        INSERT INTO pair_refs VALUES (1, 'p', 'q');
        CREATE TABLE amounts (id INTEGER PRIMARY KEY, whole DECIMAL(3,0), half DECIMAL(3,0), fits DECIMAL(5,2));
        INSERT INTO amounts VALUES (1, 12345, 2.5, 1.25), (2, 999, 3, -999.99);
        CREATE TABLE floats (id INTEGER PRIMARY KEY, f FLOAT, r REAL, s FLOAT(7,4));
        INSERT INTO floats VALUES (1, 0.1, 1e308, 1.0 / 3), (2, -1e308, 0.1, 2.123456789);
        CREATE TABLE dates (id INTEGER PRIMARY KEY, d DATE, t DATETIME, day DATE, stamp TIMESTAMP);
        INSERT INTO dates VALUES (1, '2009-01-01', 'soon', '2009-01-01', '2038-01-19 03:14:08'),
                                 (2, 'not a date', '2009-02-30 10:00:00', '2010-12-31', '1969-12-31 23:59:59');
        CREATE TABLE codes (code TEXT PRIMARY KEY);
        INSERT INTO codes VALUES ('ab'), ('ab ');
        CREATE TABLE coded (id INTEGER PRIMARY KEY, code TEXT REFERENCES codes, short VARCHAR(4) REFERENCES codes);
        INSERT INTO coded VALUES (1, 'ab', 'ab '), (2, 'ab ', NULL);
        CREATE TABLE "%1" (id INTEGER PRIMARY KEY, "%2" TEXT, "column ends in a blank " INTEGER);
        CREATE INDEX "index ends in a blank " ON "%1" ("column ends in a blank ");
        CREATE TABLE "ends in a blank " ("id " INTEGER PRIMARY KEY REFERENCES "%1", "😀" TEXT);
        INSERT INTO "%1" VALUES (1, 'long', 2);
        INSERT INTO "ends in a blank " VALUES (1, 'emoji');
        CREATE TABLE defaults (id INTEGER PRIMARY KEY, n INTEGER DEFAULT 7, neg INTEGER DEFAULT -1,
                               t TEXT DEFAULT 'it''s', v VARCHAR(5) DEFAULT 'x', r REAL DEFAULT 0.1,
                               d DECIMAL(5,2) DEFAULT 1.25, b BLOB DEFAULT X'00FF', z DEFAULT NULL,
                               word INTEGER DEFAULT 'none', e TEXT DEFAULT (lower('X')));
        CREATE TABLE stamped (id INTEGER PRIMARY KEY, at DATETIME DEFAULT CURRENT_TIMESTAMP);
    )")
            .arg(longTable, longColumn));

    const QString database = QStringLiteral("cases");
    load(database, dump());
    EXPECT_EQ(expectSameValues(database), 59);

    struct Probe
    {
        QString sql;
        bool accepted;
    };
    const QList<Probe> probes{
        // A key holds values longer than those there were.
        {"INSERT INTO prefixed VALUES ('ab')", true},
        {"INSERT INTO prefixed VALUES ('a')", false},
        // Beside an integer made wider for its foreign key.
        {"INSERT INTO versions VALUES (1, 'ab')", true},
        {"INSERT INTO versions VALUES (1, 'a')", false},
        {QStringLiteral("INSERT INTO prefixed VALUES ('%1')").arg(QString(700, QLatin1Char('x'))), true},
        // Trailing blanks make a value of its own, in a key of text and of bytes.
        {"INSERT INTO blanks VALUES ('a  ', 'x  ', X'612020')", true},
        {"INSERT INTO blanks VALUES ('a ', 'y', X'62')", false},
        {"INSERT INTO blanks VALUES ('b', 'x ', X'63')", false},
        {"INSERT INTO blanks VALUES ('c', 'z', X'6120')", false},
        // UNIQUE constraints, of one column and of two.
        {"INSERT INTO uniques VALUES (2, 'ann@example.org', 2, 'two')", false},
        {"INSERT INTO uniques VALUES (3, 'bob@example.org', 1, 'one')", false},
        {"INSERT INTO uniques VALUES (4, 'bob@example.org', 1, 'two')", true},
        // A key of two columns references a UNIQUE pair.
        {"INSERT INTO pair_refs VALUES (2, 'p', 'q')", true},
        {"INSERT INTO pair_refs VALUES (3, 'p', 'r')", false},
        // A key of text references text.
        {"INSERT INTO coded VALUES (3, 'ab ', 'ab')", true},
        {"INSERT INTO coded VALUES (4, 'ab  ', NULL)", false},
        {"INSERT INTO coded VALUES (5, NULL, 'abc')", false},
        // Every default but one without a MySQL form.
        {"INSERT INTO defaults (id, e) VALUES (1, 'x')", true},
        // Types that hold more than there was.
        {"INSERT INTO amounts VALUES (3, 123456, 0.25, 999.99)", true},
        {"INSERT INTO dates VALUES (3, 'later', '2020-01-01 10:00:00', '2011-01-01', '2040-01-01 00:00:00')", true},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.sql.toStdString());
        const Outcome outcome = runBoth(database, probe.sql);
        EXPECT_EQ(outcome.sqlite, probe.accepted);
        EXPECT_EQ(outcome.mysql, probe.accepted);
    }
    // The rows added compare equal too.
    EXPECT_EQ(expectSameValues(database), 96);

    // Every unique key holds its columns whole, not by a prefix.
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT TABLE_NAME, INDEX_NAME, COLUMN_NAME FROM "
                                                 "information_schema.STATISTICS WHERE TABLE_SCHEMA = 'cases' "
                                                 "AND NON_UNIQUE = 0 AND SUB_PART IS NOT NULL")),
              QList<QStringList>{});

    // The types chosen: declared where every value fits, else from the values.
    EXPECT_EQ(mysqlType(database, "amounts", "whole"), "bigint(20)");
    EXPECT_EQ(mysqlType(database, "amounts", "half"), "double");
    EXPECT_EQ(mysqlType(database, "amounts", "fits"), "decimal(5,2)");
    EXPECT_EQ(mysqlType(database, "floats", "f"), "double");
    EXPECT_EQ(mysqlType(database, "dates", "d"), "longtext");
    EXPECT_EQ(mysqlType(database, "dates", "day"), "date");
    // Beyond the range of MySQL's TIMESTAMP.
    EXPECT_EQ(mysqlType(database, "dates", "stamp"), "datetime");

    // DEFAULT CURRENT_TIMESTAMP gives a time.
    EXPECT_TRUE(runBoth(database, QStringLiteral("INSERT INTO stamped (id) VALUES (1)")).mysql);
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT at IS NOT NULL FROM stamped")), (QList<QStringList>{{"1"}}));

    // Every name MySQL refuses has a name of its own.
    const QStringList mapped{dumpNames.table(longTable), dumpNames.table(QStringLiteral("ends in a blank ")),
                             dumpNames.column(longTable, longColumn),
                             dumpNames.column(longTable, QStringLiteral("column ends in a blank ")),
                             dumpNames.index(longTable, QStringLiteral("index ends in a blank ")),
                             dumpNames.column(QStringLiteral("ends in a blank "), QStringLiteral("😀"))};
    for (const QString& name : mapped) {
        EXPECT_TRUE(MySQLNames::isAccepted(name, true)) << name.toStdString();
        EXPECT_EQ(mapped.count(name), 1) << name.toStdString();
    }
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE "
                                                 "TABLE_SCHEMA = 'cases' AND INDEX_NAME = '%1'")
                                      .arg(mapped.at(4))),
              (QList<QStringList>{{"1"}}));
}

// One small table for each way a dump used to stop the load or make a key behave
// otherwise than in SQLite. Rows added afterwards are taken or refused as SQLite takes or
// refuses them, except where the export said MySQL cannot do as SQLite does.
TEST_F(MySQLDumpLoadTest, NamesKeysAndCollationsThatMySQLTakesOtherwise)
{
    // 60 characters: MySQL's own name of its foreign key would have 67.
    const QString longTable = QStringLiteral("a table name of sixty characters, too long for a foreign key");
    ASSERT_EQ(longTable.size(), 60);
    const QString ofSixtyFour = QString(64, QLatin1Char('t'));
    const QString shared = QString(299, QLatin1Char('x'));
    const QString longShared = QString(900, QLatin1Char('y'));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA foreign_keys = ON")));
    run(QStringLiteral(R"(
        CREATE TABLE words (id INTEGER PRIMARY KEY, read TEXT, show INTEGER, div INTEGER, "interval" TEXT, long TEXT);
        CREATE INDEX "read" ON words ("read");
        CREATE INDEX show ON words (show, div);
        CREATE UNIQUE INDEX "interval" ON words ("interval", long);
        CREATE INDEX _latin1 ON words (div);
        INSERT INTO words VALUES (1, 'r', 1, 2, 'i', 'l');
        CREATE TABLE "" ("" INTEGER PRIMARY KEY, " " TEXT UNIQUE);
        INSERT INTO "" VALUES (1, 'empty');
        CREATE TABLE parents (id INTEGER PRIMARY KEY);
        INSERT INTO parents VALUES (1);
        CREATE TABLE "%1" (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parents, other INTEGER REFERENCES parents);
        CREATE TABLE "%2" (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parents);
        INSERT INTO "%1" VALUES (1, 1, 1);
        INSERT INTO "%2" VALUES (1, 1);
        CREATE TABLE triple (a TEXT, b TEXT, c TEXT, PRIMARY KEY (a, b, c));
        INSERT INTO triple VALUES ('%3' || '1', 'b', 'c'), ('%3' || '2', 'b', 'c');
        CREATE TABLE long_keys (k TEXT PRIMARY KEY);
        INSERT INTO long_keys VALUES ('%4' || '1'), ('%4' || '2');
        CREATE TABLE codes (code TEXT PRIMARY KEY);
        INSERT INTO codes VALUES ('1'), ('2'), ('a');
        CREATE TABLE coded (id INTEGER PRIMARY KEY, code INTEGER REFERENCES codes);
        INSERT INTO coded VALUES (1, 1), (2, 'a'), (3, NULL);
        CREATE TABLE owners (id INTEGER PRIMARY KEY);
        INSERT INTO owners VALUES (1), (2);
        CREATE TABLE owned (id INTEGER PRIMARY KEY, owner INTEGER NOT NULL REFERENCES owners ON DELETE SET NULL);
        INSERT INTO owned VALUES (1, 1);
        CREATE TABLE mails (id INTEGER PRIMARY KEY, mail TEXT COLLATE NOCASE UNIQUE);
        INSERT INTO mails VALUES (1, 'ann@example.org'), (2, 'Bob@example.org');
        CREATE TABLE names (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE UNIQUE);
        INSERT INTO names VALUES (1, 'é'), (2, 'É');
        CREATE TABLE null_keys (k TEXT PRIMARY KEY, v INTEGER);
        INSERT INTO null_keys VALUES (NULL, 1), (NULL, 2), ('a', 3);
    )")
            .arg(longTable, ofSixtyFour, shared, longShared));

    const QString database = QStringLiteral("differences");
    load(database, dump());
    EXPECT_EQ(expectSameValues(database), 49);

    const QString emptyTable = dumpNames.table(QString());
    const QString emptyColumn = dumpNames.column(QString(), QString());
    const QString blankColumn = dumpNames.column(QString(), QStringLiteral(" "));
    for (const QString& name : {emptyTable, emptyColumn, blankColumn})
        EXPECT_TRUE(MySQLNames::isAccepted(name)) << name.toStdString();
    struct Probe
    {
        QString sql;
        bool sqlite;
        // MySQL as SQLite unless the export said otherwise.
        std::optional<bool> mysql = std::nullopt;
        QString mysqlSQL = {};
    };
    const QList<Probe> probes{
        // Reserved words as names of indexes and of their columns.
        {"INSERT INTO words VALUES (2, 'r', 1, 2, 'j', 'l')", true},
        {"INSERT INTO words VALUES (3, 'r', 1, 2, 'i', 'l')", false},
        // Empty names.
        {QStringLiteral("INSERT INTO \"\" VALUES (2, 'other')"), true, std::nullopt,
         QStringLiteral("INSERT INTO `%1` VALUES (2, 'other')").arg(emptyTable)},
        {QStringLiteral("INSERT INTO \"\" VALUES (3, 'empty')"), false, std::nullopt,
         QStringLiteral("INSERT INTO `%1` VALUES (3, 'empty')").arg(emptyTable)},
        // Foreign keys of tables with long names.
        {QStringLiteral("INSERT INTO \"%1\" VALUES (2, 1, 1)").arg(longTable), true, std::nullopt,
         QStringLiteral("INSERT INTO `%1` VALUES (2, 1, 1)").arg(longTable)},
        {QStringLiteral("INSERT INTO \"%1\" VALUES (3, 1, 7)").arg(longTable), false, std::nullopt,
         QStringLiteral("INSERT INTO `%1` VALUES (3, 1, 7)").arg(longTable)},
        {QStringLiteral("INSERT INTO \"%1\" VALUES (2, 7)").arg(ofSixtyFour), false, std::nullopt,
         QStringLiteral("INSERT INTO `%1` VALUES (2, 7)").arg(dumpNames.table(ofSixtyFour))},
        // A key of three texts, one of them longer than an even share.
        {"INSERT INTO triple VALUES ('" + shared + "1', 'b', 'c')", false},
        {"INSERT INTO triple VALUES ('" + shared + "3', 'b', 'c')", true},
        {QStringLiteral("INSERT INTO triple VALUES ('%1', 'b', 'c')").arg(QString(2000, QLatin1Char('z'))), true},
        // Values longer than a key takes that begin alike: a plain key in MySQL.
        {"INSERT INTO long_keys VALUES ('" + longShared + "1')", false, true},
        // Integers referencing text.
        {"INSERT INTO coded VALUES (4, 2)", true},
        {"INSERT INTO coded VALUES (5, 'a')", true},
        {"INSERT INTO coded VALUES (6, 3)", false},
        // SET NULL on a NOT NULL column: the delete is refused either way.
        {"DELETE FROM owners WHERE id = 1", false},
        {"DELETE FROM owners WHERE id = 2", true},
        {"INSERT INTO owned VALUES (2, 9)", false},
        // NOCASE: ASCII letters of any case are one value; trailing blanks are not.
        {"INSERT INTO mails VALUES (3, 'ANN@example.org')", false},
        {"INSERT INTO mails VALUES (4, 'bob@EXAMPLE.org')", false},
        {"INSERT INTO mails VALUES (5, 'ann@example.org ')", true},
        // NOCASE beyond ASCII: MySQL compares case by case (told).
        {"INSERT INTO names VALUES (3, 'é')", false},
        {"INSERT INTO names VALUES (4, 'e')", true},
        // A primary key with NULLs is a unique key that lets NULLs repeat.
        {"INSERT INTO null_keys VALUES (NULL, 4)", true},
        {"INSERT INTO null_keys VALUES ('a', 5)", false},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.sql.left(200).toStdString());
        const Outcome outcome = runBoth(database, probe.sql, probe.mysqlSQL);
        EXPECT_EQ(outcome.sqlite, probe.sqlite);
        EXPECT_EQ(outcome.mysql, probe.mysql.value_or(probe.sqlite));
    }

    // What MySQL does otherwise is told, naming the table.
    const auto told = [this](const QString& table, const QString& words) {
        return std::any_of(dumpNotices.cbegin(), dumpNotices.cend(), [&](const QString& notice) {
            return notice.startsWith(QStringLiteral("“%1”:").arg(table)) && notice.contains(words);
        });
    };
    EXPECT_TRUE(told("long_keys", "written as a plain key")) << dumpNotices.join('\n').toStdString();
    EXPECT_TRUE(told("triple", "by the first 300 characters of “a” only")) << dumpNotices.join('\n').toStdString();
    EXPECT_TRUE(told("owned", "ON DELETE SET NULL")) << dumpNotices.join('\n').toStdString();
    EXPECT_TRUE(told("names", "text other than printable ASCII")) << dumpNotices.join('\n').toStdString();
    EXPECT_FALSE(told("mails", "ignores")) << dumpNotices.join('\n').toStdString();
    EXPECT_FALSE(told("coded", "foreign key")) << dumpNotices.join('\n').toStdString();
    // Each foreign key has a name of its own within 64 characters.
    const QList<QStringList> keyNames = mysqlRows(
        database, QStringLiteral("SELECT CONSTRAINT_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS "
                                 "WHERE CONSTRAINT_SCHEMA = 'differences'"));
    EXPECT_EQ(keyNames.size(), 5);
    for (const QStringList& name : keyNames)
        EXPECT_LE(name.value(0).size(), MySQLNames::LongestName) << name.value(0).toStdString();

    // Infinities load as the largest finite numbers, and the export says so.
    run("CREATE TABLE measures (id INTEGER PRIMARY KEY, r REAL);"
        "INSERT INTO measures VALUES (1, 9e999), (2, -9e999), (3, 1.5);");
    load(QStringLiteral("infinities"), dump());
    EXPECT_TRUE(told("measures", "2 values of “r” are written as the largest finite number"))
        << dumpNotices.join('\n').toStdString();
    EXPECT_EQ(mysqlRows(QStringLiteral("infinities"), QStringLiteral("SELECT r FROM measures ORDER BY id")),
              (QList<QStringList>{{"1.7976931348623157e308"}, {"-1.7976931348623157e308"}, {"1.5"}}));
}

// Every keyword of the server that the dump writes bare works bare as an index's name and
// as a column of an index.
TEST_F(MySQLDumpLoadTest, NamesWrittenBareAreNoReservedWords)
{
    const QList<QStringList> keywords =
        mysqlRows(QString(), QStringLiteral("SELECT WORD FROM information_schema.KEYWORDS"));
    ASSERT_GT(keywords.size(), 500);
    QByteArray script = "CREATE DATABASE bare; USE bare;\n";
    int bare = 0;
    for (const QStringList& row : keywords) {
        const QString word = row.value(0);
        if (MySQLExporter::nameWhereNeeded(word) != word)
            continue;
        ++bare;
        script += QStringLiteral("CREATE TABLE t%1 (`%2` INTEGER); CREATE INDEX %2 ON t%1 (%2);\n")
                      .arg(bare)
                      .arg(word)
                      .toUtf8();
    }
    EXPECT_GT(bare, 300);
    QString problem;
    EXPECT_TRUE(s_server->client({}, script, {}, nullptr, &problem)) << problem.toStdString();
    for (const char* word : {"read", "show", "div", "interval", "long", "_binary", "rank", "window"})
        EXPECT_EQ(MySQLExporter::nameWhereNeeded(word), QStringLiteral("`%1`").arg(word));
}

// Names SQLite tells apart that MySQL would take for one, or refuses at their end; a
// NOCASE key that MySQL must not make blind to accents; rowids that number new rows; keys
// that MySQL takes otherwise, each told.
TEST_F(MySQLDumpLoadTest, CaseTwinsBlankEndsAccentsAndRowIdsLoadAsInSQLite)
{
    run(QStringLiteral(R"(
        CREATE TABLE "é" (id INTEGER PRIMARY KEY, v TEXT);
        CREATE TABLE "É" (id INTEGER PRIMARY KEY, v TEXT);
        INSERT INTO "é" VALUES (1, 'small');
        INSERT INTO "É" VALUES (1, 'capital'), (2, 'capital too');
        CREATE TABLE twins ("é" INTEGER, "É" TEXT, "ǅ" INTEGER, "ǆ" INTEGER, "%1" INTEGER, "k" TEXT);
        CREATE INDEX "ı" ON twins ("é");
        CREATE INDEX "Ω" ON twins ("ǅ");
        CREATE INDEX "ω" ON twins ("ǆ");
        INSERT INTO twins VALUES (1, 'one', 2, 3, 4, 'five');
        CREATE TABLE accents (id INTEGER PRIMARY KEY, t TEXT COLLATE NOCASE UNIQUE);
        INSERT INTO accents VALUES (1, 'abc'), (2, 'Def');
        CREATE TABLE parent (id INTEGER PRIMARY KEY, note TEXT);
        INSERT INTO parent VALUES (0, 'zero'), (1, 'one'), (2, 'two');
        CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent, note TEXT);
        INSERT INTO child VALUES (1, 1, 'a'), (2, 2, 'b');
        CREATE TABLE counted (id INTEGER PRIMARY KEY AUTOINCREMENT, v INTEGER);
        INSERT INTO counted VALUES (5, 1);
        CREATE TABLE not_rowids (a INTEGER PRIMARY KEY DESC, b INTEGER) WITHOUT ROWID;
        INSERT INTO not_rowids VALUES (1, 2);
        CREATE TABLE null_keys (k TEXT PRIMARY KEY, v INTEGER);
        INSERT INTO null_keys VALUES (NULL, 1), ('a', 2);
        CREATE TABLE three (a TEXT, b TEXT, c TEXT, PRIMARY KEY (a, b, c));
        INSERT INTO three VALUES ('a', 'b', 'c');
    )")
            .arg(QChar(0x212A)));
    // Names that end in a tab, a line break or a blank.
    run(QStringLiteral("CREATE TABLE \"tab\t\" (\"cr\r\" INTEGER, \"ff\f\" TEXT, \"vt\v\" INTEGER, \"lf\n\" INTEGER, "
                       "\"blank \" INTEGER);"
                       "CREATE INDEX \"index ends in a tab\t\" ON \"tab\t\" (\"cr\r\");"
                       "INSERT INTO \"tab\t\" VALUES (1, 'two', 3, 4, 5);"));

    const QString database = QStringLiteral("twins");
    load(database, dump());
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                                 "WHERE TABLE_SCHEMA = 'twins'")),
              (QList<QStringList>{{QString::number(sqliteTables().size())}}));
    EXPECT_EQ(expectSameValues(database), 2 + 4 + 6 + 5 + 4 + 6 + 6 + 2 + 2 + 4 + 3);
    // Every index of the SQLite tables is there.
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT COUNT(DISTINCT TABLE_NAME, INDEX_NAME) FROM "
                                                 "information_schema.STATISTICS WHERE TABLE_SCHEMA = 'twins' AND "
                                                 "INDEX_NAME <> 'PRIMARY'")),
              (QList<QStringList>{{"7"}}));

    struct Probe
    {
        QString sql;
        bool accepted;
    };
    const QList<Probe> probes{
        // NOCASE ignores the case of ASCII letters, not accents.
        {"INSERT INTO accents (t) VALUES ('abç')", true},
        {"INSERT INTO accents (t) VALUES ('dèf')", true},
        {"INSERT INTO accents (t) VALUES ('ABC')", false},
        {"INSERT INTO accents (t) VALUES ('dEF')", false},
        // A row without its rowid is numbered.
        {"INSERT INTO child (parent_id, note) VALUES (1, 'new')", true},
        {"INSERT INTO parent (note) VALUES ('three')", true},
        {"INSERT INTO counted (v) VALUES (2)", true},
        // A WITHOUT ROWID table numbers nothing.
        {"INSERT INTO not_rowids (b) VALUES (3)", false},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.sql.toStdString());
        const Outcome outcome = runBoth(database, probe.sql);
        EXPECT_EQ(outcome.sqlite, probe.accepted);
        EXPECT_EQ(outcome.mysql, probe.accepted);
    }
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT id FROM child WHERE note = 'new'")), (QList<QStringList>{{"3"}}));
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT id FROM parent WHERE note = 'three'")),
              (QList<QStringList>{{"3"}}));
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT id FROM counted WHERE v = 2")), (QList<QStringList>{{"6"}}));
    EXPECT_EQ(expectSameValues(database), 2 + 4 + 6 + 5 + 8 + 8 + 9 + 4 + 2 + 4 + 3);

    // Each renaming and each key MySQL takes otherwise is told, naming the table.
    const auto told = [this](const QString& table, const QString& words) {
        return std::any_of(dumpNotices.cbegin(), dumpNotices.cend(), [&](const QString& notice) {
            return notice.startsWith(QStringLiteral("“%1”:").arg(table)) && notice.contains(words);
        });
    };
    const QString all = dumpNotices.join('\n');
    // Of the two tables one keeps its name.
    EXPECT_EQ(dumpNotices.filter(QStringLiteral("the table is named")).size(), 2) << all.toStdString();
    EXPECT_NE(told(QStringLiteral("É"), QStringLiteral("differs from it in letter case only")),
              told(QStringLiteral("é"), QStringLiteral("differs from it in letter case only")))
        << all.toStdString();
    for (const char* column : {"the column “É”", "the column “ǆ”", "the column “k”"})
        EXPECT_TRUE(told(QStringLiteral("twins"), QString::fromUtf8(column))) << column << all.toStdString();
    EXPECT_NE(told(QStringLiteral("twins"), QStringLiteral("the index “Ω”")),
              told(QStringLiteral("twins"), QStringLiteral("the index “ω”")))
        << all.toStdString();
    EXPECT_FALSE(told(QStringLiteral("twins"), QStringLiteral("the index “ı”"))) << all.toStdString();
    EXPECT_TRUE(told(QStringLiteral("tab\t"), QStringLiteral("ends in a blank, a tab or a line break")))
        << all.toStdString();
    EXPECT_EQ(dumpNotices.filter(QStringLiteral("ends in a blank, a tab or a line break")).size(), 7) << all.toStdString();
    EXPECT_TRUE(told(QStringLiteral("null_keys"), QStringLiteral("written as a UNIQUE key"))) << all.toStdString();
    for (const char* column : {"“a” is written varchar(256)", "“b” is written varchar(256)", "“c” is written varchar(256)"})
        EXPECT_TRUE(told(QStringLiteral("three"), QString::fromUtf8(column))) << column << all.toStdString();
    EXPECT_FALSE(told(QStringLiteral("accents"), QStringLiteral("ignores"))) << all.toStdString();
}

// Generated tables with hostile names, random types, keys and foreign keys load whole,
// each value as SQLite holds it. The seeds are fixed here (the first few, and those long
// runs found failing); TABULO_MYSQL_DUMP_SEEDS ("first,count[,tables]") runs others
// (scripts/mysql-dump-generator.sh). The first failing seed is shrunk and printed.
TEST_F(MySQLDumpLoadTest, GeneratedNamesTypesAndKeysLoadWithEveryValue)
{
    // Each seed with its number of tables.
    QList<std::pair<quint64, int>> seeds{{1, 20}, {2, 20}, {3, 20}, {4, 20}, {1001, 25}, {1010, 25}, {1018, 25}, {1026, 25}, {1036, 25}};
    if (const QStringList given = qEnvironmentVariable("TABULO_MYSQL_DUMP_SEEDS").split(QLatin1Char(','));
        given.size() >= 2) {
        seeds.clear();
        const int perSeed = given.size() >= 3 ? given.at(2).toInt() : 25;
        for (quint64 seed = given.at(0).toULongLong(); seeds.size() < given.at(1).toInt(); ++seed)
            seeds.append({seed, perSeed});
    }
    int run = 0;
    qsizetype tables = 0;
    qsizetype unequal = 0;
    for (const auto& [seed, perSeed] : std::as_const(seeds)) {
        const QList<MySQLDumpSchemaGenerator::Table> generated = MySQLDumpSchemaGenerator::generate(seed, perSeed);
        const GeneratedRun outcome = runGenerated(generated);
        ++run;
        tables += outcome.tables;
        unequal += outcome.unequal.size();
        if (outcome.problems.isEmpty())
            continue;
        const QList<MySQLDumpSchemaGenerator::Table> smallest = shrunk(generated);
        const GeneratedRun again = runGenerated(smallest);
        ADD_FAILURE() << "seed " << seed << " fails:\n"
                      << outcome.problems.mid(0, 10).join(QLatin1Char('\n')).toStdString() << "\n\nshrunk to:\n"
                      << MySQLDumpSchemaGenerator::describe(smallest).toStdString() << "\n\nwhich gives:\n"
                      << again.problems.join(QLatin1Char('\n')).toStdString() << "\n\nthe dump tells:\n"
                      << dumpNotices.join(QLatin1Char('\n')).toStdString();
        break;
    }
    std::cout << "MySQL dump generator: " << run << " seeds, " << tables << " tables, " << tables - unequal
              << " load with every value equal" << std::endl;
    EXPECT_GT(tables, 0);
}

// Names MySQL takes for one share a key: every character of the Basic Multilingual Plane
// that the server lowers (as it compares names of columns and indexes) has the key of
// what it lowers to.
TEST_F(MySQLDumpLoadTest, NamesTheServerTakesForOneShareAKey)
{
    const QList<QStringList> rows = mysqlRows(
        QStringLiteral("mysql"), QStringLiteral("SELECT seq, HEX(LOWER(CONVERT(CHAR(seq USING ucs2) USING utf8mb3) COLLATE "
                                  "utf8mb3_general_ci)) FROM seq_1_to_65535 WHERE seq < 55296 OR seq > 57343"));
    ASSERT_GT(rows.size(), 60000);
    int lowered = 0;
    for (const QStringList& row : rows) {
        const char32_t c = char32_t(row.value(0).toUInt());
        const QString name = QString::fromUcs4(&c, 1);
        const QString lower = QString::fromUtf8(QByteArray::fromHex(row.value(1).toLatin1()));
        if (lower == name)
            continue;
        ++lowered;
        EXPECT_EQ(MySQLNames::mysqlKey(name), MySQLNames::mysqlKey(lower)) << "U+" << std::hex << uint(c);
    }
    EXPECT_GT(lowered, 600);
}

// An AUTOINCREMENT table whose last rows were deleted numbers its next row after them in
// MySQL as in SQLite; a table without it reuses those ids in both. A name holding CR LF,
// whose CR the standard client would drop, is named anew and told; a lone CR stays.
TEST_F(MySQLDumpLoadTest, CountersGoOnFromSQLitesAndNamesWithCRLFAreTold)
{
    run(QStringLiteral(R"(
        CREATE TABLE counted (id INTEGER PRIMARY KEY AUTOINCREMENT, v INTEGER);
        INSERT INTO counted (v) VALUES (1), (2), (3), (4), (5), (6);
        DELETE FROM counted WHERE id > 3;
        CREATE TABLE reused (id INTEGER PRIMARY KEY, v INTEGER);
        INSERT INTO reused (v) VALUES (1), (2), (3);
        DELETE FROM reused WHERE id = 3;
    )"));
    run(QStringLiteral("CREATE TABLE \"line\r\nbreak\" (\"c\r\nd\" INTEGER, \"lone\rcr\" INTEGER);"
                       "INSERT INTO \"line\r\nbreak\" VALUES (1, 2);"));
    const QString database = QStringLiteral("counters");
    load(database, dump());
    EXPECT_EQ(expectSameValues(database), 3 * 2 + 2 * 2 + 2);

    for (const QString& table : {QStringLiteral("counted"), QStringLiteral("reused")}) {
        SCOPED_TRACE(table.toStdString());
        const Outcome outcome = runBoth(database, QStringLiteral("INSERT INTO %1 (v) VALUES (10)").arg(table));
        EXPECT_TRUE(outcome.sqlite);
        EXPECT_TRUE(outcome.mysql);
        const QString sql = QStringLiteral("SELECT id FROM %1 WHERE v = 10").arg(table);
        const QList<QStringList> sqliteIds = TestSupport::rowsAsText(*db, sql);
        EXPECT_EQ(sqliteIds, (QList<QStringList>{{table == QLatin1String("counted") ? "7" : "3"}}));
        EXPECT_EQ(mysqlRows(database, sql), sqliteIds);
    }

    // The names as the server has them, and the renamings told.
    const auto hexOfName = [](const QString& name) { return QString::fromLatin1(name.toUtf8().toHex().toUpper()); };
    const auto renamed = [&](const QString& what) {
        for (const QString& notice : std::as_const(dumpNotices)) {
            if (notice.contains(what) && notice.contains(QStringLiteral("drops the CR of a CR LF"))) {
                const qsizetype start = notice.indexOf(QStringLiteral("is named “")) + 10;
                return notice.mid(start, notice.indexOf(QStringLiteral("” in the dump"), start) - start);
            }
        }
        return QString();
    };
    const QString table = renamed(QStringLiteral("the table is named"));
    const QString column = renamed(QStringLiteral("the column “c\r\nd”"));
    ASSERT_FALSE(table.isEmpty()) << dumpNotices.join('\n').toStdString();
    ASSERT_FALSE(column.isEmpty()) << dumpNotices.join('\n').toStdString();
    EXPECT_FALSE(table.contains(QLatin1Char('\r')));
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT HEX(TABLE_NAME) FROM information_schema.TABLES WHERE "
                                                 "TABLE_SCHEMA = 'counters' ORDER BY 1")),
              (QList<QStringList>{{hexOfName(QStringLiteral("counted"))}, {hexOfName(table)}, {hexOfName(QStringLiteral("reused"))}}));
    QList<QStringList> columns{{hexOfName(column)}, {hexOfName(QStringLiteral("lone\rcr"))}};
    std::sort(columns.begin(), columns.end());
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT HEX(COLUMN_NAME) FROM information_schema.COLUMNS WHERE "
                                                 "TABLE_SCHEMA = 'counters' AND TABLE_NAME = '%1' ORDER BY 1")
                                      .arg(table)),
              columns);
}

// Texts that are not UTF-8, in every kind of column, load as their bytes with the server's
// defaults (a utf8mb4 column would refuse them and stop the load there), and the export
// names each column that holds them. The table after them loads too.
TEST_F(MySQLDumpLoadTest, TextsThatAreNotUTF8LoadAsTheirBytesAndAreTold)
{
    run(R"(
        CREATE TABLE "a bytes" (id INTEGER PRIMARY KEY, t TEXT, v VARCHAR(8), k TEXT UNIQUE, u, i INTEGER, ok TEXT);
        CREATE TABLE "b keyed" (k TEXT PRIMARY KEY, n INTEGER);
        CREATE TABLE "c after" (id INTEGER PRIMARY KEY, t TEXT);
        INSERT INTO "c after" VALUES (1, 'loaded');
    )");
    // Each shape of bytes that is not UTF-8: a byte that begins nothing, an overlong NUL,
    // a character past U+10FFFF, a sequence cut short, a lone surrogate.
    const QList<QByteArray> shapes{QByteArray("\xff\xfe"), QByteArray("a\xc0\x80"), QByteArray("\xf4\x90\x80\x80"),
                                   QByteArray("\xe2\x82"), QByteArray("\xed\xa0\x80")};
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        const QString hex = QString::fromLatin1(shapes.at(i).toHex());
        run(QStringLiteral("INSERT INTO \"a bytes\" VALUES (%1, CAST(X'%2' AS TEXT), CAST(X'%2' AS TEXT), "
                           "CAST(X'%2' AS TEXT) || %1, CAST(X'%2' AS TEXT), CAST(X'%2' AS TEXT), 'plain é');"
                           "INSERT INTO \"b keyed\" VALUES (CAST(X'%2' AS TEXT), %1);")
                .arg(i + 1)
                .arg(hex));
    }
    run("INSERT INTO \"a bytes\" VALUES (10, 'é', 'ü', 'k', 'x', 5, 'ä'); INSERT INTO \"b keyed\" VALUES ('é', 10);");
    const QString database = QStringLiteral("undecoded");
    load(database, dump());
    EXPECT_EQ(expectSameValues(database), 6 * 7 + 6 * 2 + 2);
    EXPECT_EQ(mysqlRows(database, QStringLiteral("SELECT t FROM `c after`")), (QList<QStringList>{{"loaded"}}));
    // The text column without such texts stays text; the key still refuses a repeat.
    EXPECT_EQ(mysqlType(database, "a bytes", "ok"), "text");
    EXPECT_FALSE(runBoth(database, QStringLiteral("INSERT INTO \"b keyed\" VALUES (CAST(X'fffe' AS TEXT), 99)"),
                         QStringLiteral("INSERT INTO `b keyed` VALUES (X'fffe', 99)"))
                     .mysql);
    for (const auto& [table, column, count] :
         {std::tuple{"a bytes", "t", 5}, {"a bytes", "v", 5}, {"a bytes", "k", 5}, {"a bytes", "u", 5},
          {"a bytes", "i", 5}, {"b keyed", "k", 5}}) {
        const QString words = QStringLiteral("“%1”: %2 texts of “%3” are not UTF-8").arg(table).arg(count).arg(column);
        EXPECT_TRUE(dumpNotices.filter(words).size() == 1) << words.toStdString() << "\n"
                                                            << dumpNotices.join('\n').toStdString();
    }
    EXPECT_TRUE(dumpNotices.filter(QStringLiteral("“ok”")).isEmpty()) << dumpNotices.join('\n').toStdString();
}

// A row longer than the server's default packet loads: its long values are built piece
// by piece in the session (a 9 MB blob is 18 MB of hexadecimal; texts with quotes,
// backslashes and characters of four bytes cut at every piece); a value longer than the
// packet itself cannot be built at all, so its row is left out and told, and the load goes
// on to the next row and table.
TEST_F(MySQLDumpLoadTest, RowsPastTheDefaultPacketLoadInPiecesAndLongerValuesAreTold)
{
    run(R"(
        CREATE TABLE "a big" (id INTEGER PRIMARY KEY, b BLOB, t TEXT, u TEXT);
        CREATE TABLE "b after" (id INTEGER PRIMARY KEY, t TEXT);
        INSERT INTO "b after" VALUES (1, 'loaded');
    )");
    QByteArray blob(9 * 1000 * 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 7919) >> 3);
    QString text;
    while (text.size() < 3 * 1000 * 1000)
        text += QStringLiteral("ab😀'\\\n é\"") + QString::number(text.size());
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO \"a big\" VALUES (?, ?, ?, ?)"),
                                  {qint64(1), blob, text, text.left(2000000)}));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO \"a big\" VALUES (?, ?, ?, ?)"),
                                  {qint64(2), QByteArray(MySQLExporter::PacketBytes, 'x'), QVariant(), QVariant()}));
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO \"a big\" VALUES (?, ?, ?, ?)"),
                                  {qint64(3), QVariant(), QString(MySQLExporter::PacketBytes / 2 + 1, QChar(0xE9)),
                                   QStringLiteral("short")}));
    run("INSERT INTO \"a big\" VALUES (4, X'00', 'small', NULL);");
    const QByteArray text_ = dump();
    // No statement of the dump comes near the packet.
    qsizetype longest = 0;
    for (const QByteArray& line : text_.split('\n'))
        longest = std::max(longest, line.size());
    EXPECT_LE(longest, MySQLExporter::StatementBytes);
    const QString database = QStringLiteral("packets");
    load(database, text_);
    const QStringList left = dumpNotices.filter(QStringLiteral("is left out"));
    ASSERT_EQ(left.size(), 1) << dumpNotices.join('\n').toStdString();
    EXPECT_TRUE(left.first().contains(QStringLiteral("“a big”: row 3")) && left.first().contains(QStringLiteral("“t”"))
                && left.first().contains(QString::number(MySQLExporter::PacketBytes + 2)))
        << left.first().toStdString();
    // Values past half the packet have a hexadecimal form longer than it: they are compared
    // by their length and digest.
    const QString digests = QStringLiteral("SELECT id, length(b), sha2(b, 256), length(t), sha2(t, 256), length(u), "
                                           "sha2(u, 256) FROM `a big` ORDER BY id");
    const auto digest = [](const QVariant& value) {
        if (value.isNull())
            return QStringList{"NULL", "NULL"};
        const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
        return QStringList{QString::number(bytes.size()),
                           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())};
    };
    QList<QStringList> expected;
    auto cursor = db->executeQuery(QStringLiteral("SELECT id, b, t, u FROM \"a big\" WHERE id <> 3 ORDER BY id"));
    while (cursor && cursor->next())
        expected << (QStringList{cursor->value(0).toString()} + digest(cursor->value(1)) + digest(cursor->value(2))
                     + digest(cursor->value(3)));
    ASSERT_EQ(expected.size(), 3);
    EXPECT_EQ(mysqlRows(database, digests), expected);
    run("DROP TABLE \"a big\";");
    EXPECT_EQ(expectSameValues(database), 2);
}

// The id column's type holds the id MySQL gives out next, SQLite's counter and one, also
// where every id held is small; a counter MySQL cannot go on from is told, and so is a
// negative zero, which MySQL keeps as 0 in a column of numbers.
TEST_F(MySQLDumpLoadTest, CountersPastTheValuesWidenTheIdAndWhatMySQLCannotKeepIsTold)
{
    run(R"(
        CREATE TABLE wide (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);
        CREATE TABLE small (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);
        CREATE TABLE negative (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);
        CREATE TABLE ended (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);
        INSERT INTO wide (v) VALUES ('a'); INSERT INTO small (v) VALUES ('a');
        INSERT INTO negative (v) VALUES ('a'); INSERT INTO ended (v) VALUES ('a');
        UPDATE sqlite_sequence SET seq = 2147483649 WHERE name = 'wide';
        UPDATE sqlite_sequence SET seq = -5 WHERE name = 'negative';
        UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'ended';
        CREATE TABLE zeros (n, t TEXT);
    )");
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO zeros VALUES (?, ?), (?, ?)"),
                                  {-0.0, -0.0, -0.0, 1.5}));
    const QString database = QStringLiteral("edges");
    load(database, dump());
    EXPECT_EQ(expectSameValues(database), 4 * 2 + 2 * 2);
    EXPECT_EQ(mysqlType(database, "wide", "id"), "bigint(20)");
    EXPECT_EQ(mysqlType(database, "small", "id"), "int(11)");
    for (const QString& table : {QStringLiteral("wide"), QStringLiteral("small"), QStringLiteral("negative")}) {
        SCOPED_TRACE(table.toStdString());
        const Outcome outcome = runBoth(database, QStringLiteral("INSERT INTO %1 (v) VALUES ('b')").arg(table));
        EXPECT_TRUE(outcome.sqlite);
        EXPECT_TRUE(outcome.mysql);
        const QString sql = QStringLiteral("SELECT id FROM %1 WHERE v = 'b'").arg(table);
        EXPECT_EQ(mysqlRows(database, sql), TestSupport::rowsAsText(*db, sql));
    }
    EXPECT_EQ(TestSupport::rowsAsText(*db, QStringLiteral("SELECT id FROM wide WHERE v = 'b'")),
              (QList<QStringList>{{"2147483650"}}));
    const QString all = dumpNotices.join('\n');
    EXPECT_EQ(dumpNotices.filter(QStringLiteral("“negative”: SQLite's counter of its ids is -5")).size(), 1) << all.toStdString();
    EXPECT_EQ(dumpNotices.filter(QStringLiteral("“ended”: SQLite's counter of its ids is at its end (9223372036854775807)")).size(), 1)
        << all.toStdString();
    EXPECT_EQ(dumpNotices.filter(QStringLiteral("“zeros”: MySQL keeps no negative zero; 2 values of “n” are written as 0")).size(), 1)
        << all.toStdString();
    EXPECT_TRUE(dumpNotices.filter(QStringLiteral("“t” ")).isEmpty()) << all.toStdString();
    EXPECT_TRUE(dumpNotices.filter(QStringLiteral("“wide”")).isEmpty()) << all.toStdString();
}

// Generated tables with texts that are not UTF-8 in columns of every type and AUTOINCREMENT
// counters at the edge of every integer type load whole with the server's defaults, each
// value as SQLite holds it, and each id column's type holds the id MySQL gives out next.
TEST_F(MySQLDumpLoadTest, GeneratedTextsThatAreNotUTF8AndCountersAtTheEdgesLoad)
{
    const QHash<QString, qint64> largest{{"tinyint", 127},       {"smallint", 32767},
                                         {"mediumint", 8388607}, {"int", 2147483647},
                                         {"bigint", std::numeric_limits<qint64>::max()}};
    int counters = 0;
    qsizetype undecodedColumns = 0;
    qsizetype tablesRun = 0;
    // TABULO_MYSQL_DUMP_EXTRA_SEEDS ("first,count") runs others.
    QList<quint64> seeds{7101, 7102, 7103, 7104};
    if (const QStringList given = qEnvironmentVariable("TABULO_MYSQL_DUMP_EXTRA_SEEDS").split(QLatin1Char(','));
        given.size() == 2) {
        seeds.clear();
        for (quint64 seed = given.at(0).toULongLong(); seeds.size() < given.at(1).toInt(); ++seed)
            seeds << seed;
    }
    for (const quint64 seed : std::as_const(seeds)) {
        const QList<MySQLDumpSchemaGenerator::Table> tables =
            MySQLDumpSchemaGenerator::generate(seed, 20, MySQLDumpSchemaGenerator::Extras{true, true});
        const GeneratedRun outcome = runGenerated(tables, [&](const QString& database) {
            QStringList found;
            for (const MySQLDumpSchemaGenerator::Table& table : tables) {
                // SQLite gives out no id past the end, and MySQL's own counter where SQLite's is below 1.
                if (!table.autoIncrement || table.counter < 1 || table.counter == std::numeric_limits<qint64>::max())
                    continue;
                ++counters;
                const QList<QStringList> type = mysqlRows(
                    database, QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%1' "
                                             "AND TABLE_NAME = CONVERT(X'%2' USING utf8mb4) COLLATE utf8mb4_bin AND "
                                             "COLUMN_NAME = CONVERT(X'%3' USING utf8mb4) COLLATE utf8mb4_bin")
                                  .arg(database, hexOf(dumpNames.table(table.name).toUtf8()),
                                       hexOf(dumpNames.column(table.name, table.primaryKey.constFirst()).toUtf8())));
                const QString word = type.value(0).value(0);
                if (!largest.contains(word) || largest.value(word) < table.counter + 1)
                    found << QStringLiteral("table “%1”: its counter goes on from %2 in a column of type %3")
                                 .arg(table.name, QString::number(table.counter), word);
            }
            return found;
        });
        tablesRun += outcome.tables;
        undecodedColumns += dumpNotices.filter(QStringLiteral("not UTF-8, which a MySQL text column refuses")).size();
        EXPECT_TRUE(outcome.problems.isEmpty()) << "seed " << seed << ":\n"
                                                << outcome.problems.mid(0, 10).join(QLatin1Char('\n')).toStdString()
                                                << "\n\nthe dump tells:\n" << dumpNotices.join(QLatin1Char('\n')).toStdString();
    }
    std::cout << "MySQL dump generator with texts that are not UTF-8 and counters: " << seeds.size() << " seeds, "
              << tablesRun << " tables, " << undecodedColumns << " columns holding texts that are not UTF-8, " << counters
              << " counters checked" << std::endl;
    EXPECT_GT(counters, 0);
    EXPECT_GT(undecodedColumns, 0);
}
