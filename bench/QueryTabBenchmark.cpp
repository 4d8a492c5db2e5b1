// SELECT * of a generated 5,000,000-row, 5-column table run through the Query tab of a
// real document window (offscreen unless a display is set), against the sqlite3 shell:
// - the first screen: from Execute until the grid shows its first 50 rows, painted,
//   against the shell printing the first 50 rows of the same SELECT (LIMIT 50);
// - the whole result: from Execute until the run has ended and the grid has every row,
//   against the shell printing every row to /dev/null;
// - the time until the grid has been scrolled through to its last row, and the memory
//   held for the result: the peak growth of the resident size during the first run and
//   the rows' own bytes, each against the raw size of the values (8 bytes a number, the
//   bytes of a text or blob).
// Each paired round runs the shell and the tab in alternating order (A B, then B A) and
// closes the results pane first, so that every run also opens it, as a user's first run
// does. Prints the medians with their ranges (min-max) over the rounds, of the times and
// of the rounds' ratios.
//
// Usage: bench_QueryTabBenchmark [rounds]   (default 4, at least 2)

#include "BenchmarkSupport.h"
#include "QueryTabResultsViewController.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteResultCursor.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTResultSetTableModel.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int RowCount = 5000000;
// The rows of the first screen: what the shell prints for its floor.
constexpr int ScreenRows = 50;

double shellSeconds(const QString& path, const QString& sql = QStringLiteral("SELECT * FROM t"))
{
    return BenchmarkSupport::shellSeconds(path, sql);
}

// The shell printing the first screen of rows.
double shellFirstScreenSeconds(const QString& path)
{
    return shellSeconds(path, QStringLiteral("SELECT * FROM t LIMIT %1").arg(ScreenRows));
}

struct TabRun
{
    double firstScreen = -1; // Execute until the grid shows its first rows
    double available = -1;  // Execute until the grid has every row to show
    double scrolled = -1;   // ... and has been scrolled through to its last row
    long peakAvailable = 0; // peak resident kilobytes until every row is available
    long peakScrolled = 0;  // ... and until the grid has been scrolled through
};

