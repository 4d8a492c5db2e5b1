/*
 * Drives the filter bar from its column list to the rows it lets through. The fixtures build a bar
 * from parallel lists of column names and type codes, change rows through the predicate editor,
 * and read the result from the filter logic and from a host that records each callback in one
 * list. Row 0 is the compound row, so conditions start at row 1, and edits do not reach the logic
 * until they are applied. The last group of tests uses the rows editor alone, with templates of
 * its own.
 */
#include "FilterRowsEditor.h"
#include "LogRecorder.h"
#include "VTFilterPredicateEditor.h"
#include "VTFilterPredicateEditorRowTemplate.h"
#include "VTFilterTableViewController.h"
#include "VTFilterTableViewControllerDelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Operator = FilterRowTemplate::Operator;
using ValueType = FilterRowTemplate::ValueType;

const QString AnyColumn = QStringLiteral("Any Column");

// The callbacks share one list, so tests can check their order as well as their number.
class RecordingHost : public VTFilterTableViewControllerDelegate
{
public:
    void filterTableViewControllerApplyFilter(VTFilterTableViewController*) override { calls << QStringLiteral("apply"); }
    void filterTableViewControllerClearFilters(VTFilterTableViewController*) override { calls << QStringLiteral("clear"); }
    void filterTableViewControllerFinished(VTFilterTableViewController*) override { calls << QStringLiteral("finished"); }
    void filterTableViewControllerNumberOfRowsChanged(VTFilterTableViewController*) override
    {
        calls << QStringLiteral("rows");
    }
    QStringList calls;
};

class FilterBar : public ::testing::Test
{
protected:
    // The delegate is in place before the columns are, and what it hears while the first row is
    // built is dropped, so each test starts with an empty record.
    void SetUp() override
    {
        bar.setDelegate(&host);
        bar.initializeWithColumnNames(Names, Types);
        host.calls.clear();
    }

    [[nodiscard]] VTFilterPredicateEditor* editor() { return bar.predicateEditor(); }
    // Gives null where the value view is not a line edit, as with dates and booleans, so callers
    // must be sure of the column or check the result.
    [[nodiscard]] QLineEdit* field(int row) { return qobject_cast<QLineEdit*>(editor()->valueView(row)); }

    // name and note text, qty 64-bit integer, born date, flag boolean, price real, raw type 0
    const QStringList Names{QStringLiteral("name"), QStringLiteral("note"), QStringLiteral("qty"),
                            QStringLiteral("born"), QStringLiteral("flag"), QStringLiteral("price"),
                            QStringLiteral("raw")};
    // Runs parallel to Names: the code at an index belongs to the name at the same index, and both
    // lists need the same length.
    const QList<int> Types{1, 1, 8, 2, 7, 9, 0};
    // Declared before the bar and so destroyed after it, which keeps the bar's delegate alive for
    // as long as the bar.
    RecordingHost host;
    VTFilterTableViewController bar;
};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct MenuCase
{
    const char* name;
    QStringList columns;
    QList<int> types;
    QStringList menu; // "" for the separator
};

class FilterBarMenus : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P(FilterBarMenus, MergeTheTemplatesColumns)
{
    VTFilterTableViewController bar;
    bar.initializeWithColumnNames(GetParam().columns, GetParam().types);
    EXPECT_EQ(bar.predicateEditor()->columnMenuTitles(), GetParam().menu);
}

