#include "ApplicationPreferences.h"
#include "DocumentWindowFixture.h"
#include "HeaderClick.h"
#include "ImageBytes.h"
#include "MagicLibrary.h"
#include "Misc.h"
#include "NSTableViewRSAutosaving.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTestFiles.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTTableResources.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QBrush>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <random>
#include <vector>

namespace {

const char* const Schema = R"(
    CREATE TABLE three(id INTEGER PRIMARY KEY, name TEXT, data BLOB);
    INSERT INTO three VALUES (1, 'it''s', x'00ff10'), (2, NULL, NULL), (3, 'b', x'01');
    CREATE TABLE five(a, b, c, d, e);
    INSERT INTO five VALUES (1, 2, 3, 4, 5);
    CREATE TABLE one(x);
    INSERT INTO one VALUES (42);
    CREATE TABLE twin(x);
    INSERT INTO twin VALUES (7);
    CREATE TABLE none(x);
    CREATE TABLE stamps(id INTEGER PRIMARY KEY, t DATETIME, d DATE, s TIMESTAMP);
    INSERT INTO stamps VALUES (1, 0, 0, '2020-05-01'), (2, '2020-05-01', 86400, NULL);
    CREATE TABLE sizes(id INTEGER PRIMARY KEY, tag TEXT, note TEXT, price_in_dollars REAL, later TEXT);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
    INSERT INTO sizes SELECT i, 'ab',
        CASE WHEN i = 1 THEN replace(hex(zeroblob(250)), '00', 'xx') ELSE 'x' END, i * 1.5,
        CASE WHEN i = 1500 THEN replace(hex(zeroblob(200)), '00', 'yy') ELSE 'y' END FROM n;
)";

// The columns of the painted pixels of a cell that are darker than its background and
// grid lines: the text's left and right ends, or {-1, -1} when nothing is painted.
QPair<int, int> paintedTextSpan(const QImage& image, const QRect& cell)
{
    int left = -1;
    int right = -1;
    for (int x = cell.left() + 1; x < cell.right(); ++x) {
        for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
            if (image.pixelColor(x, y).lightness() >= 128)
                continue;
            if (left < 0)
                left = x;
            right = x;
            break;
        }
    }
    return {left, right};
}

class DataTabBase : public DocumentWindowFixture<>
{
protected:
    void TearDown() override
    {
        ApplicationPreferences::sharedInstance().setDisplayTimestampAsDate(false);
        DocumentWindowFixture::TearDown();
    }

    void open()
    {
        openInWindow(path);
        doc->onData();
        QApplication::processEvents();
    }

    [[nodiscard]] SQLiteDataViewController* tab() const { return doc->dataViewController(); }
    [[nodiscard]] VTResultsTableView* table() const { return tab()->grid()->resultsTableView(); }
    [[nodiscard]] VTResultSetTableModel* model() const { return tab()->grid()->model(); }

    // Shows `name` as a tree selection does, and waits for its rows.
    void show(const QString& name)
    {
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        tab()->setTable(doc->tableFromTableName(name));
        tab()->reloadData(true);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); })) << name.toStdString();
    }

    void reread()
    {
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        tab()->reloadData();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }));
    }

    [[nodiscard]] QString text(int row, int column) const { return model()->index(row, column).data().toString(); }
    [[nodiscard]] QString recordLine() const { return tab()->recordCountTextField()->text(); }

    QTemporaryDir dir;
    QString path;
};

class DataTab : public DataTabBase
{
protected:
    void SetUp() override
    {
        DataTabBase::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("data.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QString::fromLatin1(Schema)));
        open();
    }
};

class DataTabChinook : public DataTabBase
{
protected:
    void SetUp() override
    {
        DataTabBase::SetUp();
        COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        open();
    }

    void clickHeader(int section) { TestSupport::clickHeaderSection(table()->horizontalHeader(), section); }
};

} // namespace

TEST_F(DataTabChinook, EveryTableShowsItsRowsAndTracksSortByNameAndLength)
{
    for (const std::shared_ptr<SQLiteTable>& each : doc->tables()) {
        SCOPED_TRACE(each->name().toStdString());
        show(each->name());
        auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT count(*) FROM %1").arg(each->nameForQuery()));
        ASSERT_TRUE(cursor && cursor->next());
        EXPECT_EQ(model()->availableRowCount(), cursor->value(0).toLongLong());
        EXPECT_EQ(model()->columnCount(), each->columns().size());
    }
    show(QStringLiteral("Track"));
    EXPECT_EQ(model()->availableRowCount(), 3503);
    EXPECT_TRUE(recordLine().startsWith(QStringLiteral("3503 records. ")));
    const int name = int(model()->columnNames().indexOf(QStringLiteral("Name")));
    const int length = int(model()->columnNames().indexOf(QStringLiteral("Milliseconds")));
    ASSERT_GE(name, 0);
    ASSERT_GE(length, 0);

    clickHeader(name);
    ASSERT_TRUE(model()->isSorted());
    for (qsizetype row = 1; row < model()->availableRowCount(); ++row)
        ASSERT_LE(model()->value(row - 1, name).toString(), model()->value(row, name).toString()) << row;
    clickHeader(length);
    EXPECT_EQ(model()->value(0, length).toLongLong(), 1071);
    for (qsizetype row = 1; row < model()->availableRowCount(); ++row)
        ASSERT_LE(model()->value(row - 1, length).toLongLong(), model()->value(row, length).toLongLong()) << row;
    clickHeader(length);
    EXPECT_EQ(model()->value(0, length).toLongLong(), 5286953);
}

