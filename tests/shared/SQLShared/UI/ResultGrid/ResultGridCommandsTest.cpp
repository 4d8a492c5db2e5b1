/*
 * Drives the result grid's commands over in-memory result sets: the context menu, selecting,
 * copying, exporting, finding, highlighting and filtering. Many tests build a KeyedGrid on the
 * rows of fruit(), act through clicks, keys or controller calls, and read the outcome from the
 * table, the clipboard, the log or the exported rows. Exports started through the controller are
 * followed by a wait for their signal or alert, because they finish through the event loop. The
 * find and filter bars share one container above the table, so their tests also measure the
 * table's height before, during and after.
 */
#include "AlertTestSupport.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "ResultGridFixture.h"
#include "VTError.h"
#include "VTFilePanel.h"
#include "VTFilterPredicateEditor.h"
#include "VTFilterTableViewController.h"
#include "VTSearchTableViewController.h"
#include "VTSearchWrappedBezelController.h"
#include "VTTableLineNumberRulerView.h"
#include "VTUndecodedText.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace ResultGridFixture;

namespace {

using Format = VTResultSetExport::Format;

// The expected texts below depend on these values. Two names contain "apple" in different cases,
// row 1 has no name and row 2 no amount, and the amounts mix a real with integers, so matching,
// NULL handling and number comparison all have something to work on.
QList<QVariantList> fruit()
{
    return {{qint64(1), QStringLiteral("Apple"), 2.5},
            {qint64(2), QVariant(), qint64(7)},
            {qint64(3), QStringLiteral("pineapple"), QVariant()},
            {qint64(4), QStringLiteral("Cherry"), qint64(30)}};
}

// A grid whose first column is its table's key, so that its row items may be enabled.
struct KeyedGrid : Grid
{
    // The helper names id as the key column, and the call in the body reports the keys of
    // main.fruit as loaded, so a test can use the row items right after construction.
    explicit KeyedGrid(QList<QVariantList> rows = fruit())
        : Grid(record({"id", "name", "amount"}, rows), std::make_shared<KeyedHelper>(QStringList{"id"}))
    {
        controller.loadedPrimaryKeysForTable(QStringLiteral("fruit"), QStringLiteral("main"));
    }
};

// An exporter that keeps what it was handed and writes one line a row.
struct RecordingExporter
{
    // The returned function writes into this object, so the recorder has to outlive the export.
    // Tests keep it on their stack and read its fields once the export has finished.
    VTResultSetExport::RowExporter exporter()
    {
        return [this](const VTResultSetExport::Rows& rows, const QStringList& names, const QString& path,
                      const VTResultSetExport::Progress& progress, VTError* error) {
            headers = names;
            for (qsizetype i = 0; i < rows.count; ++i) {
                written.append(rows.row(i));
                // The share is counted after each row: four rows report 25, 50, 75 and 100. With
                // no rows the loop does not run, so nothing is divided by zero.
                progress(100.0 * double(i + 1) / double(rows.count));
            }
            // A wanted failure comes after the rows were recorded but before the file is opened,
            // so no file is left behind. The caller may pass no error object.
            if (failWith) {
                if (error)
                    *error = VTError(QStringLiteral("test"), 1, *failWith);
                return false;
            }
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("rows\n") == 5;
        };
    }

    QStringList headers;
    QList<QVariantList> written;
    // Unset means success; a text makes the export fail with that text as its message.
    std::optional<QString> failWith;
};

// A filter row: column title, operator title, value text.
struct Condition
{
    QString column;
    QString op;
    QString value;
};

// Opens the grid's filter bar, fills its rows with `conditions` and presses Apply.
void applyFilter(Grid& grid, const QList<Condition>& conditions)
{
    // Goes through the real bar, so the conditions take the same path as typed ones. Nothing is
    // filtered until the click on Apply at the end.
    grid.controller.hostFilterBar();
    VTFilterTableViewController* bar = grid.controller.filterController();
    ASSERT_NE(bar, nullptr);
    VTFilterPredicateEditor* editor = bar->predicateEditor();
    for (qsizetype i = 0; i < conditions.size(); ++i) {
        const int row = int(i) + 1; // below the compound row
        // A new bar already has one condition row, at 1. The first condition therefore uses it,
        // and a second one, for row 2, finds just two rows and adds its own.
        if (row >= editor->numberOfRows())
            editor->addRow();
        ASSERT_TRUE(editor->selectColumn(row, conditions.at(i).column)) << conditions.at(i).column.toStdString();
        ASSERT_TRUE(editor->selectOperator(row, conditions.at(i).op)) << conditions.at(i).op.toStdString();
        editor->setValueText(row, conditions.at(i).value);
    }
    QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
}

// Neither bar above the table: the table has its whole height back, and the focus.
void expectNoBar(const Grid& grid, int fullHeight)
{
    // The caller measures fullHeight before any bar is opened. The focus check holds only in an
    // active window, which is why the callers make the grid's window the active one at their
    // start.
    EXPECT_FALSE(grid.controller.sfContainerView()->isVisible());
    EXPECT_FALSE(grid.controller.filterAndSearchHorizontalLine()->isVisible());
    EXPECT_EQ(grid.table()->height(), fullHeight);
    EXPECT_TRUE(grid.table()->hasFocus());
}

// The first column of the rows the view shows, joined by commas.
QString shownIds(const Grid& grid)
{
    // The ids come in the order on screen, so one string shows which rows pass a filter and how
    // they are sorted. No rows at all give an empty string.
    QStringList ids;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        ids << grid.text(row, 0);
    return ids.join(QLatin1Char(','));
}

// Each Ctrl-click adds one cell to the selection, so it starts out empty. A cell listed twice
// would be taken out again by its second click, and the count at the end would then fail. The
// cells have to be in view, as the clicks go to their rectangles.
void selectCells(VTResultsTableView* table, const QList<VTRowAndCol>& cells)
{
    table->deselectAll();
    for (const VTRowAndCol& cell : cells)
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          table->visualRect(table->model()->index(int(cell.row()), int(cell.col()))).center());
    ASSERT_EQ(table->selectedCellCount(), cells.size());
}

} // namespace

