/*
 * Checks which names the completion helper offers at a caret and which range of the text a chosen
 * name would replace. Most tests write the caret as "|" in the text; ask() splits that into text,
 * caret and word, queries the helper and returns the entries as gathered, without the editor's
 * sorting. The fixture fills the connection details first and then hands them to the helper, which
 * keeps its own copy, so later changes need another hand-over. A table of cases covers the place
 * in the statement, and the remaining tests cover the text view, icons, aliases, missing details
 * and unusual table names.
 */
#include "CompletionTestSupport.h"
#include "VTResourceLoader.h"
#include "VTTextView.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The tables of main are given out of order, while a case below expects them sorted after "main.".
// "my table" is in the plain table list but in no schema, and scratch is only in temp, so the two
// lists can be told apart in the results.
const TestSchema shopSchema{
    {QStringLiteral("main"), QStringLiteral("temp")},
    {{QStringLiteral("main"),
      QStringList{QStringLiteral("orders"), QStringLiteral("customers"), QStringLiteral("items"), QStringLiteral("t")}},
     {QStringLiteral("temp"), QStringList{QStringLiteral("scratch")}}},
    {QStringLiteral("customers"), QStringLiteral("items"), QStringLiteral("my table"), QStringLiteral("orders"),
     QStringLiteral("t")},
    {{QStringLiteral("customers"), QStringList{QStringLiteral("id"), QStringLiteral("name")}},
     {QStringLiteral("items"), QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("order_id")}},
     {QStringLiteral("my table"), QStringList{QStringLiteral("nature"), QStringLiteral("x")}},
     {QStringLiteral("orders"), QStringList{QStringLiteral("customer_id"), QStringLiteral("id"), QStringLiteral("total")}},
     {QStringLiteral("t"), QStringList{QStringLiteral("name"), QStringLiteral("nap"), QStringLiteral("other")}}},
};

class CompletionSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        details.setDatabase(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A favourite is matched by its name, while its query is what the entry carries as escaped
        // text. "Select recent orders" starts like the keyword SELECT, so one partial word finds
        // both.
        details.favorites = {VTFavoriteQuery(QStringLiteral("Select recent orders"),
                                             QStringLiteral("SELECT * FROM orders ORDER BY id DESC")),
                             VTFavoriteQuery(QStringLiteral("Big customers"), QStringLiteral("SELECT * FROM customers"))};
        shopSchema.install(details);
        helper.setDatabaseConnectionDetails(&details);
    }

    // Asks as the editor does: the word around the caret is the partial word and the
    // range a completion replaces.
    std::optional<QList<VTAutocompleteEntry>> ask(const QString& marked, VTRange* replaced = nullptr)
    {
        const CaretText caretText(marked);
        // Starts at -1 so that the 0 expected below must have been written by the helper.
        qsizetype index = -1;
        // Starts as the whole word; the helper narrows it when only the part after a period is to
        // be replaced.
        VTRange partial = caretText.word;
        auto result = helper.completionsForText(caretText.text, caretText.caret, caretText.word, &index, &partial);
        EXPECT_EQ(index, 0);
        if (replaced)
            *replaced = partial;
        return result;
    }

    CompletionDetails details;
    VTTextViewCompletionDelegateHelper helper;
};

struct ContextCase
{
    const char* name;
    const char* text; // "|" marks the caret
    // An empty list differs from none: in the first case the helper answered and found no names,
    // in the second it wants no list to open.
    std::optional<QStringList> expected; // text/parent in the order gathered; none: no list
    // When unset, the test expects the replaced range to remain the whole word around the caret.
    std::optional<VTRange> replaced;      // the narrowed range, when it is narrowed
};

// googletest finds this by the type's namespace and uses it in failure messages, which otherwise
// would show the struct as raw bytes.
void PrintTo(const ContextCase& c, std::ostream* os)
{
    *os << c.text;
}

// Schemas come first, then tables, each labelled with its kind after the slash. Columns, keywords,
// functions and favourites are not offered in these places.
const QStringList allTablesAfterFrom{QStringLiteral("main/schema"),     QStringLiteral("temp/schema"),
                                     QStringLiteral("customers/table"), QStringLiteral("items/table"),
                                     QStringLiteral("my table/table"),  QStringLiteral("orders/table"),
                                     QStringLiteral("t/table")};

// The same seven names followed by 13 columns, grouped by table and labelled with the table's
// name. This list is built from the one above, and both are used in the case table below, so the
// three must keep this order: globals in one file are initialised from top to bottom.
const QStringList namesWithoutKeywords = allTablesAfterFrom
    + QStringList{QStringLiteral("id/customers"),     QStringLiteral("name/customers"), QStringLiteral("id/items"),
                  QStringLiteral("name/items"),       QStringLiteral("order_id/items"), QStringLiteral("nature/my table"),
                  QStringLiteral("x/my table"),       QStringLiteral("customer_id/orders"), QStringLiteral("id/orders"),
                  QStringLiteral("total/orders"),     QStringLiteral("name/t"),         QStringLiteral("nap/t"),
                  QStringLiteral("other/t")};