TabRun runTab(SQLiteQueryViewController& tab)
{
    TabRun run;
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
    double firstScreen = -1;
    const bool shown = BenchmarkSupport::waitUntil([&] {
        VTResultSetTableModel* grid = model();
        if (firstScreen < 0 && grid && grid->rowCount() >= ScreenRows) {
            area->resultTableViews().first()->viewport()->repaint();
            firstScreen = double(timer.nsecsElapsed()) / 1e9;
        }
        return finished && grid && grid->availableRowCount() == RowCount;
    }, 600000);
    const double available = double(timer.nsecsElapsed()) / 1e9;
    const long peakAvailable = BenchmarkSupport::statusKilobytes("VmHWM:");
    QObject::disconnect(connection);
    if (!shown)
        return run;

    QTableView* view = area->resultTableViews().first();
    VTResultSetTableModel* grid = model();
    while (grid->canFetchMore(QModelIndex())) {
        grid->fetchMore(QModelIndex());
        view->scrollToBottom();
    }
    QApplication::processEvents();
    const double scrolled = double(timer.nsecsElapsed()) / 1e9;
    if (grid->rowCount() != RowCount)
        return run;
    run.peakScrolled = BenchmarkSupport::statusKilobytes("VmHWM:");
    // Ready for the next run; not part of the time.
    BenchmarkSupport::waitUntil([&] { return tab.executeButton()->isEnabled(); }, 10000);
    run.firstScreen = firstScreen;
    run.available = available;
    run.scrolled = scrolled;
    run.peakAvailable = peakAvailable;
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const int rounds = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 4;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    double rawBytes = 0;
    {
        if (!BenchmarkSupport::createNumberedTable(path, RowCount))
            return 1;
        auto db = SQLiteConnection::databaseWithPath(path);
        if (!db->open())
            return 1;
        auto raw = db->executeQuery(QStringLiteral("SELECT sum(8 + 8 + 8 + length(CAST(s AS BLOB)) + length(b)) FROM t"));
        if (raw && raw->next())
            rawBytes = raw->value(0).toDouble();
        raw.reset();
        db->close();
    }
    if (shellSeconds(path) < 0) {
        std::fprintf(stderr, "the sqlite3 shell could not run (install Debian's sqlite3)\n");
        return 1;
    }

    SQLiteDocument document;
    if (!BenchmarkSupport::openDocumentWindow(document, path))
        return 1;
    document.onQuery();
    SQLiteQueryViewController& tab = *document.queryViewController();
    tab.queryTextView()->setPlainText(QStringLiteral("SELECT * FROM t"));
    // The user sees the window before running anything: its first painting (fonts, styles)
    // is no part of a run.
    document.documentWindow()->repaint();
    BenchmarkSupport::waitUntil([] { return false; }, 500);

    std::vector<double> shellTimes;
    std::vector<double> shellFirstTimes;
    std::vector<double> firstScreenTimes;
    std::vector<double> tabTimes;
    std::vector<double> scrolledTimes;
    std::vector<double> firstRatios;
    std::vector<double> ratios;
    std::vector<double> scrolledRatios;
    double peakBytes = 0;
    double scrolledPeakBytes = 0;
    double rowBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        tab.collapseResults();
        const bool shellFirst = round % 2 == 0;
        double shellFirstScreen = shellFirst ? shellFirstScreenSeconds(path) : 0;
        double shell = shellFirst ? shellSeconds(path) : 0;
        const long residentBefore = BenchmarkSupport::statusKilobytes("VmRSS:");
        BenchmarkSupport::resetPeakResident();
        const TabRun run = runTab(tab);
        if (run.available < 0 || run.firstScreen < 0) {
            std::fprintf(stderr, "the grid did not get every row\n");
            return 1;
        }
        if (round == 0) {
            peakBytes = double(run.peakAvailable - residentBefore) * 1024;
            scrolledPeakBytes = double(run.peakScrolled - residentBefore) * 1024;
            if (const auto sets = tab.resultSetHelper()->resultSets(); sets && !sets->isEmpty())
                rowBytes = double(sets->first()->rows()->byteSize());
        }
        if (!shellFirst) {
            shellFirstScreen = shellFirstScreenSeconds(path);
            shell = shellSeconds(path);
        }
        if (shell < 0 || shellFirstScreen < 0) {
            std::fprintf(stderr, "the sqlite3 shell failed\n");
            return 1;
        }
        shellTimes.push_back(shell);
        shellFirstTimes.push_back(shellFirstScreen);
        firstScreenTimes.push_back(run.firstScreen);
        tabTimes.push_back(run.available);
        scrolledTimes.push_back(run.scrolled);
        firstRatios.push_back(run.firstScreen / shellFirstScreen);
        ratios.push_back(run.available / shell);
        scrolledRatios.push_back(run.scrolled / shell);
    }
    document.close();

    using BenchmarkSupport::medianRange;
    std::printf("rows: %d, raw value data: %.1f MB; %d paired rounds; medians (min-max)\n", RowCount, rawBytes / 1e6,
                rounds);
    std::printf("first screen (%d rows): sqlite3 shell %s ms; query tab %s ms; ratio %sx "
                "(aim: at most 2x and under 100 ms)\n",
                ScreenRows, medianRange(shellFirstTimes, 1000, 1).constData(),
                medianRange(firstScreenTimes, 1000, 1).constData(), medianRange(firstRatios, 1, 2).constData());
    std::printf("every row: sqlite3 shell to /dev/null %s s; query tab, run ended with every row in the grid %s s; "
                "ratio %sx\n",
                medianRange(shellTimes).constData(), medianRange(tabTimes).constData(),
                medianRange(ratios, 1, 2).constData());
    std::printf("query tab, grid scrolled to its last row: %s s (ratio %sx)\n", medianRange(scrolledTimes).constData(),
                medianRange(scrolledRatios, 1, 2).constData());
    std::printf("memory for the result, first run: peak resident growth until every row is in the grid %.1f MB "
                "(%.2fx the raw values, aim: at most 1.5x); the rows hold %.1f MB (%.2fx)\n",
                peakBytes / 1e6, peakBytes / rawBytes, rowBytes / 1e6, rowBytes / rawBytes);
    std::printf("peak resident growth until the grid has been scrolled to its last row: %.1f MB (%.2fx)\n",
                scrolledPeakBytes / 1e6, scrolledPeakBytes / rawBytes);
    return 0;
}