// The scroll bar covers every track from the start: one drag of its thumb to the bottom
// shows the last row. Ctrl+End, Ctrl+Home, Page Down and Page Up move the selected cell,
// and the view follows.
TEST_F(DataTabChinook, TheLastTrackIsOneDragOrOneKeyAway)
{
    show(QStringLiteral("Track"));
    VTResultsTableView* grid = table();
    const int rows = 3503;
    const int columns = model()->columnCount();
    ASSERT_EQ(model()->rowCount(), rows);
    const auto lastShownRow = [grid] { return grid->rowAt(grid->viewport()->height() - 1); };

    QScrollBar* bar = grid->verticalScrollBar();
    // The bar is laid out (and shown) after the rows are: its thumb is found once it is.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return bar->isVisible() && bar->maximum() > 0; }));
    TestSupport::pumpEvents(20);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(thumb.isValid());
    const QPoint from = thumb.center();
    const QPoint to(from.x(), bar->height() + 50); // past the end of the track
    const auto send = [bar](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(bar->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(lastShownRow(), rows - 1);

    // Keys, from a clicked cell near the top.
    grid->scrollToTop();
    QApplication::processEvents();
    grid->setFocus();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model()->index(2, 1)).center());
    ASSERT_EQ(grid->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(2, 1)});

    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(rows - 1, columns - 1)});
    EXPECT_EQ(lastShownRow(), rows - 1);

    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(0, 0)});
    EXPECT_EQ(grid->rowAt(0), 0);

    const int page = lastShownRow() - grid->rowAt(0);
    ASSERT_GT(page, 1);
    QTest::keyClick(grid, Qt::Key_PageDown);
    EXPECT_EQ(grid->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(page, 0)});
    EXPECT_GE(lastShownRow(), page);
    EXPECT_EQ(grid->rowAt(0), page) << "the view moved by the same page";
    QTest::keyClick(grid, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(grid->selectedCells().size(), page + 1) << "Shift reaches from the anchor";
    QTest::keyClick(grid, Qt::Key_PageUp);
    EXPECT_EQ(grid->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(page, 0)});
    QTest::keyClick(grid, Qt::Key_PageUp);
    EXPECT_EQ(grid->selectedCells(), QList<VTRowAndCol>{VTRowAndCol(0, 0)});
    EXPECT_EQ(grid->rowAt(0), 0);
}