// Codes 1, 2, 3, 7, 8 and 9 produce a menu entry; 0, 4, 5, 6 and 10 do not. The separator depends
// on the first column alone: with A, B, C typed 1, 8, 0 it stands before A, while with C first,
// typed 0, there is none although A and B are listed. A column titled like the general entry adds
// no second one but still brings the separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterBarMenus,
    ::testing::Values(
        MenuCase{"SeparatorBeforeFirstColumn", {"A", "B", "C"}, {1, 8, 0}, {AnyColumn, "", "A", "B"}},
        MenuCase{"NoSeparatorWhenFirstHasNoTemplate", {"C", "A", "B"}, {0, 1, 8}, {AnyColumn, "A", "B"}},
        MenuCase{"EveryTypeWithATemplate", {"t", "d", "e", "b", "i", "r"}, {1, 2, 3, 7, 8, 9},
                 {AnyColumn, "", "t", "d", "e", "b", "i", "r"}},
        MenuCase{"TypesWithoutATemplate", {"x", "a", "b", "c", "d"}, {1, 0, 4, 5, 6}, {AnyColumn, "", "x"}},
        MenuCase{"AboveNine", {"x", "y"}, {10, 1}, {AnyColumn, "y"}},
        MenuCase{"NoColumns", {}, {}, {AnyColumn}},
        MenuCase{"AColumnNamedAnyColumnMerges", {"Any Column", "b"}, {1, 1}, {AnyColumn, "", "b"}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST_F(FilterBar, TemplatesByTypeCode)
{
    const QList<std::shared_ptr<FilterRowTemplate>> templates = editor()->rowTemplates();
    ASSERT_EQ(templates.size(), 8); // compound, Any Column, six columns (raw has none)
    EXPECT_TRUE(templates.at(0)->isCompound());
    EXPECT_EQ(templates.at(0)->compoundTypes(), QList{FilterRowTemplate::CompoundType::And});

    const FilterRowTemplate& any = *templates.at(1);
    EXPECT_EQ(any.leftKeyPaths(), QStringList{AnyColumn});
    EXPECT_EQ(any.rightType(), ValueType::Undefined);
    EXPECT_EQ(any.options(), FilterRowTemplate::CaseInsensitive);
    // This is the text operators, then the comparisons, then the boolean pair, put together
    // without removing repeats: 5, 6 and 2 make 13. Four of them are repeats, which is why the
    // operator menu checked below has 9 titles.
    const QList<Operator> anyOperators{Operator::Contains, Operator::EqualTo, Operator::NotEqualTo,
                                       Operator::BeginsWith, Operator::EndsWith, Operator::LessThan,
                                       Operator::LessThanOrEqualTo, Operator::GreaterThan,
                                       Operator::GreaterThanOrEqualTo, Operator::EqualTo, Operator::NotEqualTo,
                                       Operator::EqualTo, Operator::NotEqualTo};
    EXPECT_EQ(any.operators(), anyOperators);

    const QList<Operator> comparisons{Operator::LessThan,    Operator::LessThanOrEqualTo,
                                      Operator::GreaterThan, Operator::GreaterThanOrEqualTo,
                                      Operator::EqualTo,     Operator::NotEqualTo};
    const QList<Operator> texts{Operator::Contains, Operator::EqualTo, Operator::NotEqualTo, Operator::BeginsWith,
                                Operator::EndsWith};
    struct Expected
    {
        QString column;
        ValueType type;
        QList<Operator> operators;
    };
    const QList<Expected> expected{{"name", ValueType::String, texts},
                                   {"note", ValueType::String, texts},
                                   {"qty", ValueType::Integer64, comparisons},
                                   {"born", ValueType::Date, comparisons},
                                   {"flag", ValueType::Boolean, {Operator::EqualTo, Operator::NotEqualTo}},
                                   {"price", ValueType::Double, comparisons}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // The compound and "Any Column" templates take the first two places, so column i is found
        // at i + 2.
        const FilterRowTemplate& each = *templates.at(i + 2);
        SCOPED_TRACE(expected.at(i).column.toStdString());
        EXPECT_EQ(each.leftKeyPaths(), QStringList{expected.at(i).column});
        EXPECT_EQ(each.rightType(), expected.at(i).type);
        EXPECT_EQ(each.operators(), expected.at(i).operators);
        EXPECT_EQ(each.options(), FilterRowTemplate::NoOptions);
    }
    // The compound and general templates carry the first column's name too, not just the column
    // templates. The cast holds only while the bar builds each template as this derived type.
    for (const std::shared_ptr<FilterRowTemplate>& each : templates)
        EXPECT_EQ(static_cast<VTFilterPredicateEditorRowTemplate&>(*each).firstActualColumnName(), QStringLiteral("name"));
    // One fresh row under the compound row, on "Any Column".
    ASSERT_EQ(editor()->numberOfRows(), 2);
    EXPECT_EQ(editor()->displayValues(0), (QStringList{"All", FilterRowsEditor::CompoundLabel}));
    EXPECT_EQ(editor()->displayValues(1), (QStringList{AnyColumn, "contains", ""}));
    // The operator menu shows each title once.
    EXPECT_EQ(editor()->operatorMenuTitles(1),
              (QStringList{"contains", "is", "is not", "begins with", "ends with", "is less than",
                           "is less than or equal to", "is greater than", "is greater than or equal to"}));
}

TEST_F(FilterBar, ValueFieldsAreWideExceptDates)
{
    for (const std::shared_ptr<FilterRowTemplate>& each : editor()->rowTemplates()) {
        // The compound template has no value to edit, so there is no width to compare.
        if (each->isCompound())
            continue;
        EXPECT_EQ(each->valueWidth(), each->rightType() == ValueType::Date ? FilterRowTemplate::DefaultValueWidth
                                                                           : VTFilterPredicateEditor::WideValueWidth);
    }
    EXPECT_EQ(field(1)->maximumWidth(), VTFilterPredicateEditor::WideValueWidth);
}

// One move of a row from one column to another, and whether the typed text must survive it.
struct CarryCase
{
    const char* name;
    QString from;
    QString to;
    bool carried;
};

// Joins the parameter interface to the existing fixture, so these cases get the same bar and
// columns as the plain tests.
class FilterBarCarry : public FilterBar, public ::testing::WithParamInterface<CarryCase>
{
};

TEST_P(FilterBarCarry, TypedValueFollowsTheRow)
{
    const CarryCase& c = GetParam();
    ASSERT_TRUE(editor()->selectColumn(1, c.from));
    // The starting column must be one edited in a line edit, since field() is used here without a
    // null check; the cases below start only from text, general and integer columns.
    field(1)->setText(QStringLiteral("abc"));
    ASSERT_TRUE(editor()->selectColumn(1, c.to));
    EXPECT_EQ(editor()->keyPathOfRow(1), c.to);
    // Fetched again because changing the column can replace the value view, which would leave an
    // earlier pointer dangling. For dates and booleans it is null, and that counts as not carried.
    QLineEdit* now = field(1);
    if (c.carried) {
        ASSERT_TRUE(now);
        EXPECT_EQ(now->text(), QStringLiteral("abc"));
    } else {
        EXPECT_TRUE(!now || now->text().isEmpty());
    }
    // The new value view is wide too (dates keep their own width).
    if (now) {
        EXPECT_EQ(now->maximumWidth(), VTFilterPredicateEditor::WideValueWidth);
    }
}

// Text moves between text columns and to or from the general entry, even into an integer column.
// It is dropped between a text and an integer column, and also from integer to real, though both
// hold numbers.
INSTANTIATE_TEST_SUITE_P(Cases, FilterBarCarry,
                         ::testing::Values(CarryCase{"TextToText", "name", "note", true},
                                           CarryCase{"TextToAny", "name", AnyColumn, true},
                                           CarryCase{"AnyToInteger", AnyColumn, "qty", true},
                                           CarryCase{"TextToInteger", "name", "qty", false},
                                           CarryCase{"TextToDate", "name", "born", false},
                                           CarryCase{"TextToBoolean", "name", "flag", false},
                                           CarryCase{"IntegerToReal", "qty", "price", false}),
                         [](const ::testing::TestParamInfo<CarryCase>& info) { return std::string(info.param.name); });

TEST_F(FilterBar, OperatorStaysWhenTheNewColumnOffersIt)
{
    ASSERT_TRUE(editor()->selectColumn(1, QStringLiteral("name")));
    ASSERT_TRUE(editor()->selectOperator(1, QStringLiteral("is not")));
    ASSERT_TRUE(editor()->selectColumn(1, QStringLiteral("qty")));
    // Integer columns offer "is not" as well, so the operator survives the move even though the
    // two operator lists differ.
    EXPECT_EQ(editor()->operatorOfRow(1), Operator::NotEqualTo);
    ASSERT_TRUE(editor()->selectOperator(1, QStringLiteral("is less than")));
    ASSERT_TRUE(editor()->selectColumn(1, QStringLiteral("name")));
    EXPECT_EQ(editor()->operatorOfRow(1), Operator::Contains); // text offers no "is less than"
    // The row is still on a text column here, so the choice is refused and the return value says
    // so.
    EXPECT_FALSE(editor()->selectOperator(1, QStringLiteral("is greater than")));
    ASSERT_TRUE(editor()->selectColumn(1, QStringLiteral("born")));
    EXPECT_TRUE(qobject_cast<QDateTimeEdit*>(editor()->valueView(1)));
    ASSERT_TRUE(editor()->selectColumn(1, QStringLiteral("flag")));
    EXPECT_TRUE(qobject_cast<QCheckBox*>(editor()->valueView(1)));
    // A fresh check box is unchecked, and its value text for that is "0".
    EXPECT_EQ(editor()->valueText(1), QStringLiteral("0"));
}

TEST_F(FilterBar, ApplyHandsTheRowsToTheLogic)
{
    editor()->setValueText(1, QStringLiteral("ell"));
    editor()->addRow();
    ASSERT_TRUE(editor()->selectColumn(2, QStringLiteral("qty")));
    ASSERT_TRUE(editor()->selectOperator(2, QStringLiteral("is greater than")));
    editor()->setValueText(2, QStringLiteral("5"));
    bar.onApply();
    // Adding a row was recorded as well, so only the apply entries are counted.
    EXPECT_EQ(host.calls.filter(QStringLiteral("apply")).size(), 1);
    EXPECT_TRUE(bar.validFilter());
    EXPECT_EQ(bar.filterLogic().predicateValues(),
              (QList<VTFilterTriple>{{AnyColumn, "contains", "ell"}, {"qty", "is greater than", "5"}}));
    // The bar's compound row offers only "All", so both conditions have to hold.
    EXPECT_FALSE(bar.filterLogic().matchAnyFilters());
    // A row needs one value per column in the order of Names; only name and qty matter to the two
    // conditions, so the others stay null.
    const auto row = [](const char* name, qint64 qty) {
        return QVariantList{QString::fromLatin1(name), QVariant(), qty, QVariant(), QVariant(), QVariant(), QVariant()};
    };
    EXPECT_TRUE(bar.doesRowMatchFilter(row("Hello", 6)));
    // "is greater than" is strict, so 5 fails against 5. The row after this one passes on quantity
    // but has no "ell" in any column.
    EXPECT_FALSE(bar.doesRowMatchFilter(row("Hello", 5)));
    EXPECT_FALSE(bar.doesRowMatchFilter(row("Howdy", 6)));
}

TEST_F(FilterBar, EveryRowPassesBeforeTheFirstApply)
{
    // The text is typed but not applied, so the logic has no valid filter yet and lets even an
    // empty row through.
    editor()->setValueText(1, QStringLiteral("no such text"));
    EXPECT_FALSE(bar.validFilter());
    EXPECT_TRUE(bar.doesRowMatchFilter({QStringLiteral("a"), QVariant(), qint64(1)}));
    EXPECT_TRUE(bar.doesRowMatchFilter({}));
}

TEST_F(FilterBar, ReturnInAValueFieldApplies)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(bar.view());
    window.show();
    field(1)->setText(QStringLiteral("x"));
    QTest::keyClick(field(1), Qt::Key_Return);
    // The comparison covers the whole record, so pressing Return must apply exactly once and must
    // not change the rows. The direct call below has to apply a second time.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("apply")});
    bar.textViewReturnKey();
    EXPECT_EQ(host.calls.size(), 2);
}

// Starts from three condition rows, so clearing has to remove rows and not just empty the first
// one.
TEST_F(FilterBar, ClearLeavesOneEmptyRowAndShowsAllRows)
{
    editor()->setValueText(1, QStringLiteral("ell"));
    editor()->addRow();
    editor()->addRow();
    bar.onApply();
    host.calls.clear();
    QTest::mouseClick(bar.clearButton(), Qt::LeftButton);
    // One compound row and one condition are left. The host hears about the changed rows before
    // the clear, as the last call checked below is "clear".
    EXPECT_EQ(editor()->numberOfRows(), 2);
    EXPECT_EQ(editor()->numberOfConditionRows(), 1);
    EXPECT_EQ(editor()->displayValues(1), (QStringList{AnyColumn, "contains", ""}));
    EXPECT_EQ(host.calls.constLast(), QStringLiteral("clear"));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("rows")));
    // The logic keeps its last conditions, as the host shows all rows anyway.
    EXPECT_TRUE(bar.validFilter());
}

