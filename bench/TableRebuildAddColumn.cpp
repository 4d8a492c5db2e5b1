// Schema edits of a generated 1M-row table that has an index and a view, each paired with
// the floor SQLite's own tools give for the same edit on a copy of the same file:
// - edits SQLite's ALTER TABLE can make (a column renamed, added, dropped) against
//   `sqlite3 FILE "ALTER TABLE ..."` (aim: at most 2x);
// - an edit that needs a rebuild (a column retyped) against the rebuild its documentation
//   lays out, hand-written and run in the sqlite3 shell with PRAGMA synchronous = OFF as
//   the working copy runs (aim: at most 1.3x);
// - the list of dependents the confirm sheet shows (a rehearsal of the edit), in
//   milliseconds (aim: under 100 ms whatever the table holds);
// - a column added to an empty table of a file of about 1 GB, in seconds (aim: under
//   0.3 s), with the shell's ALTER TABLE on the same file beside it.
// The program's side runs on a connection opened as the document opens its working copy
// (synchronous = OFF). Each row prints median (min-max) of the program's times, the floor's
// and their paired ratios.
//
// Usage: bench_TableRebuildAddColumn [rows] [pairs] [gigabytes]   (default 1000000 5 1)

#include "BenchmarkSupport.h"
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
#include <functional>
#include <vector>

