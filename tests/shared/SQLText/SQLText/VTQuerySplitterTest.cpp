/*
 * Checks how VTQuerySplitter cuts a text into statements, with their ranges and line offsets, and
 * how it splits again after an edit. The helpers build a configured splitter and the expected
 * details, which are compared as whole lists. A new split after an edit needs the previous result
 * and the edited range set before splitQueries gets the caret: statements before the one at the
 * caret are taken over, the rest is split anew. Other tests cover the length limits, the reuse of
 * the previous list's storage, the completion block and cancelling.
 */
#include "EditorTestSupport.h"
#include "VTException.h"
#include "VTQuerySplitter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each splitter gets an options object of its own. Cancelling a splitter also marks its options as
// cancelled, so shared options would carry a cancel from one splitter to another.
std::unique_ptr<VTQuerySplitter> makeSplitter(const QString& text, bool full, bool execution)
{
    auto splitter = std::make_unique<VTQuerySplitter>(std::make_shared<SQLMetadataTokenizerOptions>(sqliteTokenizerOptions()));
    splitter->setQueryToSplit(text);
    splitter->setRequiresFullSplit(full);
    splitter->setProcessingForQueryExecution(execution);
    return splitter;
}

// Builds an expected statement that holds its text by itself. The range always refers to the whole
// text, also where only a part of it was split.
VTQueryDetails details(const QString& query, VTRange range, qsizetype lineNumberOffset)
{
    VTQueryDetails d;
    d.setTargetQuery(query);
    d.setQueryRange(range);
    d.setLineNumberOffset(lineNumberOffset);
    return d;
}

QString repeated(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Three statements: A at 0 to 10, B at 11 to 20, C at 21 to 30.
const QString ThreeStatements = QStringLiteral("SELECT 11;\nSELECT 2;\nSELECT 3;");

// What an earlier split gave; A's text is marked so that reuse shows.
QList<VTQueryDetails> previousThree()
{
    return {details(QStringLiteral("old A"), VTRange(0, 10), 0), details(QStringLiteral("old B"), VTRange(11, 9), 1),
            details(QStringLiteral("old C"), VTRange(21, 9), 2)};
}

} // namespace

// Stands outside the unnamed namespace because GoogleTest looks it up in the namespace of
// VTQueryDetails, which is the global one.
void PrintTo(const VTQueryDetails& d, std::ostream* os)
{
    *os << d.targetQuery().toStdString() << ' ' << d.description().toStdString() << " line " << d.lineNumberOffset();
}

TEST(VTQuerySplitterTest, ExecutionKeepsStatementsAsSplit)
{
    auto splitter = makeSplitter(QStringLiteral("SELECT 1;\nSELECT 2;"), true, true);
    // For execution the line feed between the statements stays with the second one: its range
    // starts at 9, right behind the semicolon, and its offset counts that one line feed.
    EXPECT_EQ(splitter->splitQueries(),
              (QList<VTQueryDetails>{details(QStringLiteral("SELECT 1;"), VTRange(0, 9), 0),
                                     details(QStringLiteral("\nSELECT 2;"), VTRange(9, 10), 1)}));
}

TEST(VTQuerySplitterTest, EditorModeTrimsStatements)
{
    auto splitter = makeSplitter(QStringLiteral("SELECT 1;\nSELECT 2;"), true, false);
    // Here the line feed is cut off and the range starts at 10. The offset is 2: one for the line
    // feed up to the end of the statement, and one more for the same line feed as leading white
    // space.
    EXPECT_EQ(splitter->splitQueries(),
              (QList<VTQueryDetails>{details(QStringLiteral("SELECT 1;"), VTRange(0, 9), 0),
                                     details(QStringLiteral("SELECT 2;"), VTRange(10, 9), 2)}));
}

// Statements of many lengths, most longer than a few dozen characters, with line feeds
// before, inside and at the end of them, so that counts start and stop everywhere.
TEST(VTQuerySplitterTest, LineOffsetsCountEveryLineFeedThroughEachStatement)
{
    QString text;
    QList<qsizetype> ends;
    QList<qsizetype> leadingLineFeeds;
    // The lengths and line feeds vary with different periods so that they meet in many
    // combinations. Statement 5, for example, has 2 leading line feeds, 65 times a, a line feed
    // inside as 5 is odd, and 5 times b.
    for (int i = 0; i < 300; ++i) {
        const qsizetype leading = i % 3;
        text += QString(leading, u'\n') + QStringLiteral("SELECT ") + QString((i * 13) % 140, u'a');
        if (i % 2 != 0)
            text += u'\n';
        text += QString(i % 9, u'b') + QStringLiteral(" FROM t;");
        ends.append(text.size());
        leadingLineFeeds.append(leading);
    }
    // The last statement has no semicolon and reaches to the end of the text, so its closing line
    // feed counts too.
    text += QStringLiteral("\n\nSELECT 1\n");
    ends.append(text.size());
    leadingLineFeeds.append(2);

    for (const bool execution : {true, false}) {
        SCOPED_TRACE(execution ? "execution" : "editor");
        QList<qsizetype> expected;
        // The expected offset is the number of line feeds from the start of the text through the
        // end of the statement, and in editor mode its leading ones again. Statement 1 has one
        // leading and one inside, and statement 0 has none: that gives 2 for execution and 3 for
        // the editor.
        for (qsizetype i = 0; i < ends.size(); ++i)
            expected.append(text.first(ends.at(i)).count(u'\n') + (execution ? 0 : leadingLineFeeds.at(i)));
        QList<qsizetype> offsets;
        for (const VTQueryDetails& query : makeSplitter(text, true, execution)->splitQueries())
            offsets.append(query.lineNumberOffset());
        EXPECT_EQ(offsets, expected);
    }
}

