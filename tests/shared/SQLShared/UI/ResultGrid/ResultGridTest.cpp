/*
 * Tests the result grid from the text of one value up to the controller, table and clipboard. The
 * display tests call the helper's text rule directly; the grid tests build a Grid, change its
 * record or click it, and read back what is shown. The sorting tests skip the screen: they fill
 * rows from seeded random values and check the row index from sortedRowIndex(), either against the
 * rules of an order or against a plain stable sort of the same values. Rows set on a record reach
 * the grid through updateResults(), so the tests call the two in that order.
 */
#include "HeaderClick.h"
#include "ResultGridFixture.h"
#include "ResultSetViewControllerHelper.h"
#include "TestSupport.h"
#include "VTDatabaseResultSet.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTTableLineNumberRulerView.h"
#include "VTTableResources.h"
#include "VTUndecodedText.h"

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

namespace {

using namespace ResultGridFixture;

// Rows of an integer, a text and a real, where rows 0, 3, 6 and so on have NULL in the third
// column. Row 1 is 1, "row 1", 0.5.
QList<QVariantList> numbered(int count)
{
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i)
        rows.append({qint64(i), QStringLiteral("row %1").arg(i), i % 3 == 0 ? QVariant() : QVariant(i * 0.5)});
    return rows;
}

} // namespace

