// Upgrades a generated SQLite 2 file of about 50 MB to SQLite 3 and compares the time with
// copying the same rows between two SQLite 3 files, the least that any upgrade has to do:
// a new file, the same CREATE TABLE statements, one INSERT ... SELECT per table from the
// attached source, the indexes after the rows, all in one transaction.
//
// The SQLite 2 file is written by our own export from an SQLite 3 database shaped like the
// shared fixture legacy.sqlite2 (customers with long notes, some of them on overflow pages,
// a unique index on their e-mail, three orders each with an index on the customer); that
// database is the copy's source. Each round upgrades a fresh copy of the SQLite 2 file and
// copies into a fresh file; the medians of the rounds and their ratio are printed. Run it
// from a Release tree (TABULO_BUILD_TYPE=Release, build dir build-rel).
//
// Usage: bench_SQLite2UpgradeBenchmark [megabytes]   (default 50)

#include "BenchmarkSupport.h"
#include "SQLite2Helper.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 5;

bool run(SQLiteConnection& database, const QString& sql)
{
    VTError error;
    if (database.executeBatch(sql, &error))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(200)), qPrintable(error.localizedDescription()));
    return false;
}

const char* const Schema =
    "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, email VARCHAR(100), balance NUMERIC, "
    "notes TEXT, created DATE);"
    "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer_id INTEGER, total REAL, status VARCHAR(10) DEFAULT 'new');";
const char* const Indexes = "CREATE UNIQUE INDEX customers_email ON customers(email);"
                            "CREATE INDEX orders_customer ON orders(customer_id);";

bool makeSource(const QString& path, qint64 customers)
{
    QFile::remove(path);
    SQLiteConnection database(path);
    if (!database.open())
        return false;
    return run(database,
               QStringLiteral("%1"
                              "BEGIN;"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                              "INSERT INTO customers SELECT i, 'Customer ' || i, 'user' || i || '@example.org', "
                              "  round((i * 7919 % 1000000) / 100.0, 2), "
                              "  CASE WHEN i % 10 = 0 THEN printf('%.*c', 1500, 'n') "
                              "       ELSE printf('Note %d: %.*c', i, 200 + i % 300, 'x') END, "
                              "  date('2000-01-01', '+' || (i % 3650) || ' days') FROM n;"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3) "
                              "INSERT INTO orders SELECT i, 1 + i % %2, (i * 31 % 40000) / 100.0, "
                              "  CASE i % 3 WHEN 0 THEN 'new' WHEN 1 THEN 'paid' ELSE 'shipped' END FROM n;"
                              "%4"
                              "COMMIT;")
                   .arg(QString::fromUtf8(Schema))
                   .arg(customers)
                   .arg(customers * 3)
                   .arg(QString::fromUtf8(Indexes)));
}

bool exportSource(const QString& source, const QString& target)
{
    SQLiteConnection database(source);
    VTError error;
    if (!database.open() || !SQLite2Helper::exportDatabase(database, target, &error)) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error.localizedDescription()));
        return false;
    }
    return true;
}

double copySeconds(const QString& source, const QString& target)
{
    QFile::remove(target);
    SQLiteConnection database(target);
    if (!database.open())
        return -1;
    QElapsedTimer timer;
    timer.start();
    QString escapedSource = source;
    escapedSource.replace(QLatin1Char('\''), QStringLiteral("''"));
    const bool copied = run(database, QStringLiteral("ATTACH '%1' AS source;"
                                                     "BEGIN;"
                                                     "%2"
                                                     "INSERT INTO main.customers SELECT * FROM source.customers;"
                                                     "INSERT INTO main.orders SELECT * FROM source.orders;"
                                                     "%3"
                                                     "COMMIT;")
                                          .arg(escapedSource, QString::fromUtf8(Schema), QString::fromUtf8(Indexes)));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    database.close();
    return copied ? seconds : -1;
}

double upgradeSeconds(const QString& sqlite2, const QString& target)
{
    QFile::remove(target);
    if (!QFile::copy(sqlite2, target))
        return -1;
    QElapsedTimer timer;
    timer.start();
    VTError error;
    if (!SQLite2Helper::upgradeDatabaseToV3(target, &error)) {
        std::fprintf(stderr, "upgrade failed: %s\n", qPrintable(error.localizedDescription()));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

qint64 rowCount(const QString& path, const char* table)
{
    SQLiteConnection database(path);
    if (!database.open())
        return -1;
    auto cursor = database.executeQuery(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    return cursor && cursor->next() ? cursor->value(0).toLongLong() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    const qint64 targetBytes = (argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 50) * 1024 * 1024;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.sqlite"));
    const QString sqlite2 = dir.filePath(QStringLiteral("generated.sqlite2"));

    // A first guess at the number of customers, then one correction by the size it gave.
    qint64 customers = 40000;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!makeSource(source, customers) || !exportSource(source, sqlite2))
            return 1;
        const qint64 size = QFileInfo(sqlite2).size();
        if (attempt == 0)
            customers = std::max<qint64>(1, customers * targetBytes / std::max<qint64>(size, 1));
    }
    const qint64 size = QFileInfo(sqlite2).size();

    std::vector<double> upgrades;
    std::vector<double> copies;
    const QString upgraded = dir.filePath(QStringLiteral("upgraded.sqlite"));
    const QString copied = dir.filePath(QStringLiteral("copied.sqlite"));
    for (int round = 0; round < Rounds; ++round) {
        const double upgrade = upgradeSeconds(sqlite2, upgraded);
        const double copy = copySeconds(source, copied);
        if (upgrade < 0 || copy < 0)
            return 1;
        upgrades.push_back(upgrade);
        copies.push_back(copy);
    }
    if (rowCount(upgraded, "customers") != customers || rowCount(upgraded, "orders") != customers * 3) {
        std::fprintf(stderr, "the upgraded file does not hold every row\n");
        return 1;
    }
    const double upgrade = BenchmarkSupport::median(upgrades);
    const double copy = BenchmarkSupport::median(copies);
    std::printf("SQLite 2 file: %.1f MB, %lld customers, %lld orders\n", double(size) / (1024 * 1024),
                static_cast<long long>(customers), static_cast<long long>(customers * 3));
    std::printf("upgrade: %.3f s (%.1f MB/s)\ncopy between SQLite 3 files: %.3f s\nratio (upgrade / copy): %.2f\n",
                upgrade, double(size) / (1024 * 1024) / upgrade, copy, upgrade / copy);
    return 0;
}