// Takes the list by value, so the shared constant stays as it is. Index 5 is behind the two
// schemas and customers, items and my table, which puts the alias "o" just before orders.
QStringList withAlias(QStringList list, const QString& alias, qsizetype at)
{
    list.insert(at, alias + QStringLiteral("/table"));
    return list;
}

// A narrowed range covers the last part only: in "SELECT t.na" the period is at 8, so the range is
// (9, 2) and "t." survives. Quotes count as characters, so after "my table" in quotes it starts at
// 18. With the caret inside a qualifier, as in "ord|ers.x", the whole first part is replaced, six
// characters from 22, and ".x" stays. An alias stands for its table even when it is defined behind
// the caret.
const ContextCase contextCases[] = {
    {"NothingAfterAs", "SELECT * FROM orders AS |", std::nullopt, std::nullopt},
    {"NothingAfterLowerCaseAs", "select * from orders as o|", std::nullopt, std::nullopt},
    {"SchemasAndTablesAfterFrom", "SELECT * FROM |", allTablesAfterFrom, std::nullopt},
    {"SchemasAndTablesAfterUpdate", "update |", allTablesAfterFrom, std::nullopt},
    {"AliasesNearTheCaretAfterJoin", "SELECT * FROM orders o JOIN |", withAlias(allTablesAfterFrom, "o", 5),
     std::nullopt},
    {"NoKeywordsAfterWhere", "SELECT * FROM orders WHERE |", namesWithoutKeywords, std::nullopt},
    {"NoKeywordsAfterOn", "SELECT * FROM orders JOIN items ON |", namesWithoutKeywords, std::nullopt},
    {"NoKeywordsAfterParenthesis", "SELECT count(|", namesWithoutKeywords, std::nullopt},
    {"TablesOfASchema", "SELECT * FROM main.|",
     QStringList{"customers/main", "items/main", "orders/main", "t/main"}, VTRange(19, 0)},
    {"ColumnsOfATable", "SELECT t.na|", QStringList{"name/t", "nap/t"}, VTRange(9, 2)},
    {"ColumnsOfASchemaQualifiedTable", "SELECT main.orders.|",
     QStringList{"customer_id/orders", "id/orders", "total/orders"}, VTRange(19, 0)},
    {"ColumnsOfAnAlias", "SELECT o.| FROM orders o", QStringList{"customer_id/orders", "id/orders", "total/orders"},
     VTRange(9, 0)},
    {"ColumnsOfAnAliasWithAs", "SELECT * FROM orders AS o WHERE o.to|", QStringList{"total/orders"}, VTRange(34, 2)},
    {"ColumnsOfAQuotedTable", "SELECT \"orders\".| FROM orders", QStringList{"customer_id/orders", "id/orders", "total/orders"},
     VTRange(16, 0)},
    {"ColumnsOfAQuotedTableWithASpace", "SELECT \"my table\".|", QStringList{"nature/my table", "x/my table"},
     VTRange(18, 0)},
    {"ColumnsOfAQuotedTableWithASpaceWhileTyping", "SELECT \"my table\".na|", QStringList{"nature/my table"},
     VTRange(18, 2)},
    {"AnUnknownQualifierGivesNoList", "SELECT zz.| FROM orders o", std::nullopt, std::nullopt},
    {"CaretInsideTheQualifier", "SELECT * FROM t WHERE ord|ers.x = 1", QStringList{"orders/table"}, VTRange(22, 6)},
    {"FourPartsAreCompletedWhole", "SELECT a.b.c.d|", QStringList{}, std::nullopt},
    {"ALeadingPeriodIsCompletedWhole", "SELECT .x|", QStringList{}, std::nullopt},
    {"AColumnInThreeTablesIsListedThrice", "SELECT * FROM orders WHERE i|",
     QStringList{"items/table", "id/customers", "id/items", "id/orders"}, std::nullopt},
    {"AnUnderscoreEndsTheAlias", "SELECT * FROM orders o_1 WHERE o|",
     QStringList{"o/table", "orders/table", "order_id/items", "other/t"}, std::nullopt},
    {"TheWordBeingTypedIsNoAlias", "SELECT * FROM orders ord|",
     QStringList{"ORDER/keyword", "orders/table", "order_id/items"}, std::nullopt},
    {"KeywordsAndFavouritesAtTheStart", "sel|", QStringList{"SELECT/keyword", "Select recent orders/favorite"},
     std::nullopt},
    {"AKeywordThatIsAlsoAFunctionIsListedTwice", "SELECT re|", QStringList{"REPLACE/keyword", "replace/function"},
     std::nullopt},
};

