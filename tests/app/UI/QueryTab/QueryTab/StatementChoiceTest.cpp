// Which statements a run executes: the selection's, all of the text, or the one at the
// caret, with ranges and lines that refer to the whole editor text.
#include "QueryTabTestSupport.h"

#include "AppDelegate.h"
#include "ApplicationPreferences.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "VTNotificationCenter.h"

#include <QUrl>

namespace {

// The caret (or selection start) is written as "|" in the text, a selection's end as "^".
struct ChoiceCase
{
    const char* name;
    QString text;
    // The cases use 0 to run all of the text and 1 to run the statement at the caret; a non-empty
    // selection overrides both.
    quint64 style;
    QStringList expected; // the chosen statements, trimmed
    // Offsets count from zero, so 10 is the eleventh line. A case that leaves the list empty skips
    // the line check.
    QList<qsizetype> lines = {}; // their line offsets, when checked
    friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

// Turns marked text into the snapshot that a run would take from the editor. The text must hold a
// "|", and a "^" may only come after it.
SQLiteQueryViewController::EditorSnapshot snapshotOf(const QString& marked, quint64 style)
{
    SQLiteQueryViewController::EditorSnapshot snapshot;
    QString text = marked;
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    text.remove(caret, 1);
    // Searched only after the "|" is gone, so that the index already fits the final text. In
    // "SELECT 1;\n|SELECT 2;^\nSELECT 3;" the caret is 10 and the end is 19, which gives a
    // selection of length 9; searching earlier would make it 10.
    const qsizetype end = text.indexOf(QLatin1Char('^'));
    if (end >= 0)
        text.remove(end, 1);
    snapshot.text = text;
    // Without a "^" the length is 0, which stands for a bare caret.
    snapshot.selection = VTRange(caret, end >= 0 ? end - caret : 0);
    snapshot.executionStyle = style;
    return snapshot;
}

// Every statement ends with a newline, so text appended to the result starts on line eleven, at
// line offset 10.
QString tenLines()
{
    QString text;
    for (int i = 1; i <= 10; ++i)
        text += QStringLiteral("SELECT %1;\n").arg(i);
    return text;
}

class StatementChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{};

} // namespace

// Calls the static chooser directly on a snapshot, so these cases need no window, database or run.
TEST_P(StatementChoiceTest, ChoosesTheStatementsToRun)
{
    const ChoiceCase& c = GetParam();
    const SQLiteDatabaseConnectionDetails details(QUrl(), nullptr);
    const SQLiteQueryViewController::EditorSnapshot snapshot = snapshotOf(c.text, c.style);
    const QList<VTQueryDetails> chosen = SQLiteQueryViewController::queriesToExecute(snapshot, details);

    QStringList statements;
    for (const VTQueryDetails& query : chosen) {
        // Trimmed because a statement can carry the white space before it. The range check below
        // compares the untrimmed text, so the range has to cover that white space too.
        statements << query.targetQuery().trimmed();
        // Ranges point into the whole text, at the statement's own characters.
        EXPECT_EQ(snapshot.text.mid(query.queryRange().location, query.queryRange().length), query.targetQuery());
    }
    EXPECT_EQ(statements, c.expected);
    if (!c.lines.isEmpty()) {
        QList<qsizetype> lines;
        for (const VTQueryDetails& query : chosen)
            lines << query.lineNumberOffset();
        EXPECT_EQ(lines, c.lines);
    }
}

// A line offset belongs to the first visible character of a statement, not to the start of its
// range: in the gap case four newlines come before SELECT 2, so 4 is expected although its white
// space begins on the first line. The names become test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementChoiceTest,
    ::testing::Values(
        ChoiceCase{"AllStyleRunsEveryStatement", QStringLiteral("SELECT 1;\nSELECT 2;|\nSELECT 3;"), 0,
                   {QStringLiteral("SELECT 1;"), QStringLiteral("SELECT 2;"), QStringLiteral("SELECT 3;")}, {0, 1, 2}},
        ChoiceCase{"CurrentStyleCaretInsideTheSecond", QStringLiteral("SELECT 1;\nSELE|CT 2;\nSELECT 3;"), 1,
                   {QStringLiteral("SELECT 2;")}, {1}},
        ChoiceCase{"CurrentStyleCaretAtTheStartOfTheFirst", QStringLiteral("|SELECT 1;\nSELECT 2;"), 1,
                   {QStringLiteral("SELECT 1;")}},
        // The end of a statement is where the next one (with the white space before it)
        // begins.
        ChoiceCase{"CurrentStyleCaretAtTheEndOfAStatement", QStringLiteral("SELECT 1;|\nSELECT 2;\nSELECT 3;"), 1,
                   {QStringLiteral("SELECT 2;")}},
        ChoiceCase{"CurrentStyleCaretInTheGapBetweenStatements", QStringLiteral("SELECT 1;\n\n|\n\nSELECT 2;"), 1,
                   {QStringLiteral("SELECT 2;")}, {4}},
        ChoiceCase{"CurrentStyleCaretAtTheEndOfTheText", QStringLiteral("SELECT 1;\nSELECT 2;|"), 1,
                   {QStringLiteral("SELECT 2;")}},
        ChoiceCase{"CurrentStyleCaretAtTheEndAfterBlankLines", QStringLiteral("SELECT 1;\nSELECT 2;\n\n\n|"), 1,
                   {QStringLiteral("SELECT 2;")}},
        ChoiceCase{"CurrentStyleCaretAfterTheLastStatement", QStringLiteral("SELECT 1;\nSELECT 2;  |  \n\n"), 1,
                   {QStringLiteral("SELECT 2;")}},
        ChoiceCase{"SelectionStartingOnLineElevenRunsBothOfItsStatements",
                   tenLines() + QStringLiteral("|SELECT 11;\nSELECT 12;^\nSELECT 13;"), 1,
                   {QStringLiteral("SELECT 11;"), QStringLiteral("SELECT 12;")}, {10, 11}},
        ChoiceCase{"SelectionWinsOverTheAllStyle", QStringLiteral("SELECT 1;\n|SELECT 2;^\nSELECT 3;"), 0,
                   {QStringLiteral("SELECT 2;")}, {1}},
        ChoiceCase{"EmptyTextRunsNothing", QStringLiteral("|"), 0, {}},
        ChoiceCase{"SemicolonInsideAStringDoesNotSplit", QStringLiteral("SELECT ';';\nSELECT| 2;"), 1,
                   {QStringLiteral("SELECT 2;")}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Statements of no length are not made by the SQLite splitter; a caret on one takes the
// statement before it, or the last one when it is the first.
TEST(StatementAtCaretTest, AnEmptyStatementAtTheCaretTakesTheOneBefore)
{
    // Sets only the range, as the choice at a caret is tested here by positions alone.
    auto statement = [](qsizetype location, qsizetype length) {
        VTQueryDetails details;
        details.setQueryRange(VTRange(location, length));
        return details;
    };
    // Caret 5 is both the end of the first range and the start of the empty one at index 1, so the
    // expected answer steps back to index 0. The last argument is the text length, here 6 + 4 =
    // 10.
    const QList<VTQueryDetails> middle{statement(0, 5), statement(5, 0), statement(6, 4)};
    EXPECT_EQ(SQLiteQueryViewController::statementIndexAtCaret(middle, 5, 10), 0);
    // The empty statement is at index 0 and has none before it, so the last index, 1, is expected.
    const QList<VTQueryDetails> first{statement(0, 0), statement(1, 4)};
    EXPECT_EQ(SQLiteQueryViewController::statementIndexAtCaret(first, 0, 5), 1);
    // With no statements the result is -1, which a caller must check before using it as an index.
    EXPECT_EQ(SQLiteQueryViewController::statementIndexAtCaret({}, 0, 0), -1);
}

// The same choice made in the tab's own editor, with the preference the user set.
using QueryTabChoiceTest = QueryTabFixture;

TEST_F(QueryTabChoiceTest, CurrentStyleRunsTheStatementAtTheCaretAndSaysSo)
{
    // This setting is shared by the whole process; the fixture's TearDown puts ExecuteAll back.
    VTPreferencesDelegateHelper::sharedInstance().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteCurrent);
    VTPreferencesDelegateHelper::sharedInstance().notify();
    const QString text = QStringLiteral("SELECT 1 AS one;\nSELECT x FROM t;\nSELECT 3 AS three;");
    // A caret at 24, inside the second statement: the first one and its newline take 17 characters
    // and "SELECT " takes 7.
    setText(text, VTRange(text.indexOf(QStringLiteral("x FROM")), 0));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Execute current"));
    EXPECT_EQ(tab->favoriteAddCurrentMenuItem()->text(), QStringLiteral("Add current query as favorite"));
    execute();
    // A single record set with column x shows that neither neighbour ran.
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().first()->columnNames(), QStringList{QStringLiteral("x")});
    EXPECT_TRUE(status().startsWith(QStringLiteral("Finished with 3 records."))) << status().toStdString();

    // Selecting just "SELEC" is enough to change both labels; nothing is executed here.
    editor()->setSelectedRange(VTRange(0, 5));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Execute selected"));
    EXPECT_EQ(tab->favoriteAddCurrentMenuItem()->text(), QStringLiteral("Add selected query as favorite"));
    VTPreferencesDelegateHelper::sharedInstance().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll);
    // Collapsing the selection again lets the execution style decide the label.
    editor()->setSelectedRange(VTRange(0, 0));
    EXPECT_EQ(tab->executeButton()->text(), QStringLiteral("Execute all"));
}