// The limit counts bytes, not digits: a shown blob gives its first 1,024 bytes as 2,048 hex digits
// and then three dots, while exactly 1,024 bytes get no dots. With truncate off, 2,000 bytes give
// all 4,000 digits.
TEST(ResultGridDisplay, TheDisplayRuleShortensOnlyWhereAsked)
{
    const QByteArray twoThousand(2000, '\xab');
    const QByteArray exactly(1024, '\x01');
    struct Case
    {
        const char* name;
        QVariant value;
        bool truncate;
        QString expected;
    };
    const QList<Case> cases{
        {"a blob of 2,000 bytes shown", twoThousand, true, "0x" + QString(2048, 'A').replace("AA", "AB") + "..."},
        {"the same blob copied", twoThousand, false, "0x" + QString(4000, 'A').replace("AA", "AB")},
        {"exactly 1,024 bytes shown whole", exactly, true, "0x" + QString("01").repeated(1024)},
        {"an integer", qint64(-42), true, "-42"},
        {"a real", 2.5, true, "2.5"},
        {"text", QStringLiteral("a\nb"), true, "a\nb"},
        {"empty text is text", QString(""), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = ResultSetViewControllerHelper::stringValue(c.value, c.truncate);
        EXPECT_EQ(text.size(), c.expected.size());
        EXPECT_EQ(text, c.expected);
        // A null QString stands for NULL or a missing column. QString's == treats null and empty
        // as equal, so the comparison above could not tell an empty text from a NULL.
        EXPECT_FALSE(text.isNull());
    }
    EXPECT_TRUE(ResultSetViewControllerHelper::stringValue(QVariant(), true).isNull());
    // One row with one column, so column 3 below is past its end.
    const VTResultRows rows{{qint64(1)}};
    KeyedHelper helper({});
    EXPECT_TRUE(helper.stringValueForRow(0, 3, rows, true).isNull()) << "a missing column gives no text";
    EXPECT_EQ(helper.stringValueForRow(0, 0, rows, true), QStringLiteral("1"));
}

TEST(ResultGridDisplay, DatesShowInLocalTime)
{
    // Null if TZ was not set at all, which the restore below tells apart from a TZ set to an empty
    // value.
    const QByteArray oldZone = qgetenv("TZ");
    // POSIX zone strings count hours west of Greenwich, so CET-1 is one hour ahead of UTC, here
    // with no summer time: 13:05:09 becomes 14:05:09.
    qputenv("TZ", "CET-1");
    // Makes the C library read TZ again after the change.
    tzset();
    const QDateTime utc(QDate(2016, 3, 1), QTime(13, 5, 9), Qt::UTC);
    EXPECT_EQ(ResultSetViewControllerHelper::stringValue(utc, true), QStringLiteral("2016-03-01 14:05:09"));
    // The zone belongs to the whole process, so it is put back for later tests. The check above is
    // an EXPECT, which does not leave the function, so this runs even when it fails.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

TEST(ResultGrid, ColumnsHeightsAndTheFinishedLatch)
{
    Grid grid(record({"id", "name", "amount"}, numbered(8), false));
    EXPECT_EQ(grid.model()->columnCount(), 3);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("name"));
    // A column's identifier is its index in decimal, the same form primaryKeyColumnIndexes()
    // gives.
    EXPECT_EQ(VTResultSetViewController::columnIdentifier(0), QStringLiteral("0"));
    EXPECT_EQ(VTResultSetViewController::columnIdentifier(12), QStringLiteral("12"));
    EXPECT_GT(grid.controller.defaultHeight(), 0);
    const double header = grid.table()->horizontalHeader()->sizeHint().height();
    // The height is the header, a fixed 15, and for each of the 8 rows the section size plus 2.
    EXPECT_DOUBLE_EQ(grid.controller.defaultHeight(),
                     header + 15 + 8 * (grid.table()->verticalHeader()->defaultSectionSize() + 2));
    ASSERT_NE(grid.controller.lineNumberView(), nullptr);
    EXPECT_EQ(grid.table()->verticalHeader(), grid.controller.lineNumberView());

    // Rows arrive while the run goes on; once finished, nothing changes any more.
    grid.controller.resultSet()->setRows(VTResultRows(numbered(9)));
    grid.controller.updateResults(false);
    EXPECT_EQ(grid.model()->rowCount(), 9);
    // After this update the default height reads 0, although nine rows are shown.
    EXPECT_EQ(grid.controller.defaultHeight(), 0);
    // This call closes the latch with nine rows shown. The thirty rows set afterwards reach the
    // record but not the grid, whether the later update says finished or not.
    grid.controller.updateResults(true);
    EXPECT_TRUE(grid.controller.isResultSetUpdatedAndFinished());
    grid.controller.resultSet()->setRows(VTResultRows(numbered(30)));
    grid.controller.updateResults(false);
    grid.controller.updateResults(true);
    EXPECT_EQ(grid.model()->rowCount(), 9);

    // With no rows the row part of the sum drops out: the default height is the header plus 15,
    // and the minimum is the header alone.
    Grid empty(record({"a"}, {}));
    EXPECT_DOUBLE_EQ(empty.controller.defaultHeight(), empty.table()->horizontalHeader()->sizeHint().height() + 15);
    EXPECT_DOUBLE_EQ(empty.controller.minHeight(), empty.table()->horizontalHeader()->sizeHint().height());
}

TEST(ResultGrid, AnUpdateFromAnotherThreadReloadsOnTheMainThread)
{
    Grid grid(record({"a"}, {{1}}, false));
    grid.controller.resultSet()->setRows(VTResultRows{{1}, {2}, {3}});
    // Joined at once, so the captured grid outlives the thread and no two threads use it at the
    // same time.
    std::thread([&] { grid.controller.updateResults(true); }).join();
    // The finished state is set by the time the call returns. The reload is not awaited until the
    // next line, since it needs the main thread's event loop to run.
    EXPECT_TRUE(grid.controller.isResultSetUpdatedAndFinished());
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return grid.model()->rowCount() == 3; }));
}

TEST(ResultGrid, ColumnsAreSizedOnceFromTheFirstFiftyRows)
{
    QList<QVariantList> rows;
    // Row index 55 holds a wide text in the second column, past the fifty rows that are measured.
    // The 200 letters in the third column sit in row 0, so that column is measured and stops at
    // the maximum width.
    for (int i = 0; i < 60; ++i)
        rows.append({QStringLiteral("x"), i == 55 ? QString(80, QLatin1Char('W')) : QStringLiteral("y"),
                     QString(i == 0 ? 200 : 1, QLatin1Char('W'))});
    auto set = record({"a", "b", "c"}, {}, false);
    // A null pointer means no rows have come yet, which is not the same as a result with zero
    // rows. The grid must put off sizing its columns until there are some.
    set->setRows(std::shared_ptr<const VTResultRows>());
    Grid grid(set);
    EXPECT_FALSE(grid.controller.areColumnsSized()) << "no rows yet";
    set->setRows(VTResultRows(rows));
    grid.controller.updateResults(false);
    EXPECT_TRUE(grid.controller.areColumnsSized());
    const int narrow = grid.table()->columnWidth(1);
    EXPECT_LT(narrow, 100) << "row 56 is not measured";
    EXPECT_EQ(grid.table()->columnWidth(2), VTResultSetViewController::MaxColumnWidth);
    // Longer values later never widen a column.
    rows[0][1] = QString(100, QLatin1Char('W'));
    // The wide text is now in row 0, well inside the measured rows, so the width would change if
    // the columns were sized a second time.
    set->setRows(VTResultRows(rows));
    grid.controller.updateResults(true);
    EXPECT_EQ(grid.table()->columnWidth(1), narrow);
}

