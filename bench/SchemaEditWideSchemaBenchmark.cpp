// Schema edits of one table of a wide schema (10,000 tables, 2,000 views, 2,000 triggers by
// default), each paired with `sqlite3 FILE "ALTER TABLE ..."` on a copy of the same file:
// the program's whole edit (the confirm sheet's list of dependents, then the edit with its
// checks) against SQLite's own ALTER TABLE, which reads and checks the whole schema too
// (aim: at most 1.5x). The sheet's list is printed apart in milliseconds: it is prepared
// while the window waits (aim: under 100 ms). The program's side runs on a connection
// opened as the document opens its working copy, with the schema read beforehand as the
// window has it. Each row prints median (min-max) of the program's times, the floor's and
// their paired ratios.
//
// Three schemas of that size: "plain", where the edited table t0 is named by a few
// objects; "named by hundreds", where 450 views read t0 and 450 triggers of other tables
// write it; and "common column name", where the edited table is called b, a column that
// every view and trigger names, and no object reads the table itself.
//
// Each edit is then made once more as the window makes it, on the document opened on a
// copy of the file (the column edits as the Schema tab makes them, the rename from the
// database tree): the look-up of the dependents and the edit run off the window's thread
// behind progress sheets, the confirm sheet lists the dependents and is accepted at once,
// and the longest gap between the ticks of a 5 ms timer of the
// window's thread is printed (aim: under 100 ms), up to half a second after the edit ends,
// with the whole edit's time. For the
// rename, the gap up to the moment the document takes over the schema read afterwards is
// printed apart from the gap with that take-over.
//
// Usage: bench_SchemaEditWideSchemaBenchmark [tables] [views] [triggers] [pairs] [edit]
//        (default 10000 2000 2000 3, every edit; `edit` picks those whose label holds it)

#include "BenchmarkSupport.h"
#include "ConfirmChangesWindowController.h"
#include "DatabaseTreeSheets.h"
#include "DatabaseTreeActions.h"
#include "SQLTableManager.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteEditDependents.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using BenchmarkSupport::medianRange;
using Mapping = SQLTableManager::ColumnMapping;

enum class Shape { Plain, NamedByHundreds, CommonColumnName };

// How long the window is watched after an edit ends.
constexpr int SettleMs = 500;

