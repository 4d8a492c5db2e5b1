// Row counts of a large schema shown in the database tree of a real document window
// (offscreen unless a display is set), on generated databases of 10,000 tables (six
// columns, one index and five rows each) and 1,000 views:
// - the time from the schema load until every count has reached the tree, against the
//   same COUNT statements run by the sqlite3 shell (best of a few runs each), and the
//   longest wait of the event loop meanwhile;
// - the memory of the open document (resident size after opening it and counting, less
//   before) for 10,000 and for 100 tables, each in a fresh process, against twice the
//   100-table figure plus the text of the larger schema.
// Run without arguments; `--memory N` is the child that measures one size.

#include "BenchmarkSupport.h"
#include "ApplicationPreferences.h"
#include "EventPump.h"
#include "GeneratedSchemaFiles.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

using TestSupport::pumpUntil;

namespace {

constexpr int LargeTables = 10000;
constexpr int SmallTables = 100;
constexpr int Repeats = 3;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

QString makeDatabase(const QTemporaryDir& dir, int tables)
{
    const QString path = dir.filePath(QStringLiteral("schema-%1.sqlite").arg(tables));
    if (!QFile::exists(path) && !GeneratedSchemaFiles::makeDatabase(path, tables, tables / 10))
        return {};
    return path;
}

// The names every count of the document runs over: tables first, then views.
QStringList countedNames(int tables)
{
    QStringList names;
    for (int i = 0; i < tables; ++i)
        names << GeneratedSchemaFiles::tableName(i);
    for (int i = 0; i < tables / 10; ++i)
        names << GeneratedSchemaFiles::viewName(i);
    return names;
}

// Seconds for the shell to run one COUNT for each name; negative when it cannot run.
double shellSeconds(const QString& path, const QStringList& names)
{
    QString script;
    for (const QString& name : names)
        script += QStringLiteral("SELECT COUNT(*) FROM %1;\n").arg(name);
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(600000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

qint64 schemaTextBytes(const QString& path)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return -1;
    qint64 bytes = 0;
    std::unique_ptr<SQLiteResultCursor> cursor =
        db->executeQuery(QStringLiteral("SELECT sum(length(CAST(sql AS BLOB))) FROM sqlite_master"));
    if (cursor && cursor->next())
        bytes = cursor->value(0).toLongLong();
    cursor.reset();
    db->close();
    return bytes;
}

struct OpenDocument
{
    std::unique_ptr<SQLiteDocument> document;
    int loads = 0;
    int counted = 0;
};

// Opens `path` in a window and waits for its first schema load.
bool openDocument(OpenDocument& open, const QString& path)
{
    open.document = std::make_unique<SQLiteDocument>();
    open.document->setFilePath(path);
    QObject::connect(open.document.get(), &SQLiteDocument::schemaLoaded, [&open] { ++open.loads; });
    QObject::connect(open.document.get(), &SQLiteDocument::rowCountLoaded, [&open] { ++open.counted; });
    open.document->makeWindowControllers();
    open.document->documentWindow()->resize(1200, 800);
    open.document->showWindows();
    return pumpUntil([&open] { return open.loads > 0; }, 600000);
}

bool countsDone(const SQLiteDocument& document)
{
    for (const auto& table : document.tables())
        if (document.isCountingRows(table.get()))
            return false;
    return true;
}

struct CountRun
{
    double seconds = -1;
    qint64 longestWaitMs = 0;
};

// One round of counts of every table and view, from its start until the last count has
// reached the document.
CountRun countRun(SQLiteDocument& document, int expected)
{
    CountRun run;
    int counted = 0;
    const QMetaObject::Connection connection =
        QObject::connect(&document, &SQLiteDocument::rowCountLoaded, [&counted] { ++counted; });
    QElapsedTimer timer;
    timer.start();
    document.loadRowCounts(document.tables());
    // The event loop's own measure of how long it was kept from its timers.
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        run.longestWaitMs = std::max(run.longestWaitMs, sinceTick.restart());
    });
    probe.start();
    const bool done = pumpUntil([&] { return counted >= expected && countsDone(document); }, 600000);
    // (The tree shows the last of them with its next batch, a frame later at most.)
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    QObject::disconnect(connection);
    if (!done)
        run.seconds = -1;
    return run;
}

