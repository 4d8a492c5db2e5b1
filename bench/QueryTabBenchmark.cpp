// SELECT * of a generated 1,000,000-row, 5-column table run through the Query tab of a
// real document window (offscreen unless a display is set), from Execute until the
// grid has every row to show, against the sqlite3 shell printing the same rows to
// /dev/null. Prints the wall-clock times, best of a few runs each, and their ratio;
// also the time until the grid has been scrolled through to its last row.

#include "EventPump.h"
#include "QueryTabResultsViewController.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteQueryViewController.h"
#include "VTResultSetTableModel.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

using TestSupport::pumpUntil;

namespace {

constexpr int RowCount = 1000000;
constexpr int Repeats = 3;

// Seconds for the shell to print every row to /dev/null; negative when it cannot run.
double shellSeconds(const QString& path)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, QStringLiteral("SELECT * FROM t")});
    if (!shell.waitForFinished(600000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

struct TabTimes
{
    double available = 0; // Execute until the grid has every row to show
    double scrolled = 0;  // ... and has been scrolled through to its last row
};

TabTimes tabSeconds(SQLiteQueryViewController& tab)
{
    TabTimes times;
    bool finished = false;
    const QMetaObject::Connection connection =
        QObject::connect(&tab, &SQLiteQueryViewController::executionFinished, [&finished] { finished = true; });
    QueryTabResultsViewController* area = tab.queryTabResultsViewController();
    auto model = [area]() -> VTResultSetTableModel* {
        const QList<QTableView*> grids = area->resultTableViews();
        return grids.isEmpty() ? nullptr : qobject_cast<VTResultSetTableModel*>(grids.first()->model());
    };

    QElapsedTimer timer;
    timer.start();
    tab.onExecute();
    const bool shown = pumpUntil([&] {
        VTResultSetTableModel* grid = model();
        return finished && grid && grid->availableRowCount() == RowCount;
    }, 600000);
    times.available = double(timer.nsecsElapsed()) / 1e9;
    QObject::disconnect(connection);
    if (!shown)
        return {-1, -1};

    QTableView* view = area->resultTableViews().first();
    VTResultSetTableModel* grid = model();
    while (grid->canFetchMore(QModelIndex())) {
        grid->fetchMore(QModelIndex());
        view->scrollToBottom();
    }
    QApplication::processEvents();
    times.scrolled = double(timer.nsecsElapsed()) / 1e9;
    if (grid->rowCount() != RowCount)
        return {-1, -1};
    pumpUntil([&] { return tab.executeButton()->isEnabled(); }, 10000);
    return times;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("Veltrano-bench-%1").arg(QCoreApplication::applicationPid()));
    QApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    {
        auto db = SQLiteConnection::databaseWithPath(path);
        VTError error;
        if (!db->open()
            || !db->executeBatch(
                QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BLOB);"
                               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                               "INSERT INTO t SELECT x, x * 7919 % 100003, x / 3.0, printf('name %08d row', x), "
                               "randomblob(16) FROM c;")
                    .arg(RowCount),
                &error)) {
            std::fprintf(stderr, "setup failed: %s\n", qPrintable(error.localizedDescription()));
            return 1;
        }
        db->close();
    }
    if (shellSeconds(path) < 0) {
        std::fprintf(stderr, "the sqlite3 shell could not run (install Debian's sqlite3)\n");
        return 1;
    }

    SQLiteDocument document;
    document.setFilePath(path);
    bool loaded = false;
    QObject::connect(&document, &SQLiteDocument::schemaLoaded, [&loaded] { loaded = true; });
    document.makeWindowControllers();
    if (!pumpUntil([&] { return loaded; }, 60000)) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    document.documentWindow()->resize(1200, 800);
    document.documentWindow()->show();
    document.onQuery();
    SQLiteQueryViewController& tab = *document.queryViewController();
    TestSupport::pumpEvents(300);
    tab.expandResults();
    tab.queryTextView()->setPlainText(QStringLiteral("SELECT * FROM t"));

    double shellBest = std::numeric_limits<double>::max();
    TabTimes tabBest{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    for (int i = 0; i < Repeats; ++i) {
        shellBest = std::min(shellBest, shellSeconds(path));
        const TabTimes times = tabSeconds(tab);
        if (times.available < 0) {
            std::fprintf(stderr, "the grid did not get every row\n");
            return 1;
        }
        tabBest.available = std::min(tabBest.available, times.available);
        tabBest.scrolled = std::min(tabBest.scrolled, times.scrolled);
    }
    document.close();

    std::printf("rows: %d\n", RowCount);
    std::printf("sqlite3 shell to /dev/null: %.3f s\n", shellBest);
    std::printf("query tab, every row in the grid: %.3f s (ratio %.2fx)\n", tabBest.available,
                tabBest.available / shellBest);
    std::printf("query tab, grid scrolled to its last row: %.3f s (ratio %.2fx)\n", tabBest.scrolled,
                tabBest.scrolled / shellBest);
    return 0;
}