bool makeSchema(const QString& path, int tables, int views, int triggers, Shape shape)
{
    SQLiteConnection database(path);
    if (!database.open())
        return false;
    QStringList script{QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;")};
    for (int i = 0; i < tables; ++i)
        script << QStringLiteral("CREATE TABLE t%1 (id INTEGER PRIMARY KEY, a TEXT, b INTEGER, c REAL);"
                                 "INSERT INTO t%1 VALUES (1, 'x', 2, 3.5);")
                      .arg(i);
    for (int i = 0; i < views; ++i)
        script << QStringLiteral("CREATE VIEW v%1 AS SELECT a, b FROM t%2 WHERE b > 0;").arg(i).arg(i * 5 % tables);
    for (int i = 0; i < triggers; ++i)
        script << QStringLiteral("CREATE TRIGGER tr%1 AFTER INSERT ON t%2 BEGIN UPDATE t%3 SET b = NEW.b WHERE id = NEW.id; END;")
                      .arg(i)
                      .arg(i * 5 % tables)
                      .arg((i * 5 + 1) % tables);
    if (shape == Shape::NamedByHundreds) {
        for (int i = 0; i < 450; ++i) {
            script << QStringLiteral("CREATE VIEW hv%1 AS SELECT id, a, b FROM t0 WHERE id > %1;").arg(i)
                   << QStringLiteral("CREATE TRIGGER ht%1 AFTER INSERT ON t%2 BEGIN UPDATE t0 SET b = NEW.b WHERE id = NEW.id; END;")
                          .arg(i)
                          .arg(i * 7 % (tables - 1) + 1);
        }
    } else if (shape == Shape::CommonColumnName) {
        script << QStringLiteral("CREATE TABLE b (id INTEGER PRIMARY KEY, a TEXT, x INTEGER, c REAL);"
                                 "INSERT INTO b VALUES (1, 'x', 2, 3.5);");
    }
    script << QStringLiteral("COMMIT;");
    VTError error;
    if (!database.executeBatch(script.join(QLatin1Char('\n')), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        return false;
    }
    return true;
}

struct Edit
{
    const char* label;
    // A column edit of a working copy, or a table rename (`newName` set).
    std::function<void(SQLiteTable&)> change;
    Mapping mapping;
    QString newName;
    QString floor;
};

// Seconds the program takes for the edit of t0 on `path`; negative on failure. The sheet's
// part lands in `sheetMs`.
double programSeconds(const QString& path, const QString& tableName, const Edit& edit, double* sheetMs)
{
    SQLiteConnection database(path);
    if (!database.open() || !database.executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")))
        return -1;
    VTError error;
    const QList<std::shared_ptr<SQLiteTable>> tables = SQLTableManager::tablesForDatabase(&database, nullptr, &error);
    std::shared_ptr<SQLiteTable> live;
    for (const auto& table : tables) {
        if (table->name() == tableName)
            live = table;
    }
    if (!live)
        return -1;
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    if (!edit.newName.isEmpty()) {
        const auto changes = SQLTableManager::changesForTableRename(*live, edit.newName, tables, database, &error);
        *sheetMs = double(timer.nsecsElapsed()) / 1e6;
        done = !error.isSet() && SQLTableManager::executeTableRename(*live, edit.newName, changes, database, &error);
    } else {
        const auto copy = live->copyTable();
        copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
        edit.change(*copy);
        const Mapping* mapping = edit.mapping.isEmpty() ? nullptr : &edit.mapping;
        (void)SQLTableManager::dependentChanges(*live, *copy, database, mapping, &error);
        *sheetMs = double(timer.nsecsElapsed()) / 1e6;
        done = !error.isSet() && SQLTableManager::updateTable(live.get(), *copy, database, mapping, &error);
    }
    if (!done) {
        std::fprintf(stderr, "%s failed: %s\n", edit.label, qPrintable(error.localizedDescription()));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// The column edit made as the Schema tab makes it, or the rename as the database tree
// makes it, on a document window open on `path`: the look-up of the dependents, the
// confirm sheet with their list, accepted on the next turn of the event loop, then the
// edit. Seconds
// from the request to the end of the edit; the longest gap of the window's event loop
// meanwhile lands in `longestGapMs`. Negative on failure.
double windowSeconds(const QString& path, const QString& tableName, const Edit& edit, double* longestGapMs,
                     double* longestGapBeforeTakeOverMs)
{
    SQLiteDocument document;
    if (!BenchmarkSupport::openDocumentWindow(document, path))
        return -1;
    const std::shared_ptr<SQLiteTable> live = document.tableFromTableName(tableName);
    if (!live)
        return -1;
    const auto copy = live->copyTable();
    copy->setName(SQLTableManager::uniqueName());
    if (edit.change)
        edit.change(*copy);
    const std::optional<Mapping> mapping =
        edit.mapping.isEmpty() ? std::nullopt : std::optional<Mapping>(edit.mapping);

    // The window's first paint after the load is the opening's, not the edit's.
    BenchmarkSupport::waitUntil([] { return false; }, 1000);
    QElapsedTimer ticks;
    double gap = 0;
    // The gap up to the moment the document takes the schema read after a rename.
    double gapBeforeTakeOver = -1;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        gap = std::max(gap, double(ticks.nsecsElapsed()) / 1e6);
        ticks.restart();
    });
    QElapsedTimer clock;
    clock.start();
    ticks.start();
    timer.start();
    bool over = false;
    bool succeeded = false;
    if (!edit.newName.isEmpty()) {
        SQLiteDatabaseTreeViewController* tree = document.databaseTreeViewController();
        DatabaseTreeSheets real;
        real.useDesignerSheets();
        tree->sheets().confirmChanges = [show = real.confirmChanges](QWidget* window, SQLiteDocument* owner,
                                                                     const QList<std::shared_ptr<SQLiteChange>>& changes,
                                                                     DatabaseTreeSheets::Done done) {
            show(window, owner, changes, done);
            QTimer::singleShot(0, [] {
                for (QWidget* widget : QApplication::allWidgets()) {
                    auto* sheet = qobject_cast<ConfirmChangesWindowController*>(widget);
                    if (sheet && sheet->isVisible())
                        sheet->onAccept();
                }
            });
        };
        QObject::connect(&document, &SQLiteDocument::schemaLoaded, [&] {
            if (gapBeforeTakeOver < 0)
                gapBeforeTakeOver = gap;
        });
        tree->actions()->processTableRename(live, edit.newName);
        const bool ended = BenchmarkSupport::waitUntil(
            [&] { return document.isDocumentEdited() && !tree->actions()->isBusy(); }, 600000);
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        // What the edit leaves to the moments after it (the tree's first paint, the
        // heap's trim) keeps the window waiting too.
        BenchmarkSupport::waitUntil([] { return false; }, SettleMs);
        gap = std::max(gap, double(ticks.nsecsElapsed()) / 1e6);
        timer.stop();
        *longestGapMs = gap;
        *longestGapBeforeTakeOverMs = gapBeforeTakeOver;
        BenchmarkSupport::waitUntil([] { return false; }, 200);
        document.close();
        return ended ? elapsed : -1;
    }
    SQLiteEditDependents::lookUp(
        document.database(), live, copy, mapping, document.windowForSheet(), &document,
        [&](const std::shared_ptr<SQLiteEditDependents>& dependents) {
            if (!dependents) {
                over = true;
                return;
            }
            const auto run = [&] {
                document.updateTable(
                    live,
                    [live, &edit, mapping](std::optional<Mapping>* made) {
                        auto definition = live->copyTable();
                        definition->setName(SQLTableManager::uniqueName());
                        edit.change(*definition);
                        *made = mapping;
                        return definition;
                    },
                    [&] { succeeded = over = true; }, [&] { over = true; });
            };
            if (dependents->isEmpty()) {
                run();
                return;
            }
            // As the Schema tab asks: the list on the confirm sheet, then the edit.
            auto* confirm = new ConfirmChangesWindowController;
            confirm->setChanges(dependents->changes());
            confirm->setSqlDocument(&document);
            confirm->beginSheetModalForWindow(document.windowForSheet(), [&, confirm, dependents, run](qint64 code) {
                confirm->deleteLater();
                if (dependents->confirmed(code, document.windowForSheet()))
                    run();
                else
                    over = true;
            });
            QTimer::singleShot(0, confirm, [confirm] { confirm->onAccept(); });
        });
    const bool ended = BenchmarkSupport::waitUntil([&] { return over; }, 600000);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    BenchmarkSupport::waitUntil([] { return false; }, SettleMs);
    gap = std::max(gap, double(ticks.nsecsElapsed()) / 1e6);
    timer.stop();
    *longestGapMs = gap;
    // The sheets end on later turns of the event loop.
    BenchmarkSupport::waitUntil([] { return false; }, 200);
    document.close();
    return ended && succeeded ? elapsed : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // TABULO_BENCH_LOG=1 logs each statement of the program's side, with its time.
    spdlog::set_level(qEnvironmentVariableIsSet("TABULO_BENCH_LOG") ? spdlog::level::info : spdlog::level::warn);
    const int tables = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int views = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2000;
    const int triggers = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 2000;
    const int pairs = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 3;
    const QString only = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    QTemporaryDir dir;
    std::printf("tables: %d, views: %d, triggers: %d, pairs: %d (median (min-max))\n", tables, views, triggers, pairs);
    // The longest step of the program's side: the sheet's list, or the edit.
    double longestWaitMs = 0;
    double longestWindowWaitMs = 0;
    const struct
    {
        const char* label;
        Shape shape;
        QString table;
    } shapes[] = {{"plain", Shape::Plain, QStringLiteral("t0")},
                  {"named by hundreds", Shape::NamedByHundreds, QStringLiteral("t0")},
                  {"common column name", Shape::CommonColumnName, QStringLiteral("b")}};
    for (const auto& shape : shapes) {
        const QString seed = dir.filePath(QStringLiteral("seed.sqlite"));
        QFile::remove(seed);
        if (!makeSchema(seed, tables, views, triggers, shape.shape))
            return 1;
        std::printf("%s (table %s):\n", shape.label, qPrintable(shape.table));
        const QString t = shape.table;
        const std::vector<Edit> edits{
            {"add column", [](SQLiteTable& table) {
                 const auto column = table.addDefaultColumn(QStringLiteral("d"));
                 column->setDataType(QStringLiteral("TEXT"));
                 column->setDataTypeLength(std::nullopt);
             },
             Mapping{{QStringLiteral("d"), std::nullopt}}, QString(), QStringLiteral("ALTER TABLE %1 ADD COLUMN d TEXT").arg(t)},
            {"rename column", [](SQLiteTable& table) { table.renameColumn(QStringLiteral("a"), QStringLiteral("a2")); },
             Mapping{{QStringLiteral("a"), QStringLiteral("a2")}}, QString(),
             QStringLiteral("ALTER TABLE %1 RENAME COLUMN a TO a2").arg(t)},
            {"drop column",
             [](SQLiteTable& table) {
                 table.removeColumnAtIndex(table.columns().indexOf(table.getColumnByName(QStringLiteral("c"))));
             },
             Mapping(), QString(), QStringLiteral("ALTER TABLE %1 DROP COLUMN c").arg(t)},
            {"rename table", {}, Mapping(), t + QStringLiteral("_renamed"),
             QStringLiteral("ALTER TABLE %1 RENAME TO %1_renamed").arg(t)},
        };
        for (const Edit& edit : edits) {
            if (!only.isEmpty() && !QString::fromLatin1(edit.label).contains(only))
                continue;
            std::vector<double> program;
            std::vector<double> floor;
            std::vector<double> ratios;
            std::vector<double> sheets;
            for (int i = 0; i < pairs; ++i) {
                // A path of its own for each pair: what the program keeps of a look-up
                // on one file must not serve the next pair's.
                const QString ours = dir.filePath(QStringLiteral("ours-%1.sqlite").arg(i));
                const QString theirs = dir.filePath(QStringLiteral("theirs-%1.sqlite").arg(i));
                QFile::remove(ours);
                QFile::remove(theirs);
                if (!QFile::copy(seed, ours) || !QFile::copy(seed, theirs))
                    return 1;
                double sheetMs = 0;
                double mine = 0;
                double shell = 0;
                // Alternating which side runs first spreads what the page cache gives either.
                if (i % 2 == 0) {
                    mine = programSeconds(ours, t, edit, &sheetMs);
                    shell = BenchmarkSupport::shellSeconds(theirs, edit.floor);
                } else {
                    shell = BenchmarkSupport::shellSeconds(theirs, edit.floor);
                    mine = programSeconds(ours, t, edit, &sheetMs);
                }
                if (mine < 0 || shell < 0)
                    return 1;
                program.push_back(mine);
                floor.push_back(shell);
                ratios.push_back(mine / shell);
                sheets.push_back(sheetMs);
                QFile::remove(ours);
                QFile::remove(theirs);
                longestWaitMs = std::max({longestWaitMs, sheetMs, mine * 1000 - sheetMs});
            }
            std::printf("  %-14s program %s s | sqlite3 ALTER %s s | ratio %s | sheet %s ms\n", edit.label,
                        medianRange(program).constData(), medianRange(floor).constData(),
                        medianRange(ratios, 1, 2).constData(), medianRange(sheets, 1, 0).constData());
            const QString windowed = dir.filePath(QStringLiteral("window.sqlite"));
            QFile::remove(windowed);
            if (!QFile::copy(seed, windowed))
                return 1;
            double gapMs = 0;
            double beforeTakeOverMs = -1;
            const double seconds = windowSeconds(windowed, t, edit, &gapMs, &beforeTakeOverMs);
            if (seconds < 0) {
                std::fprintf(stderr, "%s through the window failed\n", edit.label);
                return 1;
            }
            if (edit.newName.isEmpty()) {
                longestWindowWaitMs = std::max(longestWindowWaitMs, gapMs);
                std::printf("  %-14s through the window %.2f s, longest wait of the window %.0f ms\n", edit.label,
                            seconds, gapMs);
            } else {
                longestWindowWaitMs = std::max(longestWindowWaitMs, beforeTakeOverMs);
                std::printf("  %-14s through the tree %.2f s, longest wait of the window %.0f ms until the schema "
                            "is taken over, %.0f ms with it\n",
                            edit.label, seconds, beforeTakeOverMs, gapMs);
            }
        }
    }
    std::printf("longest step of the program's side (off the window's thread in the program): %.0f ms\n",
                longestWaitMs);
    std::printf("longest wait of the window during the edits (the rename's up to the schema's take-over): %.0f ms "
                "(aim: 100 ms)\n",
                longestWindowWaitMs);
    return 0;
}