TEST(ResultGridMenu, TheDeleteItemNamesTheRowsAndTheRowItemsNeedAKeyedSelection)
{
    struct Case
    {
        const char* name;
        bool keyed;
        QList<VTRowAndCol> cells;
        QString title;
        bool enabled;
    };
    // The title follows the number of rows touched, not of cells: two cells of one row still give
    // "Delete row", while no row or several give the plural. Being enabled needs a selection and a
    // key together.
    const QList<Case> cases{
        {"nothing selected", true, {}, "Delete rows", false},
        {"one cell", true, {{1, 1}}, "Delete row", true},
        {"two cells of one row", true, {{2, 0}, {2, 2}}, "Delete row", true},
        {"cells of two rows", true, {{0, 1}, {3, 1}}, "Delete rows", true},
        {"three rows", true, {{0, 0}, {1, 0}, {2, 0}}, "Delete rows", true},
        {"one cell of a grid without a key", false, {{1, 1}}, "Delete row", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Grid> grid = c.keyed ? std::make_unique<KeyedGrid>()
                                             : std::make_unique<Grid>(record({"id", "name", "amount"}, fruit()));
        selectCells(grid->table(), c.cells);
        // Made after the selecting, so that the recorded events are just those of the menu.
        LogRecorder log;
        // Title and enabled state are worked out when the menu is about to show, so this call has
        // to come between selecting and reading the items.
        grid->controller.resultTableViewWillShowMenu(grid->table());
        EXPECT_EQ(log.events(), QStringList{"ResultSetViewController-ContextMenu"});
        EXPECT_EQ(grid->controller.deleteRowMenuItem()->text(), c.title);
        EXPECT_EQ(grid->controller.deleteRowMenuItem()->isEnabled(), c.enabled);
        EXPECT_EQ(grid->controller.editMenuItem()->isEnabled(), c.enabled);
        EXPECT_EQ(grid->controller.insertMenuItem()->isEnabled(), c.enabled);
    }
}

TEST(ResultGridMenu, TheTableShowsTheGridsMenuAndOwnersWithCommandsOfTheirOwnGoWithout)
{
    KeyedGrid grid;
    EXPECT_EQ(grid.table()->menu(), grid.controller.contextMenu());
    EXPECT_TRUE(grid.table()->validateFindAction(1));
    // Nothing is selected yet. Asking for the menu at this point selects the cell under it first,
    // and the title is then formed from that selection.
    const QPoint cell = grid.table()->visualRect(grid.model()->index(3, 2)).center();
    LogRecorder log;
    EXPECT_EQ(grid.table()->menuForEvent(cell), grid.controller.contextMenu());
    EXPECT_EQ(grid.controller.deleteRowMenuItem()->text(), "Delete row") << "the clicked cell was selected first";
    EXPECT_EQ(log.events(), QStringList{"ResultSetViewController-ContextMenu"});

    VTResultSetViewController plain;
    // Set before loadView, so that the view is built without a menu and without a find bar.
    plain.setOffersResultCommands(false);
    plain.setResultSet(record({"a"}, {{1}}));
    plain.loadView();
    EXPECT_EQ(plain.resultsTableView()->menu(), nullptr);
    EXPECT_EQ(plain.searchController(), nullptr);
    EXPECT_FALSE(plain.resultsTableView()->validateFindAction(1));
    // Nothing is checked after these two calls: with no search controller behind them they simply
    // have to return.
    plain.resultTableViewToggleFinder(plain.resultsTableView());
    plain.resultTableViewToggleFilter(plain.resultsTableView());
}

TEST(ResultGridCopy, EachCopyCommandGivesItsTextAndTheNotice)
{
    struct Case
    {
        const char* name;
        // A pointer to the controller's method, so that one loop can run all six commands over the
        // same selection.
        void (VTResultSetViewController::*action)();
        QString expected;
    };
    const QList<Case> cases{
        {"CSV", &VTResultSetViewController::onCopyRowsAsCSV, "1,Apple,2.5\n2,NULL,7"},
        {"TSV", &VTResultSetViewController::onCopyRowsAsTSV, "1\tApple\t2.5\n2\tNULL\t7"},
        {"CSV with headers", &VTResultSetViewController::onCopyRowsWithHeadersAsCSV,
         "id,name,amount\n1,Apple,2.5\n2,NULL,7"},
        {"TSV with headers", &VTResultSetViewController::onCopyRowsWithHeadersAsTSV,
         "id\tname\tamount\n1\tApple\t2.5\n2\tNULL\t7"},
        {"INSERT statements", &VTResultSetViewController::onCopyAsSQLInserts,
         "INSERT INTO fruit (id, name, amount) VALUES (1, 'Apple', 2.5);\r\n"
         "INSERT INTO fruit (id, name, amount) VALUES (2, NULL, 7);"},
        {"a batch INSERT", &VTResultSetViewController::onCopyAsSQLInsertsBatch,
         "-- Insert batch #1\r\nINSERT INTO fruit (id, name, amount) VALUES\r\n(1, 'Apple', 2.5),\r\n(2, NULL, 7);"},
    };
    KeyedGrid grid;
    grid.table()->selectRowIndexes({0, 1}, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text is put there first, so a command that copies nothing cannot pass on what
        // the case before it left behind.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy notices(grid.table(), &VTCopyPasteTableView::copyNoticeDelivered);
        (grid.controller.*c.action)();
        EXPECT_EQ(QApplication::clipboard()->text(), c.expected);
        EXPECT_EQ(notices.count(), 1);
    }

    // Nothing selected: nothing copied, no notice.
    grid.table()->deselectAll();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QSignalSpy notices(grid.table(), &VTCopyPasteTableView::copyNoticeDelivered);
    grid.controller.onCopyRowsAsCSV();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_EQ(notices.count(), 0);
}

TEST(ResultGridSelection, CtrlASelectsEveryCellAsOneRectangleAndTheCopiesAndTheMenuReadIt)
{
    KeyedGrid grid;
    grid.table()->setFocus();
    QTest::keyClick(grid.table(), Qt::Key_A, Qt::ControlModifier);
    // Four rows of three columns make twelve cells.
    EXPECT_EQ(grid.table()->selectedCellCount(), 12);
    EXPECT_EQ(grid.table()->selectedRowAndCols().ranges().size(), 1) << "every cell is one rectangle, not twelve cells";
    EXPECT_TRUE(grid.table()->isCellSelected(3, 2));

    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(grid.table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "1,Apple,2.5\n2,NULL,7\n3,pineapple,NULL\n4,Cherry,30");
    grid.controller.resultTableViewWillShowMenu(grid.table());
    EXPECT_EQ(grid.controller.deleteRowMenuItem()->text(), "Delete rows");
    EXPECT_TRUE(grid.controller.deleteRowMenuItem()->isEnabled());

    // A Ctrl-click takes one cell out of everything: its row copies without it, under
    // a header line of its own.
    const QPoint cell = grid.table()->visualRect(grid.model()->index(1, 1)).center();
    QTest::mouseClick(grid.table()->viewport(), Qt::LeftButton, Qt::ControlModifier, cell);
    EXPECT_EQ(grid.table()->selectedCellCount(), 11);
    // A new header line is written whenever the set of copied columns changes from one row to the
    // next. Row 0 has all three, row 1 only id and amount, and rows 2 and 3 all three again, which
    // gives three blocks with an empty line between them.
    grid.controller.onCopyRowsWithHeadersAsCSV();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "id,name,amount\n1,Apple,2.5\n\nid,amount\n2,7\n\nid,name,amount\n3,pineapple,NULL\n4,Cherry,30");
    // With INSERT statements each row names the columns it has, so the row with the missing cell
    // gets a shorter list instead of a NULL for a name that was not selected.
    grid.controller.onCopyAsSQLInserts();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "INSERT INTO fruit (id, name, amount) VALUES (1, 'Apple', 2.5);\r\n"
              "INSERT INTO fruit (id, amount) VALUES (2, 7);\r\n"
              "INSERT INTO fruit (id, name, amount) VALUES (3, 'pineapple', NULL);\r\n"
              "INSERT INTO fruit (id, name, amount) VALUES (4, 'Cherry', 30);");
}