// Another table starts at its top; the same rows read again stay where the user was.
// Shift-click on the row numbers reaches from the row clicked before.
TEST_F(DataTabChinook, OtherRowsStartAtTheTopAndShiftClickOnRowNumbersExtends)
{
    show(QStringLiteral("Track"));
    VTResultsTableView* grid = table();
    grid->scrollTo(model()->index(2000, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    ASSERT_EQ(grid->rowAt(0), 2000);
    reread();
    EXPECT_EQ(grid->rowAt(0), 2000) << "the same rows again";
    show(QStringLiteral("Invoice"));
    EXPECT_EQ(grid->rowAt(0), 0);

    QHeaderView* numbers = grid->verticalHeader();
    const auto clickNumber = [&](int row, Qt::KeyboardModifiers modifiers) {
        const int y = grid->rowViewportPosition(row) + grid->rowHeight(row) / 2;
        QTest::mouseClick(numbers->viewport(), Qt::LeftButton, modifiers, QPoint(numbers->width() / 2, y));
    };
    clickNumber(4, Qt::NoModifier);
    EXPECT_EQ(grid->selectedRowIndexes(), QList<int>{4});
    clickNumber(1, Qt::ShiftModifier);
    EXPECT_EQ(grid->selectedRowIndexes(), (QList<int>{1, 2, 3, 4}));
    clickNumber(6, Qt::ShiftModifier);
    EXPECT_EQ(grid->selectedRowIndexes(), (QList<int>{4, 5, 6}));
    EXPECT_EQ(grid->selectedCellCount(), 3 * model()->columnCount());
}

// Each column fits its header and the values of the first rows, within a cap: a long
// value at the top reaches the cap, one far down is never measured. Numbers end at the
// right edge of their cells, text starts at the left.
TEST_F(DataTab, ColumnsFitTheirFirstValuesWithinACapAndNumbersAreRightAligned)
{
    show(QStringLiteral("sizes"));
    ASSERT_EQ(model()->rowCount(), 2000);
    const QStringList names = model()->columnNames();
    const int tag = int(names.indexOf(QStringLiteral("tag")));
    const int note = int(names.indexOf(QStringLiteral("note")));
    const int price = int(names.indexOf(QStringLiteral("price_in_dollars")));
    const int later = int(names.indexOf(QStringLiteral("later")));
    const QFontMetrics metrics(table()->font());
    EXPECT_EQ(table()->columnWidth(note), VTResultSetViewController::MaxColumnWidth);
    EXPECT_GE(table()->columnWidth(tag), SQLiteDataViewController::MinimumColumnWidth);
    EXPECT_LT(table()->columnWidth(tag), 80);
    EXPECT_GE(table()->columnWidth(price), metrics.horizontalAdvance(QStringLiteral("price_in_dollars")));
    EXPECT_LT(table()->columnWidth(price), 200);
    EXPECT_LT(table()->columnWidth(later), 80) << "row 1500 is not measured";

    EXPECT_EQ(model()->index(0, price).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(model()->index(0, tag).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    // As painted: "1.5" ends by the right edge of its wide cell; "ab" starts at the left.
    const auto painted = [this](int column) {
        table()->scrollTo(model()->index(0, column));
        QApplication::processEvents();
        const QRect cell = table()->visualRect(model()->index(0, column));
        return std::pair{cell, paintedTextSpan(table()->viewport()->grab().toImage(), cell)};
    };
    const auto [priceCell, priceSpan] = painted(price);
    const auto [priceLeft, priceRight] = priceSpan;
    ASSERT_GE(priceLeft, 0);
    EXPECT_GE(priceRight, priceCell.right() - 8);
    EXPECT_GT(priceLeft, priceCell.left() + priceCell.width() / 2);
    const auto [tagCell, tagSpan] = painted(tag);
    const auto [tagLeft, tagRight] = tagSpan;
    ASSERT_GE(tagLeft, 0);
    EXPECT_LE(tagLeft, tagCell.left() + 8);
    EXPECT_LT(tagRight, tagCell.left() + tagCell.width() / 2 + 8);
}

TEST_F(DataTab, ASavedLayoutComesBackAfterReopening)
{
    show(QStringLiteral("five"));
    const int fitted = table()->columnWidth(1);
    table()->horizontalHeader()->moveSection(4, 0);
    table()->setColumnWidth(4, 77);
    const QString key = SQLiteDataViewController::layoutKey(path, QStringLiteral("five"));
    EXPECT_EQ(key, QStringLiteral("DataTableSize_data.sqlite_five"));
    const QVariantMap saved = VTUserDefaults::standardUserDefaults().dictionaryForKey(key);
    ASSERT_EQ(saved.size(), 5);
    EXPECT_EQ(saved.value("4").toMap().value(RSAutosaving::AutosavedColumnIndex).toInt(), 0);

    doc->close();
    delete doc;
    doc = nullptr;
    loads = 0;
    open();
    show(QStringLiteral("five"));
    EXPECT_EQ(table()->horizontalHeader()->visualIndex(4), 0);
    EXPECT_EQ(table()->columnWidth(4), 77);
    EXPECT_EQ(table()->columnWidth(1), fitted);
    VTUserDefaults::standardUserDefaults().removeObjectForKey(key);
    EXPECT_EQ(SQLiteDataViewController::layoutKey(QString(), QStringLiteral("t")), QStringLiteral("DataTableSize_(null)_t"));
}

TEST_F(DataTab, TheRecordLineCountsInTheSingularOnlyForOne)
{
    show(QStringLiteral("one"));
    EXPECT_TRUE(recordLine().startsWith(QStringLiteral("1 record. "))) << recordLine().toStdString();
    EXPECT_EQ(text(0, 0), QStringLiteral("42"));
    show(QStringLiteral("none"));
    EXPECT_TRUE(recordLine().startsWith(QStringLiteral("0 records. "))) << recordLine().toStdString();
    show(QStringLiteral("three"));
    EXPECT_TRUE(recordLine().startsWith(QStringLiteral("3 records. ")));
}

TEST_F(DataTab, TimestampsShowAsDatesOnlyWhenAskedAndOnlyForTimestamps)
{
    show(QStringLiteral("stamps"));
    EXPECT_EQ(text(0, 1), QStringLiteral("0"));
    ApplicationPreferences::sharedInstance().setDisplayTimestampAsDate(true);
    reread();
    const QString midnight2001 = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime()
                                     .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    EXPECT_EQ(text(0, 1), midnight2001);
    EXPECT_EQ(text(1, 1), QStringLiteral("2020-05-01")) << "text stays text";
    EXPECT_EQ(text(0, 2), QStringLiteral("0")) << "a DATE column is never converted";
    EXPECT_EQ(text(1, 2), QStringLiteral("86400"));
    EXPECT_EQ(text(0, 3), QStringLiteral("2020-05-01"));
    EXPECT_EQ(text(1, 3), QStringLiteral("NULL"));
}

TEST_F(DataTab, CellsKeysAndCopies)
{
    show(QStringLiteral("three"));
    EXPECT_EQ(text(0, 1), QStringLiteral("it's"));
    EXPECT_EQ(text(1, 1), QStringLiteral("NULL"));
    EXPECT_EQ(model()->index(1, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));
    EXPECT_EQ(model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), VTTableResources::primaryKeyColor());
    // Table cells are edited in place, binary values never.
    EXPECT_TRUE(model()->flags(model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model()->flags(model()->index(0, 2)) & Qt::ItemIsEditable);

    // INSERT copies: text as a quoted literal, binary data as binary, NULL bare.
    table()->selectAll();
    ASSERT_EQ(table()->copySelectionAsSQLInserts(QStringLiteral("three"), false),
              VTCopyPasteTableView::CopyOutcome::Copied);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("INSERT INTO three (id, name, data) VALUES (1, 'it''s', X'00ff10');\r\n"
                             "INSERT INTO three (id, name, data) VALUES (2, NULL, NULL);\r\n"
                             "INSERT INTO three (id, name, data) VALUES (3, 'b', X'01');"));
    ASSERT_EQ(table()->copySelectionAsSQLInserts(QString(), true), VTCopyPasteTableView::CopyOutcome::Copied);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(
        QStringLiteral("-- Insert batch #1\r\nINSERT INTO three (id, name, data) VALUES\r\n(1, 'it''s', X'00ff10'),")));
}

TEST_F(DataTab, AFailedReadKeepsTheRowsAndSaysSo)
{
    show(QStringLiteral("three"));
    ASSERT_EQ(model()->rowCount(), 3);
    VTError error;
    ASSERT_TRUE(doc->database()->executeBatch(QStringLiteral("DROP TABLE three"), &error));
    reread();
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_EQ(text(2, 1), QStringLiteral("b"));
    EXPECT_TRUE(recordLine().contains(QStringLiteral("could not be read"))) << recordLine().toStdString();
    EXPECT_TRUE(recordLine().contains(QStringLiteral("The 3 records shown were read before"))) << recordLine().toStdString();
    EXPECT_FALSE(recordLine().startsWith(QStringLiteral("0 records")));
}

TEST_F(DataTab, AReadOvertakenByAnotherTableIsDropped)
{
    show(QStringLiteral("three"));
    QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
    tab()->reloadData();
    tab()->setTable(doc->tableFromTableName(QStringLiteral("five")));
    TestSupport::pumpEvents(300);
    EXPECT_TRUE(shown.isEmpty()) << "the read of the table before is not shown";
    EXPECT_FALSE(tab()->isReading());
    show(QStringLiteral("five"));
    EXPECT_EQ(model()->columnCount(), 5);
}

TEST_F(DataTab, SortingKeepsAcrossReads)
{
    show(QStringLiteral("three"));
    table()->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    EXPECT_EQ(text(0, 1), QStringLiteral("it's"));
    EXPECT_EQ(text(2, 1), QStringLiteral("NULL"));
    reread();
    EXPECT_EQ(text(0, 1), QStringLiteral("it's"));
    EXPECT_EQ(text(2, 1), QStringLiteral("NULL"));
}

TEST(ColumnLayout, ALayoutMovesAndSizesTheColumnsItNames)
{
    QTableView view;
    struct Model : QAbstractTableModel
    {
        int rowCount(const QModelIndex& = {}) const override { return 1; }
        int columnCount(const QModelIndex& = {}) const override { return 3; }
        QVariant data(const QModelIndex&, int) const override { return {}; }
    } model;
    view.setModel(&model);
    view.horizontalHeader()->setMinimumSectionSize(30);
    // Column 2 dragged to the front, then resized.
    view.horizontalHeader()->moveSection(2, 0);
    view.setColumnWidth(2, 150);
    const QVariantMap layout = RSAutosaving::dictionaryForAutosavingLayout(&view);
    EXPECT_EQ(layout.value("2").toMap().value(RSAutosaving::AutosavedColumnIndex).toInt(), 0);

    QTableView fresh;
    fresh.setModel(&model);
    fresh.horizontalHeader()->setMinimumSectionSize(30);
    QVariantMap applied = layout;
    applied.insert(QStringLiteral("7"), QVariantMap{{RSAutosaving::AutosavedColumnIndex, 1}, {RSAutosaving::AutosavedColumnWidth, 90}});
    QVariantMap narrow = applied.value("1").toMap();
    narrow.insert(RSAutosaving::AutosavedColumnWidth, 5);
    narrow.insert(RSAutosaving::AutosavedColumnIndex, 9); // beyond the columns: no move, the width still applies
    applied.insert(QStringLiteral("1"), narrow);
    RSAutosaving::adjustLayoutForAutosavedDictionary(&fresh, applied);
    EXPECT_EQ(fresh.horizontalHeader()->visualIndex(2), 0);
    EXPECT_EQ(fresh.columnWidth(2), 150);
    EXPECT_EQ(fresh.columnWidth(1), 30) << "the minimum bounds a saved width";
    RSAutosaving::adjustLayoutForAutosavedDictionary(&fresh, {});
    EXPECT_EQ(fresh.columnWidth(2), 150);
}


namespace {

class DataTabLargeTable : public DataTabBase
{
protected:
    void SetUp() override
    {
        DataTabBase::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("large.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QStringLiteral(
            "CREATE TABLE big AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
            "SELECT i, hex(randomblob(24)) AS h FROM n;")));
        open();
    }
};

// A view of 300 rows of which every row after the first 120 counts to about 30,000 before
// it comes, so that its last rows come well after its first screen. An INSTEAD OF
// triggers let its rows be edited and added.
class DataTabSlowRows : public DataTabBase
{
protected:
    static constexpr int Rows = 300;

    void SetUp() override
    {
        DataTabBase::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("slow.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QStringLiteral(
            "CREATE TABLE kept(x INTEGER PRIMARY KEY, note TEXT);"
            "CREATE VIEW slow AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
            "SELECT x, CASE WHEN x <= 120 THEN 0 ELSE (WITH RECURSIVE w(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM w WHERE i < 30000 + x) SELECT count(*) FROM w) END AS work FROM c;"
            "CREATE TRIGGER slow_update INSTEAD OF UPDATE ON slow BEGIN "
            "INSERT INTO kept VALUES (new.x, new.work); END;"
            "CREATE TRIGGER slow_insert INSTEAD OF INSERT ON slow BEGIN "
            "INSERT INTO kept VALUES (new.x, new.work); END;").arg(Rows)));
        open();
    }
};

} // namespace

