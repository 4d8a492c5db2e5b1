// The grid's own copy of its rows after a change the database took: rows replaced,
// removed and added keep the order shown, sorted or not.
#include "VTDatabaseResultSet.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"

#include <gtest/gtest.h>

namespace {

// The letters are out of order on purpose: as recorded the ids read 1,2,3,4, and sorted by letter
// they read 2,4,1,3. The expected strings in the tests below start from these two orders.
std::shared_ptr<VTDatabaseResultSet> lettered()
{
    auto set = std::make_shared<VTDatabaseResultSet>();
    set->setColumnNames(QStringList{QStringLiteral("id"), QStringLiteral("letter")});
    set->setRows(VTResultRows(QList<QVariantList>{{qint64(1), QStringLiteral("c")},
                                                   {qint64(2), QStringLiteral("a")},
                                                   {qint64(3), QStringLiteral("d")},
                                                   {qint64(4), QStringLiteral("b")}}));
    set->setFinished(true);
    return set;
}

// Reads by shown row, so the result reflects the filter and the sort, not the order of the record.
// No rows give an empty string.
QString shownIds(const VTResultSetTableModel& model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.value(row, 0).toString();
    return ids.join(QLatin1Char(','));
}

} // namespace

TEST(ResultGridRowChanges, ChangesKeepTheOrderShown)
{
    struct Case
    {
        const char* name;
        bool sorted;
        std::function<void(VTResultSetTableModel&)> change;
        const char* shown;
        // Rows left in the record itself, which the change must reach as well as the grid's own
        // order.
        qsizetype recordRows;
    };
    // Row numbers count shown rows, before the change. Sorted, row 0 is id 2, so replacing it
    // gives 9,4,1,3. Removing 0 and 2 unsorted takes ids 1 and 3; taken one after the other, with
    // the rows moving up between, they would hit 1 and 4. Row 7 does not exist and changes
    // nothing. An appended "a" shows last, not beside the other "a".
    const QList<Case> cases{
        {"replace unsorted", false, [](VTResultSetTableModel& m) { m.replaceRow(1, {qint64(9), QStringLiteral("z")}); },
         "1,9,3,4", 4},
        {"replace sorted", true, [](VTResultSetTableModel& m) { m.replaceRow(0, {qint64(9), QStringLiteral("a")}); },
         "9,4,1,3", 4},
        {"remove unsorted", false, [](VTResultSetTableModel& m) { m.removeRows({0, 2}); }, "2,4", 2},
        {"remove sorted", true, [](VTResultSetTableModel& m) { m.removeRows({1, 2}); }, "2,3", 2},
        {"remove outside", true, [](VTResultSetTableModel& m) { m.removeRows({7}); }, "2,4,1,3", 4},
        {"append sorted", true, [](VTResultSetTableModel& m) { m.appendRow({qint64(5), QStringLiteral("a")}); },
         "2,4,1,3,5", 5},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh record for each case, since the changes write to it.
        auto set = lettered();
        VTResultSetTableModel model(set);
        if (each.sorted)
            model.sort(1, Qt::AscendingOrder); // a b c d: 2 4 1 3
        each.change(model);
        EXPECT_EQ(shownIds(model), QString::fromLatin1(each.shown));
        EXPECT_EQ(set->rows()->size(), each.recordRows);
        EXPECT_EQ(model.isSorted(), each.sorted);
    }
}

// Only the exact text NULL becomes a NULL, given as an invalid QVariant. Other spellings, a
// leading space and the empty string stay text, and a value that is not text passes through as it
// is.
TEST(ResultGridRowChanges, TypedNullFollowsTheDataTabRule)
{
    EXPECT_FALSE(VTResultSetViewController::nullRuleValue(QStringLiteral("NULL")).isValid());
    for (const QString& text : {QStringLiteral("null"), QStringLiteral("Null"), QStringLiteral(" NULL"), QString()})
        EXPECT_EQ(VTResultSetViewController::nullRuleValue(text), QVariant(text)) << text.toStdString();
    EXPECT_EQ(VTResultSetViewController::nullRuleValue(qint64(5)), QVariant(qint64(5)));
}