TEST(ResultGridSelection, SelectingEveryCellOfALargeGridHoldsOneRectangleAndCopiesInTheBackground)
{
    QList<QVariantList> rows;
    constexpr int Rows = 400000;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        rows.append({qint64(i), qint64(Rows - i), QStringLiteral("r%1").arg(i)});
    Grid grid(record({"a", "b", "c"}, rows));
    grid.table()->setFocus();
    QTest::keyClick(grid.table(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(grid.table()->selectedCellCount(), qint64(Rows) * 3);
    EXPECT_EQ(grid.table()->selectedRowAndCols().ranges().size(), 1);
    // A run names its first and last row, both included, so all rows are the single run from 0 to
    // 399999.
    EXPECT_EQ(grid.table()->selectedRowRuns(), (QList<std::pair<qint64, qint64>>{{0, Rows - 1}}));

    // More than the main thread copies: the copy runs behind its sheet and ends with
    // every row, in order.
    QSignalSpy finished(grid.table(), &VTCopyPasteTableView::backgroundCopyFinished);
    QTest::keyClick(grid.table(), Qt::Key_C, Qt::ControlModifier);
    // wait() only notices a signal sent while it is waiting. A copy that had already finished
    // during the key press is caught by the count instead.
    ASSERT_TRUE(finished.wait(TestSupport::HangBoundMs) || finished.count() == 1);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    // An exact count also shows that no line end follows the last row, which would have added an
    // empty line.
    ASSERT_EQ(lines.size(), Rows);
    EXPECT_EQ(lines.first(), "0,400000,r0");
    EXPECT_EQ(lines.at(Rows / 2), "200000,200000,r200000");
    EXPECT_EQ(lines.last(), "399999,1,r399999");
}

TEST(ResultGridCopy, InsertValuesQuoteTextAndDatesAndKeepNumbersAndNull)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9), QTimeZone::utc());
    Grid grid(record({"t", "n", "r", "d", "z"}, {{QStringLiteral("O'Brien"), qint64(-3), 0.25, when, QVariant()}}));
    grid.table()->selectAll();
    grid.controller.onCopyAsSQLInserts();
    // The date's text is taken from the model rather than written out, so the test checks that the
    // statement quotes what the grid shows, whatever its date format is. The apostrophe in the
    // first value has to come out doubled.
    const QString shownDate = grid.model()->stringValue(0, 3, false);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "INSERT INTO <TABLE> (t, n, r, d, z) VALUES ('O''Brien', -3, 0.25, '" + shownDate + "', NULL);")
        << "a grid without a known table passes no table name";
}

