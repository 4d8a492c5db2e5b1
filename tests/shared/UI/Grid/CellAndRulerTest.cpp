/*
 * Tests what a grid cell shows and how the row ruler beside the grid behaves. The cell part checks
 * the display form of texts with line breaks, its painting, and which clicks reach the disclosure
 * action. The ruler part checks its width, row selection by press and drag, and the painted
 * highlight. GridHarness supplies the table and sends it mouse events; several tests call
 * processEvents before taking pictures or measuring, so that pending layout and paint work is
 * done. A last test runs random texts through the display form and checks its rules.
 */
#include "GridHarness.h"
#include "TestSupport.h"
#include "VTDisclosureTextFieldCell.h"
#include "VTTableLineNumberRulerView.h"
#include "VTTableResources.h"

#include <QImage>
#include <QPainter>

#include <random>

namespace {

// Counts the pixels of `image` inside `area` that are close to `color`.
int pixelsNear(const QImage& image, const QRect& area, const QColor& color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may be off by up to 23, so light grey, 192 per channel, matches 169 to
            // 215 while black matches 0 to 23, and one pixel cannot count as both.
            if (std::abs(pixel.red() - color.red()) < 24 && std::abs(pixel.green() - color.green()) < 24
                && std::abs(pixel.blue() - color.blue()) < 24)
                ++count;
        }
    }
    return count;
}

} // namespace

TEST(DisclosureCell, TheDisplayFormShowsLineBreaksAsPilcrows)
{
    struct Case
    {
        const char* name;
        QString value;
        QString shown;
        // Indexes of the pilcrows in shown, not in value: in the LF case the line feeds stand at 1
        // and 3, but the pilcrows at 2 and 6, because each break also gains a space on both sides.
        QList<qsizetype> pilcrows;
    };
    const QString pilcrow(VTDisclosureTextFieldCell::Pilcrow);
    const QList<Case> cases{
        {"CR LF", QStringLiteral("a\r\nb"), "a " + pilcrow + " b", {2}},
        {"LF", QStringLiteral("a\nb\nc"), "a " + pilcrow + " b " + pilcrow + " c", {2, 6}},
        {"a lone CR stays", QStringLiteral("a\rb"), QStringLiteral("a\rb"), {}},
        {"a single line break stays", QStringLiteral("\n"), QStringLiteral("\n"), {}},
        {"a single CR LF becomes one line feed", QStringLiteral("\r\n"), QStringLiteral("\n"), {}},
        {"no line break", QStringLiteral("plain"), QStringLiteral("plain"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<qsizetype> pilcrows;
        EXPECT_EQ(VTDisclosureTextFieldCell::newlineDisplayString(c.value, &pilcrows), c.shown);
        EXPECT_EQ(pilcrows, c.pilcrows);
    }
    EXPECT_EQ(VTDisclosureTextFieldCell::newlineDisplayString(QString(5000, QLatin1Char('x'))),
              QString(1000, QLatin1Char('x')));
    // A line break after the first 1,000 characters is never seen.
    EXPECT_EQ(VTDisclosureTextFieldCell::newlineDisplayString(QString(1000, QLatin1Char('x')) + QStringLiteral("\nb")),
              QString(1000, QLatin1Char('x')));
}

TEST(DisclosureCell, ThePilcrowIsGreyAndNullIsGreyOrWhite)
{
    EXPECT_EQ(VTTableResources::primaryKeyColor(), QColor::fromRgbF(0, 125 / 255.0f, 195 / 255.0f, 1));
    EXPECT_EQ(VTTableResources::nullAttributedString().string, QStringLiteral("NULL"));
    EXPECT_EQ(VTTableResources::nullAttributedString().foregroundColor, QColor(Qt::gray));
    EXPECT_EQ(VTTableResources::selectedNullAttributedString().string, QStringLiteral("NULL"));
    EXPECT_EQ(VTTableResources::selectedNullAttributedString().foregroundColor, QColor(Qt::white));

    // Painted: black letters around a light grey pilcrow.
    GridHarness grid(1, {"text"}, [](int, int) { return QVariant(QStringLiteral("WW\nWW")); });
    // A wide column, a 20 point font and 40 pixel rows give the thin strokes enough solid pixels;
    // at small sizes smoothing could leave few near the pure colour.
    grid.table->setColumnWidth(0, 200);
    QFont big = grid.table->font();
    big.setPointSize(20);
    grid.table->setFont(big);
    grid.table->verticalHeader()->setDefaultSectionSize(40);
    QApplication::processEvents();
    const QImage image = grid.table->viewport()->grab().toImage();
    const QRect cell = grid.table->visualRect(grid.model->index(0, 0));
    EXPECT_GT(pixelsNear(image, cell, QColor(Qt::lightGray)), 5);
    EXPECT_GT(pixelsNear(image, cell, QColor(Qt::black)), 5);
}

TEST(DisclosureCell, OnlyTheClickAreaOfAShownButtonTracks)
{
    GridHarness grid(3, {"a", "b"});
    auto* cell = qobject_cast<VTDisclosureTextFieldCell*>(grid.table->itemDelegate());
    ASSERT_TRUE(cell);
    QList<QModelIndex> opened;
    // One cell object serves the whole table, so the callback sets the flag both ways for the
    // index at hand; setting it only for row 1 could leave it on for cells handled later.
    cell->setWillDisplayCell([](VTDisclosureTextFieldCell& c, const QModelIndex& index) {
        c.setShouldDisplayDisclosureIndicator(index.row() == 1);
    });
    cell->setDisclosureAction([&opened](const QModelIndex& index) { opened.append(index); });
    const QRect frame = grid.table->visualRect(grid.model->index(1, 0));
    EXPECT_EQ(VTDisclosureTextFieldCell::disclosureButtonRectForBounds(frame),
              QRect(frame.x() + frame.width() - 14, frame.y() + 2, 12, 12));
    const int right = frame.x() + frame.width();
    const int y = frame.y() + 6;

    // The drawn button covers right - 14 to right - 3, so this point hits it and still opens
    // nothing. The next click, at right - 1, lies beside the drawing and does open it: the click
    // area is not the painted square.
    grid.click(QPoint(right - 13, y));
    EXPECT_TRUE(opened.isEmpty()) << "inside the drawn button, outside its click area";
    grid.click(QPoint(right - 1, y));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), grid.model->index(1, 0));
    // Where no button shows, the same place is an ordinary click.
    const QRect other = grid.table->visualRect(grid.model->index(2, 0));
    grid.click(QPoint(other.x() + other.width() - 1, other.y() + 6));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(grid.table->selectedCells(), (QList<VTRowAndCol>{{2, 0}}));
}