TEST(ResultGrid, KeysGiveTheKeyColourAndMakeTheGridEditable)
{
    auto helper = std::make_shared<KeyedHelper>(QStringList{"id"});
    Grid grid(record({"id", "name", "amount"}, numbered(4)), helper);
    const QModelIndex key = grid.model()->index(1, 0);
    // The helper knows its keys already, but the grid stays read-only and uncoloured until it is
    // told they are loaded.
    EXPECT_FALSE(grid.model()->flags(key) & Qt::ItemIsEditable);
    EXPECT_FALSE(key.data(Qt::ForegroundRole).isValid());

    // The helper's own loading does nothing, so the test reports the keys here. The name "id" is
    // matched to column 0, which makes the whole grid editable, while the key colour goes to that
    // column alone.
    grid.controller.loadedPrimaryKeysForTable(QStringLiteral("t"), QString());
    EXPECT_EQ(grid.controller.primaryKeyColumnIndexes(), QStringList{"0"});
    EXPECT_EQ(grid.controller.targetTableName(), QStringLiteral("t"));
    EXPECT_TRUE(grid.controller.isEditable());
    EXPECT_TRUE(grid.model()->flags(grid.model()->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(key.data(Qt::ForegroundRole).value<QBrush>().color(), VTTableResources::primaryKeyColor());
    EXPECT_FALSE(grid.model()->index(1, 1).data(Qt::ForegroundRole).isValid());
    // Selection wins over the key colour, and below over the grey of NULL.
    grid.table()->selectRow(1, 0);
    EXPECT_EQ(key.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));

    // NULL: grey, white when selected.
    const QModelIndex null = grid.model()->index(0, 2);
    // Row 0 of numbered() has NULL in its third column. The shown word comes with its own colour,
    // which sets it apart from a text that reads NULL.
    EXPECT_EQ(null.data().toString(), QStringLiteral("NULL"));
    EXPECT_EQ(null.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));
    EXPECT_FALSE(null.data(Qt::ToolTipRole).isValid());
    grid.table()->selectRow(0, 2);
    EXPECT_EQ(null.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));

    // A result that lacks a key column stays read-only.
    auto partial = std::make_shared<KeyedHelper>(QStringList{"id", "other"});
    Grid readOnly(record({"id", "name"}, numbered(2)), partial);
    readOnly.controller.loadedPrimaryKeysForTable(QStringLiteral("t"), QString());
    EXPECT_TRUE(readOnly.controller.primaryKeyColumnIndexes().isEmpty());
    EXPECT_TRUE(readOnly.controller.targetTableName().isEmpty());
    EXPECT_FALSE(readOnly.model()->flags(readOnly.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(readOnly.model()->index(0, 0).data(Qt::ForegroundRole).isValid());
}

TEST(ResultGrid, AHeaderClickSortsAscendingThenDescendingThenAsRun)
{
    // Mixed types and two NULLs, to show the ranks: NULL first, then integers and reals together
    // by value (-3, 2.5, 10), then text by code unit, so "Text" comes before "text". The second
    // column names the rows.
    const QList<QVariantList> rows{{QVariant(), "n1"}, {qint64(10), "a"}, {2.5, "b"}, {QStringLiteral("text"), "c"},
                                   {qint64(-3), "d"}, {QVariant(), "n2"}, {QStringLiteral("Text"), "e"}};
    Grid grid(record({"v", "label"}, rows));
    auto labels = [&] {
        QStringList shown;
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            shown << grid.text(row, 1);
        return shown;
    };
    grid.clickHeader(0);
    EXPECT_EQ(labels(), (QStringList{"n1", "n2", "d", "b", "a", "e", "c"}));
    // Descending turns the comparison round, not the finished list: n1 still comes before n2.
    grid.clickHeader(0);
    EXPECT_EQ(labels(), (QStringList{"c", "e", "a", "b", "d", "n1", "n2"})) << "NULL last, equal keys keep their order";
    grid.clickHeader(0);
    EXPECT_EQ(labels(), (QStringList{"n1", "a", "b", "c", "d", "n2", "e"}));
    EXPECT_FALSE(grid.model()->isSorted());
    // Compares addresses, not contents: without a sort the model shares the record's rows and
    // holds no copy.
    EXPECT_EQ(grid.model()->rowSnapshot().get(), grid.controller.resultSet()->rows().get()) << "the record's own rows";
}

TEST(ResultGrid, CopiesReadWholeValuesAndLiterals)
{
    // Longer than the 1,024 bytes a cell shows, so a copy taken from the cell's text would be cut
    // short.
    const QByteArray blob(2000, '\x0f');
    Grid grid(record({"b", "t"}, {{blob, QStringLiteral("it's")}}));
    grid.table()->selectRow(0, 0);
    EXPECT_EQ(grid.table()->copySelectionWithHeaders(false, QLatin1Char(',')), VTCopyPasteTableView::CopyOutcome::Copied);
    EXPECT_EQ(QApplication::clipboard()->text(), "0x" + QString("0F").repeated(2000));
    EXPECT_TRUE(grid.text(0, 0).endsWith(QStringLiteral("...")));
    grid.table()->selectAll();
    // As SQL the blob becomes an X'...' literal with no 0x in front, and the quote inside the text
    // is doubled.
    grid.table()->copySelectionAsSQLInserts(QStringLiteral("t"), false);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "INSERT INTO t (b, t) VALUES (X'" + QString("0F").repeated(2000) + "', 'it''s');");
}