// The first screen of rows shows while the later rows are still read; meanwhile the grid
// scrolls, finds and sorts what is there, and its rows are not changed; at the end it
// holds every row, sorted as the user asked.
TEST_F(DataTabSlowRows, TheFirstScreenShowsWhileTheLaterRowsAreStillReadAndTheGridStaysUsable)
{
    QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
    tab()->setTable(doc->tableFromTableName(QStringLiteral("slow")));
    ASSERT_NE(tab()->table(), nullptr);
    tab()->reloadData(true);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return model()->rowCount() >= 100 || !shown.isEmpty(); }));
    ASSERT_TRUE(shown.isEmpty()) << "the first rows came only with the last";
    EXPECT_TRUE(tab()->isStreaming());
    EXPECT_LT(model()->rowCount(), Rows);
    EXPECT_EQ(text(0, 0), QStringLiteral("1"));
    EXPECT_TRUE(recordLine().endsWith(QStringLiteral(" read so far."))) << recordLine().toStdString();
    EXPECT_FALSE(tab()->shouldEditTableColumn(0, 0)) << "rows still coming are not changed";
    EXPECT_FALSE(tab()->dataButton(SQLiteDataViewController::AddSegment)->isEnabled());

    TestSupport::pumpEvents(150); // the new rows have settled at their top
    table()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(table()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(tab()->grid()->searchForString(QStringLiteral("42"), true));
    // Twice: descending, over the rows read so far.
    TestSupport::clickHeaderSection(table()->horizontalHeader(), 0);
    TestSupport::clickHeaderSection(table()->horizontalHeader(), 0);
    ASSERT_TRUE(model()->isSorted());
    EXPECT_EQ(model()->sortOrder(), Qt::DescendingOrder);
    const qint64 top = model()->value(0, 0).toLongLong();
    EXPECT_GE(top, 100);
    EXPECT_LT(top, Rows);

    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }, 120000));
    EXPECT_TRUE(shown.first().first().toBool());
    EXPECT_FALSE(tab()->isStreaming());
    EXPECT_EQ(model()->rowCount(), Rows);
    EXPECT_EQ(model()->value(0, 0).toLongLong(), Rows);
    EXPECT_EQ(model()->value(Rows - 1, 0).toLongLong(), 1);
    EXPECT_TRUE(recordLine().startsWith(QStringLiteral("300 records. "))) << recordLine().toStdString();
    EXPECT_TRUE(tab()->shouldEditTableColumn(0, 0));
    EXPECT_TRUE(tab()->dataButton(SQLiteDataViewController::AddSegment)->isEnabled());
}