// A filter and a sort make one order: each step below works on the model the step
// before left.
TEST(ResultGridRowChanges, AFilterAndASortComposeAndSurviveChanges)
{
    // The test sees the whole record row, so it can go by the id whatever column the grid is
    // sorted on.
    const auto notThree = [](const QVariantList& row) { return row.value(0).toLongLong() != 3; };
    struct Step
    {
        const char* name;
        std::function<void(VTResultSetTableModel&)> change;
        const char* shown;
        bool filtered;
        bool sorted;
    };
    // The order of the steps matters. Id 2 is gone after the fifth step and id 5 (letter a) comes
    // in the sixth, where it shows last. Filtering again rebuilds the order, so 5 moves to its
    // sorted place: 5,4,1. Clearing the filter brings back id 3 (letter d) at the end.
    const QList<Step> steps{
        {"filtered, as the record has them", [&](VTResultSetTableModel& m) { EXPECT_EQ(m.setFilter(notThree), 3); },
         "1,2,4", true, false},
        {"sorted within the filter", [](VTResultSetTableModel& m) { m.sort(1, Qt::AscendingOrder); }, "2,4,1", true,
         true},
        {"descending", [](VTResultSetTableModel& m) { m.sort(1, Qt::DescendingOrder); }, "1,4,2", true, true},
        {"unsorted, still filtered", [](VTResultSetTableModel& m) { m.sort(-1); }, "1,2,4", true, false},
        {"a row removed under both", [](VTResultSetTableModel& m) {
             // The step before took the sort away, so it is set again: 2,4,1 is shown, and
             // removing shown row 0 drops id 2.
             m.sort(1, Qt::AscendingOrder);
             m.removeRows({0});
         }, "4,1", true, true},
        {"a new row shows last", [](VTResultSetTableModel& m) { m.appendRow({qint64(5), QStringLiteral("a")}); },
         "4,1,5", true, true},
        {"filtered again: the sort holds", [&](VTResultSetTableModel& m) { EXPECT_EQ(m.setFilter(notThree), 3); },
         "5,4,1", true, true},
        {"cleared: every row, sorted", [](VTResultSetTableModel& m) { m.clearFilter(); }, "5,4,1,3", false, true},
        {"a filter that passes nothing", [](VTResultSetTableModel& m) {
             // The return value is the number of rows that pass. The sort stays set even with no
             // row to show.
             EXPECT_EQ(m.setFilter([](const QVariantList&) { return false; }), 0);
         }, "", true, true},
    };
    auto set = lettered();
    VTResultSetTableModel model(set);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(model);
        EXPECT_EQ(shownIds(model), QString::fromLatin1(step.shown));
        EXPECT_EQ(model.availableRowCount(), model.rowCount());
        EXPECT_EQ(model.isFiltered(), step.filtered);
        EXPECT_EQ(model.isSorted(), step.sorted);
    }
}

TEST(ResultGridRowChanges, AFilteredGridKeepsItsRowsWhileTheRunGoesOnUntilFilteredAgain)
{
    auto set = lettered();
    set->setFinished(false);
    VTResultSetTableModel model(set);
    const auto small = [](const QVariantList& row) { return row.value(0).toLongLong() % 2 == 0; };
    model.setFilter(small);
    ASSERT_EQ(shownIds(model), "2,4");
    // Built from the rows so far plus one, because the record takes a whole new set of rows rather
    // than an addition.
    VTResultRows more(set->rows()->toList() + QList<QVariantList>{{qint64(6), QStringLiteral("e")}});
    set->setRows(std::move(more));
    // Id 6 would pass the filter, but a reload does not run the filter over new rows; the next
    // setFilter() does.
    model.reload();
    EXPECT_EQ(shownIds(model), "2,4");
    model.setFilter(small);
    EXPECT_EQ(shownIds(model), "2,4,6");
    // Other columns are another result: the filter goes with the old ones.
    set->setColumnNames(QStringList{QStringLiteral("n")});
    model.reload();
    EXPECT_FALSE(model.isFiltered());
    // The four lettered rows and the added one, with no filter left to hide any.
    EXPECT_EQ(model.rowCount(), 5);
}
