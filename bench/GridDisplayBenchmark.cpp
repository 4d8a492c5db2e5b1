// A finished result of 1,000,000 rows shown in a result grid: the time from the end of
// the run to the grid's first screen, against the same for a result of 1,000 rows, and
// the resident memory the grid adds beyond the result set itself.

#include "BenchmarkSupport.h"
#include "VTDatabaseResultSet.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<VTDatabaseResultSet> makeResult(qint64 rows)
{
    auto set = std::make_shared<VTDatabaseResultSet>();
    set->setColumnNames(QStringList{"id", "n", "r", "s", "b"});
    VTResultRows data;
    data.reserve(rows);
    const QByteArray blob(16, '\x5a');
    for (qint64 i = 0; i < rows; ++i) {
        const QByteArray text = QStringLiteral("name %1 row").arg(i, 8, 10, QLatin1Char('0')).toLatin1();
        const VTResultRows::Cell cells[5] = {
            {VTResultRows::Cell::Integer, i + 1, 0, nullptr, 0},
            {VTResultRows::Cell::Integer, (i * 7919) % 100003, 0, nullptr, 0},
            {VTResultRows::Cell::Real, 0, double(i) / 3.0, nullptr, 0},
            {VTResultRows::Cell::Latin1Text, 0, 0, text.constData(), text.size()},
            {VTResultRows::Cell::Binary, 0, 0, blob.constData(), blob.size()},
        };
        data.append(cells, 5);
    }
    set->setRows(std::move(data));
    set->setFinished(true);
    return set;
}

struct Shown
{
    double milliseconds = 0;
    long addedKb = 0;
};

// From a finished result to its grid's first painted screen.
Shown showGrid(const std::shared_ptr<VTDatabaseResultSet>& set, std::unique_ptr<VTResultSetViewController>& keep)
{
    QApplication::processEvents();
    const long before = BenchmarkSupport::statusKilobytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    auto grid = std::make_unique<VTResultSetViewController>();
    grid->setResultSet(set);
    grid->loadView();
    grid->updateResults(true);
    grid->resize(1000, 600);
    grid->show();
    QApplication::processEvents();
    QImage screen(grid->resultsTableView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    grid->resultsTableView()->viewport()->render(&painter);
    painter.end();
    Shown shown;
    shown.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    shown.addedKb = BenchmarkSupport::statusKilobytes("VmRSS:") - before;
    keep = std::move(grid);
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();

    std::vector<double> small;
    for (int round = 0; round < 5; ++round) {
        std::unique_ptr<VTResultSetViewController> grid;
        small.push_back(showGrid(makeResult(1000), grid).milliseconds);
    }
    const double smallMs = BenchmarkSupport::median(small);

    const auto large = makeResult(1000000);
    const double resultMb = double(large->rows()->byteSize()) / (1024.0 * 1024.0);
    std::unique_ptr<VTResultSetViewController> grid;
    const Shown shown = showGrid(large, grid);

    // Selecting every cell and sorting a column are what a user does next; not part of the ratio.
    QElapsedTimer timer;
    timer.start();
    grid->model()->sort(3, Qt::DescendingOrder);
    const double sortMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("first screen of a 1,000-row grid: %.1f ms; of a 1,000,000-row grid: %.1f ms\n", smallMs,
                shown.milliseconds);
    std::printf("ratio 1,000,000 rows / 1,000 rows: %.2fx\n", shown.milliseconds / smallMs);
    std::printf("result set: %.1f MB of rows; the grid added %.1f MB resident: %.1f%% extra (aim: under 10%%)\n",
                resultMb, double(shown.addedKb) / 1024.0, 100.0 * double(shown.addedKb) / 1024.0 / resultMb);
    std::printf("sorting the 1,000,000 rows by a text column: %.0f ms\n", sortMs);
    return 0;
}