// Another table chosen: until its first screen is read the grid still shows the rows of
// the one before, and none of them can be edited or written as a row of the new table.
TEST_F(DataTab, TheRowsOfTheTableBeforeAreNotEditedAsTheNewTablesRows)
{
    // Two tables alike, each row named by its rowid: the first row of one would name the
    // first row of the other.
    ASSERT_NO_FATAL_FAILURE(show(QStringLiteral("one")));
    ASSERT_TRUE(tab()->shouldEditTableColumn(0, 0));
    QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
    tab()->setTable(doc->tableFromTableName(QStringLiteral("twin")));
    tab()->reloadData(true);
    ASSERT_EQ(text(0, 0), QStringLiteral("42")) << "the rows before are still shown";
    EXPECT_FALSE(tab()->shouldEditTableColumn(0, 0));
    tab()->setObjectValue(QStringLiteral("5000"), 0, 0);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }));
    std::unique_ptr<SQLiteResultCursor> cursor =
        doc->database()->executeQuery(QStringLiteral("SELECT (SELECT x FROM twin), (SELECT x FROM one)"));
    ASSERT_TRUE(cursor && cursor->next());
    EXPECT_EQ(cursor->value(0).toLongLong(), 7) << "the new table's row was changed";
    EXPECT_EQ(cursor->value(1).toLongLong(), 42);
    cursor.reset();
    EXPECT_EQ(text(0, 0), QStringLiteral("7"));
    EXPECT_TRUE(tab()->shouldEditTableColumn(0, 0));
}