TEST(LineNumberRuler, ItIsAsWideAsTheLargestNumberNeeds)
{
    GridHarness grid(0, {"a", "b"});
    // The ruler installs itself as the table's vertical header, and the table then owns it, so
    // nothing here deletes it.
    auto* ruler = new VTTableLineNumberRulerView(grid.table);
    EXPECT_EQ(grid.table->verticalHeader(), ruler);
    EXPECT_GE(ruler->ruleThickness(), VTTableLineNumberRulerView::MinimumThickness);
    EXPECT_EQ(ruler->ruleThickness(), ruler->requiredThickness());

    // The width follows the digits of the largest number: 9 rows need one digit, 10 and 99 need
    // two. updateLines runs after each change of the row count, before the width is read.
    grid.model->setRows(9);
    ruler->updateLines();
    const int nine = ruler->ruleThickness();
    grid.model->setRows(10);
    ruler->updateLines();
    const int ten = ruler->ruleThickness();
    EXPECT_GT(ten, nine);
    grid.model->setRows(99);
    ruler->updateLines();
    EXPECT_EQ(ruler->ruleThickness(), ten);
    QApplication::processEvents();
    EXPECT_EQ(ruler->width(), ten) << "the table leaves the ruler its width";
}

TEST(LineNumberRuler, ClicksAndDragsSelectWholeRows)
{
    GridHarness grid(12, {"a", "b", "c"});
    auto* ruler = new VTTableLineNumberRulerView(grid.table);
    QApplication::processEvents();
    auto rowY = [&](int row) { return grid.table->rowViewportPosition(row) + grid.table->rowHeight(row) / 2; };
    const int x = ruler->width() / 2;
    // The ruler is a scroll area, so its mouse events go to the viewport and not to the widget
    // itself.
    QWidget* target = ruler->viewport();

    grid.mouse(QEvent::MouseButtonPress, QPoint(x, rowY(5)), Qt::LeftButton, Qt::LeftButton, {}, target);
    EXPECT_EQ(grid.table->selectedRowIndexes(), QList<int>{5});
    grid.mouse(QEvent::MouseMove, QPoint(x, rowY(2)), Qt::NoButton, Qt::LeftButton, {}, target);
    grid.mouse(QEvent::MouseButtonRelease, QPoint(x, rowY(2)), Qt::LeftButton, Qt::NoButton, {}, target);
    EXPECT_EQ(grid.table->selectedRowIndexes(), (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(grid.table->selectedCells(), rectangle(2, 0, 5, 2));
    EXPECT_EQ(ruler->sortedSelectedLineNumbers(), (QSet<qint64>{2, 3, 4, 5}));

    // A Ctrl-click adds a row; a plain click on a highlighted row clears everything.
    grid.mouse(QEvent::MouseButtonPress, QPoint(x, rowY(8)), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier, target);
    EXPECT_EQ(grid.table->selectedRowIndexes(), (QList<int>{2, 3, 4, 5, 8}));
    grid.mouse(QEvent::MouseButtonPress, QPoint(x, rowY(8)), Qt::LeftButton, Qt::LeftButton, {}, target);
    EXPECT_TRUE(grid.table->selectedRowIndexes().isEmpty());
    EXPECT_EQ(grid.table->selectedCellCount(), 0);

    // A cell click clears the highlighted numbers.
    grid.mouse(QEvent::MouseButtonPress, QPoint(x, rowY(1)), Qt::LeftButton, Qt::LeftButton, {}, target);
    EXPECT_FALSE(ruler->sortedSelectedLineNumbers().isEmpty());
    grid.click(grid.cell(0, 0));
    EXPECT_TRUE(ruler->sortedSelectedLineNumbers().isEmpty());

    // Below the last row: nothing, and no drag starts.
    GridHarness few(2, {"a"});
    auto* small = new VTTableLineNumberRulerView(few.table);
    QApplication::processEvents();
    const int below = few.table->viewport()->height() - 4;
    few.mouse(QEvent::MouseButtonPress, QPoint(2, below), Qt::LeftButton, Qt::LeftButton, {}, small->viewport());
    EXPECT_EQ(small->dragSelectionStartLine(), VTTableLineNumberRulerView::NoLine);
    // The move passes over a real row with the button held; it selects nothing because the press
    // recorded no start line.
    few.mouse(QEvent::MouseMove, QPoint(2, 5), Qt::NoButton, Qt::LeftButton, {}, small->viewport());
    EXPECT_EQ(few.table->selectedCellCount(), 0);
}

TEST(LineNumberRuler, HighlightedRowsArePaintedAsOneBlock)
{
    GridHarness grid(6, {"a"});
    auto* ruler = new VTTableLineNumberRulerView(grid.table);
    QApplication::processEvents();
    const QImage plain = ruler->viewport()->grab().toImage();
    ruler->toggleSingleRowHighlight(false, 1);
    ruler->toggleSingleRowHighlight(true, 2);
    QApplication::processEvents();
    const QImage highlighted = ruler->viewport()->grab().toImage();
    const int y = grid.table->rowViewportPosition(2) + 3;
    EXPECT_NE(plain.pixelColor(2, y), highlighted.pixelColor(2, y));
    // Row 4 is outside the highlight and must look exactly as before, so the difference at row 2
    // cannot come from the whole ruler changing colour.
    const int untouched = grid.table->rowViewportPosition(4) + 3;
    EXPECT_EQ(plain.pixelColor(2, untouched), highlighted.pixelColor(2, untouched));
}

TEST(DisclosureCell, RandomTextsKeepTheDisplayFormsPromises)
{
    std::mt19937 random(99);
    // Holds the pilcrow itself, U+00B6, and both halves of a surrogate pair. A pilcrow already in
    // the value must not be reported as a line break, which the count at the end of the loop would
    // reveal.
    const QChar alphabet[] = {QLatin1Char('a'), QLatin1Char('\r'), QLatin1Char('\n'), QChar(0x00B6), QChar(0xD83D),
                              QChar(0xDE00), QLatin1Char(' ')};
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 1);
    std::uniform_int_distribution<int> length(0, 1300);
    for (int round = 0; round < 500; ++round) {
        QString value;
        const int size = round < 20 ? round : length(random);
        for (int i = 0; i < size; ++i)
            value += alphabet[pick(random)];
        QList<qsizetype> pilcrows;
        const QString shown = VTDisclosureTextFieldCell::newlineDisplayString(value, &pilcrows);
        const QString cut = value.left(VTDisclosureTextFieldCell::DisplayLimit);
        // A text that is nothing but one line break stays a line feed. CR LF has two characters
        // until it is folded into one, so the length is tested after folding as well.
        if (cut.size() > 1 && QString(cut).replace(QLatin1String("\r\n"), QLatin1String("\n")).size() > 1) {
            ASSERT_FALSE(shown.contains(QLatin1Char('\n'))) << round;
        }
        // One line break grows to three characters, a space, the pilcrow and a space, so 1,000
        // line feeds give at most 3,000.
        ASSERT_LE(shown.size(), 3 * VTDisclosureTextFieldCell::DisplayLimit);
        for (const qsizetype at : pilcrows) {
            ASSERT_GT(at, 0);
            ASSERT_LT(at + 1, shown.size());
            ASSERT_EQ(shown.at(at), VTDisclosureTextFieldCell::Pilcrow);
            ASSERT_EQ(shown.at(at - 1), QLatin1Char(' '));
            ASSERT_EQ(shown.at(at + 1), QLatin1Char(' '));
        }
        // One pilcrow is expected for each line feed left after folding CR LF: a, CR LF, b, LF
        // gives 2. The factor 0 covers the lone line break, which is shown unchanged and reports
        // none.
        ASSERT_EQ(pilcrows.size(), QString(cut).replace(QLatin1String("\r\n"), QLatin1String("\n")).count(QLatin1Char('\n'))
                                       * (shown.contains(QLatin1Char('\n')) ? 0 : 1));
    }
}
