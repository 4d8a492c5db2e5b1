/*
 * Checks which rows a table filter lets through. Column names and types go into
 * VTFilterTableViewLogic first, then triples of column title, operator and value, and
 * doesRowMatchFilter answers for one row of cells at a time. A table of cases covers whole rows,
 * with several column types, null cells and the any-column title. Other tests call the static
 * predicateForFilterClause directly, to see which operators a type takes and how values are read.
 * The last part feeds seeded random values and cells to the same predicates and checks that
 * opposite operators do not both hold.
 */
#include "VTException.h"
#include "VTFilterTableViewLogic.h"

#include <QDateTime>

#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

// A title equal to no column name is handled like this one, as the UnknownTitleIsAny case shows.
const QString Any = VTFilterTableViewLogic::AnyColumnTitle;
const QVariant Null;

// name text, qty 64-bit integer, price real, born date, note text (type 5), odd (type 0),
// blob (type 10), flag (type 7)
const QStringList Names{QStringLiteral("name"), QStringLiteral("qty"),  QStringLiteral("price"),
                        QStringLiteral("born"), QStringLiteral("note"), QStringLiteral("odd"),
                        QStringLiteral("blob"), QStringLiteral("flag")};
// Matched to Names by position, so qty has type 8 and flag type 7; a column added to one list must
// be added to the other and to row() at the same place.
const QList<int> Types{1, 8, 9, 2, 5, 0, 10, 7};

// Builds the cells in the order of Names. By default odd holds zzz, so a search for z there would
// succeed if type 0 compared text at all; the failure in TypeZeroNever comes from the type alone.
QVariantList row(QVariant name, QVariant qty, QVariant price = 1.5,
                 QVariant born = QStringLiteral("2020-05-01 10:00:00"), QVariant note = QStringLiteral("n"),
                 QVariant odd = QStringLiteral("zzz"), QVariant blob = QStringLiteral("zzz"), QVariant flag = qint64(1))
{
    return {name, qty, price, born, note, odd, blob, flag};
}

struct Case
{
    // Becomes part of the test's name in gtest, so it must be unique among the cases and made of
    // letters and digits.
    const char* name;
    QList<VTFilterTriple> triples;
    QVariantList row;
    bool passes;
};

class FilterLogicCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(FilterLogicCases, DecidesTheRow)
{
    VTFilterTableViewLogic logic;
    logic.setColumnNames(Names);
    logic.setColumnTypes(Types);
    logic.setPredicateValues(GetParam().triples);
    EXPECT_EQ(logic.doesRowMatchFilter(GetParam().row), GetParam().passes);
}

// Above 2147483647, the largest signed 32-bit integer, so a comparison narrowed to 32 bits would
// go wrong for the cells next to it.
const QString Big = QStringLiteral("3000000000");

