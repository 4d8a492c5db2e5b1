// Selecting every cell of a 1,000,000 × 5 grid with Ctrl+A: the time of the selection
// itself and the memory it adds (aim: at most 50 ms and 1 MB), then painting one screen
// of it with all cells selected against painting it with none: painting asks the
// selection about each cell, which must not depend on how many cells are selected.

#include "BenchmarkSupport.h"
#include "VTResultsTableView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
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

// Bytes of the heap in use, large blocks (which the allocator maps on their own) included.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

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

    // Ctrl+A as the user presses it, delivered to the table.
    std::vector<double> selectTimes;
    std::vector<double> addedKb;
    for (int round = 0; round < 5; ++round) {
        table.deselectAll();
        QApplication::processEvents();
        const size_t heapBefore = heapInUse();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(&table, &press);
        selectTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        addedKb.push_back((double(heapInUse()) - double(heapBefore)) / 1024.0);
    }
    if (table.selectedCellCount() != qint64(RowCount) * ColumnCount) {
        std::fprintf(stderr, "Ctrl+A selected %lld cells, not %lld\n", table.selectedCellCount(),
                     qint64(RowCount) * ColumnCount);
        return 1;
    }
    const double selectAll = BenchmarkSupport::median(selectTimes);
    const double selected = paintMilliseconds(table);

    std::printf("Ctrl+A selecting %d x %d cells: median %.2f ms (%.2f-%.2f, 5 rounds; aim: at most 50 ms)\n", RowCount,
                ColumnCount, selectAll, *std::min_element(selectTimes.begin(), selectTimes.end()),
                *std::max_element(selectTimes.begin(), selectTimes.end()));
    std::printf("heap added by the selection: median %.1f KB (%.1f-%.1f; aim: at most 1024 KB)\n",
                BenchmarkSupport::median(addedKb), *std::min_element(addedKb.begin(), addedKb.end()),
                *std::max_element(addedKb.begin(), addedKb.end()));
    std::printf("paint one screen, no selection: %.2f ms; all %d cells selected: %.2f ms\n", unselected,
                RowCount * ColumnCount, selected);
    std::printf("ratio selected / unselected paint: %.2fx (aim: within 1.5x)\n", selected / unselected);
    return 0;
}
