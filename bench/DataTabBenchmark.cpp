// A generated table of 1,000,000 rows and 5 columns shown in the Data tab, as a user
// shows it by choosing the table, in paired rounds (the floors and the tab in alternating
// order, A B then B A):
// - the first screen: from asking for the rows until the grid shows a screen of them,
//   painted, against a bare sqlite3_step loop that reads one screen of rows (prepare,
//   step and touch every value of the first rows, finalize);
// - the full read: until the tab has shown every row, against a bare sqlite3_step loop
//   over every row;
// and the resident memory the tab adds against the table's size on disk. Prints the
// medians with their ranges (min-max) over the rounds, of the times and of the rounds'
// ratios.
//
// Usage: bench_DataTabBenchmark [rounds]   (default 6, at least 2)

#include "BenchmarkSupport.h"
#include "EventPump.h"
#include "SQLiteConnection.h"
#include "SQLiteConnectionTestAccess.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteResultCursor.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int RowCount = 1000000;

// Every value of the first `rows` rows (all rows when negative), read and touched, nothing
// kept.
double stepLoopSeconds(sqlite3* db, qint64 rows = -1)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &statement, nullptr);
    const int columns = sqlite3_column_count(statement);
    qint64 checksum = 0;
    qint64 read = 0;
    while ((rows < 0 || read < rows) && sqlite3_step(statement) == SQLITE_ROW) {
        ++read;
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                checksum += sqlite3_column_int64(statement, column);
                break;
            case SQLITE_FLOAT:
                checksum += qint64(sqlite3_column_double(statement, column));
                break;
            case SQLITE_TEXT:
                checksum += sqlite3_column_bytes(statement, column) > 0 ? sqlite3_column_text(statement, column)[0] : 0;
                break;
            case SQLITE_BLOB:
                checksum += sqlite3_column_bytes(statement, column);
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(statement);
    if (checksum == 42)
        std::puts("");
    return double(timer.nsecsElapsed()) / 1e9;
}

// The rows a screen of the grid shows.
int screenRows(VTResultsTableView* table)
{
    const int height = std::max(1, table->verticalHeader()->defaultSectionSize());
    return std::max(1, table->viewport()->height() / height + 1);
}

struct TabRead
{
    double firstScreen = -1;
    double full = -1;
};

// Chooses another table and then `t`, as the tree does, and reads it.
TabRead readTable(SQLiteDocument& document, SQLiteDataViewController& tab, int screen)
{
    TabRead read;
    int shown = 0;
    const QMetaObject::Connection connection =
        QObject::connect(&tab, &SQLiteDataViewController::rowsShown, [&shown](bool) { ++shown; });
    tab.setTable(nullptr);
    tab.reloadData(false);
    QApplication::processEvents();
    VTResultsTableView* table = tab.grid()->resultsTableView();
    QElapsedTimer timer;
    timer.start();
    tab.setTable(document.tableFromTableName(QStringLiteral("t")));
    tab.reloadData(true);
    const bool done = BenchmarkSupport::waitUntil([&] {
        if (read.firstScreen < 0 && tab.grid()->model()->rowCount() >= screen) {
            table->viewport()->repaint();
            read.firstScreen = double(timer.nsecsElapsed()) / 1e9;
        }
        return shown > 0;
    }, 600000);
    table->viewport()->repaint();
    if (done)
        read.full = double(timer.nsecsElapsed()) / 1e9;
    QObject::disconnect(connection);
    return read;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const int rounds = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 6;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    if (!BenchmarkSupport::createNumberedTable(path, RowCount))
        return 1;
    const double fileMb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);

    SQLiteDocument document;
    if (!BenchmarkSupport::openDocumentWindow(document, path))
        return 1;
    document.onData();
    // The row count of the tree reads the table too: let it finish first.
    TestSupport::pumpEvents(2000);
    SQLiteDataViewController& tab = *document.dataViewController();
    sqlite3* handle = SQLiteConnectionTestAccess::handle(*document.database());
    const int screen = screenRows(tab.grid()->resultsTableView());

    std::vector<double> screenFloors;
    std::vector<double> fullFloors;
    std::vector<double> firstScreens;
    std::vector<double> fullReads;
    std::vector<double> screenRatios;
    std::vector<double> fullRatios;
    double addedMb = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool floorFirst = round % 2 == 0;
        double screenFloor = floorFirst ? stepLoopSeconds(handle, screen) : 0;
        double fullFloor = floorFirst ? stepLoopSeconds(handle) : 0;
        const long before = BenchmarkSupport::statusKilobytes("VmRSS:");
        const TabRead read = readTable(document, tab, screen);
        if (read.full < 0 || read.firstScreen < 0) {
            std::fprintf(stderr, "the rows were not shown\n");
            return 1;
        }
        if (round == 0)
            addedMb = double(BenchmarkSupport::statusKilobytes("VmRSS:") - before) / 1024.0;
        if (tab.grid()->model()->availableRowCount() != RowCount) {
            std::fprintf(stderr, "the tab has %lld rows\n", qint64(tab.grid()->model()->availableRowCount()));
            return 1;
        }
        if (!floorFirst) {
            screenFloor = stepLoopSeconds(handle, screen);
            fullFloor = stepLoopSeconds(handle);
        }
        screenFloors.push_back(screenFloor);
        fullFloors.push_back(fullFloor);
        firstScreens.push_back(read.firstScreen);
        fullReads.push_back(read.full);
        screenRatios.push_back(read.firstScreen / screenFloor);
        fullRatios.push_back(read.full / fullFloor);
    }
    using BenchmarkSupport::medianRange;
    std::printf("rows: %d; %d paired rounds; medians (min-max)\n", RowCount, rounds);
    std::printf("first screen (%d rows): step loop over one screen %s ms; Data tab %s ms (aim: under 100 ms); "
                "ratio %sx\n",
                screen, medianRange(screenFloors, 1000, 2).constData(), medianRange(firstScreens, 1000, 1).constData(),
                medianRange(screenRatios, 1, 0).constData());
    std::printf("every row: bare step loop %s s; Data tab %s s; ratio %sx (aim: at most 1.3x)\n",
                medianRange(fullFloors).constData(), medianRange(fullReads).constData(),
                medianRange(fullRatios, 1, 2).constData());
    std::printf("table file %.1f MB; the tab added %.1f MB resident: %.2fx the file (aim: within 1.5x)\n", fileMb,
                addedMb, addedMb / fileMb);
    document.close();
    return 0;
}