TEST(ResultGridExport, WritesTheShownRowsInTheirOrderWithTheResultsHeadersAndShowsTheFile)
{
    QTemporaryDir folder;
    KeyedGrid grid;
    RecordingExporter recording;
    // Replaces the JSON exporter with the recorder, so the test sees the rows handed over rather
    // than a written format.
    grid.controller.resultExport()->setExporter(Format::JSON, recording.exporter());
    QStringList revealed;
    // Collects the path instead of opening the finished file in the desktop's file manager.
    grid.controller.resultExport()->setFileRevealer([&](const QString& path) { revealed << path; });
    // Sorted by amount, descending: 30, 7, 2.5, NULL.
    grid.clickHeader(2);
    grid.clickHeader(2);
    ASSERT_EQ(grid.text(0, 2), "30");

    grid.controller.resultTableViewWillShowMenu(grid.table());
    ASSERT_TRUE(grid.controller.exportMenuItem(Format::JSON)->isEnabled());
    grid.controller.exportMenuItem(Format::JSON)->trigger();
    // Triggering the item returns with the panel open, so the test can fill in the panel and
    // accept it like a user.
    VTFilePanel* panel = grid.controller.resultExport()->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Export results to Json");
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(panel->defaultSuffix(), "json");
    // Made before the panel is accepted, so that the signal cannot be missed.
    QSignalSpy finished(grid.controller.resultExport(), &VTResultSetExport::exportFinished);
    const QString path = folder.filePath(QStringLiteral("rows.json"));
    panel->selectFile(path);
    panel->accept();
    ASSERT_TRUE(finished.wait(TestSupport::HangBoundMs));

    EXPECT_EQ(recording.headers, QStringList({"id", "name", "amount"}));
    // The rows follow the screen, with the NULL amount last, not the order of the result set,
    // which began with Apple.
    const QList<QVariantList> expected{{qint64(4), QStringLiteral("Cherry"), qint64(30)},
                                       {qint64(2), QVariant(), qint64(7)},
                                       {qint64(1), QStringLiteral("Apple"), 2.5},
                                       {qint64(3), QStringLiteral("pineapple"), QVariant()}};
    EXPECT_EQ(recording.written, expected);
    // The signal's second argument tells whether the export succeeded.
    EXPECT_EQ(finished.first().at(1).toBool(), true);
    EXPECT_EQ(revealed, QStringList{path});
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(grid.controller.resultExport()->isExporting());
}

TEST(ResultGridExport, AFailedExportAlertsAndShowsNoFile)
{
    QTemporaryDir folder;
    KeyedGrid grid;
    RecordingExporter recording;
    recording.failWith = QStringLiteral("No space left on device.");
    QStringList revealed;
    grid.controller.resultExport()->setFileRevealer([&](const QString& path) { revealed << path; });
    QSignalSpy finished(grid.controller.resultExport(), &VTResultSetExport::exportFinished);
    const QString path = folder.filePath(QStringLiteral("rows.csv"));
    // Starts the export with a path of its own, so no file panel is involved in this test.
    grid.controller.doExport(recording.exporter(), QStringLiteral("Exporting to CSV. Please wait."), path);
    QMessageBox* alert = TestSupport::waitForAlert(&grid.controller);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "No space left on device.");
    // The end is signalled once, as a failure, and by the time the alert is up. The revealer stays
    // uncalled, as there is no finished file to show.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(1).toBool(), false);
    EXPECT_TRUE(revealed.isEmpty());
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
}