TEST_F(FilterBar, DoneTellsTheHost)
{
    QTest::mouseClick(bar.doneButton(), Qt::LeftButton);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("finished")});
}

TEST_F(FilterBar, RequiredHeightFollowsTheRows)
{
    // With rows of 25, three rows need 75 and two need 50; the bar adds 30 around them, giving 105
    // and 80.
    editor()->setRowHeight(25);
    editor()->addRow();
    ASSERT_EQ(editor()->numberOfRows(), 3);
    EXPECT_EQ(bar.requiredHeight(), 105);
    // Setting the row height is not reported to the host; adding the row is, and so is removing it
    // below.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("rows")});
    QTest::mouseClick(editor()->removeButton(2), Qt::LeftButton);
    EXPECT_EQ(bar.requiredHeight(), 80);
    EXPECT_EQ(host.calls.size(), 2);
}

TEST_F(FilterBar, WithoutADelegateNothingIsApplied)
{
    // Has to exist before onApply() runs, or the message would go by unrecorded.
    LogRecorder log;
    bar.setDelegate(nullptr);
    editor()->setValueText(1, QStringLiteral("zzz"));
    bar.onApply();
    // Without a delegate the conditions are not even handed to the logic, so it stays without a
    // valid filter and the last check lets a row through that lacks "zzz".
    EXPECT_FALSE(bar.validFilter());
    EXPECT_TRUE(bar.filterLogic().predicateValues().isEmpty());
    EXPECT_EQ(log.messagesContaining(QStringLiteral("No filter delegate. Not filtering.")).size(), 1);
    EXPECT_TRUE(bar.doesRowMatchFilter({QStringLiteral("a")}));
}