namespace {

// A table whose later rows are slow to read (a generated column worked out as each row is
// read), so that its Data tab still reads when the first screen shows.
class DataTabSlowTable : public DataTabBase
{
protected:
    static constexpr int Rows = 600;

    void SetUp() override
    {
        DataTabBase::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("slowtable.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QStringLiteral(
            "CREATE TABLE slowt(id INTEGER PRIMARY KEY, note TEXT, work INTEGER GENERATED ALWAYS AS "
            "(CASE WHEN id <= 120 THEN 0 ELSE length(hex(zeroblob(100000 + id))) END) VIRTUAL);"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
            "INSERT INTO slowt(id, note) SELECT x, 'note ' || x FROM c;").arg(Rows)));
        open();
    }

    // Shows the table and waits for its first screen, the read still going on.
    void showFirstScreen()
    {
        tab()->setTable(doc->tableFromTableName(QStringLiteral("slowt")));
        ASSERT_NE(tab()->table(), nullptr);
        tab()->reloadData(true);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return model()->rowCount() >= 100; }));
        ASSERT_TRUE(tab()->isStreaming());
    }

    [[nodiscard]] QVariant stored(const QString& sql) const
    {
        std::unique_ptr<SQLiteResultCursor> cursor = doc->database()->executeQuery(sql);
        return cursor && cursor->next() ? cursor->value(0) : QVariant();
    }
};

} // namespace

// A cell of a table is edited at the first screen, while the rest is read: the change is
// written at once and the grid shows it from then on, through every later piece and the
// whole; a key changed so that the row lies ahead of the read is not read a second time.
TEST_F(DataTabSlowTable, ACellEditedWhileTheRestIsReadIsWrittenAtOnceAndKeptByTheRead)
{
    ASSERT_NO_FATAL_FAILURE(showFirstScreen());
    QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);

    ASSERT_TRUE(tab()->shouldEditTableColumn(10, 1));
    tab()->setObjectValue(QStringLiteral("edited"), 10, 1);
    EXPECT_EQ(text(10, 1), QStringLiteral("edited"));
    EXPECT_EQ(stored(QStringLiteral("SELECT note FROM slowt WHERE id = 11")).toString(), QStringLiteral("edited"));
    EXPECT_TRUE(doc->isDocumentEdited());

    // The row's key, past every row: the table's order puts it after the rows still to come.
    ASSERT_TRUE(tab()->shouldEditTableColumn(4, 0));
    tab()->setObjectValue(QStringLiteral("100000"), 4, 0);
    EXPECT_EQ(model()->value(4, 0).toLongLong(), 100000);
    EXPECT_TRUE(tab()->isStreaming()) << "the edits were made while the rows were read";

    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }, 120000));
    EXPECT_TRUE(shown.first().first().toBool());
    ASSERT_EQ(model()->rowCount(), Rows) << "no row lost, none read twice";
    EXPECT_EQ(text(10, 1), QStringLiteral("edited"));
    EXPECT_EQ(model()->value(4, 0).toLongLong(), 100000);
    QList<qint64> ids;
    for (int row = 0; row < Rows; ++row)
        ids << model()->value(row, 0).toLongLong();
    EXPECT_EQ(ids.count(100000), 1);
    EXPECT_EQ(ids.count(5), 0);
    EXPECT_EQ(ids.at(Rows - 1), Rows);
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM slowt")).toLongLong(), Rows);
    EXPECT_EQ(stored(QStringLiteral("SELECT note FROM slowt WHERE id = 100000")).toString(), QStringLiteral("note 5"));
}

// An edit in a grid sorted while the rows come lands on the row shown, and the whole
// read, sorted again at its end, keeps it.
TEST_F(DataTabSlowTable, AnEditInAGridSortedWhileTheRowsComeLandsOnTheRowShown)
{
    ASSERT_NO_FATAL_FAILURE(showFirstScreen());
    QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
    // Descending by the key: the first row shown is the last read so far.
    TestSupport::clickHeaderSection(table()->horizontalHeader(), 0);
    TestSupport::clickHeaderSection(table()->horizontalHeader(), 0);
    ASSERT_TRUE(model()->isSorted());
    const qint64 id = model()->value(0, 0).toLongLong();
    ASSERT_GT(id, 1);
    ASSERT_TRUE(tab()->shouldEditTableColumn(0, 1));
    tab()->setObjectValue(QStringLiteral("top"), 0, 1);
    EXPECT_EQ(text(0, 1), QStringLiteral("top"));
    EXPECT_EQ(stored(QStringLiteral("SELECT note FROM slowt WHERE id = %1").arg(id)).toString(), QStringLiteral("top"));
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM slowt WHERE note = 'top'")).toLongLong(), 1);

    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }, 120000));
    ASSERT_EQ(model()->rowCount(), Rows);
    EXPECT_EQ(model()->value(0, 0).toLongLong(), Rows);
    const int row = Rows - int(id);
    EXPECT_EQ(model()->value(row, 0).toLongLong(), id);
    EXPECT_EQ(text(row, 1), QStringLiteral("top"));
}