TEST(ResultGridSorting, RandomMixedColumnsSortInAStrictWeakOrderAndStably)
{
    // A fixed seed, so a failing round comes up again on the next run.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> kind(0, 6);
    std::uniform_int_distribution<int> small(-4, 4);
    auto randomValue = [&]() -> QVariant {
        switch (kind(random)) {
        case 0:
            return {};
        case 1:
            return qint64(small(random));
        case 2:
            return small(random) / 2.0;
        case 3:
            return qint64(9007199254740993LL + small(random)); // beyond what a real holds exactly
        case 4:
            // Around 2 to the power 53, where the integers of the case above lie too. Turned into
            // a real, the integer 9007199254740993 becomes 9007199254740992, so comparing through
            // reals would call the two equal and break the order.
            return 9007199254740992.0 + small(random) * 2;
        case 5:
            // One or two copies of a, b or c. So few different texts make ties common, which the
            // stability check needs.
            return QString(QChar(u'a' + (small(random) + 4) % 3)).repeated(1 + (small(random) + 4) % 2);
        default:
            // A text of bytes that are no UTF-8: it sorts as the text it shows.
            return VTUndecodedText::variant(QByteArray(1, char(0xc3)) + QByteArray(1, char('a' + (small(random) + 4) % 3)));
        }
    };
    for (int round = 0; round < 40; ++round) {
        QList<QVariantList> rows;
        for (int i = 0; i < 200; ++i)
            rows.append({randomValue(), qint64(i)});
        const VTResultRows data(rows);
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // The result lists row numbers in sorted order: index[0] is the row to show first.
            const std::vector<quint32> index = VTResultSetTableModel::sortedRowIndex(data, 0, order);
            ASSERT_EQ(index.size(), size_t(rows.size()));
            for (size_t i = 1; i < index.size(); ++i) {
                const int c = VTResultSetTableModel::compareValues(rows[index[i - 1]][0], rows[index[i]][0]);
                // For descending the sign is turned, so in both directions a neighbour may tie
                // with the one before but not belong ahead of it.
                ASSERT_LE(order == Qt::AscendingOrder ? c : -c, 0) << "out of order at " << i;
                // Ties must have rising row numbers in both directions.
                if (c == 0) {
                    ASSERT_LT(index[i - 1], index[i]) << "equal keys keep their order";
                }
            }
            // NULL is the lowest value, so an ascending order can end in NULL only if it also
            // starts with one, that is, if the column holds nothing else.
            if (order == Qt::AscendingOrder && !rows[index.back()][0].isValid()) {
                ASSERT_FALSE(rows[index.front()][0].isValid());
            }
        }
        // The order itself: irreflexive, antisymmetric and transitive on random triples.
        for (int t = 0; t < 300; ++t) {
            // The steps 7 and 13 share no factor with 200, so b and c walk through the rows in an
            // order of their own and the triples mix values from far apart.
            const QVariant a = rows[t % 200][0];
            const QVariant b = rows[(t * 7 + 3) % 200][0];
            const QVariant c = rows[(t * 13 + 5) % 200][0];
            ASSERT_EQ(VTResultSetTableModel::compareValues(a, a), 0);
            // Asks for the exact negative, not just the opposite sign, so the two calls must agree
            // in size too.
            ASSERT_EQ(VTResultSetTableModel::compareValues(a, b), -VTResultSetTableModel::compareValues(b, a));
            if (VTResultSetTableModel::compareValues(a, b) <= 0 && VTResultSetTableModel::compareValues(b, c) <= 0) {
                ASSERT_LE(VTResultSetTableModel::compareValues(a, c), 0);
            }
        }
    }
}