// Hidden here means not visible on screen. Being in a layout is not enough while the window is
// closed, and hiding the view itself counts although the window stays open.
TEST_F(FilterBar, HiddenUntilPlacedInAShownView)
{
    EXPECT_TRUE(bar.isHidden());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(bar.view());
    EXPECT_TRUE(bar.isHidden()); // the window is not shown
    window.show();
    EXPECT_FALSE(bar.isHidden());
    bar.view()->hide();
    EXPECT_TRUE(bar.isHidden());
    bar.view()->show();
    EXPECT_FALSE(bar.filterAny());
    layout->removeWidget(bar.view());
    // Removing the widget from the layout leaves it a child of the window, so the parent has to be
    // cleared too before the view leaves the screen.
    bar.view()->setParent(nullptr);
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(FilterBar, ActivatePutsTheCaretIntoTheFirstValueField)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(bar.view());
    editor()->addRow();
    window.show();
    window.activateWindow();
    // Focus is given only inside the active window, so the test waits for activation before it
    // asks who has it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bar.activate();
    // There are two conditions, so this also shows that the upper one is chosen and not the row
    // added last.
    EXPECT_EQ(QApplication::focusWidget(), field(1));
}

// The editor on its own: what the Data tab's bar builds on.
class RowsEditor : public ::testing::Test
{
protected:
    // The order of the compound types matters: Or comes first, so a new compound row starts as
    // "Any". Columns a and b share one template, which the tests on kept values and retitled menus
    // rely on.
    void SetUp() override
    {
        editor.setRowTemplates({std::make_shared<FilterRowTemplate>(QList{FilterRowTemplate::CompoundType::Or,
                                                                          FilterRowTemplate::CompoundType::And}),
                                std::make_shared<FilterRowTemplate>(QStringList{"a", "b"}, ValueType::String,
                                                                    QList{Operator::Contains, Operator::EqualTo})});
    }
    FilterRowsEditor editor;
};

