/*
 * Checks what the table's copy commands put on the system clipboard: delimited text, SQL inserts
 * row by row or in batches, and a large copy finished in the background. The tests on a
 * GridHarness select cells with simulated clicks or selectAll, run a copy and compare the
 * clipboard text; the last test calls the text writer directly, with no table. The whole process
 * shares one clipboard, so the test that expects it unchanged first puts a known text there.
 * Expected texts are exact, which makes separators, line ends and quoting part of what is checked.
 */
#include "GridHarness.h"
#include "SQLCopyAsInsertHelper.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

QString clipboardText()
{
    // The clipboard outlives a test, so this returns whatever was put there last, even by an
    // earlier test.
    return QGuiApplication::clipboard()->text();
}

// A 2 by 2 grid x, y: a, b / c, NULL.
QVariant twoByTwo(int row, int column)
{
    // An invalid QVariant plays SQL NULL, and the copies are expected to write it as the word
    // NULL. Row and column index the array unchecked, so both must be 0 or 1.
    static const QVariant values[2][2] = {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QVariant()}};
    return values[row][column];
}

} // namespace

TEST(CopyPasteTable, DelimitedCopiesFollowTheWritersRules)
{
    struct Case
    {
        const char* name;
        // Left empty, row 0 comes from twoByTwo as row 1 does. When given, it needs a value for
        // both columns, since the shown table can ask for either and at() requires a valid index.
        QList<QVariant> row0; // values of row 0 by column
        // No cell may appear twice: a second Ctrl-click on it would remove it again.
        QList<VTRowAndCol> cells; // selected with Ctrl-clicks
        bool headers;
        QChar separator;
        QString expected;
    };
    const QStringList headers{"x", "y"};
    // In the third case row 0 has columns 0 and 1 but row 1 only column 1, so a blank line and a
    // new header line, y, come before NULL. In the fourth both rows hold column 1 alone and share
    // one header. Quoting depends on the column count: 1,5 is quoted only when another column is
    // copied with it, while a line break is quoted even in a single column, where it would
    // otherwise read as two rows.
    const QList<Case> cases{
        {"a 2 by 2 selection with headers", {}, rectangle(0, 0, 1, 1), true, ',', "x,y\na,b\nc,NULL"},
        {"without headers", {}, rectangle(0, 0, 1, 1), false, ',', "a,b\nc,NULL"},
        {"a row of other columns gets its own header line", {}, {{0, 0}, {0, 1}, {1, 1}}, true, ',', "x,y\na,b\n\ny\nNULL"},
        {"rows of the same columns share one header line", {}, {{0, 1}, {1, 1}}, true, ',', "y\nb\nNULL"},
        {"one column: commas and quotes stay bare", {"1,5 \"in\"", "b"}, {{0, 0}}, false, ',', "1,5 \"in\""},
        {"one column: a line break is quoted", {"one\ntwo", "b"}, {{0, 0}}, false, ',', "\"one\ntwo\""},
        {"columns: a comma is quoted", {"1,5", "b"}, {{0, 0}, {0, 1}}, false, ',', "\"1,5\",b"},
        {"TSV keeps a leading empty field and trailing blanks", {"", "tail  "}, {{0, 0}, {0, 1}}, false, '\t', "\ttail  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QVariant> row0 = c.row0;
        // A new grid for each case keeps an earlier selection from leaking in.
        GridHarness grid(2, headers, [row0](int row, int column) {
            return row == 0 && !row0.isEmpty() ? row0.at(column) : twoByTwo(row, column);
        });
        for (const VTRowAndCol& cell : c.cells)
            grid.click(grid.cell(int(cell.row()), int(cell.col())), Qt::ControlModifier);
        // Stops here if a click missed its cell, so that a wrong selection is not reported as
        // wrong text.
        ASSERT_EQ(grid.table->selectedCellCount(), c.cells.size());
        EXPECT_EQ(grid.table->copySelectionWithHeaders(c.headers, c.separator), VTCopyPasteTableView::CopyOutcome::Copied);
        EXPECT_EQ(clipboardText(), c.expected);
    }
}

TEST(CopyPasteTable, TheNoticeFollowsOnlyACopyThatPutText)
{
    GridHarness grid(2, {"x", "y"}, twoByTwo);
    QSignalSpy notices(grid.table, &VTCopyPasteTableView::copyNoticeDelivered);
    QSignalSpy failures(grid.table, &VTCopyPasteTableView::copyFailed);
    // A marker: a copy that should do nothing but cleared the clipboard would be caught by it as
    // well.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Nothing selected: no text, no notice; the clipboard keeps what it had.
    grid.table->copy();
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(notices.count(), 0);

    // No source of values: the copy fails, says so and leaves the clipboard alone.
    grid.click(grid.cell(0, 0));
    // The table reads its values through this delegate, so the selected cell now has no source.
    grid.table->setTableCopyPasteDelegate(nullptr);
    grid.table->copy();
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(notices.count(), 0);
    // One failure over both copies, because copying an empty selection does not count as one.
    // ASSERT is needed since first() below requires an entry.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_FALSE(failures.first().first().toString().isEmpty());
    EXPECT_FALSE(grid.table->isCopying()) << "the gate is free again";

    // A copy after those works, and Ctrl+C is the same command.
    grid.table->setTableCopyPasteDelegate(&grid.delegate);
    // The anchor is still (0, 0) from the click before the failed copy, so Shift extends the
    // selection to all four cells.
    grid.click(grid.cell(1, 1), Qt::ShiftModifier);
    QTest::keyClick(grid.table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), QStringLiteral("a,b\nc,NULL"));
    EXPECT_EQ(notices.count(), 1);
}