TEST(ResultGridSorting, NumberColumnsSortAsTheValueOrderSaysWithNullsAtTheLowEndAndStably)
{
    // Columns of numbers alone (with NULLs) take a path of their own: it must give the
    // order the value comparison gives, equal values kept in row order.
    std::mt19937 random(90);
    std::uniform_int_distribution<int> small(-3, 3);
    std::uniform_int_distribution<int> pick(0, 5);
    const qint64 big = 9007199254740993LL; // beyond what a real holds exactly
    const std::vector<std::pair<const char*, std::function<QVariant()>>> columns{
        {"integers", [&]() -> QVariant { return qint64(small(random)); }},
        {"wide integers",
         [&]() -> QVariant {
             // The smallest and largest integers come up about a third of the time. Subtracting
             // one from the other would overflow, so a shortcut by difference would show up here.
             const int choice = pick(random);
             return choice == 0 ? QVariant(std::numeric_limits<qint64>::min())
                    : choice == 1 ? QVariant(std::numeric_limits<qint64>::max())
                                  : QVariant(qint64(big + small(random)));
         }},
        {"integers and NULLs", [&]() -> QVariant { return pick(random) == 0 ? QVariant() : QVariant(qint64(small(random))); }},
        {"reals with NaN and infinities",
         [&]() -> QVariant {
             // NaN compares false with everything under the plain < of C++, so it needs a fixed
             // place in the order. The expected index takes that place from compareValues().
             switch (pick(random)) {
             case 0:
                 return std::numeric_limits<double>::quiet_NaN();
             case 1:
                 return std::numeric_limits<double>::infinity();
             case 2:
                 return -std::numeric_limits<double>::infinity();
             default:
                 return small(random) / 2.0;
             }
         }},
        {"integers, reals and NULLs",
         [&]() -> QVariant {
             // Puts integers and reals near 2 to the power 53 in one column with small numbers and
             // NULLs, so the number path must compare the two kinds exactly and not through reals.
             switch (pick(random)) {
             case 0:
                 return {};
             case 1:
                 return qint64(big + small(random));
             case 2:
                 return 9007199254740992.0 + small(random) * 2;
             case 3:
                 return small(random) / 2.0;
             default:
                 return qint64(small(random));
             }
         }},
    };
    for (const auto& [name, value] : columns) {
        for (int round = 0; round < 10; ++round) {
            QList<QVariantList> rows;
            for (int i = 0; i < 400; ++i)
                rows.append({value(), qint64(i)});
            const VTResultRows data(rows);
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                // The reference: row numbers in their first order, stably sorted by
                // compareValues(). Using c > 0 for descending, rather than reversing an ascending
                // result, keeps ties in row order.
                std::vector<quint32> expected(rows.size());
                std::iota(expected.begin(), expected.end(), 0u);
                std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
                    const int c = VTResultSetTableModel::compareValues(rows[a][0], rows[b][0]);
                    return order == Qt::AscendingOrder ? c < 0 : c > 0;
                });
                ASSERT_EQ(VTResultSetTableModel::sortedRowIndex(data, 0, order), expected)
                    << name << " round " << round << (order == Qt::AscendingOrder ? " ascending" : " descending");
            }
        }
    }
}