TEST_F(RowsEditor, CompoundRowStaysUntilItIsRemoved)
{
    EXPECT_EQ(editor.numberOfRows(), 0);
    // On an empty editor one call makes two rows, the compound row and a condition under it.
    editor.addRow();
    ASSERT_EQ(editor.numberOfRows(), 2);
    EXPECT_TRUE(editor.isCompoundRow(0));
    EXPECT_EQ(editor.displayValues(0).value(0), QStringLiteral("Any"));
    // Removing the last condition leaves the compound row standing, and its add button still
    // works; only removing row 0 empties the editor.
    editor.removeRow(1);
    EXPECT_EQ(editor.numberOfRows(), 1);
    EXPECT_EQ(editor.numberOfConditionRows(), 0);
    QTest::mouseClick(editor.addButton(0), Qt::LeftButton);
    EXPECT_EQ(editor.numberOfConditionRows(), 1);
    editor.removeRow(0);
    EXPECT_EQ(editor.numberOfRows(), 0);
}

TEST_F(RowsEditor, PlusAddsBelowItsRow)
{
    editor.addRow();
    editor.addRow();
    editor.setValueText(1, QStringLiteral("first"));
    editor.setValueText(2, QStringLiteral("last"));
    // The new row goes in right below the clicked one, so row 2 becomes empty and "last" moves
    // from 2 to 3.
    QTest::mouseClick(editor.addButton(1), Qt::LeftButton);
    ASSERT_EQ(editor.numberOfRows(), 4);
    EXPECT_EQ(editor.valueText(1), QStringLiteral("first"));
    EXPECT_EQ(editor.valueText(2), QString());
    EXPECT_EQ(editor.valueText(3), QStringLiteral("last"));
}

