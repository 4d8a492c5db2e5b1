// Which statements a workspace run executes, and the status texts it ends with: tables of
// cases, the caret written as "|" and a selection's end as "^".
#include "QueryStatementChoice.h"
#include "TestEngineConnectionDetails.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQueryStatusLine.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a marked text and an execution style go in, the chosen statements come
// out.
struct ChoiceCase
{
    const char* name;
    QString text;
    quint64 style;
    QStringList expected; // the chosen statements, trimmed
    // Zero-based line on which each chosen statement starts; left empty, the lines are not
    // checked.
    QList<qsizetype> lines = {};
    // GoogleTest finds this through the argument's type and prints the case name in failure
    // messages instead of the raw bytes.
    friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

// Turns a marked text into an editor state. The text must contain a "|". That mark is removed
// before "^" is looked up, so both positions already fit the final text: "a|bc^d" gives caret 1,
// then "abc^d" with the end at 3, so the text is "abcd" and the selection starts at 1 with length
// 2. Without "^" the selection is a bare caret of length 0.
QueryStatementChoice::EditorSnapshot snapshotOf(const QString& marked, quint64 style)
{
    QueryStatementChoice::EditorSnapshot snapshot;
    QString text = marked;
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    text.remove(caret, 1);
    const qsizetype end = text.indexOf(QLatin1Char('^'));
    if (end >= 0)
        text.remove(end, 1);
    snapshot.text = text;
    snapshot.selection = VTRange(caret, end >= 0 ? end - caret : 0);
    snapshot.executionStyle = style;
    return snapshot;
}

class StatementChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{};

} // namespace