// An operator that the column's type does not take puts no condition on the row: qty contains 7
// passes although the cell is 1. In these cases a null cell fails a condition its type does take,
// even is less than. The value 9007199254740993 is 2^53 + 1, which a double rounds to
// 9007199254740992, so the two cases with it hold only if integers are compared as integers. An
// any-column triple needs one cell that meets it, and two such triples may be met by different
// cells or by the same one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterLogicCases,
    ::testing::Values(
        Case{"NoTriples", {}, row(Null, Null), true},
        Case{"ContainsIgnoresCase", {{"name", "contains", "ELL"}}, row("Hello world", 1), true},
        Case{"ContainsIgnoresAccents", {{"name", "contains", "cafe"}}, row(QString::fromUtf8("Le Café"), 1), true},
        Case{"ContainsFailsWithout", {{"name", "contains", "xyz"}}, row("Hello", 1), false},
        Case{"ContainsFailsNull", {{"name", "contains", "a"}}, row(Null, 1), false},
        Case{"ContainsTitleInCapitals", {{"name", "CONTAINS", "ell"}}, row("hello", 1), true},
        Case{"BeginsWith", {{"name", "begins with", "he"}}, row("Hello", 1), true},
        Case{"BeginsWithFails", {{"name", "begins with", "lo"}}, row("Hello", 1), false},
        Case{"EndsWith", {{"name", "ends with", "LO"}}, row("Hello", 1), true},
        Case{"TextIsWhole", {{"name", "is", "hello"}}, row("Hello", 1), true},
        Case{"TextIsNotPart", {{"name", "is", "hell"}}, row("Hello", 1), false},
        Case{"TextIsNot", {{"name", "is not", "hell"}}, row("Hello", 1), true},
        Case{"TextTakesNoComparison", {{"name", "is greater than", "a"}}, row("b", 1), true},
        Case{"NumberInTextColumn", {{"name", "contains", "23"}}, row(qint64(1234), 1), true},
        Case{"BetweenPasses", {{"qty", "is greater than", "5"}, {"qty", "is less than", "10"}}, row("a", qint64(7)), true},
        Case{"BetweenFails", {{"qty", "is greater than", "5"}, {"qty", "is less than", "10"}}, row("a", qint64(12)), false},
        Case{"IntegerIs", {{"qty", "is", "7"}}, row("a", qint64(7)), true},
        Case{"IntegerIsNot", {{"qty", "is not", "7"}}, row("a", qint64(7)), false},
        Case{"IntegerTakesNoContains", {{"qty", "contains", "7"}}, row("a", qint64(1)), true},
        Case{"IntegerFailsNull", {{"qty", "is less than", "7"}}, row("a", Null), false},
        Case{"IntegerAsText", {{"qty", "is greater than or equal to", "7"}}, row("a", "7"), true},
        Case{"WordInIntegerColumn", {{"qty", "is less than", "7"}}, row("a", "many"), false},
        Case{"IntegerLeadingDigits", {{"qty", "is", "12abc"}}, row("a", qint64(12)), true},
        Case{"IntegerFullWidth", {{"qty", "is greater than", Big}}, row("a", qint64(3000000001)), true},
        Case{"IntegerFullWidthBelow", {{"qty", "is greater than", Big}}, row("a", qint64(2999999999)), false},
        Case{"IntegerFullWidthEqual", {{"qty", "is", "9007199254740993"}}, row("a", qint64(9007199254740993)), true},
        Case{"IntegerFullWidthNotNeighbour", {{"qty", "is", "9007199254740993"}}, row("a", qint64(9007199254740992)), false},
        Case{"RealCompares", {{"price", "is less than or equal to", "1.5"}}, row("a", 1, 1.5), true},
        Case{"RealComparesFails", {{"price", "is less than", "1.25"}}, row("a", 1, 1.5), false},
        Case{"DateBefore", {{"born", "is less than", "2021-01-01"}}, row("a", 1, 1.0, "2020-05-01 10:00:00"), true},
        Case{"DateAfter", {{"born", "is greater than", "2021-01-01T00:00:00"}}, row("a", 1, 1.0, "2020-05-01"), false},
        Case{"DateValue", {{"born", "is", "2020-05-01T10:00:00"}}, row("a", 1, 1.0, QDateTime(QDate(2020, 5, 1), QTime(10, 0))), true},
        Case{"DateTextNotParsed", {{"born", "is not", "yesterday"}}, row("a", 1, 1.0, "2020-05-01"), false},
        Case{"DateTakesNoContains", {{"born", "contains", "x"}}, row("a", 1), true},
        Case{"TypeFiveIsText", {{"note", "begins with", "NO"}}, row("a", 1, 1.0, Null, "note"), true},
        Case{"TypeZeroNever", {{"odd", "contains", "z"}}, row("a", 1), false},
        Case{"TypeZeroNeverComparison", {{"odd", "is greater than", "0"}}, row("a", 1), false},
        Case{"TypeAboveNineTakesNone", {{"blob", "contains", "no"}}, row("a", 1), true},
        Case{"BooleanAsInteger", {{"flag", "is", "1"}}, row("a", 1, 1.0, Null, Null, Null, Null, true), true},
        Case{"AnyContainsText", {{Any, "contains", "ell"}}, row("hello", 1), true},
        Case{"AnyContainsSecondText", {{Any, "contains", "OT"}}, row("hello", 1, 1.0, Null, "note"), true},
        Case{"AnyContainsNotInIntegers", {{Any, "contains", "77"}}, row("a", qint64(1770), 1.0, Null, "n", Null, "77", qint64(77)), false},
        Case{"AnyGreaterIgnoresText", {{Any, "is greater than", "3"}}, row("9", qint64(1), 1.0, Null, "9", Null, Null, qint64(0)), false},
        Case{"AnyGreaterMetByInteger", {{Any, "is greater than", "3"}}, row("a", qint64(4), 1.0), true},
        Case{"AnyGreaterMetByReal", {{Any, "is greater than", "3"}}, row("a", qint64(1), 3.5, Null, Null, Null, Null, qint64(0)), true},
        Case{"TwoAnyBothFound", {{Any, "contains", "he"}, {Any, "contains", "wo"}}, row("hello", 1, 1.0, Null, "world"), true},
        Case{"TwoAnySameCell", {{Any, "contains", "he"}, {Any, "contains", "lo"}}, row("hello", 1), true},
        Case{"TwoAnyOneMissing", {{Any, "contains", "he"}, {Any, "contains", "xyz"}}, row("hello", 1), false},
        Case{"AnyAndColumnBoth", {{Any, "contains", "he"}, {"qty", "is", "2"}}, row("hello", qint64(2)), true},
        Case{"AnyAndColumnColumnFails", {{Any, "contains", "he"}, {"qty", "is", "2"}}, row("hello", qint64(3)), false},
        Case{"UnknownTitleIsAny", {{"nope", "contains", "ell"}}, row("hello", 1), true},
        Case{"AnyIsNotOnNullCellsOnly", {{Any, "contains", "a"}}, QVariantList{Null, Null, Null, Null, Null, Null, Null, Null}, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FilterLogic, ForEveryRowUntilNewValues)
{
    VTFilterTableViewLogic logic;
    logic.setColumnNames(Names);
    logic.setColumnTypes(Types);
    logic.setPredicateValues({{QStringLiteral("qty"), QStringLiteral("is"), QStringLiteral("2")}});
    EXPECT_EQ(logic.columnConditionCount(), 1);
    EXPECT_TRUE(logic.doesRowMatchFilter(row("a", qint64(2))));
    EXPECT_FALSE(logic.doesRowMatchFilter(row("a", qint64(3))));
    // A row that met an any-column condition does not carry the mark into the next row.
    logic.setPredicateValues({{Any, QStringLiteral("contains"), QStringLiteral("he")}});
    // Setting new triples drops the old ones: the next row holds qty 1 and would fail the earlier
    // condition that qty is 2. The any-column condition is not part of this count.
    EXPECT_EQ(logic.columnConditionCount(), 0);
    EXPECT_TRUE(logic.doesRowMatchFilter(row("hello", 1)));
    EXPECT_FALSE(logic.doesRowMatchFilter(row("world", 1)));
}

// A real column name takes precedence over the any-column meaning. With a column of that very name
// the triple binds to it alone, and an x in the other column does not help.
TEST(FilterLogic, AColumnNamedAnyColumnTakesTheAnyRows)
{
    VTFilterTableViewLogic logic;
    logic.setColumnNames({Any, QStringLiteral("other")});
    logic.setColumnTypes({1, 1});
    logic.setPredicateValues({{Any, QStringLiteral("contains"), QStringLiteral("x")}});
    EXPECT_EQ(logic.columnConditionCount(), 1);
    EXPECT_TRUE(logic.matchAnyColumnFilters().isEmpty());
    EXPECT_FALSE(logic.doesRowMatchFilter({QStringLiteral("a"), QStringLiteral("x")}));
    EXPECT_TRUE(logic.doesRowMatchFilter({QStringLiteral("x"), QStringLiteral("a")}));
}

TEST(FilterLogic, FirstOfTwoSameNamedColumnsWins)
{
    VTFilterTableViewLogic logic;
    logic.setColumnNames({QStringLiteral("a"), QStringLiteral("a")});
    logic.setColumnTypes({1, 1});
    logic.setPredicateValues({{QStringLiteral("a"), QStringLiteral("is"), QStringLiteral("x")}});
    EXPECT_TRUE(logic.doesRowMatchFilter({QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_FALSE(logic.doesRowMatchFilter({QStringLiteral("y"), QStringLiteral("x")}));
}

TEST(FilterLogic, PredicatesByType)
{
    // A clause the type does not take gives an empty predicate, which bool() turns into false.
    const auto has = [](const char* clause, int type) {
        return bool(VTFilterTableViewLogic::predicateForFilterClause(QString::fromLatin1(clause), type, QStringLiteral("1")));
    };
    for (int type : {1, 5})
        EXPECT_TRUE(has("contains", type) && has("is", type) && !has("is less than", type)) << type;
    for (int type : {2, 3, 4, 7, 8, 9})
        EXPECT_TRUE(!has("contains", type) && has("is", type) && has("is less than", type)) << type;
    for (int type : {0, 6})
        EXPECT_TRUE(has("contains", type) && has("is greater than", type)) << type;
    for (int type : {10, 11, 500})
        EXPECT_FALSE(has("contains", type) || has("is", type)) << type;
    // An always-false predicate and an empty one act differently on a row. Type 0 refuses even the
    // equal text 1 and so fails the row, while type 10 gives no predicate and the row passes, as
    // TypeZeroNever and TypeAboveNineTakesNone show.
    const auto never = VTFilterTableViewLogic::predicateForFilterClause(QStringLiteral("is"), 0, QStringLiteral("1"));
    EXPECT_FALSE(never(QStringLiteral("1")));
    EXPECT_FALSE(never(qint64(1)));
}

TEST(FilterLogic, UnknownOperatorIsAProgrammingError)
{
    // The message carries the operator in lower case, so Is Like comes back as is like. Case does
    // not matter for known operators either, as the CONTAINS case shows.
    try {
        (void)VTFilterTableViewLogic::predicateForFilterClause(QStringLiteral("Is Like"), 1, QStringLiteral("a"));
        FAIL() << "no assertion";
    } catch (const VTException& exception) {
        EXPECT_TRUE(exception.reason().contains(QStringLiteral("Invalid expression is like."))) << exception.reason().toStdString();
    }
}

TEST(FilterLogic, CellsOfOtherKindsNeverFail)
{
    // Blobs, lists and dates under every operator and type: no exception, a plain answer.
    const QVariantList cells{QByteArray("\x00\xff", 2), QVariantList{1, 2}, QDateTime::currentDateTime(), true,
                             std::numeric_limits<double>::quiet_NaN(), quint64(18446744073709551615ULL)};
    for (const QString& title : VTFilterTableViewLogic::textOperators() + VTFilterTableViewLogic::comparisonOperators()) {
        for (int type = 0; type <= 10; ++type) {
            const auto predicate = VTFilterTableViewLogic::predicateForFilterClause(title, type, QStringLiteral("5"));
            for (const QVariant& cell : cells) {
                if (predicate)
                    (void)predicate(cell);
            }
        }
    }
    // The answers are not compared with anything; an exception escaping from the loops is what
    // fails the test.
    SUCCEED();
}

} // namespace

namespace {

// Random texts as a user might type them into a value field, biased to what the number
// and date readers look at.
QString randomText(std::mt19937& random)
{
    // Holds both an accented e as one character and a separate combining accent, so texts can
    // carry either form. Signs, dots, colons and T make half-formed numbers and dates common.
    static const QString alphabet = QStringLiteral("0123456789+-.eE :T/,'\"%_ \t\nabcxyz\u00e9\u0301\u4e2d");
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    QString text;
    for (int i = length(random); i > 0; --i)
        text.append(alphabet.at(pick(random)));
    if (random() % 8 == 0)
        text.append(QChar(QChar::highSurrogate(0x1F600))); // a lone half of a pair
    return text;
}

QVariant randomCell(std::mt19937& random)
{
    switch (random() % 6) {
    case 0:
        return QVariant();
    case 1:
        // Each draw is below 2^32, and widening to qint64 before the multiplication keeps the
        // product, below 2^44, from overflowing. Values of both signs come out, many of them
        // beyond 32 bits.
        return qint64(random()) - qint64(random()) * 4096;
    case 2:
        return std::uniform_real_distribution<double>(-1e6, 1e6)(random);
    case 3:
        return QByteArray::number(random());
    default:
        return randomText(random);
    }
}

} // namespace

TEST(FilterLogic, RandomValuesAndCellsKeepTheOperatorsConsistent)
{
    // With a given standard library the fixed seed repeats the same values on each run, so a
    // failing round can be reproduced.
    std::mt19937 random(20261214);
    const QList<std::pair<QString, QString>> complements{{"is", "is not"},
                                                         {"is less than", "is greater than or equal to"},
                                                         {"is greater than", "is less than or equal to"}};
    for (int round = 0; round < 3000; ++round) {
        const QString value = randomText(random);
        const QVariant cell = randomCell(random);
        for (const int type : {1, 2, 5, 7, 8, 9}) {
            for (const auto& [one, other] : complements) {
                const auto first = VTFilterTableViewLogic::predicateForFilterClause(one, type, value);
                const auto second = VTFilterTableViewLogic::predicateForFilterClause(other, type, value);
                // Types 1 and 5 take no comparison, so for them only the pair of is and is not
                // gets checked.
                if (!first || !second)
                    continue;
                // A cell the type can read meets exactly one of two complementary conditions.
                const bool a = first(cell);
                const bool b = second(cell);
                // Only both answers being true is refused. Both may be false: a null cell fails is
                // less than, and a date condition whose value cannot be parsed, such as yesterday,
                // fails even is not.
                ASSERT_FALSE(a && b) << one.toStdString() << " / " << other.toStdString() << " type " << type
                                     << " value " << value.toStdString();
            }
            for (const QString& title : VTFilterTableViewLogic::textOperators()) {
                if (const auto predicate = VTFilterTableViewLogic::predicateForFilterClause(title, type, value))
                    (void)predicate(cell);
            }
        }
    }
}

TEST(FilterLogic, IntegerValuesHoldAtTheLimits)
{
    const auto is = [](const QString& value, qint64 cell) {
        return VTFilterTableViewLogic::predicateForFilterClause(QStringLiteral("is"), 8, value)(cell);
    };
    // Numbers beyond 64 bits stop at the nearest limit: 99999999999999999999 is read as
    // 9223372036854775807.
    EXPECT_TRUE(is(QStringLiteral("99999999999999999999"), std::numeric_limits<qint64>::max()));
    EXPECT_TRUE(is(QStringLiteral("-99999999999999999999"), std::numeric_limits<qint64>::min()));
    // Leading blanks are skipped and reading ends at the first character after the digits that is
    // not one, so this gives -42.
    EXPECT_TRUE(is(QStringLiteral("  -42 apples"), -42));
    // A value without digits counts as 0. A cell is read more strictly: in WordInIntegerColumn the
    // cell holds many, which as 0 would be less than 7, yet the row fails.
    EXPECT_TRUE(is(QStringLiteral("apples"), 0));
    EXPECT_TRUE(is(QStringLiteral("+7"), 7));
}