// A cell typed into as the user does while the rest of the table is still read: double
// click, keys, a pause in which more rows arrive (or the read ends, the grid sorted and
// sorted again over every row), Return. Rows arriving never touch the open editor, and
// the edit typed is the edit written, on the row the editor showed, as a second
// connection reads it.
TEST_F(DataTabSlowTable, AnEditTypedWhileRowsArriveIsWrittenAsTyped)
{
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted, the read ending meanwhile" : "rows arriving meanwhile");
        // Shown anew, so that its rows come piece by piece again.
        tab()->setTable(nullptr);
        tab()->reloadData();
        ASSERT_NO_FATAL_FAILURE(showFirstScreen());
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        if (sorted) {
            TestSupport::clickHeaderSection(table()->horizontalHeader(), 0);
            TestSupport::clickHeaderSection(table()->horizontalHeader(), 0);
            ASSERT_TRUE(model()->isSorted());
        }
        const int row = 3;
        const qint64 id = model()->value(row, 0).toLongLong();
        const QString typed = sorted ? QStringLiteral("typed while sorted") : QStringLiteral("typed while read");
        const QModelIndex cell = model()->index(row, 1);
        table()->scrollTo(cell);
        const QPoint centre = table()->visualRect(cell).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, centre);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return table()->isEditingCell(); }));
        auto* field = qobject_cast<QLineEdit*>(table()->openCellEditor());
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, typed);
        const int rowsWhenTyped = model()->rowCount();
        ASSERT_TRUE(tab()->isStreaming()) << "the rest of the table was read before the edit was typed";
        if (sorted)
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }, 120000));
        else
            TestSupport::pumpEvents(300);
        ASSERT_TRUE(table()->isEditingCell()) << "the editor was closed by the rows arriving";
        field = qobject_cast<QLineEdit*>(table()->openCellEditor());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), typed);
        if (sorted) {
            EXPECT_EQ(model()->rowCount(), Rows);
            EXPECT_GT(model()->rowCount(), rowsWhenTyped);
        }
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(table()->isEditingCell());
        const QModelIndex edited = table()->currentIndex();
        EXPECT_EQ(model()->value(edited.row(), 0).toLongLong(), id);
        EXPECT_EQ(text(edited.row(), 1), typed);
        {
            SQLiteConnection other(doc->tempDatabasePath());
            ASSERT_TRUE(other.open());
            std::unique_ptr<SQLiteResultCursor> cursor =
                other.executeQuery(QStringLiteral("SELECT id FROM slowt WHERE note = :typed"), QVariantMap{{QStringLiteral("typed"), typed}});
            ASSERT_TRUE(cursor && cursor->next());
            EXPECT_EQ(cursor->value(0).toLongLong(), id);
            EXPECT_FALSE(cursor->next());
        }
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !tab()->isReading(); }, 120000));
    }
}

// Reading the database again while the Data tab still streams its rows, by Reload and by
// Revert to Saved: the read ends before the connection moves to the new copy (under the
// sanitizers a statement left running on the old handle reads freed memory, or races with
// its finalizing), no failed read is shown, and the tab reads the new copy.
TEST_F(DataTabSlowRows, ReadingTheDatabaseAgainDuringAStreamingReadEndsTheReadFirst)
{
    for (const bool revert : {false, true}) {
        SCOPED_TRACE(revert ? "Revert to Saved" : "Reload");
        tab()->setTable(doc->tableFromTableName(QStringLiteral("slow")));
        tab()->reloadData(true);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return model()->rowCount() >= 100 && tab()->isStreaming(); }));

        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        QSignalSpy loaded(doc, &SQLiteDocument::schemaLoaded);
        if (revert) {
            VTError error;
            ASSERT_TRUE(doc->revertToSaved(&error)) << error.localizedDescription().toStdString();
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return !loaded.isEmpty(); }));
        } else {
            doc->onReloadDatabase();
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return !doc->isReloading(); }));
            EXPECT_TRUE(shown.isEmpty()) << "the reload let the read run to its end";
        }
        for (const QList<QVariant>& arguments : shown)
            EXPECT_TRUE(arguments.first().toBool()) << "a failed read was shown";
        ASSERT_NE(tab()->table(), nullptr);
        tab()->reloadData(true);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return model()->rowCount() >= 100; }));
        EXPECT_EQ(text(0, 0), QStringLiteral("1"));
        tab()->endReads();
    }
}

// The document ends the Data tab's reads before it closes its database: a read stopped
// half way leaves no statement on the connection and shows nothing.
TEST_F(DataTabLargeTable, EndingTheReadsLeavesTheConnectionFreeAndShowsNothing)
{
    QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
    tab()->setTable(doc->tableFromTableName(QStringLiteral("big")));
    for (int round = 0; round < 3; ++round) {
        tab()->reloadData(true);
        if (round > 0)
            QThread::msleep(20 * round); // now and then the read is under way, not only queued
        tab()->endReads();
        EXPECT_FALSE(tab()->isReading());
        EXPECT_FALSE(doc->database()->isBusy());
        auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT count(*) FROM big"));
        ASSERT_TRUE(cursor && cursor->next());
        EXPECT_EQ(cursor->value(0).toLongLong(), 300000);
    }
    QApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty());

    // Later reads start as usual.
    show(QStringLiteral("big"));
    EXPECT_EQ(model()->availableRowCount(), 300000);
}