TEST_P(StatementChoiceTest, ChoosesTheStatementsWithRangesIntoTheWholeText)
{
    const ChoiceCase& c = GetParam();
    TestEngineConnectionDetails details;
    const QueryStatementChoice::EditorSnapshot snapshot = snapshotOf(c.text, c.style);
    const QList<VTQueryDetails> chosen = QueryStatementChoice::queriesToExecute(snapshot, details);

    QStringList statements;
    QList<qsizetype> lines;
    for (const VTQueryDetails& query : chosen) {
        statements << query.targetQuery().trimmed();
        lines << query.lineNumberOffset();
        // Cutting the editor text by the range must give the statement untrimmed, which also
        // proves that a run from a selection still counts from the start of the whole text.
        EXPECT_EQ(snapshot.text.mid(query.queryRange().location, query.queryRange().length), query.targetQuery());
    }
    EXPECT_EQ(statements, c.expected);
    if (!c.lines.isEmpty()) {
        EXPECT_EQ(lines, c.lines);
    }
    // The run text spans the chosen statements of the editor text.
    const QString runText = QueryStatementChoice::runText(snapshot.text, chosen);
    // Nothing chosen must give a null string, not merely an empty one.
    EXPECT_EQ(runText.isNull(), chosen.isEmpty());
    if (!chosen.isEmpty()) {
        // Only the two ends are compared, because the text between the chosen statements, such as
        // a line break, belongs to the run text as well.
        EXPECT_TRUE(runText.trimmed().startsWith(c.expected.first()));
        EXPECT_TRUE(runText.trimmed().endsWith(c.expected.last()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatementChoiceTest,
    ::testing::Values(
        ChoiceCase{"Style0RunsEveryStatement", QStringLiteral("SELECT 1;\nSELECT 2;|\nSELECT 3;"), 0,
                   {QStringLiteral("SELECT 1;"), QStringLiteral("SELECT 2;"), QStringLiteral("SELECT 3;")}, {0, 1, 2}},
        ChoiceCase{"Style1CaretInsideTheSecond", QStringLiteral("SELECT 1;\nSEL|ECT 2;\nSELECT 3;"), 1,
                   {QStringLiteral("SELECT 2;")}, {1}},
        ChoiceCase{"Style1CaretAtTheEndOfText", QStringLiteral("SELECT 1;\nSELECT 2;|"), 1, {QStringLiteral("SELECT 2;")}},
        ChoiceCase{"Style1CaretAtTheEndAfterWhitespace", QStringLiteral("SELECT 1;\nSELECT 2;\n\n  |"), 1,
                   {QStringLiteral("SELECT 2;")}},
        ChoiceCase{"Style1CaretInTheGapTakesTheNext", QStringLiteral("SELECT 1;\n\n|\n\nSELECT 2;"), 1,
                   {QStringLiteral("SELECT 2;")}, {4}},
        ChoiceCase{"Style1CaretAfterTheLastBeforeTheEnd", QStringLiteral("SELECT 1;\nSELECT 2; | \n\n"), 1,
                   {QStringLiteral("SELECT 2;")}},
        ChoiceCase{"Style1SelectionRunsAllOfIt", QStringLiteral("SELECT 1;\n|SELECT 2;\nSELECT 3;^"), 1,
                   {QStringLiteral("SELECT 2;"), QStringLiteral("SELECT 3;")}, {1, 2}},
        ChoiceCase{"Style0SelectionRunsOnlyIt", QStringLiteral("SELECT 1;\n\n|SELECT 2;^\nSELECT 3;"), 0,
                   {QStringLiteral("SELECT 2;")}, {2}},
        ChoiceCase{"EmptyTextRunsNothing", QStringLiteral("|"), 1, {}},
        ChoiceCase{"BlankTextRunsNothing", QStringLiteral("  \n |"), 0, {}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(StatementAtCaretTest, ZeroLengthStatementAtTheCaretTakesItsPredecessorOrTheLast)
{
    // Only the range is set, so the results below rest on positions alone.
    auto statement = [](qsizetype location, qsizetype length) {
        VTQueryDetails details;
        details.setQueryRange(VTRange(location, length));
        return details;
    };
    // The empty statement sits right at caret 5 and gives way to the one before it, index 0.
    const QList<VTQueryDetails> middle{statement(0, 5), statement(5, 0), statement(6, 4)};
    EXPECT_EQ(QueryStatementChoice::statementIndexAtCaret(middle, 5, 10), 0);
    // Here the empty statement comes first and has no predecessor, so the last index, 1, is
    // expected. An empty list gives -1.
    const QList<VTQueryDetails> first{statement(0, 0), statement(1, 4)};
    EXPECT_EQ(QueryStatementChoice::statementIndexAtCaret(first, 0, 5), 1);
    EXPECT_EQ(QueryStatementChoice::statementIndexAtCaret({}, 0, 0), -1);
    // Nothing holds the caret nor follows it: the last one.
    EXPECT_EQ(QueryStatementChoice::statementIndexAtCaret({statement(0, 3)}, 4, 9), 0);
}

namespace {

// The counts and the error flag are handed to finishedText() as they stand; nothing is executed.
struct StatusCase
{
    const char* name;
    quint64 statements;
    quint64 records;
    bool error;
    QString expected;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class StatusTextTest : public ::testing::TestWithParam<StatusCase>
{};

} // namespace

// The duration goes in already formatted and without a full stop; finishedText() adds it.
TEST_P(StatusTextTest, FinishedTextTellsStatementsRecordsAndError)
{
    const StatusCase& c = GetParam();
    EXPECT_EQ(VTQueryStatusLine::finishedText(c.statements, c.records, QStringLiteral("1.250 seconds"), c.error),
              c.expected);
}

// The query count is left out for exactly one statement, so 0 and 3 both read "queries". Only 1
// record is singular. An error pushes the records into a sentence of their own: 2 statements and 3
// records give "Finished 2 queries with error. 3 records."
INSTANTIATE_TEST_SUITE_P(
    Texts, StatusTextTest,
    ::testing::Values(
        StatusCase{"OneStatementOneRecord", 1, 1, false, QStringLiteral("Finished with 1 record. 1.250 seconds.")},
        StatusCase{"OneStatementManyRecords", 1, 7, false, QStringLiteral("Finished with 7 records. 1.250 seconds.")},
        StatusCase{"OneStatementError", 1, 0, true, QStringLiteral("Finished with error. 0 records. 1.250 seconds.")},
        StatusCase{"ThreeStatements", 3, 5, false, QStringLiteral("Finished 3 queries with 5 records. 1.250 seconds.")},
        StatusCase{"ThreeStatementsOneRecord", 3, 1, false,
                   QStringLiteral("Finished 3 queries with 1 record. 1.250 seconds.")},
        StatusCase{"TwoStatementsError", 2, 3, true,
                   QStringLiteral("Finished 2 queries with error. 3 records. 1.250 seconds.")},
        StatusCase{"NothingRun", 0, 0, false, QStringLiteral("Finished 0 queries with 0 records. 1.250 seconds.")}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(StatusTextTest, ProgressTextAndTheWarningImage)
{
    // A single statement drops the "Executing query" part; with 3 in total and the second running,
    // it reads "2 of 3".
    EXPECT_EQ(VTQueryStatusLine::progressText(1, 1, 1, QStringLiteral("2 seconds")), QStringLiteral("1 record. 2 seconds."));
    EXPECT_EQ(VTQueryStatusLine::progressText(3, 2, 10, QStringLiteral("2 seconds")),
              QStringLiteral("Executing query 2 of 3. 10 records. 2 seconds."));

    // One object serves both calls, so the later check fails if showFinished() only sets the
    // warning and never takes it back.
    VTQueryStatusLine line;
    line.showFinished(1, 0, QStringLiteral("0.010 seconds"), true);
    EXPECT_TRUE(line.showsWarning());
    // A success after a failure shows the plain form again.
    line.showFinished(1, 2, QStringLiteral("0.010 seconds"), false);
    EXPECT_FALSE(line.showsWarning());
    EXPECT_EQ(line.text(), QStringLiteral("Finished with 2 records. 0.010 seconds."));
}