TEST(ResultGridExport, TheProgramsRowExportersWriteEveryFormat)
{
    QTemporaryDir folder;
    KeyedGrid grid;
    grid.controller.resultTableViewWillShowMenu(grid.table());
    for (const Format format : {Format::CSV, Format::XML, Format::JSON}) {
        EXPECT_TRUE(grid.controller.exportMenuItem(format)->isEnabled());
        const QString path = folder.filePath(QStringLiteral("rows.") + VTResultSetExport::kind(format).fileType);
        QList<double> progress;
        VTError error;
        // The exporter is called directly and does its work before it returns, without a sheet or
        // an event loop. Row 0 has a NULL; row 1 has a comma and quotes, which each format must
        // escape in its own way.
        ASSERT_TRUE(VTResultSetExport::defaultExporter(format)(
            {2, [](qsizetype row) { return QVariantList{row, row == 0 ? QVariant() : QVariant("a,\"b\"")}; }},
            {"n", "text"}, path, [&](double p) { progress << p; }, &error));
        // The program's exporters report before each row: 100 * 0 / 2 and 100 * 1 / 2. They never
        // reach 100 by themselves, unlike the recorder above, which counts after each row.
        EXPECT_EQ(progress, (QList<double>{0, 50}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // In CSV a NULL is written as <null>, and a value with a comma or quotes is put in quotes
        // with its own quotes doubled. XML and JSON are told apart below only by which escape they
        // use.
        if (format == Format::CSV)
            EXPECT_EQ(bytes, "n,text\r\n0,<null>\r\n1,\"a,\"\"b\"\"\"\r\n");
        else
            EXPECT_TRUE(bytes.contains("a,&quot;b&quot;") || bytes.contains("a,\\\"b\\\"")) << bytes.constData();
    }
}

// Characters XML cannot carry are written as U+FFFD, and the export says so once the file
// is written.
TEST(ResultGridExport, AnXMLExportTellsTheValuesItChanged)
{
    QTemporaryDir folder;
    KeyedGrid grid;
    QStringList revealed;
    grid.controller.resultExport()->setFileRevealer([&](const QString& path) { revealed << path; });
    QSignalSpy finished(grid.controller.resultExport(), &VTResultSetExport::exportFinished);
    const QString path = folder.filePath(QStringLiteral("rows.xml"));
    const VTResultSetExport::Rows rows{
        2, [](qsizetype row) { return QVariantList{row, row == 0 ? QStringLiteral("bell\u0007") : QStringLiteral("ok")}; }};
    const VTResultSetExport::RowExporter xml = VTResultSetExport::defaultExporter(Format::XML);
    // The wrapper ignores the grid's rows and hands the prepared ones to the real XML exporter. It
    // captures locals by reference, which holds because the test waits for the alert before it
    // leaves.
    grid.controller.doExport([&](const VTResultSetExport::Rows&, const QStringList&, const QString& to,
                                 const VTResultSetExport::Progress& progress,
                                 VTError* error) { return xml(rows, {"n", "text"}, to, progress, error); },
                             QStringLiteral("Exporting to XML. Please wait."), path);
    QMessageBox* alert = TestSupport::waitForAlert(&grid.controller);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Some values were changed to fit the exported file.");
    EXPECT_EQ(alert->informativeText(),
              "“rows.xml”: 1 value in the column “text” held characters XML cannot carry (control characters such as "
              "U+0001, U+FFFE, U+FFFF or a lone surrogate); each such character is written as U+FFFD.");
    // The alert is a notice here and not a failure: the export still counts as successful, and the
    // file is still shown.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(1).toBool(), true);
    EXPECT_EQ(revealed, QStringList{path});
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
}

// A text that is not UTF-8 (as a query's cursor hands it out) is written as text in every
// format, with U+FFFD for each byte that begins no character, and the exporter says how
// many values of which columns it changed.
TEST(ResultGridExport, TextsThatAreNotUTF8AreWrittenAsTextAndTold)
{
    QTemporaryDir folder;
    for (const Format format : {Format::CSV, Format::XML, Format::JSON}) {
        const QString type = VTResultSetExport::kind(format).fileType;
        SCOPED_TRACE(type.toStdString());
        const QString path = folder.filePath(QStringLiteral("rows.") + type);
        VTError error;
        // A return of true together with a filled error means that the file was written but values
        // were changed; callers have to look at both.
        ASSERT_TRUE(VTResultSetExport::defaultExporter(format)(
            {2, [](qsizetype row) {
                 // The literal is split after \xfe because a following "b" would be read as one
                 // more hexadecimal digit. The bytes are 61 FE 62, and neither FE nor FF can begin
                 // a UTF-8 character.
                 return QVariantList{row, VTUndecodedText::variant(row == 0 ? QByteArray("a\xfe" "b") : QByteArray("\xff")),
                                     QByteArray("\xfe")};
             }},
            {"n", "text", "blob"}, path, {}, &error));
        // Only the text column is counted, with one value in each of the two rows. The blob column
        // holds the same kind of byte but is written as data, so it is not part of the message.
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("“rows.%1”: 2 values in the column “text” are text that is not UTF-8, which %2 does not "
                                 "hold; each byte of it that begins no character is written as U+FFFD.")
                      .arg(type, type.toUpper()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(written.contains(QStringLiteral("a\uFFFDb"))) << written.toStdString();
        // This is how the bytes of the first value would look if the text were treated as a blob.
        EXPECT_FALSE(written.contains(QStringLiteral("<61fe62>"))) << written.toStdString();
        // A blob stays the hexadecimal of its bytes ("<fe>", in XML "&lt;fe&gt;").
        EXPECT_TRUE(written.contains(QStringLiteral("<fe>")) || written.contains(QStringLiteral("&lt;fe&gt;")))
            << written.toStdString();
    }
}

TEST(ResultGridExport, FormatsWithoutAnExporterAreNotOffered)
{
    struct Case
    {
        Format format;
        const char* title;
        const char* type;
        const char* progress;
    };
    const QList<Case> cases{
        {Format::CSV, "Export results to CSV", "csv", "Exporting to CSV. Please wait."},
        {Format::XML, "Export results to XML", "xml", "Exporting to XML. Please wait."},
        {Format::JSON, "Export results to Json", "json", "Exporting to Json. Please wait."},
    };
    KeyedGrid grid;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(VTResultSetExport::kind(c.format).panelTitle, c.title);
        EXPECT_EQ(VTResultSetExport::kind(c.format).fileType, c.type);
        EXPECT_EQ(VTResultSetExport::kind(c.format).progressText, c.progress);
        // An empty function takes the exporter away. The one grid serves all cases, so each pass
        // leaves one more format without an exporter.
        grid.controller.resultExport()->setExporter(c.format, {});
        grid.controller.resultTableViewWillShowMenu(grid.table());
        EXPECT_FALSE(grid.controller.exportMenuItem(c.format)->isEnabled());
        // Asked for directly, past the disabled menu item, the export must still open no panel.
        grid.controller.resultExport()->beginExport(c.format);
        EXPECT_EQ(grid.controller.resultExport()->panel(), nullptr);
    }
}

TEST(ResultGridFind, SearchesTheShownTextIgnoringCaseAndWrapsWithThePanel)
{
    KeyedGrid grid;
    // The fade belongs to a controller shared by all grids. Each step stops it first, so that a
    // running animation afterwards can only come from this step's search having wrapped.
    QPropertyAnimation* fade = VTSearchWrappedBezelController::sharedController().fade();
    struct Step
    {
        const char* name;
        QString text;
        bool forward;
        std::optional<VTRowAndCol> expected;
        bool wrapped;
    };
    // The steps build on each other, as a search starts from the cell that the step before left
    // selected. From (0, 1) the next "apple" is (2, 1), and the one after that has to go round to
    // (0, 1). The order of the steps therefore cannot be changed freely.
    const QList<Step> steps{
        {"the first match from the top", "APPLE", true, VTRowAndCol(0, 1), false},
        {"the next one", "APPLE", true, VTRowAndCol(2, 1), false},
        {"round to the first again", "APPLE", true, VTRowAndCol(0, 1), true},
        {"backward round to the last", "apple", false, VTRowAndCol(2, 1), true},
        {"numbers match by their text", "2.5", true, VTRowAndCol(0, 2), true},
        {"NULL cells never match", "null", true, std::nullopt, false},
        {"the only match is the selected cell", "cherry", true, VTRowAndCol(3, 1), false},
        {"found again, wrapped", "cherry", true, VTRowAndCol(3, 1), true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        fade->stop();
        const bool found = grid.controller.searchForString(s.text, s.forward);
        EXPECT_EQ(found, s.expected.has_value());
        if (s.expected) {
            EXPECT_EQ(grid.table()->selectedCells(), QList<VTRowAndCol>{*s.expected});
        }
        // The wrapped panel appears for a match found by going round, even if it is the cell
        // already selected, but not for a search that finds nothing.
        EXPECT_EQ(fade->state() == QAbstractAnimation::Running, s.wrapped);
    }
}

TEST(ResultGridFind, FollowsTheSortedOrderAndBringsFarRowsIntoTheView)
{
    QList<QVariantList> rows;
    for (int i = 0; i < 2500; ++i)
        rows.append({qint64(i), i == 2400 ? QStringLiteral("needle") : QStringLiteral("hay")});
    Grid grid(record({"id", "text"}, rows));
    ASSERT_EQ(grid.model()->rowCount(), 2500); // the view has every row from the start
    // The needle sits far below the visible part, and the search ignores case, so the capitals
    // still find it.
    ASSERT_TRUE(grid.controller.searchForString(QStringLiteral("NEEDLE"), true));
    EXPECT_EQ(grid.table()->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(2400, 1)});
    EXPECT_GT(grid.model()->rowCount(), 2400);

    grid.clickHeader(0);
    grid.clickHeader(0); // descending: row 2400 is shown at 99
    ASSERT_EQ(grid.text(0, 0), "2499");
    // Drops the old match, so that the second search starts without a selected cell to go on from.
    grid.table()->deselectAll();
    ASSERT_TRUE(grid.controller.searchForString(QStringLiteral("needle"), true));
    EXPECT_EQ(grid.table()->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(99, 1)});
}

TEST(ResultGridFind, AnEmptyGridSaysSoAndTheBarBeeps)
{
    Grid grid(record({"a", "b"}, {}));
    LogRecorder log;
    grid.controller.resultTableViewToggleFinder(grid.table());
    VTSearchTableViewController* bar = grid.controller.searchController();
    // Watches the bar instead of listening for a sound; the reason for the beep goes to the log.
    QSignalSpy beeps(bar, &VTSearchTableViewController::beeped);
    bar->searchField()->setText(QStringLiteral("x"));
    bar->onSearchForward();
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(log.messagesContaining("No search entries. Unable to search.").size(), 1);
}

TEST(ResultGridFind, ASelectionLeftBeyondShrunkRowsStartsFromTheLastRow)
{
    auto set = record({"id", "name"}, {{1, "x"}, {2, "y"}, {3, "z"}, {4, "x"}, {5, "w"}}, false);
    Grid grid(set);
    grid.table()->selectRow(4, 1);
    // Five rows become two while row 4 is selected, so the selection can point past the end.
    set->setRows(VTResultRows({{1, "x"}, {2, "y"}}));
    grid.controller.updateResults(true);
    ASSERT_EQ(grid.model()->availableRowCount(), 2);
    if (grid.table()->selectedCellCount() == 0)
        grid.table()->selectRow(4, 1); // the shrink cleared it: put the stale cell back
    // The start is pulled back to the last row there is, row 1. Going forward from there wraps to
    // "x" in row 0.
    EXPECT_TRUE(grid.controller.searchForString(QStringLiteral("x"), true));
    EXPECT_EQ(grid.table()->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(0, 1)});
    // Row and column are both out of range this time, and the search goes backward: it has to find
    // "y" in the last row rather than read beyond the rows.
    grid.table()->selectRow(7, 9);
    EXPECT_TRUE(grid.controller.searchForString(QStringLiteral("y"), false));
    EXPECT_EQ(grid.table()->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(1, 1)});
}