// The child: the resident growth of opening one document of `tables` tables.
int measureMemory(int tables, const QString& path)
{
    const qint64 before = residentBytes();
    OpenDocument open;
    if (!openDocument(open, path))
        return 1;
    pumpUntil([&] { return countsDone(*open.document); }, 600000);
    TestSupport::pumpEvents(500);
    const qint64 after = residentBytes();
    std::printf("%lld\n", static_cast<long long>(after - before));
    open.document->close();
    return tables > 0 ? 0 : 1;
}

qint64 childMemory(const QString& program, int tables, const QString& path)
{
    QProcess child;
    child.start(program, {QStringLiteral("--memory"), QString::number(tables), path});
    if (!child.waitForFinished(900000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);

    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--memory"))
        return measureMemory(arguments.at(2).toInt(), arguments.at(3));

    QTemporaryDir dir;
    const QString large = makeDatabase(dir, LargeTables);
    const QString small = makeDatabase(dir, SmallTables);
    if (large.isEmpty() || small.isEmpty()) {
        std::fprintf(stderr, "the databases could not be made\n");
        return 1;
    }
    const QStringList names = countedNames(LargeTables);
    if (shellSeconds(large, names) < 0) {
        std::fprintf(stderr, "the sqlite3 shell could not run (install Debian's sqlite3)\n");
        return 1;
    }

    // Memory first, in fresh processes, before this one has grown.
    const qint64 smallBytes = childMemory(app.applicationFilePath(), SmallTables, small);
    const qint64 largeBytes = childMemory(app.applicationFilePath(), LargeTables, large);
    const qint64 schemaBytes = schemaTextBytes(large);

    OpenDocument open;
    if (!openDocument(open, large)) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    pumpUntil([&] { return countsDone(*open.document); }, 600000);
    double shellBest = std::numeric_limits<double>::max();
    CountRun best{std::numeric_limits<double>::max(), 0};
    for (int i = 0; i < Repeats; ++i) {
        shellBest = std::min(shellBest, shellSeconds(large, names));
        const CountRun run = countRun(*open.document, int(names.size()));
        if (run.seconds < 0) {
            std::fprintf(stderr, "the counts did not all arrive\n");
            return 1;
        }
        if (run.seconds < best.seconds)
            best.seconds = run.seconds;
        best.longestWaitMs = std::max(best.longestWaitMs, run.longestWaitMs);
    }
    open.document->close();

    std::printf("tables: %d, views: %d\n", LargeTables, LargeTables / 10);
    std::printf("sqlite3 shell, one COUNT per table and view: %.3f s\n", shellBest);
    std::printf("every count in the tree: %.3f s (ratio %.2fx, at most 3x)\n", best.seconds,
                best.seconds / shellBest);
    std::printf("longest event-loop wait while counting: %lld ms\n", static_cast<long long>(best.longestWaitMs));
    if (smallBytes < 0 || largeBytes < 0) {
        std::fprintf(stderr, "a memory measurement failed\n");
        return 1;
    }
    const double mib = 1024.0 * 1024.0;
    std::printf("open document, %d tables: %.1f MiB\n", SmallTables, double(smallBytes) / mib);
    std::printf("open document, %d tables: %.1f MiB\n", LargeTables, double(largeBytes) / mib);
    std::printf("schema text of %d tables: %.1f MiB\n", LargeTables, double(schemaBytes) / mib);
    std::printf("memory ratio: %.2fx of (2 x %d tables + schema text), at most 1x\n",
                double(largeBytes) / double(2 * smallBytes + schemaBytes), SmallTables);
    return 0;
}
