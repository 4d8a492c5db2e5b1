// A markup highlighter bound to a document follows edits that change how the text
// after them is cut, and 1,000 random edits of typed markup, without raising; its token
// list then equals a whole run over the document's text.

#include "HTMLHighlighter.h"
#include "HTMLPreParser.h"
#include "MarkupTestSupport.h"
#include "XMLHighlighter.h"
#include "XMLPreParser.h"
#include "MarkupDialect.h"

#include <QTextCursor>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Sets a highlighter that has followed edits against a fresh parser run over the text those edits
// left. The dialect picks both sides, the bound highlighter here and the pre-parser in wholeRun,
// so the two speak of the same language. One suite makes a single chosen edit per case, the other
// a long series drawn from a seeded generator. Both prepare the highlighter before the first edit
// and compare token lists only after an edit is done.
std::unique_ptr<VTSyntaxHighlighter> highlighterFor(Dialect dialect, QTextDocument* document)
{
    if (dialect == Dialect::XML)
        return std::make_unique<XMLHighlighter>(document);
    return std::make_unique<HTMLHighlighter>(document);
}

// Copies type and range out of each dialect's own token class, so that both sides of a comparison
// are lists of VTTokenizerToken. The closing-element and CDATA marks are left behind and play no
// part in these tests.
QList<VTTokenizerToken> wholeRun(Dialect dialect, const QString& text)
{
    QList<VTTokenizerToken> tokens;
    if (dialect == Dialect::XML) {
        for (const XMLParserStringType& token : XMLPreParser().parseString(text))
            tokens.append(VTTokenizerToken(token.type(), token.range()));
    } else {
        for (const HTMLParserStringType& token : HTMLPreParser().parseString(text))
            tokens.append(VTTokenizerToken(token.type(), token.range()));
    }
    return tokens;
}

// One random edit through the cursor, as typing, deleting, pasting and undoing make
// them; returns what it did.
QString randomEdit(std::mt19937& random, QTextDocument& document, QTextCursor& cursor)
{
    // characterCount() includes the paragraph separator that ends every QTextDocument, so an empty
    // document gives 0 here. Positions 0 to length are all valid, length being the place after the
    // last character.
    const int length = document.characterCount() - 1;
    const int at = std::uniform_int_distribution<int>(0, length)(random);
    // Shares in percent: 45 insert, 25 delete, 20 replace, 5 undo, 4 paste, 1 replace all.
    // Position and kind are drawn before the branch, so undo uses up a position as well.
    const int kind = std::uniform_int_distribution<int>(0, 99)(random);
    if (kind < 45) {
        cursor.setPosition(at);
        const QString text = randomMarkup(random, 1 + int(random() % 3));
        cursor.insertText(text);
        return QStringLiteral("insert %1 at %2").arg(text).arg(at);
    }
    if (kind < 70) {
        // Cut to what is left after the position, since a cursor can't be set past the end: with
        // length 10, at 8 and a draw of 5, count is 2. At the very end it is 0 and the delete
        // changes nothing.
        const int count = std::min(length - at, 1 + int(random() % 12));
        cursor.setPosition(at);
        cursor.setPosition(at + count, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return QStringLiteral("delete %1 at %2").arg(count).arg(at);
    }
    if (kind < 90) {
        const int count = std::min(length - at, 1 + int(random() % 8));
        cursor.setPosition(at);
        cursor.setPosition(at + count, QTextCursor::KeepAnchor);
        const QString text = randomMarkup(random, 1 + int(random() % 2));
        // insertText removes the selection first. With a count of 0 this is a plain insertion.
        cursor.insertText(text);
        return QStringLiteral("replace %1 at %2 by %3").arg(count).arg(at).arg(text);
    }
    if (kind < 95) {
        // With nothing left to undo the document stays as it is, and the step is still compared.
        document.undo();
        return QStringLiteral("undo");
    }
    if (kind < 99) {
        cursor.setPosition(at);
        cursor.insertText(randomMarkup(random, 40));
        return QStringLiteral("paste at %1").arg(at);
    }
    // Comes up in about one step of a hundred and cuts the text back to 30 pieces, so that the
    // inserts don't make it grow without end.
    cursor.select(QTextCursor::Document);
    cursor.insertText(randomMarkup(random, 30));
    return QStringLiteral("replace all");
}

} // namespace