TEST(CopyPasteTable, InsertCopiesQuoteNamesAndKeepLineBreaks)
{
    // The ids are strings, and the test delegate puts every valid value in single quotes, so row 0
    // gives '1'. The missing note in row 1 must come out as a bare NULL.
    GridHarness grid(2, {"id", "the note"}, [](int row, int column) {
        if (column == 0)
            return QVariant(QString::number(row + 1));
        return row == 0 ? QVariant(QStringLiteral("it's\r\ntwo lines")) : QVariant();
    });
    grid.table->selectAll();
    EXPECT_EQ(grid.table->copySelectionAsSQLInserts(QStringLiteral("my table"), false),
              VTCopyPasteTableView::CopyOutcome::Copied);
    // The apostrophe is doubled, and the CRLF inside the note survives although CRLF also
    // separates the statements. Nothing follows the last semicolon.
    EXPECT_EQ(clipboardText(),
              QStringLiteral("INSERT INTO \"my table\" (\"id\", \"the note\") VALUES ('1', 'it''s\r\ntwo lines');\r\n"
                             "INSERT INTO \"my table\" (\"id\", \"the note\") VALUES ('2', NULL);"));
    grid.click(grid.cell(1, 0));
    // Without a table name an unquoted placeholder takes its place, while the column name keeps
    // its quotes. Only the selected column is listed.
    grid.table->copySelectionAsSQLInserts(QString(), false);
    EXPECT_EQ(clipboardText(), QStringLiteral("INSERT INTO <TABLE> (\"id\") VALUES ('2');"));
}