// The user's execution style reaches the editors through the shared editor switches.
TEST(ExecutionStylePreferenceTest, ThePreferenceReachesTheEditorSwitches)
{
    ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    // Kept for the restore at the end. The checks in between are EXPECTs, which do not leave the
    // test, so a failing one does not skip the restore.
    const quint64 before = preferences.queryExecutionStyle();
    AppDelegate delegate;
    int notified = 0;
    // Declared after the counter that the observer captures by reference, so it is destroyed
    // before it.
    QObject context;
    VTNotificationCenter::defaultCenter().addObserver(
        VTPreferencesDelegateHelper::notificationName(), [&notified](const VTNotification&) { ++notified; }, nullptr,
        &context);
    preferences.setQueryExecutionStyle(1);
    delegate.applicationPreferencesChanged();
    EXPECT_EQ(VTPreferencesDelegateHelper::sharedInstance().queryExecutionStyle(), 1u);
    EXPECT_EQ(notified, 1);
    // Both steps are repeated, since the stored preference and the shared editor switch are
    // separate objects and later tests in the process would see either one.
    preferences.setQueryExecutionStyle(before);
    delegate.applicationPreferencesChanged();
    EXPECT_EQ(VTPreferencesDelegateHelper::sharedInstance().queryExecutionStyle(), before);
}