// Adds the case as parameter to the fixture, so each case runs as its own test with a newly filled
// helper.
class CompletionContext : public CompletionSource, public ::testing::WithParamInterface<ContextCase>
{
};

} // namespace

TEST_P(CompletionContext, OffersTheNamesThatFitThere)
{
    const ContextCase& c = GetParam();
    // Split a second time here only to know the whole word, which is the expected range for the
    // cases that narrow nothing.
    const CaretText caretText(QString::fromUtf8(c.text));
    VTRange replaced;
    const auto result = ask(QString::fromUtf8(c.text), &replaced);
    // Has to stop the test on a mismatch, because the expected list is dereferenced below whenever
    // there is a result.
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
        EXPECT_EQ(textsWithParent(*result), *c.expected);
    }
    EXPECT_EQ(replaced, c.replaced.value_or(caretText.word));
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, CompletionContext, ::testing::ValuesIn(contextCases),
                         [](const ::testing::TestParamInfo<ContextCase>& info) { return info.param.name; });

TEST_F(CompletionSource, TheTextViewsTextAndCaretAreRead)
{
    VTTextView view;
    view.setPlainText(QStringLiteral("SELECT t.na FROM t"));
    view.setSelectedRange(VTRange(11, 0));
    // The wrong start value shows that the index is set to 0 by the call.
    qsizetype index = 5;
    VTRange partial(7, 4);
    const auto result = helper.completionsForPartialWordRange(&view, VTRange(7, 4), &index, &partial);
    ASSERT_TRUE(result);
    EXPECT_EQ(texts(*result), (QStringList{"name", "nap"}));
    EXPECT_EQ(index, 0);
    // The word handed in was "t.na", (7, 4). The result is narrowed to "na", so inserting a column
    // keeps the qualifier.
    EXPECT_EQ(partial, VTRange(9, 2));
}

TEST_F(CompletionSource, EntriesCarryTheirKindsIconEscapedTextAndLabel)
{
    const auto result = ask(QStringLiteral("SELECT * FROM |"));
    ASSERT_TRUE(result);
    // Returns the first entry with the text, or a default one when there is none, so that a
    // missing name shows up as a failed expectation below.
    const auto entry = [&result](const QString& text) {
        for (const VTAutocompleteEntry& e : *result)
            if (e.text() == text)
                return e;
        return VTAutocompleteEntry();
    };
    EXPECT_EQ(entry(QStringLiteral("my table")).textEscaped(), QStringLiteral("\"my table\""));
    EXPECT_EQ(entry(QStringLiteral("orders")).textEscaped(), QStringLiteral("orders"));
    // QIcon has no comparison operator. Copies of one icon share its cache key, so equal keys mean
    // the entry uses the helper's shared icon and not one loaded anew.
    EXPECT_EQ(entry(QStringLiteral("orders")).icon().cacheKey(), VTTextViewCompletionDelegateHelper::tableIcon().cacheKey());
    EXPECT_EQ(entry(QStringLiteral("main")).icon().cacheKey(), VTTextViewCompletionDelegateHelper::schemaIcon().cacheKey());

    const auto start = ask(QStringLiteral("|"));
    ASSERT_TRUE(start);
    for (const VTAutocompleteEntry& e : *start) {
        // The parent is the kind for everything but a column, whose parent is its table's name.
        // That is why the last branch is reached by ruling out the other kinds.
        const QString kind = e.parent().value_or(QString());
        if (kind == QLatin1String("keyword") || kind == QLatin1String("function")) {
            // Keywords and functions carry no escaped text, while the name of a table does, quoted
            // only when it needs to be.
            EXPECT_FALSE(e.textEscaped().has_value()) << e.text().toStdString();
            EXPECT_EQ(e.icon().cacheKey(), (kind == QLatin1String("keyword") ? VTTextViewCompletionDelegateHelper::keywordIcon()
                                                                             : VTTextViewCompletionDelegateHelper::functionIcon())
                                               .cacheKey());
        } else if (kind == QLatin1String("favorite")) {
            // Here the escaped text is the favourite's query, not its name.
            EXPECT_TRUE(e.textEscaped()->startsWith(QLatin1String("SELECT * FROM")));
            EXPECT_EQ(e.icon().cacheKey(), VTTextViewCompletionDelegateHelper::favoriteIcon().cacheKey());
        } else if (kind != QLatin1String("schema") && kind != QLatin1String("table")) {
            EXPECT_EQ(e.icon().cacheKey(), VTTextViewCompletionDelegateHelper::columnIcon().cacheKey());
        }
    }
    // An empty partial word offers everything: 13 keywords, 5 functions, 2 favourites,
    // 2 schemas, 5 tables and 13 columns.
    EXPECT_EQ(start->size(), 13 + 5 + 2 + 2 + 5 + 13);

    // A missing resource would give an icon without a picture, which the key comparisons above
    // cannot notice.
    for (const char* name : {"AutoComplete-DatabaseSchema", "AutoComplete-Keyword", "AutoComplete-SystemFunction",
                             "AutoComplete-Table", "AutoComplete-TableColumn", "AutoComplete-Favorite"})
        EXPECT_FALSE(VTResourceLoader::icon(QString::fromLatin1(name)).pixmap(16, 16).isNull()) << name;
}