namespace {

// Blobs of the kinds people keep, and random bytes, each with what libmagic itself names
// it: the copy text of a blob is that MIME type and the blob's size.
struct KindOfBlob
{
    const char* name;
    QByteArray bytes;
};

std::vector<KindOfBlob> kindsOfBlobs(const QString& sqliteFile)
{
    QFile database(sqliteFile);
    const QByteArray sqliteBytes = database.open(QIODevice::ReadOnly) ? database.read(4096) : QByteArray();
    return {
        {"PNG", imageBytes("PNG")},
        {"JPEG", imageBytes("JPG")},
        {"GIF", QByteArray::fromHex("4749463839610100010080000000000000ffffff21f90401000000002c000000000100010000020244"
                                    "01003b")},
        {"PDF", QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")},
        {"ZIP", QByteArray::fromHex("504b0304140000000000c662905d86a61036050000000500000005000000612e74787468656c6c6f504b"
                                    "01021403140000000000c662905d86a610360500000005000000050000000000000000000000800100"
                                    "000000612e747874504b0506000000000100010033000000280000000000")},
        {"gzip", QByteArray::fromHex("1f8b0800000000000203cb48cdc9c957c840905c003b7c8adf12000000")},
        {"SQLite", sqliteBytes},
        {"UTF-8 text", QStringLiteral("Grüße aus Köln, 東京 и Москва.\nA second line.\n").toUtf8()},
        {"empty", QByteArray()},
    };
}

// What libmagic says of `bytes` in MIME mode, as the copy shows it.
QString libmagicDescription(const QByteArray& bytes)
{
    const MagicLibrary& magic = MagicLibrary::shared();
    static const magic_t cookie = [&magic] {
        magic_t made = magic.open(MAGIC_MIME);
        magic.load(made, nullptr);
        return made;
    }();
    const char* answer = magic.buffer(cookie, bytes.constData(), size_t(bytes.size()));
    QString type = answer ? QString::fromUtf8(answer) : QString();
    type = type.left(type.indexOf(QLatin1Char(';')) < 0 ? type.size() : type.indexOf(QLatin1Char(';')));
    if (type.isEmpty())
        type = QStringLiteral("Binary Data");
    return type + QStringLiteral("; ") + Misc::stringFromFileSize(quint64(bytes.size()));
}

class DataTabBlobs : public DataTabBase
{
protected:
    void SetUp() override
    {
        DataTabBase::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(MagicLibrary::shared().loaded());
        QString chinook;
        COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        std::mt19937 random(90);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> length(1, 48);
        for (const KindOfBlob& kind : kindsOfBlobs(chinook))
            blobs.push_back({kind.name, kind.bytes});
        // More rows than the copy reads at once, most of them random bytes. A 16-byte
        // blob shaped like a UUID shows as one: those keep to other lengths.
        while (blobs.size() < 5000) {
            QByteArray bytes(length(random), '\0');
            for (char& b : bytes)
                b = char(byte(random));
            if (bytes.size() == 16)
                bytes[6] = char(quint8(bytes[6]) & ~0x40);
            blobs.push_back({"random bytes", bytes});
        }
        QString script = QStringLiteral("CREATE TABLE blobs(id INTEGER PRIMARY KEY, b BLOB);\n");
        for (size_t i = 0; i < blobs.size(); ++i)
            script += QStringLiteral("INSERT INTO blobs VALUES (%1, X'%2');\n")
                          .arg(i + 1)
                          .arg(QString::fromLatin1(blobs[i].bytes.toHex()));
        path = dir.filePath(QStringLiteral("blobs.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, script));
        open();
    }

    std::vector<KindOfBlob> blobs;
};

} // namespace

TEST_F(DataTabBlobs, ACopyNamesEveryBlobAsLibmagicDoesWithItsSize)
{
    show(QStringLiteral("blobs"));
    ASSERT_EQ(model()->rowCount(), int(blobs.size()));
    table()->selectAll();
    ASSERT_EQ(table()->copySelectionWithHeaders(false, QLatin1Char(',')), VTCopyPasteTableView::CopyOutcome::Copied);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), qsizetype(blobs.size()));
    for (size_t i = 0; i < blobs.size(); ++i) {
        const QString row = lines.at(qsizetype(i));
        ASSERT_TRUE(row.startsWith(QString::number(i + 1) + QLatin1Char(','))) << row.toStdString();
        QString line = row.mid(row.indexOf(QLatin1Char(',')) + 1);
        if (line.size() >= 2 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            line = line.mid(1, line.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        ASSERT_EQ(line, libmagicDescription(blobs[i].bytes)) << blobs[i].name << " in row " << i + 1;
        if (std::strcmp(blobs[i].name, "random bytes") != 0 && std::strcmp(blobs[i].name, "empty") != 0) {
            EXPECT_FALSE(line.startsWith(QStringLiteral("application/octet-stream"))) << blobs[i].name << " recognised";
        }
    }
}
