// Sorting a 1,000,000-row result by a text column in the result grid, against its floor:
// the sqlite3 shell running the same SELECT with ORDER BY on that column, its output
// sent to /dev/null. The rows are read through the program's SQLite client into a grid
// first; what is timed is the header's sort (its sort indicator set, as a click on the
// header sets it; Qt 6.4's sortByColumn would sort twice) up to the repainted first screen. Paired A B A B in one process, printing the
// ratio of each pair and their median, minimum and maximum.
//
// Usage: bench_GridSortBenchmark [rounds]   (default 5)

#include "BenchmarkSupport.h"
#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int RowCount = 1000000;
constexpr int TextColumn = 3;
const QString Query = QStringLiteral("SELECT * FROM t ORDER BY s");

double shellMilliseconds(const QString& path)
{
    const double seconds = BenchmarkSupport::shellSeconds(path, Query);
    return seconds < 0 ? -1 : seconds * 1e3;
}

double paintedSortMilliseconds(VTResultSetViewController& grid, Qt::SortOrder order)
{
    VTResultsTableView* table = grid.resultsTableView();
    QElapsedTimer timer;
    timer.start();
    table->horizontalHeader()->setSortIndicator(TextColumn, order);
    QApplication::processEvents();
    QImage screen(table->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    table->viewport()->render(&painter);
    painter.end();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    const int rounds = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 5;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sort.sqlite"));
    // Texts in no order, so that the sort has work to do.
    if (!BenchmarkSupport::createNumberedTable(path, RowCount, QStringLiteral("printf('name %s', lower(hex(randomblob(6))))")))
        return 1;
    if (shellMilliseconds(path) < 0) {
        std::fprintf(stderr, "the sqlite3 shell could not run (install Debian's sqlite3)\n");
        return 1;
    }

    // The rows as the Query tab has them: read by the client into a result set.
    auto db = SQLiteConnection::databaseWithPath(path);
    if (!db->open())
        return 1;
    auto details = std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), db);
    auto client = details->createNewClient();
    VTQueryDetails query;
    query.setTargetQuery(QStringLiteral("SELECT * FROM t"));
    query.setQueryRange(VTRange(0, query.targetQuery().size()));
    auto records = std::make_shared<VTDatabaseResultSetHelper>();
    VTError error;
    client->executeQueryDetails({query}, records, {}, &error);
    if (error.isSet() || !records->resultSets() || records->resultSets()->isEmpty()) {
        std::fprintf(stderr, "the read failed: %s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    const std::shared_ptr<VTDatabaseResultSet> set = records->resultSets()->first();
    set->setFinished(true);

    VTResultSetViewController grid;
    grid.setResultSet(set);
    grid.loadView();
    grid.updateResults(true);
    grid.resize(1000, 600);
    grid.show();
    QApplication::processEvents();

    std::vector<double> ratios;
    std::vector<double> sorts;
    std::vector<double> floors;
    for (int round = 0; round < rounds; ++round) {
        const double floor = shellMilliseconds(path);
        // Every sort starts from the rows in the order they were read (the grid is put
        // back in that order first, untimed); the direction alternates.
        grid.resultsTableView()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        grid.model()->sort(-1, Qt::AscendingOrder);
        QApplication::processEvents();
        if (grid.model()->isSorted()) {
            std::fprintf(stderr, "the grid could not be put back in read order\n");
            return 1;
        }
        const double sort = paintedSortMilliseconds(grid, round % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        if (floor <= 0)
            return 1;
        if (!grid.model()->isSorted()) {
            std::fprintf(stderr, "the header did not sort the grid\n");
            return 1;
        }
        floors.push_back(floor);
        sorts.push_back(sort);
        ratios.push_back(sort / floor);
        std::printf("round %d: sqlite3 ORDER BY > /dev/null %.0f ms, grid sort to first screen %.0f ms: %.2fx\n",
                    round + 1, floor, sort, sort / floor);
    }
    std::printf("sqlite3 %s > /dev/null: median %.0f ms (%.0f-%.0f)\n", qPrintable(Query), BenchmarkSupport::median(floors),
                *std::min_element(floors.begin(), floors.end()), *std::max_element(floors.begin(), floors.end()));
    std::printf("grid sort of %d rows by a text column: median %.0f ms (%.0f-%.0f)\n", RowCount,
                BenchmarkSupport::median(sorts), *std::min_element(sorts.begin(), sorts.end()),
                *std::max_element(sorts.begin(), sorts.end()));
    std::printf("first round: sqlite3 %.0f ms, grid sort %.0f ms: %.2fx\n", floors.front(), sorts.front(), ratios.front());
    std::printf("ratio grid sort / sqlite3 ORDER BY: median %.2fx (%.2f-%.2f; aim: at most 1x)\n",
                BenchmarkSupport::median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