TEST(ResultGridSorting, TextColumnsSortByCodeUnitsWithNullsAtTheLowEndAndStably)
{
    // Texts that share long starts, differ only after twelve or more units, hold U+0000,
    // are prefixes of one another, with characters beyond the BMP (whose
    // surrogates rank below U+E000 in UTF-16 order) and NULLs among them.
    std::mt19937 random(74);
    // The empty piece adds nothing, so texts built from different draws can come out equal or as a
    // prefix of one another.
    const QStringList pieces{QString(),
                             QStringLiteral("a"),
                             QStringLiteral("b"),
                             QString(QChar(0)),
                             QStringLiteral("\U0001F600"),
                             QString(QChar(0xE000)),
                             QStringLiteral("\u00e9"),
                             QStringLiteral("A")};
    std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
    std::uniform_int_distribution<int> length(1, 16);
    // With no start, the first unit can already decide. The last start is fourteen units long, so
    // a key made from the first few units of a text would tie in every row that has one.
    for (const QString& start : {QString(), QStringLiteral("name "), QStringLiteral("customer-00000")}) {
        for (int round = 0; round < 20; ++round) {
            QList<QVariantList> rows;
            for (int i = 0; i < 300; ++i) {
                // Rows 5, 22, 39 and so on are NULL, which spreads them between the texts.
                if (i % 17 == 5) {
                    rows.append({QVariant(), qint64(i)});
                    continue;
                }
                QString text = start;
                for (int n = length(random); n > 0; --n)
                    text += pieces.at(piece(random));
                rows.append({text, qint64(i)});
            }
            const VTResultRows data(rows);
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                std::vector<quint32> expected(rows.size());
                std::iota(expected.begin(), expected.end(), 0u);
                std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
                    const QVariant& x = rows[a][0];
                    const QVariant& y = rows[b][0];
                    // A NULL against a text gives 0 - 1 = -1, so NULL ranks lower, and two NULLs
                    // tie. Texts go by QString's own comparison, which keeps this reference
                    // independent of compareValues().
                    const int c = !x.isValid() || !y.isValid() ? int(x.isValid()) - int(y.isValid())
                                                               : QString::compare(x.toString(), y.toString());
                    return order == Qt::AscendingOrder ? c < 0 : c > 0;
                });
                ASSERT_EQ(VTResultSetTableModel::sortedRowIndex(data, 0, order), expected)
                    << qPrintable(start) << " round " << round;
            }
        }
    }
}