TEST(VTQuerySplitterTest, BlankTextGivesNoStatements)
{
    for (bool execution : {false, true}) {
        EXPECT_TRUE(makeSplitter(QStringLiteral("  \n \n"), true, execution)->splitQueries().isEmpty());
        EXPECT_TRUE(makeSplitter(QString(), true, execution)->splitQueries().isEmpty());
    }
}

TEST(VTQuerySplitterTest, EditorSplitStopsAfterTenThousandCharacters)
{
    // Each piece is 10 characters long, so the limit of 10,000 lets exactly 1000 statements
    // through. Only the full split goes beyond it; processing for execution alone does not lift
    // it.
    const QString text = repeated(QStringLiteral("SELECT 1;\n"), 1200); // 12,000 characters
    EXPECT_EQ(makeSplitter(text, false, false)->splitQueries().size(), 1000);
    EXPECT_EQ(makeSplitter(text, true, false)->splitQueries().size(), 1200);
    EXPECT_EQ(makeSplitter(text, false, true)->splitQueries().size(), 1000);
}

// previous is what the splitter is told about the text before the edit, and its ranges need not
// fit text any more.
struct ResplitCase
{
    const char* name;
    QString text;
    QList<VTQueryDetails> previous;
    // Used twice: as the argument of splitQueries and as the start of the edited range, which is
    // one character long.
    qsizetype caret;
    QList<VTQueryDetails> expected;
};

void PrintTo(const ResplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class VTQuerySplitterResplitCases : public ::testing::TestWithParam<ResplitCase> {};

TEST_P(VTQuerySplitterResplitCases, ResplitsFromTheStatementAtTheCaret)
{
    // The splitter must not require a full split here, and it needs both the previous statements
    // and an edited range, since a range that is not found returns the previous list as it is.
    const ResplitCase& c = GetParam();
    auto splitter = makeSplitter(c.text, false, false);
    splitter->setPreviousMetadata(c.previous);
    splitter->setEditedRange(VTRange(c.caret, 1));
    EXPECT_EQ(splitter->splitQueries(c.caret), c.expected);
}

// The marked texts show which statements were reused. In caretInSecond the part from 11 on is
// split by itself: B has no line feed before it and gets 0, C starts at 10 in that part, moves to
// 21 and gets 2 for its single leading line feed, counted twice. In the other cases the whole text
// is split, so no marked text is left and B and C get 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Resplit, VTQuerySplitterResplitCases,
    ::testing::Values(
        // Caret inside B: A is reused, B and C are split again and moved by 11; their
        // line offsets stay relative to B's start.
        ResplitCase{"caretInSecond", ThreeStatements, previousThree(), 15,
                    {details(QStringLiteral("old A"), VTRange(0, 10), 0),
                     details(QStringLiteral("SELECT 2;"), VTRange(11, 9), 0),
                     details(QStringLiteral("SELECT 3;"), VTRange(21, 9), 2)}},
        ResplitCase{"caretAtEndOfFirst", ThreeStatements, previousThree(), 10,
                    {details(QStringLiteral("SELECT 11;"), VTRange(0, 10), 0),
                     details(QStringLiteral("SELECT 2;"), VTRange(11, 9), 2),
                     details(QStringLiteral("SELECT 3;"), VTRange(21, 9), 3)}},
        ResplitCase{"caretBetweenStatements", ThreeStatements, previousThree(), 0,
                    {details(QStringLiteral("SELECT 11;"), VTRange(0, 10), 0),
                     details(QStringLiteral("SELECT 2;"), VTRange(11, 9), 2),
                     details(QStringLiteral("SELECT 3;"), VTRange(21, 9), 3)}},
        // In trailing white space after the last statement: the whole text.
        ResplitCase{"caretAfterLast", ThreeStatements + QStringLiteral("   "), previousThree(), 32,
                    {details(QStringLiteral("SELECT 11;"), VTRange(0, 10), 0),
                     details(QStringLiteral("SELECT 2;"), VTRange(11, 9), 2),
                     details(QStringLiteral("SELECT 3;"), VTRange(21, 9), 3)}},
        // B's old range reaches past the end of the shortened text.
        ResplitCase{"oldRangePastEnd", QStringLiteral("SELECT 11;\nSELECT 2;"),
                    {details(QStringLiteral("old A"), VTRange(0, 10), 0),
                     details(QStringLiteral("old B"), VTRange(11, 40), 1)},
                    15,
                    {details(QStringLiteral("SELECT 11;"), VTRange(0, 10), 0),
                     details(QStringLiteral("SELECT 2;"), VTRange(11, 9), 2)}}),
    [](const ::testing::TestParamInfo<ResplitCase>& info) { return std::string(info.param.name); });