TEST_F(RowsEditor, SameTemplateKeepsTheValue)
{
    editor.addRow();
    editor.setValueText(1, QStringLiteral("typed"));
    ASSERT_TRUE(editor.selectColumn(1, QStringLiteral("b")));
    EXPECT_EQ(editor.displayValues(1), (QStringList{"b", "contains", "typed"}));
}

TEST_F(RowsEditor, FormattingDictionaryRetitlesTheMenus)
{
    // A key names a column and an operator by their plain titles, and its value gives the titles
    // to show. The operator title depends on the column: "contains" reads "like" for a and "has"
    // for b, while "is" keeps its title for a because no key covers that pair.
    editor.setFormattingDictionary({{"%[a]@ %[contains]@ %@", "%1$[a]@ %2$[like]@ %3$@"},
                                    {"%[b]@ %[contains]@ %@", "%1$[Bee]@ %2$[has]@ %3$@"},
                                    {"%[b]@ %[is]@ %@", "%1$[Bee]@ %2$[equals]@ %3$@"}});
    editor.addRow();
    EXPECT_EQ(editor.columnMenuTitles(), (QStringList{"a", "Bee"}));
    EXPECT_EQ(editor.operatorMenuTitles(1), (QStringList{"like", "is"}));
    // Columns are chosen by the title shown, but the key path read back below is still the plain
    // name b.
    ASSERT_TRUE(editor.selectColumn(1, QStringLiteral("Bee")));
    EXPECT_EQ(editor.operatorMenuTitles(1), (QStringList{"has", "equals"}));
    EXPECT_EQ(editor.keyPathOfRow(1), QStringLiteral("b"));
}

TEST_F(RowsEditor, ObjectValueRoundTrips)
{
    FilterRowsPredicate predicate;
    predicate.hasCompound = true;
    predicate.compoundType = FilterRowTemplate::CompoundType::And;
    // The conditions are not in the order of the template's columns, so an equal result also shows
    // that the row order is kept.
    predicate.conditions = {{"b", Operator::EqualTo, "x"}, {"a", Operator::Contains, "y"}};
    int changes = 0;
    QObject::connect(&editor, &FilterRowsEditor::rowsDidChange, [&] { ++changes; });
    editor.setObjectValue(predicate);
    // Setting the whole value counts as one change, though it puts in three rows.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(editor.numberOfRows(), 3);
    EXPECT_EQ(editor.displayValues(0).value(0), QStringLiteral("All"));
    EXPECT_EQ(editor.objectValue(), predicate);
    // Conditions on columns no template offers are dropped.
    predicate.conditions.append({"gone", Operator::EqualTo, "z"});
    // Three conditions go in and two come back, since neither a nor b matches "gone"; the others
    // stay as they were.
    editor.setObjectValue(predicate);
    EXPECT_EQ(editor.numberOfConditionRows(), 2);
}

} // namespace