namespace {

using BenchmarkSupport::medianRange;
using Mapping = SQLTableManager::ColumnMapping;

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

// The edit of a working copy of the table, with its column mapping.
struct Edit
{
    const char* label;
    std::function<void(SQLiteTable&)> change;
    Mapping mapping;
    // The floor: SQL the sqlite3 shell runs on a copy of the same file.
    QString floor;
};

// Opens `path` as the document opens its working copy.
std::unique_ptr<SQLiteConnection> openWorkingCopy(const QString& path)
{
    auto database = std::make_unique<SQLiteConnection>(path);
    if (!database->open() || !database->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")))
        return nullptr;
    return database;
}

// Seconds the program takes for the edit of `table` on `path`; negative on failure.
double programSeconds(const QString& path, const QString& table, const Edit& edit, double* dryRunMs)
{
    const auto database = openWorkingCopy(path);
    const auto live = database ? readTable(*database, table) : nullptr;
    if (!live)
        return -1;
    const auto copy = live->copyTable();
    copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
    edit.change(*copy);
    const Mapping* mapping = edit.mapping.isEmpty() ? nullptr : &edit.mapping;
    VTError error;
    if (dryRunMs) {
        QElapsedTimer dryRun;
        dryRun.start();
        (void)SQLTableManager::dependentChanges(*live, *copy, *database, mapping, &error);
        *dryRunMs = double(dryRun.nsecsElapsed()) / 1e6;
    }
    QElapsedTimer timer;
    timer.start();
    if (!SQLTableManager::updateTable(live.get(), *copy, *database, mapping, &error)) {
        std::fprintf(stderr, "%s failed: %s\n", edit.label, qPrintable(error.localizedDescription()));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void printRow(const char* label, const std::vector<double>& program, const std::vector<double>& floor,
              const std::vector<double>& ratios)
{
    std::printf("%-34s program %s s | floor %s s | ratio %s\n", label, medianRange(program).constData(),
                medianRange(floor).constData(), medianRange(ratios, 1, 2).constData());
}

// `pairs` runs of the edit on fresh copies of `seed`, the floor's beside each.
bool pairedRow(const QString& seed, const QTemporaryDir& dir, const Edit& edit, int pairs, std::vector<double>* dryRuns)
{
    std::vector<double> program;
    std::vector<double> floor;
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const QString ours = dir.filePath(QStringLiteral("ours.sqlite"));
        const QString theirs = dir.filePath(QStringLiteral("theirs.sqlite"));
        QFile::remove(ours);
        QFile::remove(theirs);
        if (!QFile::copy(seed, ours) || !QFile::copy(seed, theirs))
            return false;
        double dryRunMs = 0;
        // Alternating which side runs first spreads what the page cache gives either.
        double shell = 0;
        double mine = 0;
        if (i % 2 == 0) {
            mine = programSeconds(ours, QStringLiteral("items"), edit, dryRuns ? &dryRunMs : nullptr);
            shell = BenchmarkSupport::shellSeconds(theirs, edit.floor);
        } else {
            shell = BenchmarkSupport::shellSeconds(theirs, edit.floor);
            mine = programSeconds(ours, QStringLiteral("items"), edit, dryRuns ? &dryRunMs : nullptr);
        }
        if (mine < 0 || shell < 0) {
            std::fprintf(stderr, "%s: a run failed\n", edit.label);
            return false;
        }
        program.push_back(mine);
        floor.push_back(shell);
        ratios.push_back(mine / shell);
        if (dryRuns)
            dryRuns->push_back(dryRunMs);
    }
    printRow(edit.label, program, floor, ratios);
    QFile::remove(dir.filePath(QStringLiteral("ours.sqlite")));
    QFile::remove(dir.filePath(QStringLiteral("theirs.sqlite")));
    return true;
}

// A file of about `gigabytes` GB: a large table, and an empty one a column is added to.
bool makeLargeFile(const QString& path, double gigabytes)
{
    SQLiteConnection database(path);
    if (!database.open())
        return false;
    const qint64 rows = qint64(gigabytes * 1024 * 1024 * 1024 / 1100);
    return run(database, QStringLiteral("PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF;"
                                        "CREATE TABLE big (id INTEGER PRIMARY KEY, payload BLOB);"
                                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO big SELECT i, randomblob(1000) FROM n;"
                                        "CREATE TABLE empty_one (id INTEGER PRIMARY KEY, name TEXT);"
                                        "CREATE VIEW named AS SELECT name FROM empty_one;")
                                .arg(rows));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    const qint64 rowCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
    const int pairs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    const double gigabytes = argc > 3 ? QString::fromLocal8Bit(argv[3]).toDouble() : 1;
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
                                          "CREATE INDEX byName ON items (name);"
                                          "CREATE VIEW cheap AS SELECT name, price FROM items WHERE price < 10;")
                                .arg(rowCount)))
            return 1;
    }
    std::printf("rows: %lld, pairs: %d (median (min-max))\n", static_cast<long long>(rowCount), pairs);

    const auto setType = [](const char* column, const char* type) {
        return [column = QString::fromUtf8(column), type = QString::fromUtf8(type)](SQLiteTable& t) {
            t.getColumnByName(column)->setDataType(type);
        };
    };
    const QString twelveSteps = QStringLiteral(
        "PRAGMA synchronous = OFF; PRAGMA foreign_keys = OFF; BEGIN;"
        "CREATE TABLE items_new (id integer PRIMARY KEY, name text NOT NULL, price TEXT, note text DEFAULT 'none');"
        "INSERT INTO items_new (id, name, price, note) SELECT id, name, price, note FROM items;"
        "DROP TABLE items; PRAGMA legacy_alter_table = ON; ALTER TABLE items_new RENAME TO items;"
        "PRAGMA legacy_alter_table = OFF; CREATE INDEX byName ON items (name);"
        "PRAGMA foreign_key_check; COMMIT;");
    const std::vector<Edit> edits{
        {"rename column (ALTER)", [](SQLiteTable& t) { t.renameColumn(QStringLiteral("price"), QStringLiteral("cost")); },
         Mapping{{QStringLiteral("price"), QStringLiteral("cost")}},
         QStringLiteral("ALTER TABLE items RENAME COLUMN price TO cost")},
        {"add column (ALTER)", [](SQLiteTable& t) { t.addDefaultColumn(QStringLiteral("added")); },
         Mapping{{QStringLiteral("added"), std::nullopt}},
         QStringLiteral("ALTER TABLE items ADD COLUMN added char(128)")},
        {"drop column (ALTER)",
         [](SQLiteTable& t) { t.removeColumnAtIndex(t.columns().indexOf(t.getColumnByName(QStringLiteral("note")))); },
         Mapping(), QStringLiteral("ALTER TABLE items DROP COLUMN note")},
        {"retype column (rebuild, 12 steps)", setType("price", "TEXT"), Mapping(), twelveSteps},
    };
    std::vector<double> dryRuns;
    for (const Edit& edit : edits) {
        if (!pairedRow(seed, dir, edit, pairs, &dryRuns))
            return 1;
    }
    std::printf("%-34s %s ms (every edit above)\n", "confirm sheet's dependents", medianRange(dryRuns, 1, 1).constData());

    if (gigabytes > 0) {
        const QString large = dir.filePath(QStringLiteral("large.sqlite"));
        if (!makeLargeFile(large, gigabytes))
            return 1;
        std::printf("large file: %.2f GB\n", double(QFile(large).size()) / 1024 / 1024 / 1024);
        std::vector<double> program;
        std::vector<double> floor;
        std::vector<double> ratios;
        for (int i = 0; i < pairs; ++i) {
            const QString column = QStringLiteral("added%1").arg(i);
            const Edit add{"add column to an empty table", [column](SQLiteTable& t) { t.addDefaultColumn(column); },
                           Mapping{{column, std::nullopt}}, QString()};
            const double mine = programSeconds(large, QStringLiteral("empty_one"), add, nullptr);
            const double shell = BenchmarkSupport::shellSeconds(
                large, QStringLiteral("ALTER TABLE empty_one ADD COLUMN shell%1 char(128)").arg(i));
            if (mine < 0 || shell < 0)
                return 1;
            program.push_back(mine);
            floor.push_back(shell);
            ratios.push_back(mine / shell);
        }
        printRow("add column, empty table, 1 GB file", program, floor, ratios);
    }
    return 0;
}
