#pragma once
// What the benchmarks share: the SQLite dialect and a script of everyday statements.

#include "SQLMetadataTokenizerOptions.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "VTUserDefaults.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

namespace BenchmarkSupport {

// Before the application object exists: headless unless a display is there, and settings
// of the benchmark's own, apart from the user's and from other runs.
inline void prepareApplicationSettings()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(
        QStringLiteral("Veltrano-bench-%1").arg(QCoreApplication::applicationPid()));
}

// Once it exists: warnings only, and no question about the default application.
inline void quietenApplication()
{
    spdlog::set_level(spdlog::level::warn);
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
}

inline SQLMetadataTokenizerOptions sqliteOptions()
{
    SQLMetadataTokenizerOptions options;
    options.setAllowNestedMultilineComments(true);
    options.setSquareBracketsQuoteIdentifiers(true);
    options.setBackquotesQuoteIdentifiers(true);
    return options;
}

// Statements of several kinds in a fixed random order, up to at least `length` characters.
inline QString makeScript(qsizetype length)
{
    static const char* const statements[] = {
        "SELECT id, name, 'a;b' FROM customers WHERE id = 42 AND name <> 'it''s';\n",
        "INSERT INTO orders (id, total, note) VALUES (1001, 19.99, \"x;y\"); -- inserted; done\n",
        "UPDATE orders SET total = total * 1.1 /* raise; */ WHERE id BETWEEN 10 AND 20;\n",
        "CREATE TRIGGER audit_orders AFTER UPDATE ON orders BEGIN\n"
        "  INSERT INTO audit (order_id, end_date, changed) VALUES (new.id, datetime('now'), 1);\n"
        "  UPDATE stats SET n = CASE WHEN n IS NULL THEN 1 ELSE n + 1 END WHERE k = 'orders';\n"
        "END;\n",
        "BEGIN TRANSACTION;\nDELETE FROM sessions WHERE expires < 1700000000;\nCOMMIT;\n",
        "WITH r(n) AS (VALUES (1) UNION ALL SELECT n + 1 FROM r WHERE n < 10) SELECT n FROM r;\n",
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, int(std::size(statements)) - 1);
    QString text;
    text.reserve(length + 512);
    while (text.size() < length)
        text += QString::fromUtf8(statements[pick(random)]);
    return text;
}

// The benchmarks' table "t" in a new database file at `path`: `rows` rows of an integer
// key, an integer, a real, a text (by default of 17 characters, in the rows' order; else
// `text`, an SQL expression of the row number x) and a random 16-byte blob. Says why on
// standard error when it cannot.
inline bool createNumberedTable(const QString& path, int rows,
                                const QString& text = QStringLiteral("printf('name %08d row', x)"))
{
    auto db = SQLiteConnection::databaseWithPath(path);
    VTError error;
    if (!db->open()
        || !db->executeBatch(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BLOB);"
                                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                            "INSERT INTO t SELECT x, x * 7919 % 100003, x / 3.0, "
                                            "%2, randomblob(16) FROM c;")
                                 .arg(rows)
                                 .arg(text),
                             &error)) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(error.localizedDescription()));
        return false;
    }
    db->close();
    return true;
}

// Seconds for a command to run to its end; negative when it fails.
inline double commandSeconds(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Reads the file once, so that a timed step starts with it in the page cache: on a shared
// machine its pages may otherwise be gone for whichever side of a pair runs first.
inline void warm(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        while (!file.read(1 << 20).isEmpty()) {
        }
}

// A database of about `targetBytes` at `path`, in pages of 4 KB: twenty small tables with an
// index each beside a table "t" of 300-byte rows (id, two numbers, two texts of random hex).
// Says why on standard error when it cannot.
inline bool createSizedDatabase(const QString& path, qint64 targetBytes)
{
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return false;
    VTError error;
    QString script = QStringLiteral("PRAGMA page_size=4096; BEGIN;");
    for (int i = 0; i < 20; ++i)
        script += QStringLiteral("CREATE TABLE extra%1 (id INTEGER PRIMARY KEY, name TEXT, value REAL, note TEXT);"
                                 "CREATE INDEX extra%1_name ON extra%1(name);")
                      .arg(i);
    const qint64 rows = targetBytes / 300;
    script += QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d TEXT);"
                             "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                             "INSERT INTO t SELECT x, x * 7, x / 3.0, hex(randomblob(60)), hex(randomblob(65)) FROM n;"
                             "COMMIT;")
                  .arg(rows);
    const bool made = db->executeBatch(script, &error);
    db->close();
    if (!made)
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
    return made;
}

// The middle value (the mean of the two middle values of an even count); 0 for none.
// One run of a step, in milliseconds; negative when the step failed.
template <typename Step>
double milliseconds(Step step)
{
    QElapsedTimer timer;
    timer.start();
    if (!step())
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Seconds for Debian's sqlite3 shell to run `sql` on `path`, its output (as CSV with `csv`)
// thrown away; negative when it cannot run.
inline double shellSeconds(const QString& path, const QString& sql, bool csv = false)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), csv ? QStringLiteral("-csv") : QStringLiteral("-list"),
                                            path, sql});
    if (!shell.waitForFinished(600000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Sleeps in the event loop until `done` or `timeoutMs` has passed; answers `done()`. What a
// benchmark waits for arrives as events, and a busy loop here would take a core from the
// work it measures.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake; // only bounds each sleep, so that the time limit is seen
    wake.start(50);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// "median (min-max)" of `values`, each multiplied by `scale`, with `decimals` decimals.
inline QByteArray medianRange(const std::vector<double>& values, double scale = 1, int decimals = 3)
{
    if (values.empty())
        return QByteArrayLiteral("-");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QByteArray::number(median(values) * scale, 'f', decimals) + " (" + QByteArray::number(*low * scale, 'f', decimals)
           + "-" + QByteArray::number(*high * scale, 'f', decimals) + ")";
}

// Resident kilobytes now ("VmRSS:") or at the peak since the last reset ("VmHWM:").
inline long statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// From here on "VmHWM" counts the peak of what follows.
inline void resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Opens `path` in `document` with its window shown at 1200 x 800 and waits for its
// schema; false (said on standard error) when it did not open within a minute.
inline bool openDocumentWindow(SQLiteDocument& document, const QString& path)
{
    document.setFilePath(path);
    bool loaded = false;
    const QMetaObject::Connection connection =
        QObject::connect(&document, &SQLiteDocument::schemaLoaded, [&loaded] { loaded = true; });
    document.makeWindowControllers();
    const bool opened = waitUntil([&] { return loaded; }, 60000);
    QObject::disconnect(connection);
    if (!opened) {
        std::fprintf(stderr, "the document did not open\n");
        return false;
    }
    document.documentWindow()->resize(1200, 800);
    document.documentWindow()->show();
    return true;
}

} // namespace BenchmarkSupport
