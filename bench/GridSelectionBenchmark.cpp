// Selecting every cell of a 1,000,000 × 5 grid, and painting one screen of it with all
// cells selected against painting it with none: painting asks the selection about each
// cell, which must not depend on how many cells are selected.

#include "BenchmarkSupport.h"
#include "VTResultsTableView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <vector>

namespace {

constexpr int RowCount = 1000000;
constexpr int ColumnCount = 5;
constexpr int PaintRounds = 40;

class NumbersModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : RowCount; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("value %1").arg(qint64(index.row()) * ColumnCount + index.column());
    }
};

// Median milliseconds of painting the table's visible part.
double paintMilliseconds(VTResultsTableView& table)
{
    QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int round = 0; round < PaintRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&image);
        table.viewport()->render(&painter);
        painter.end();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return BenchmarkSupport::median(times);
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();

    NumbersModel model;
    VTResultsTableView table;
    table.setModel(&model);
    table.resize(1000, 700);
    table.show();
    QApplication::processEvents();

    const double unselected = paintMilliseconds(table);

    std::vector<double> selectTimes;
    for (int round = 0; round < 3; ++round) {
        table.deselectAll();
        QElapsedTimer timer;
        timer.start();
        table.selectAll();
        selectTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double selectAll = BenchmarkSupport::median(selectTimes);
    const long residentKb = BenchmarkSupport::statusKilobytes("VmRSS:");
    const double selected = paintMilliseconds(table);

    std::printf("select all of %d x %d cells: %.1f ms (median of 3); resident %.1f MB\n", RowCount, ColumnCount,
                selectAll, double(residentKb) / 1024.0);
    std::printf("paint one screen, no selection: %.2f ms; all %d cells selected: %.2f ms\n", unselected,
                RowCount * ColumnCount, selected);
    std::printf("ratio selected / unselected paint: %.2fx (aim: within 1.5x)\n", selected / unselected);
    std::printf("ratio select all + paint / paint: %.1fx\n", (selectAll + selected) / unselected);
    return 0;
}