TEST(CopyPasteTable, ABatchCopyOfTwoThousandFiveHundredRowsMakesThreeBatches)
{
    GridHarness grid(2500, {"id"}, [](int row, int) { return QVariant(QString::number(row)); });
    grid.table->selectAll();
    SQLCopyAsInsertHelper helper;
    // This has to be set before the copy, because the delegate hands back whatever batchText holds
    // when the table asks for a batch. The reader receives row then column, while the delegate
    // method it calls takes the column first.
    grid.delegate.batchText = helper.generateBatchInsertStatement(
        grid.table->selectedCells(), QString(), grid.table->headerNames(),
        [&](qint64 row, qint64 col) {
            return grid.delegate.tableViewCopyAsInsertValueForTableColumnIndex(grid.table, col, quint64(row));
        });
    EXPECT_EQ(grid.table->copySelectionAsSQLInserts(QString(), true), VTCopyPasteTableView::CopyOutcome::Copied);
    const QString text = clipboardText();
    // A batch holds 1000 rows: 0 to 999, 1000 to 1999, and the remaining 500 from 2000 to 2499.
    // The column name is unquoted here, unlike in the row by row inserts.
    EXPECT_EQ(text.count(QStringLiteral("INSERT INTO <TABLE> (id) VALUES\r\n")), 3);
    EXPECT_TRUE(text.startsWith(QStringLiteral("-- Insert batch #1\r\nINSERT INTO <TABLE> (id) VALUES\r\n('0'),\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("('999');\r\n\r\n-- Insert batch #2\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("('1999');\r\n\r\n-- Insert batch #3\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("('2498'),\r\n('2499');")));
}

TEST(CopyPasteTable, AMillionCellsAreCopiedOnAQueueAndASecondCopyIsDropped)
{
    // 200000 rows of 5 columns make exactly 1000000 cells. Each value is its cell's row-major
    // number, so the last is 199999 * 5 + 4 = 999999 and a misplaced row changes the text.
    GridHarness grid(200000, {"a", "b", "c", "d", "e"}, [](int row, int column) { return QVariant(row * 5 + column); });
    QSignalSpy finished(grid.table, &VTCopyPasteTableView::backgroundCopyFinished);
    QSignalSpy notices(grid.table, &VTCopyPasteTableView::copyNoticeDelivered);
    grid.table->selectAll();
    ASSERT_EQ(grid.table->selectedCellCount(), 1000000);
    grid.table->copy();
    EXPECT_TRUE(grid.table->isCopying()) << "the copy runs in the background";
    EXPECT_EQ(grid.table->copySelectionWithHeaders(false, QLatin1Char(',')), VTCopyPasteTableView::CopyOutcome::Dropped);
    grid.table->copy();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return finished.count() > 0; }));
    // Gives a second copy, had it been queued instead of dropped, time to finish and raise the
    // count to 2.
    TestSupport::pumpEvents(50);
    EXPECT_EQ(finished.count(), 1) << "the second Copy was dropped";
    EXPECT_EQ(finished.first().first().value<VTCopyPasteTableView::CopyOutcome>(),
              VTCopyPasteTableView::CopyOutcome::Copied);
    EXPECT_EQ(notices.count(), 1);
    const QString text = clipboardText();
    // Breaks stand between rows only, so 200000 rows have 199999 of them.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 199999);
    EXPECT_TRUE(text.startsWith(QStringLiteral("0,1,2,3,4\n5,6,7,8,9\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("999995,999996,999997,999998,999999")));

    // One cell fewer stays on the main thread: the text is there when copy returns.
    grid.click(grid.cell(0, 0), Qt::ControlModifier);
    // The Ctrl-click took (0, 0) out of the full selection, which is why the first line below
    // starts with 1.
    ASSERT_EQ(grid.table->selectedCellCount(), 999999);
    grid.table->copy();
    EXPECT_FALSE(grid.table->isCopying());
    EXPECT_TRUE(clipboardText().startsWith(QStringLiteral("1,2,3,4\n5,6,7,8,9\n")));
    // A copy done on the main thread does not emit backgroundCopyFinished, so the count stays
    // where the large copy left it.
    EXPECT_EQ(finished.count(), 1);
}

// The rows are read a block at a time over the cores while the block before is written:
// every row lands in its place, and a value that cannot be read stops the copy with its
// reason, wherever it lies (in the first block, a later one, the last partial one).
TEST(CopyPasteTable, BlocksOfRowsAreWrittenInOrderAndAFailedReadStopsTheCopy)
{
    constexpr qint64 Rows = 40000;
    VTCellRangeSet cells;
    cells.addRange({0, 0, Rows - 1, 1});
    // This reader takes the column first, the reverse of the model's value functions. Row 3 gives
    // 6 and 7; no value occurs twice, so a swapped or lost row shows.
    const auto reader = [](qint64 column, qint64 row) { return QVariant(row * 2 + column); };
    const VTCopyPasteTableView::DelimitedText copied =
        VTCopyPasteTableView::delimitedText(cells, false, QLatin1Char(','), {}, reader);
    ASSERT_TRUE(copied.text.has_value()) << copied.error.toStdString();
    QStringList expected;
    for (qint64 row = 0; row < Rows; ++row)
        expected << QStringLiteral("%1,%2").arg(row * 2).arg(row * 2 + 1);
    EXPECT_EQ(*copied.text, expected.join(QLatin1Char('\n')));

    for (const qint64 failing : {qint64(5), qint64(20000), Rows - 1}) {
        const auto failingReader = [failing](qint64 column, qint64 row) {
            // Column 0 of the failing row can still be read, so the failure falls in the middle of
            // a row.
            if (row == failing && column == 1)
                throw std::runtime_error("disk I/O error");
            return QVariant(row);
        };
        const VTCopyPasteTableView::DelimitedText failed =
            VTCopyPasteTableView::delimitedText(cells, false, QLatin1Char(','), {}, failingReader);
        // There is no partial text: rows that were read well are given up too, and the exception's
        // message comes back behind a fixed prefix.
        EXPECT_FALSE(failed.text.has_value()) << failing;
        EXPECT_EQ(failed.error, QStringLiteral("A value could not be read: disk I/O error")) << failing;
    }
}
