// Adds a column to a generated table through the table rebuild and compares the time
// with the shortest hand-written SQL that does the same: create the new table, one
// INSERT ... SELECT, drop the old table, rename the new one. The rebuild copies the
// rows twice, so about twice the hand-written time is expected. Each side runs on its
// own fresh copy of the database file. Prints both times and their ratio.
//
// Usage: bench_TableRebuildAddColumn [rows]   (default 1000000)

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

namespace {

bool run(SQLiteConnection& database, const QString& sql)
{
    VTError error;
    if (database.executeBatch(sql, &error))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(error.localizedDescription()));
    return false;
}

std::shared_ptr<SQLiteTable> readTable(SQLiteConnection& database, const QString& name)
{
    VTError error;
    for (const auto& table : SQLTableManager::tablesForDatabase(&database, nullptr, &error)) {
        if (table->name() == name)
            return table;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rowCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString seed = dir.filePath(QStringLiteral("seed.sqlite"));
    {
        SQLiteConnection database(seed);
        if (!database.open())
            return 1;
        if (!run(database, QStringLiteral("CREATE TABLE items (id integer PRIMARY KEY, name text NOT NULL, "
                                          "price real, note text DEFAULT 'none');"
                                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                          "INSERT INTO items SELECT i, 'item ' || i, i * 0.25, NULL FROM n;"
                                          "CREATE INDEX byName ON items (name);")
                                .arg(rowCount)))
            return 1;
    }
    const QString rebuildPath = dir.filePath(QStringLiteral("rebuild.sqlite"));
    const QString handPath = dir.filePath(QStringLiteral("hand.sqlite"));
    if (!QFile::copy(seed, rebuildPath) || !QFile::copy(seed, handPath))
        return 1;

    SQLiteConnection rebuildDb(rebuildPath);
    if (!rebuildDb.open())
        return 1;
    const auto live = readTable(rebuildDb, QStringLiteral("items"));
    if (!live)
        return 1;
    const auto copy = live->copyTable();
    copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
    copy->addDefaultColumn(QStringLiteral("added"));
    const SQLTableManager::ColumnMapping mapping{{QStringLiteral("added"), std::nullopt}};
    QElapsedTimer timer;
    timer.start();
    VTError error;
    if (!SQLTableManager::updateTable(live.get(), *copy, rebuildDb, &mapping, &error)) {
        std::fprintf(stderr, "rebuild failed: %s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    const double rebuildSeconds = double(timer.nsecsElapsed()) / 1e9;

    SQLiteConnection handDb(handPath);
    if (!handDb.open())
        return 1;
    timer.restart();
    if (!run(handDb, QStringLiteral("BEGIN;"
                                    "CREATE TABLE items_new (id integer PRIMARY KEY, name text NOT NULL, price real, "
                                    "note text DEFAULT 'none', added char(128));"
                                    "INSERT INTO items_new (id, name, price, note) SELECT id, name, price, note FROM items;"
                                    "DROP TABLE items;"
                                    "ALTER TABLE items_new RENAME TO items;"
                                    "CREATE INDEX byName ON items (name);"
                                    "COMMIT;")))
        return 1;
    const double handSeconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("rows: %lld\nrebuild: %.3f s\nhand-written: %.3f s\nratio (rebuild / hand-written): %.2f\n",
                static_cast<long long>(rowCount), rebuildSeconds, handSeconds, rebuildSeconds / handSeconds);
    return 0;
}