// One edit whose place is found by text. In ScriptEndTagLosesALetter "</scrip" is found at 11 and
// ends at 18; removing one character there takes the "t" and leaves "</scrip>", which no longer
// closes the script.
struct EditCase
{
    const char* name;
    Dialect dialect;
    QString text;
    // The edit replaces `removed` characters after the first `at` in the text by `inserted`.
    QString at;
    // 0 makes the edit a pure insertion, as an empty `inserted` makes it a pure deletion.
    int removed;
    QString inserted;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class MarkupEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(MarkupEditTest, TokensEqualAWholeRunAfterTheEdit)
{
    const EditCase& c = GetParam();
    auto document = plainDocument(c.text);
    // Declared after the document, and so destroyed before the document it was given.
    const std::unique_ptr<VTSyntaxHighlighter> highlighter = highlighterFor(c.dialect, document.get());
    // Called before the edit and not again after it, so that the comparison is about what the
    // highlighter made of the edit.
    highlighter->invalidateAllSyntax();
    const qsizetype at = c.text.indexOf(c.at);
    // A marker missing from the text gives -1, from which the cursor would be set to a wrong
    // place.
    ASSERT_GE(at, 0);
    QTextCursor cursor(document.get());
    cursor.setPosition(int(at + c.at.size()));
    cursor.setPosition(int(at + c.at.size() + c.removed), QTextCursor::KeepAnchor);
    ASSERT_NO_THROW(cursor.insertText(c.inserted));
    const QString text = document->toPlainText();
    EXPECT_EQ(describe(highlighter->syntaxHighlightEntries().tokens(), text), describe(wholeRun(c.dialect, text), text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupEditTest,
    ::testing::Values(
        EditCase{"ScriptEndTagLosesALetter", Dialect::HTML, "<script>a()</script><p>x</p>", "</scrip", 1, ""},
        EditCase{"ScriptEndTagNameReplaced", Dialect::HTML, "<script>a()</script><p>x</p>", "</scrip", 4, "-->"},
        EditCase{"ScriptEndTagCompleted", Dialect::HTML, "<script>a()</scrip><p>x</p></script>", "</scrip", 0, "t"},
        EditCase{"StartTagBecomesScript", Dialect::HTML, "<scrip>a()</script><p>x</p>", "<scrip", 0, "t"},
        EditCase{"StartTagNoLongerScript", Dialect::HTML, "<script a=b>c()</script>", "<scrip", 1, ""},
        EditCase{"StyleStartTagClosedEarlier", Dialect::HTML, "<style a>b{}</style><i>", "<style", 0, ">"},
        EditCase{"CDataEndBroken", Dialect::XML, "<![CDATA[a]]>b<c/>", "a]", 1, ""},
        EditCase{"CDataEndCompleted", Dialect::XML, "<![CDATA[a]>b<c/>]]>", "a]", 0, "]"},
        EditCase{"CDataOpenerCompleted", Dialect::XML, "<![CDAT[a]]>b<c/>", "<![CDAT", 0, "A"},
        EditCase{"CommentOpened", Dialect::XML, "a<!-x-->b<c/>", "<!-", 0, "-"},
        EditCase{"CommentEndBroken", Dialect::XML, "<!--a-->b<c/>", "a--", 1, ""},
        EditCase{"QuoteOpened", Dialect::XML, "<a b=c d=\"e\">f</a>", "b=", 0, "\""},
        EditCase{"ValueBeforeSelfClose", Dialect::XML, "<a b=c/>x", "b=c", 0, "/d"},
        EditCase{"HTMLQuoteOpened", Dialect::HTML, "<a b=c d=\"e\">f</a>", "b=", 0, "\""}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

class MarkupEditPropertyTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(MarkupEditPropertyTest, TokensEqualAWholeRunAfterRandomEdits)
{
    const Dialect dialect = GetParam();
    // A fixed seed per dialect makes a failing step come back on the next run. The start text and
    // all edits draw from this one generator, so a change to the pieces or to any draw changes
    // every later edit.
    std::mt19937 random(dialect == Dialect::XML ? 20240612 : 20240613);
    auto document = plainDocument(randomMarkup(random, 600));
    const std::unique_ptr<VTSyntaxHighlighter> highlighter = highlighterFor(dialect, document.get());
    highlighter->setTheme(testTheme());
    highlighter->invalidateAllSyntax();

    QTextCursor cursor(document.get());
    for (int step = 0; step < 1000; ++step) {
        QString what;
        ASSERT_NO_THROW(what = randomEdit(random, *document, cursor)) << "step " << step;
        // Colours the whole text on steps 0, 50, 100 and so on, between the edit and the
        // comparison, so colouring must leave the token list intact too.
        if (step % 50 == 0) {
            ASSERT_NO_THROW(highlighter->highlightRange(VTRange(0, document->characterCount() - 1)));
        }
        // Checked after every edit, so that a failure names the edit that caused it.
        const QString text = document->toPlainText();
        const QStringList expected = describe(wholeRun(dialect, text), text);
        const QStringList actual = describe(highlighter->syntaxHighlightEntries().tokens(), text);
        // Ends at the first difference, because later edits would only build on a list that is
        // already wrong.
        if (actual != expected) {
            ADD_FAILURE() << "step " << step << ": " << what.toStdString() << "\ntext: " << text.toStdString();
            EXPECT_EQ(actual, expected);
            return;
        }
    }
    const QString text = document->toPlainText();
    const QList<VTTokenizerToken> fresh = wholeRun(dialect, text);
    const QList<VTTokenizerToken> kept = highlighter->syntaxHighlightEntries().tokens();
    // Types and ranges are compared directly here, not as described lines. Equal sizes are
    // asserted first, as the loop indexes both lists by k.
    ASSERT_EQ(kept.size(), fresh.size());
    for (qsizetype k = 0; k < fresh.size(); ++k) {
        EXPECT_EQ(kept.at(k).type(), fresh.at(k).type()) << "token " << k;
        EXPECT_EQ(kept.at(k).range(), fresh.at(k).range()) << "token " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialects, MarkupEditPropertyTest, ::testing::Values(Dialect::XML, Dialect::HTML),
                         [](const ::testing::TestParamInfo<Dialect>& info) {
                             return std::string(info.param == Dialect::XML ? "XML" : "HTML");
                         });