TEST(VTQuerySplitterTest, NothingEditedGivesThePreviousStatements)
{
    // The text holds four statements that differ from the three previous ones, so the result can
    // only come from the previous list and not from a split.
    auto splitter = makeSplitter(QStringLiteral("SELECT 9; SELECT 8; SELECT 7; SELECT 6;"), false, false);
    splitter->setPreviousMetadata(previousThree());
    splitter->setEditedRange(VTRange::notFound());
    EXPECT_EQ(splitter->splitQueries(15), previousThree());
}

TEST(VTQuerySplitterTest, ResplitCutsTheTextFromTheCaretStatementToFiveThousandCharacters)
{
    const QString text = repeated(QStringLiteral("SELECT 1;\n"), 1200);
    auto first = makeSplitter(text, true, false);
    const QList<VTQueryDetails> previous = first->splitQueries();
    ASSERT_EQ(previous.size(), 1200);

    auto splitter = makeSplitter(text, false, false);
    splitter->setPreviousMetadata(previous);
    // Statement i covers 10 * i to 10 * i + 9, so the caret at 6003 is in statement 600, which
    // starts at 6000.
    splitter->setEditedRange(VTRange(6003, 1));
    const QList<VTQueryDetails> result = splitter->splitQueries(6003);
    // The 600 statements before the caret are reused, and 5000 characters from 6000 on give 500
    // more. The last starts at 6000 + 499 * 10 = 10990; the 100 statements after it are not in the
    // result.
    ASSERT_EQ(result.size(), 600 + 500);
    EXPECT_EQ(result.at(600).queryRange(), VTRange(6000, 9));
    EXPECT_EQ(result.at(600).lineNumberOffset(), 0);
    EXPECT_EQ(result.constLast().queryRange(), VTRange(10990, 9));
    // Holds for the reused and the new statements alike: a new range that was not moved by the
    // start of the split part would cut out the wrong text as soon as the statements differed in
    // place or length.
    for (qsizetype i = 0; i < result.size(); ++i)
        EXPECT_EQ(text.mid(result.at(i).queryRange().location, result.at(i).queryRange().length),
                  result.at(i).targetQuery());
}

TEST(VTQuerySplitterTest, APreviousResultHandedOverAloneIsReusedInPlace)
{
    const QString text = repeated(QStringLiteral("SELECT 1;\n"), 1200);
    QList<VTQueryDetails> previous = makeSplitter(text, true, false)->splitQueries();
    const QList<VTQueryDetails> kept = previous; // the caller's own copy, for the comparison
    const VTQueryDetails* firstBefore = nullptr;

    // Shared with the caller: the statements before the caret are copied.
    auto shared = makeSplitter(text, false, false);
    // The caller keeps its reference to the list, so the splitter is not the sole owner and may
    // not build the result in that storage.
    shared->setPreviousMetadata(previous);
    shared->setEditedRange(VTRange(6003, 1));
    const QList<VTQueryDetails> fromShared = shared->splitQueries(6003);
    EXPECT_EQ(previous, kept);
    // A shared list stays with the splitter after the split, unlike one that was handed over
    // alone.
    ASSERT_TRUE(shared->previousMetadata().has_value());

    // Handed over alone: the same result, built in the storage of the previous list.
    previous = QList<VTQueryDetails>();
    QList<VTQueryDetails> alone = kept;
    // The copy still shares its data with kept. Detaching gives it storage with a single owner,
    // which is the condition for reuse.
    alone.detach();
    // constData does not detach, so this is the address of the storage that the splitter is about
    // to receive.
    firstBefore = alone.constData();
    auto handedOver = makeSplitter(text, false, false);
    // The move leaves no second reference behind; passing a copy would make the list shared again.
    handedOver->setPreviousMetadata(std::move(alone));
    handedOver->setEditedRange(VTRange(6003, 1));
    const QList<VTQueryDetails> fromAlone = handedOver->splitQueries(6003);
    EXPECT_EQ(fromAlone, fromShared);
    // Equal addresses show that the result lives in the storage that was handed in. The splitter
    // has given it up by then and holds no previous statements any more.
    EXPECT_EQ(fromAlone.constData(), firstBefore);
    EXPECT_FALSE(handedOver->previousMetadata().has_value());
    ASSERT_EQ(fromAlone.size(), 1100);
    // Statement 599 is the last one before the caret's statement and must come through the reuse
    // unchanged.
    EXPECT_EQ(fromAlone.at(599), kept.at(599));
}