TEST_F(CompletionSource, AliasesAreLookedForNearTheCaretOnly)
{
    const QString far = QStringLiteral("SELECT * FROM orders far;") + QString(1500, QLatin1Char(' '))
        + QStringLiteral("SELECT * FROM orders near JOIN |");
    // The first statement lies more than 1500 characters before the caret, outside the stretch
    // searched for aliases, so "far" is not offered although its statement has the same form.
    const auto result = ask(far);
    ASSERT_TRUE(result);
    EXPECT_TRUE(texts(*result).contains(QStringLiteral("near")));
    EXPECT_FALSE(texts(*result).contains(QStringLiteral("far")));
}

TEST_F(CompletionSource, WithoutDetailsNothingIsOffered)
{
    VTTextViewCompletionDelegateHelper bare;
    qsizetype index = -1;
    VTRange partial(0, 1);
    const auto result = bare.completionsForText(QStringLiteral("s"), 1, VTRange(0, 1), &index, &partial);
    // Without details the answer is an empty list and not none, whereas the schema names below are
    // absent altogether.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEmpty());
    EXPECT_TRUE(bare.tableNames().isEmpty());
    EXPECT_FALSE(bare.schemaNames().has_value());
}

TEST_F(CompletionSource, ANameListForTheHighlighter)
{
    EXPECT_EQ(helper.tableNames(), shopSchema.tables);
    EXPECT_TRUE(helper.columnNames().contains(QStringLiteral("customer_id")));
    EXPECT_EQ(helper.schemaNames(), shopSchema.schemas);
    // The installed details hold no user functions, and that is reported as absent rather than as
    // an empty list.
    EXPECT_FALSE(helper.userFunctions().has_value());
    // The details are copied: changing the caller's object changes nothing here.
    details.setDatabase(QStringLiteral("elsewhere"));
    EXPECT_EQ(helper.tableNames(), shopSchema.tables);
}

// Table names from a database file go into the alias patterns escaped: names with
// pattern characters neither break aliasing nor stall the editor.
TEST_F(CompletionSource, TableNamesInAliasPatternsAreEscaped)
{
    // The lone parenthesis in "a(b" would make a pattern invalid, and the nested repetition in
    // "(x+x+)+y" would make it very slow. The ordinary table orders stands beside them to show
    // that one odd name does not spoil the aliases of the others.
    const TestSchema odd{
        {},
        {},
        {QStringLiteral("(x+x+)+y"), QStringLiteral("a(b"), QStringLiteral("orders")},
        {{QStringLiteral("a(b"), QStringList{QStringLiteral("c1")}},
         {QStringLiteral("orders"), QStringList{QStringLiteral("id")}}},
    };
    odd.install(details);
    helper.setDatabaseConnectionDetails(&details);

    // The alias is found only if "a(b" is matched literally, so the column c1 proves the escaping.
    auto result = ask(QStringLiteral("SELECT q.| FROM a(b q"));
    ASSERT_TRUE(result);
    EXPECT_EQ(textsWithParent(*result), QStringList{"c1/a(b"});

    result = ask(QStringLiteral("SELECT o.| FROM orders o"));
    ASSERT_TRUE(result);
    EXPECT_EQ(textsWithParent(*result), QStringList{"id/orders"});

    // The other direction: the alias itself is offered as a name after JOIN.
    result = ask(QStringLiteral("SELECT * FROM a(b q JOIN |"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(texts(*result).contains(QStringLiteral("q")));

    // Unescaped, the second name would backtrack over this run of x for ages.
    result = ask(QStringLiteral("SELECT * FROM ") + QString(40, QLatin1Char('x')) + QStringLiteral(" |"));
    // The run of x has no "y" behind it, so a pattern taken literally as a repetition could fail
    // only after trying the many ways to split the 40 letters.
    ASSERT_TRUE(result);
    EXPECT_TRUE(texts(*result).contains(QStringLiteral("(x+x+)+y")));
}
