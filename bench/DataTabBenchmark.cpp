// A generated table of 1,000,000 rows and 5 columns shown in the Data tab: the time from
// asking for the rows to their first screen, against a bare sqlite3_step loop over the
// same table, and the resident memory the tab adds against the table's size on disk.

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
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int RowCount = 1000000;

// Every value of every row, read and touched, nothing kept.
double stepLoopSeconds(sqlite3* db)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &statement, nullptr);
    const int columns = sqlite3_column_count(statement);
    qint64 checksum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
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

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    if (!BenchmarkSupport::createNumberedTable(path, RowCount))
        return 1;
    const double fileMb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);

    SQLiteDocument document;
    document.setFilePath(path);
    bool loaded = false;
    QObject::connect(&document, &SQLiteDocument::schemaLoaded, [&loaded] { loaded = true; });
    document.makeWindowControllers();
    if (!TestSupport::pumpUntil([&] { return loaded; }, 60000)) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    document.documentWindow()->resize(1200, 800);
    document.documentWindow()->show();
    document.onData();
    // The row count of the tree reads the table too: let it finish first.
    TestSupport::pumpEvents(2000);
    SQLiteDataViewController& tab = *document.dataViewController();
    sqlite3* handle = SQLiteConnectionTestAccess::handle(*document.database());

    std::vector<double> floors;
    std::vector<double> tabTimes;
    double addedMb = 0;
    for (int round = 0; round < 3; ++round) {
        floors.push_back(stepLoopSeconds(handle));
        const long before = BenchmarkSupport::statusKilobytes("VmRSS:");
        int shown = 0;
        const QMetaObject::Connection connection =
            QObject::connect(&tab, &SQLiteDataViewController::rowsShown, [&shown](bool) { ++shown; });
        QElapsedTimer timer;
        timer.start();
        if (round == 0)
            tab.setTable(document.tableFromTableName(QStringLiteral("t")));
        tab.reloadData(round == 0);
        if (!TestSupport::pumpUntil([&] { return shown > 0; }, 120000)) {
            std::fprintf(stderr, "the rows were not shown\n");
            return 1;
        }
        tab.grid()->resultsTableView()->viewport()->repaint();
        tabTimes.push_back(double(timer.nsecsElapsed()) / 1e9);
        QObject::disconnect(connection);
        if (round == 0)
            addedMb = double(BenchmarkSupport::statusKilobytes("VmRSS:") - before) / 1024.0;
        if (tab.grid()->model()->availableRowCount() != RowCount) {
            std::fprintf(stderr, "the tab has %lld rows\n", qint64(tab.grid()->model()->availableRowCount()));
            return 1;
        }
    }
    const double floor = BenchmarkSupport::median(floors);
    const double shown = BenchmarkSupport::median(tabTimes);
    std::printf("bare sqlite3_step loop: %.3f s; Data tab read to first screen: %.3f s (median of 3)\n", floor, shown);
    std::printf("ratio Data tab / step loop: %.2fx (aim: within 2x)\n", shown / floor);
    std::printf("table file %.1f MB; the tab added %.1f MB resident: %.2fx the file (aim: within 1.5x)\n", fileMb,
                addedMb, addedMb / fileMb);
    document.close();
    return 0;
}