TEST(ResultGridSorting, LargeTextColumnsSortInPartsAsOneStableSortOfTheValuesWould)
{
    // Enough rows that the sort splits them into parts sorted side by side and merged:
    // equal texts, NULLs and texts whose keys tie fall on both sides of a part's end.
    constexpr int Rows = 200000;
    std::mt19937 random(92);
    const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    // Adds between one and longest pieces, drawn at random, to the start.
    const auto fromPieces = [&](const QString& start, const QStringList& pieces, int longest) {
        QString text = start;
        for (int n = 1 + pick(longest); n > 0; --n)
            text += pieces.at(pick(int(pieces.size())));
        return text;
    };
    const QString longStart = QStringLiteral("customer-000000000000000000000000000-");
    struct Case
    {
        const char* name;
        std::function<QVariant()> value;
    };
    // Each case aims at another kind of column. In the first, 200,000 rows draw from 20,000 names
    // such as "name 00000042 row", so a name turns up about ten times and ties are sure to lie far
    // apart.
    const QList<Case> cases{
        {"ASCII names sharing a start, many of them equal",
         [&]() -> QVariant { return QStringLiteral("name %1 row").arg(pick(20000), 8, 10, QLatin1Char('0')); }},
        {"Latin-1 and wider characters, U+0000 and surrogates",
         [&]() -> QVariant {
             return fromPieces(QStringLiteral("x"),
                               {QStringLiteral("a"), QStringLiteral("\u00e9"), QStringLiteral("\u00ff"),
                                QStringLiteral("\u03a9"), QStringLiteral("\U0001F600"), QString(QChar(0xE000)),
                                QString(QChar(0)), QStringLiteral("A")},
                               5);
         }},
        {"Latin-1 only, long equal starts not shared by every text",
         [&]() -> QVariant {
             // About a third of the texts start with "b", so the long start is common but cannot
             // be skipped for the column as a whole.
             return fromPieces(pick(3) == 0 ? QStringLiteral("b") : longStart,
                               {QStringLiteral("a"), QStringLiteral("\u00e9"), QStringLiteral("\u00ff"),
                                QString(QChar(0)), QStringLiteral("A")},
                               4);
         }},
        {"empty texts and both forms of NULL",
         [&]() -> QVariant {
             // An invalid QVariant and one holding a nullptr are both NULL and must tie. The empty
             // text is not NULL and ranks above them.
             switch (pick(6)) {
             case 0:
                 return {};
             case 1:
                 return QVariant::fromValue(nullptr);
             case 2:
                 return QStringLiteral("");
             default:
                 return fromPieces(QString(), {QStringLiteral("a"), QStringLiteral("b")}, 3);
             }
         }},
        {"numbers stored as text",
         [&]() -> QVariant {
             // These stay texts and sort by their characters, so "10" comes before "9". Some
             // values, such as "5", can come from either branch and then tie.
             return pick(2) == 0 ? QString::number(pick(2001) - 1000) : QString::number((pick(2001) - 1000) / 8.0);
         }},
        {"texts with an integer, a real and a blob among them",
         [&]() -> QVariant {
             // Four draws in fifty are not text, about 4,000 rows of each kind. That is enough to
             // break any assumption that the column holds text alone, while most rows still do.
             switch (pick(50)) {
             case 0:
                 return qint64(pick(10));
             case 1:
                 return pick(10) / 4.0;
             case 2:
                 return QByteArray(1, char(pick(3)));
             case 3:
                 return {};
             default:
                 return fromPieces(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("\u03a9")}, 3);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QVariantList> rows;
        rows.reserve(Rows);
        // Here the row number is column 0 and the value column 1, so the calls below sort on
        // column 1.
        for (int i = 0; i < Rows; ++i)
            rows.append({qint64(i), c.value()});
        const VTResultRows data(rows);
        // The values as the comparison below reads them, made once.
        std::vector<QVariant> values;
        std::vector<char> nulls;
        std::vector<char> isText;
        std::vector<QString> texts;
        for (const QVariantList& row : std::as_const(rows)) {
            const QVariant& value = row.at(1);
            values.push_back(value);
            // Covers both forms of NULL: an invalid QVariant, and a valid one that holds a
            // nullptr.
            nulls.push_back(!value.isValid() || value.isNull());
            isText.push_back(value.typeId() == QMetaType::QString);
            // Values that are not text get an empty entry, so that the four lists keep the same
            // positions as the rows.
            texts.push_back(isText.back() ? value.toString() : QString());
        }
        // Every other row, as a filter leaves them.
        std::vector<quint32> filtered;
        // Rows 1, 3, 5 and so on, which makes 100,000 of them in rising order.
        for (quint32 i = 1; i < quint32(Rows); i += 2)
            filtered.push_back(i);
        // A null subset asks for every row; otherwise only the listed rows are sorted.
        for (const std::vector<quint32>* subset : std::initializer_list<const std::vector<quint32>*>{nullptr, &filtered}) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                std::vector<quint32> expected;
                if (subset) {
                    // Starts from the subset's own order, which decides between ties. The entries
                    // stay row numbers of the full data, not positions in the subset.
                    expected = *subset;
                } else {
                    expected.resize(size_t(Rows));
                    std::iota(expected.begin(), expected.end(), 0u);
                }
                // NULL below everything; texts by QString's own comparison; the rest by the
                // grid's value order.
                const auto compare = [&](quint32 a, quint32 b) {
                    // NULL against a value gives 0 - 1 = -1, and two NULLs give 0, so the row
                    // order decides between them.
                    if (nulls[a] || nulls[b])
                        return int(!nulls[a]) - int(!nulls[b]);
                    if (isText[a] && isText[b])
                        return QString::compare(texts[a], texts[b], Qt::CaseSensitive);
                    return VTResultSetTableModel::compareValues(values[a], values[b]);
                };
                std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
                    const int compared = compare(a, b);
                    return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
                });
                // The whole index must match, so a tie put the wrong way round where two parts
                // meet fails just as a misplaced value does.
                ASSERT_EQ(VTResultSetTableModel::sortedRowIndex(data, subset, 1, order), expected)
                    << (subset ? "filtered, " : "every row, ") << (order == Qt::AscendingOrder ? "ascending" : "descending");
            }
        }
    }
}