TEST(ResultGridFind, TheBarOpensAboveTheTableAndClosesWithEscape)
{
    KeyedGrid grid;
    // Widgets get the keyboard focus only in an active window, and this test checks the focus of
    // both the search field and the table.
    QApplication::setActiveWindow(&grid.controller);
    grid.table()->setFocus();
    LogRecorder log;
    // Measured with no bar open; each closing of a bar below must bring the table back to exactly
    // this height.
    const int fullHeight = grid.table()->height();
    QTest::keyClick(grid.table(), Qt::Key_F, Qt::ControlModifier);
    // Lets the layout settle, since the positions and heights are read right after it.
    QApplication::processEvents();
    VTSearchTableViewController* bar = grid.controller.searchController();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(log.messagesContaining("Showing search view.").size(), 1);
    QWidget* container = grid.controller.sfContainerView();
    EXPECT_TRUE(container->isVisible());
    EXPECT_EQ(bar->view()->parentWidget(), container);
    EXPECT_EQ(container->geometry().top(), 0);
    EXPECT_EQ(container->height(), bar->view()->height());
    EXPECT_TRUE(grid.controller.filterAndSearchHorizontalLine()->isVisible());
    EXPECT_GE(grid.table()->geometry().top(), container->geometry().bottom());
    EXPECT_LT(grid.table()->height(), fullHeight);
    EXPECT_TRUE(bar->searchField()->hasFocus());

    // Searching from the bar selects in the table.
    QTest::keyClicks(bar->searchField(), QStringLiteral("cher"));
    QTest::keyClick(bar->searchField(), Qt::Key_Return);
    EXPECT_EQ(grid.table()->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(3, 1)});

    // Ctrl+F again keeps the one bar.
    grid.controller.resultTableViewToggleFinder(grid.table());
    QApplication::processEvents();
    EXPECT_EQ(log.messagesContaining("Showing search view.").size(), 1);

    QTest::keyClick(bar->searchField(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(log.messagesContaining("Hiding searchView").size(), 1);
    expectNoBar(grid, fullHeight);

    // The filter command hides the find bar and says so; the grid shows no filter bar itself.
    grid.controller.resultTableViewToggleFinder(grid.table());
    QApplication::processEvents();
    ASSERT_FALSE(bar->isHidden());
    // The shortcut with Shift asks for a filter. The grid itself only hides the find bar and logs
    // the request; a filter bar appears when its owner calls hostFilterBar, as the filter tests
    // do.
    QTest::keyClick(grid.table(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(log.messagesContaining("Should display filter").size(), 1);
    EXPECT_TRUE(grid.controller.filterController()->isHidden());
    QApplication::processEvents();
    expectNoBar(grid, fullHeight);
}

TEST(ResultGridHighlight, AFlashOverTheCellFadesAndGoes)
{
    KeyedGrid grid;
    // The grid has four rows, so row 9 does not exist and no layer may be made for it.
    grid.controller.performHighlight(VTRowAndCol(9, 0));
    EXPECT_EQ(grid.controller.highlightLayer(), nullptr) << "no such row";
    grid.controller.performHighlight(VTRowAndCol(2, 1));
    QWidget* layer = grid.controller.highlightLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parentWidget(), grid.table()->viewport());
    // The flash reaches 5 pixels beyond the cell on each side.
    EXPECT_EQ(layer->geometry(), grid.table()->visualRect(grid.model()->index(2, 1)).adjusted(-5, -5, 5, 5));
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(layer->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    // The layer starts at an opacity of 0.8. The tolerance leaves room for a fade that has already
    // moved on a little.
    EXPECT_NEAR(opacity->opacity(), 0.8, 0.05);
    // The controller lets go of the layer when the fade ends, so its pointer is waited on rather
    // than the widget, which may be gone by then.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return grid.controller.highlightLayer() == nullptr; }));
}

TEST(ResultGridFilter, AHostedBarSitsInTheFindBarsPlaceAndClosesWithDone)
{
    KeyedGrid grid;
    QApplication::setActiveWindow(&grid.controller);
    grid.table()->setFocus();
    LogRecorder log;
    const int fullHeight = grid.table()->height();
    grid.controller.hostFilterBar();
    QApplication::processEvents();
    VTFilterTableViewController* bar = grid.controller.filterController();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->isHidden());
    QWidget* container = grid.controller.sfContainerView();
    EXPECT_EQ(bar->view()->parentWidget(), container);
    EXPECT_EQ(container->geometry().top(), 0);
    EXPECT_EQ(container->height(), bar->requiredHeight());
    EXPECT_TRUE(grid.controller.filterAndSearchHorizontalLine()->isVisible());
    EXPECT_GE(grid.table()->geometry().top(), container->geometry().bottom());
    EXPECT_LT(grid.table()->height(), fullHeight);
    // Set up for the grid's columns by the kinds of their values.
    EXPECT_EQ(bar->columnNames(), QStringList({"id", "name", "amount"}));
    // The same codes as in the test of the column types at the end: id holds integers, name text,
    // and amount integers and reals together.
    EXPECT_EQ(bar->columnTypes(), (QList<int>{8, 1, 9}));
    VTFilterPredicateEditor* editor = bar->predicateEditor();
    EXPECT_EQ(editor->columnMenuTitles(), QStringList({"Any Column", "", "id", "name", "amount"}));
    EXPECT_TRUE(editor->valueView(1)->hasFocus());

    // Another row makes the bar taller, the table shorter.
    const int oneRow = container->height();
    const int tableHeight = grid.table()->height();
    // Adds a condition row below the first. The container has to grow by exactly one row height
    // and the table to shrink by the same amount.
    QTest::mouseClick(editor->addButton(1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(container->height(), oneRow + editor->rowHeight());
    EXPECT_EQ(grid.table()->height(), tableHeight - editor->rowHeight());

    // The find bar takes its place; the filter bar comes back with its rows.
    grid.controller.resultTableViewToggleFinder(grid.table());
    QApplication::processEvents();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(grid.controller.searchController()->isHidden());
    EXPECT_EQ(log.messagesContaining("Hiding filterView").size(), 1);
    grid.controller.hostFilterBar();
    QApplication::processEvents();
    EXPECT_TRUE(grid.controller.searchController()->isHidden());
    ASSERT_FALSE(bar->isHidden());
    // Hiding the bar keeps its editor, so both condition rows are there again and the container
    // has its two-row height at once.
    EXPECT_EQ(editor->numberOfConditionRows(), 2);
    EXPECT_EQ(container->height(), oneRow + editor->rowHeight());

    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isHidden());
    // The count is over the whole test: the find bar hid the filter bar once, and Done hid it a
    // second time.
    EXPECT_EQ(log.messagesContaining("Hiding filterView").size(), 2);
    expectNoBar(grid, fullHeight);
}

TEST(ResultGridFilter, ConditionsNarrowTheRowsShownAndClearShowsThemAll)
{
    struct Case
    {
        const char* name;
        QList<Condition> conditions;
        const char* shown;
    };
    // With amounts of 2.5, 7, NULL and 30, "greater than 5" leaves ids 2 and 4, and "at most 7"
    // leaves 1 and 2. Two conditions are joined by "and": 1 and 3 contain "apple", 1 and 2 are
    // below 10, so only 1 is left.
    const QList<Case> cases{
        {"text contains, ignoring case", {{"name", "contains", "APPLE"}}, "1,3"},
        {"a number compared; NULL never passes", {{"amount", "is greater than", "5"}}, "2,4"},
        {"reals and integers compared as numbers", {{"amount", "is less than or equal to", "7"}}, "1,2"},
        {"every row of the bar must hold", {{"name", "contains", "apple"}, {"amount", "is less than", "10"}}, "1"},
        {"any column, each cell by its column's kind", {{"Any Column", "is", "30"}}, "4"},
        {"nothing passes", {{"id", "is greater than", "10"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedGrid grid;
        // Selects a cell beforehand, so that the check for an empty selection after filtering has
        // something to prove.
        grid.table()->selectRow(3, 1);
        LogRecorder log;
        applyFilter(grid, c.conditions);
        EXPECT_EQ(shownIds(grid), QString::fromLatin1(c.shown));
        // The number of ids is one more than the number of commas, except for the empty string:
        // "1,3" gives 2 and "" gives 0.
        const qsizetype count = qsizetype(QString::fromLatin1(c.shown).count(QLatin1Char(','))) + (*c.shown ? 1 : 0);
        EXPECT_EQ(grid.model()->availableRowCount(), count);
        EXPECT_EQ(grid.controller.lineNumberView()->rowCount(), count);
        EXPECT_EQ(log.messagesContaining(QStringLiteral("Filter resulted in %1 rows.").arg(count)).size(), 1);
        EXPECT_EQ(grid.table()->selectedCellCount(), 0) << "selected cells would name other rows";

        // Clear works at once, without Apply, and also takes the bar back to a single condition
        // row.
        QTest::mouseClick(grid.controller.filterController()->clearButton(), Qt::LeftButton);
        EXPECT_EQ(shownIds(grid), "1,2,3,4");
        EXPECT_EQ(grid.controller.lineNumberView()->rowCount(), 4);
        EXPECT_FALSE(grid.model()->isFiltered());
        EXPECT_EQ(grid.controller.filterController()->predicateEditor()->numberOfConditionRows(), 1);
    }
}

TEST(ResultGridFilter, FindCopyAndExportWorkOnTheFilteredRowsInTheirSortedOrder)
{
    QTemporaryDir folder;
    KeyedGrid grid;
    applyFilter(grid, {{"name", "contains", "apple"}});
    // Descending by name: "pineapple" before "Apple".
    grid.clickHeader(1);
    grid.clickHeader(1);
    ASSERT_EQ(shownIds(grid), "3,1");
    // Closing the bar keeps the rows filtered.
    QTest::mouseClick(grid.controller.filterController()->doneButton(), Qt::LeftButton);
    ASSERT_EQ(shownIds(grid), "3,1");

    // Find sees only the rows shown, in their order, and wraps within them.
    EXPECT_FALSE(grid.controller.searchForString(QStringLiteral("cherry"), true));
    // Two rows are left and both match, so going forward gives row 0, row 1 and row 0 again, and
    // one step back from there wraps to row 1.
    const QList<std::pair<bool, VTRowAndCol>> finds{{true, {0, 1}}, {true, {1, 1}}, {true, {0, 1}}, {false, {1, 1}}};
    for (const auto& [forward, cell] : finds) {
        ASSERT_TRUE(grid.controller.searchForString(QStringLiteral("APPLE"), forward));
        EXPECT_EQ(grid.table()->selectedCells(), QList<VTRowAndCol>{cell});
    }

    // Selecting all covers just the two rows shown, so the copy has neither Cherry nor the row
    // without a name.
    grid.table()->selectAll();
    grid.controller.onCopyRowsWithHeadersAsCSV();
    EXPECT_EQ(QApplication::clipboard()->text(), "id,name,amount\n3,pineapple,NULL\n1,Apple,2.5");

    RecordingExporter recording;
    grid.controller.resultExport()->setExporter(Format::CSV, recording.exporter());
    grid.controller.resultExport()->setFileRevealer([](const QString&) {});
    QSignalSpy finished(grid.controller.resultExport(), &VTResultSetExport::exportFinished);
    grid.controller.onExportCSV();
    VTFilePanel* panel = grid.controller.resultExport()->panel();
    ASSERT_NE(panel, nullptr);
    panel->selectFile(folder.filePath(QStringLiteral("rows.csv")));
    panel->accept();
    ASSERT_TRUE(finished.wait(TestSupport::HangBoundMs));
    EXPECT_EQ(recording.headers, QStringList({"id", "name", "amount"}));
    const QList<QVariantList> expected{{qint64(3), QStringLiteral("pineapple"), QVariant()},
                                       {qint64(1), QStringLiteral("Apple"), 2.5}};
    // The exporter got the filtered and sorted rows, although the filter bar had been closed
    // before the export began.
    EXPECT_EQ(recording.written, expected);

    // Cleared, every row shows in the sort that holds.
    grid.controller.hostFilterBar();
    QTest::mouseClick(grid.controller.filterController()->clearButton(), Qt::LeftButton);
    // The descending sort by name still holds: pineapple, Cherry, Apple and then the row whose
    // name is NULL.
    EXPECT_EQ(shownIds(grid), "3,4,1,2");
    EXPECT_TRUE(grid.controller.searchForString(QStringLiteral("cherry"), true));
}

TEST(ResultGridFilter, ColumnTypesFollowTheKindsOfTheValues)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9), QTimeZone::utc());
    const QByteArray blob("\x01\x02", 2);
    struct Case
    {
        const char* name;
        QVariantList values; // one column, a row a value
        int type;
    };
    // NULLs are passed over when a column's kind is worked out. Integers and reals together count
    // as reals, any other mixture as text, and a column without a single value as text too.
    const QList<Case> cases{
        {"integers", {qint64(1), QVariant(), qint64(-5)}, 8},
        {"reals", {1.5, 2.0}, 9},
        {"integers and reals", {qint64(1), 2.5}, 9},
        {"text", {QStringLiteral("a")}, 1},
        {"numbers and text", {qint64(1), QStringLiteral("a"), 2.5}, 1},
        {"dates", {when, QVariant()}, 2},
        {"binary data", {blob}, 0},
        {"binary data and numbers", {blob, qint64(1)}, 1},
        {"only NULL", {QVariant(), QVariant()}, 1},
        {"no rows", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QVariantList> rows;
        // The second column holds text in every row, so its type stays the same and shows that
        // columns are judged separately.
        for (const QVariant& value : c.values)
            rows.append({value, QStringLiteral("text")});
        const VTResultRows stored(rows);
        EXPECT_EQ(VTResultSetViewController::filterColumnTypes(&stored, 2), (QList<int>{c.type, 1}));
    }
    // Without rows to look at, each requested column gets the type of text.
    EXPECT_EQ(VTResultSetViewController::filterColumnTypes(nullptr, 2), (QList<int>{1, 1}));
    // A row shorter than the columns leaves the missing cells NULL.
    const VTResultRows shortRow(QList<QVariantList>{{qint64(1)}});
    EXPECT_EQ(VTResultSetViewController::filterColumnTypes(&shortRow, 2), (QList<int>{8, 1}));
}