TEST(VTQuerySplitterTest, DetailsKeepTheirStatementAsARangeOfTheSplitText)
{
    const QString text = QStringLiteral("SELECT 1;  SELECT 2;");
    // The first range locates the statement in the text passed in, the second is the query range
    // that is reported. They differ on purpose: 11 to 20 is the bare statement, 9 to 20 includes
    // the two spaces before it.
    const VTQueryDetails shared(text, VTRange(11, 9), VTRange(9, 11), 0);
    EXPECT_EQ(shared.targetQuery(), QStringLiteral("SELECT 2;"));
    // Equal to details holding the same statement as a text of its own.
    EXPECT_EQ(shared, details(QStringLiteral("SELECT 2;"), VTRange(9, 11), 0));
    EXPECT_NE(shared, details(QStringLiteral("SELECT 1;"), VTRange(9, 11), 0));
    VTQueryDetails whole;
    whole.setTargetQuery(text, VTRange(0, text.size()));
    EXPECT_EQ(whole.targetQuery().constData(), text.constData()); // no copy of the whole text
    // 15 + 9 is 24, but the text has only 20 characters, so the range is refused when the details
    // are made.
    EXPECT_THROW(VTQueryDetails(text, VTRange(15, 9), VTRange(), 0), VTException);
}

TEST(VTQuerySplitterTest, BeginSplitQueriesHandsTheResultToTheCompletionBlock)
{
    auto splitter = makeSplitter(QStringLiteral("SELECT 1; SELECT 2;"), true, true);
    QList<VTQueryDetails> received;
    int calls = 0;
    // The block captures locals by reference, which works because it runs before beginSplitQueries
    // returns: the count is checked right after the call and must be exactly one.
    splitter->setCompletionBlock([&](const QList<VTQueryDetails>& queries) {
        received = queries;
        ++calls;
    });
    splitter->beginSplitQueries();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received.size(), 2);
}

namespace {

// Cancels from inside a running split, as the editor does when a new edit arrives.
class CancellingSplitter : public VTQuerySplitter
{
public:
    using VTQuerySplitter::VTQuerySplitter;
    // Runs when statements have already been found. The cancel comes before the base class does
    // its work, so the rest of the split meets a cancelled splitter.
    QList<VTQueryDetails> postProcessQueries(const QList<VTQueryDetails>& queries, const QString& text) override
    {
        cancel();
        return VTQuerySplitter::postProcessQueries(queries, text);
    }
};

} // namespace

TEST(VTQuerySplitterTest, CancelDuringASplitGivesNoStatements)
{
    auto options = std::make_shared<SQLMetadataTokenizerOptions>(sqliteTokenizerOptions());
    CancellingSplitter splitter(options);
    splitter.setQueryToSplit(QStringLiteral("SELECT 1; SELECT 2;"));
    splitter.setRequiresFullSplit(true);
    // Two statements were there to be found, yet a cancelled split returns an empty list and not a
    // partial one.
    EXPECT_TRUE(splitter.splitQueries().isEmpty());
    EXPECT_TRUE(splitter.isCancelled());
    // The cancel reaches the options through the shared pointer, and the splitter keeps that same
    // object instead of a copy.
    EXPECT_TRUE(options->isCancelled());
    EXPECT_EQ(splitter.sqlPreParseOptions(), options);
}

TEST(VTQuerySplitterTest, DescriptionIsTheRange)
{
    EXPECT_EQ(details(QStringLiteral("x"), VTRange(9, 10), 1).description(), QStringLiteral("{9, 10}"));
}

TEST(VTQuerySplitterTest, WhitespacePatternMatchesLeadingUnicodeWhiteSpace)
{
    const QRegularExpression& pattern = VTQuerySplitter::whitespaceQuerySplitterExpression();
    // The six characters before the S include a no-break space and an em space, so the pattern is
    // not limited to ASCII white space. In the second text the space at the end must not count, as
    // only white space at the start does.
    EXPECT_EQ(pattern.match(QStringLiteral(" \r\n\t\u00a0\u2003SELECT 1")).capturedLength(0), 6);
    EXPECT_EQ(pattern.match(QStringLiteral("SELECT 1 ")).capturedLength(0), 0);
}
