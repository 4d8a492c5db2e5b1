// How the highlighter follows the edits of the document it is bound to.

#include "HighlighterTestSupport.h"
#include "VTException.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Checks that a highlighter updated edit by edit ends up with the same tokens as one run over the
// finished text, and that it redoes no more than the edit calls for. The fixture builds a document
// and a highlighter, tokenises once and clears its recorders; the tests then edit through a text
// cursor, so the document's own change signals drive the highlighter. Results are read from the
// token list, the recorded passes, the textEdited ranges and the log. The last tests use a view of
// their own for theming and the main-thread rule, and a parameterised suite calls the bare base
// class to see its operations raise.
QString repeated(const QString& line, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

} // namespace

// Each test calls bind() first if it uses the shared document, because both pointers are null
// until then. The theme and thread tests skip it and build a highlighter on a view instead.
class SyntaxHighlighterTest : public ::testing::Test
{
protected:
    // A highlighter over `text` in the SQLite dialect, with the whole text tokenised.
    void bind(const QString& text)
    {
        // The text is in the document before the highlighter exists, so loading it does not count
        // as an edit.
        m_document = plainDocument(text);
        m_highlighter = std::make_unique<SQLHighlighter>(m_document.get());
        m_highlighter->setSqlPreParsingOptions(sqliteOptions());
        m_highlighter->setTheme(testTheme());
        m_highlighter->setDelegate(&m_passes);
        QObject::connect(m_highlighter.get(), &VTSyntaxHighlighter::textEdited,
                         [this](VTRange range) { m_edited.append(range); });
        m_highlighter->invalidateAllSyntax();
        // The delegate was attached before the full pass, so the range it recorded is dropped here
        // and a test sees just what its own edits cause. m_edited is not cleared: a full pass
        // emits no textEdited, and the tests that expect exactly one range, or none, depend on
        // that.
        m_passes.ranges.clear();
        m_log.clear();
    }

    // Nothing here calls the highlighter; the cursor edit reaches it through the document's
    // signal. That happens before insertText returns, so tests can assert straight after the call
    // without running an event loop.
    void insert(int position, const QString& text)
    {
        QTextCursor cursor(m_document.get());
        cursor.setPosition(position);
        cursor.insertText(text);
    }

    void remove(int position, int length)
    {
        QTextCursor cursor(m_document.get());
        cursor.setPosition(position);
        // KeepAnchor leaves the anchor at `position`, which makes the stretch a selection and its
        // removal a single edit. position + length must lie within the document, since QTextCursor
        // refuses a position out of range.
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    // Compares the list built up by edits with a fresh run over the current text using the same
    // options. Any token left stale, shifted wrongly or split differently by an incremental pass
    // shows up as a difference.
    void expectWholeRun()
    {
        const QString text = m_document->toPlainText();
        EXPECT_EQ(describe(m_highlighter->syntaxHighlightEntries().tokens(), text),
                  describe(wholeRun(text, sqliteOptions()), text));
    }

    LogRecorder m_log;
    PassRecorder m_passes;
    QList<VTRange> m_edited;
    std::unique_ptr<QTextDocument> m_document;
    // Declared last and so destroyed first, while the document it is bound to and the recorders it
    // reports to still exist. Keep it below them.
    std::unique_ptr<SQLHighlighter> m_highlighter;
};

TEST_F(SyntaxHighlighterTest, EmptyEditorTokenisesTheFirstCharacterAndTellsTheDelegate)
{
    bind(QString());
    EXPECT_TRUE(m_highlighter->syntaxHighlightEntries().isEmpty());

    insert(0, QStringLiteral("s"));

    ASSERT_EQ(m_highlighter->syntaxHighlightEntries().size(), 1);
    EXPECT_EQ(m_highlighter->syntaxHighlightEntries().range(0), VTRange(0, 1));
    EXPECT_EQ(m_passes.ranges, QList<VTRange>{VTRange(0, 1)});
    EXPECT_EQ(m_edited, QList<VTRange>{VTRange(0, 1)});
    EXPECT_EQ(m_highlighter->lastStringLength(), 1);
}

TEST_F(SyntaxHighlighterTest, ChangesOfFormatsAloneAreIgnored)
{
    bind(QStringLiteral("select 'a' from t"));
    const QList<VTTokenizerToken> before = m_highlighter->syntaxHighlightEntries().tokens();
    int changes = 0;
    QObject::connect(m_document.get(), &QTextDocument::contentsChange, [&] { ++changes; });

    QTextCursor cursor(m_document.get());
    cursor.setPosition(2);
    // The selection runs from 2 to 9, "lect 'a", so it starts in code and stops inside the string,
    // crossing a token boundary.
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Qt reports a format change through contentsChange as well, with the same number of
    // characters removed and added. The signal alone therefore does not show that the text
    // changed.
    cursor.mergeCharFormat(bold);

    ASSERT_GT(changes, 0); // the document did report a change
    EXPECT_TRUE(m_passes.ranges.isEmpty());
    EXPECT_TRUE(m_edited.isEmpty());
    EXPECT_EQ(describe(m_highlighter->syntaxHighlightEntries().tokens(), m_document->toPlainText()),
              describe(before, m_document->toPlainText()));
    EXPECT_EQ(m_highlighter->text(), m_document->toPlainText());
}

TEST_F(SyntaxHighlighterTest, TypingInCodeTokenisesOnlyAroundTheEditAndKeepsOtherLinesColoured)
{
    const QString line = QStringLiteral("select a from t where x = 'abc' and n = 42;\n");
    bind(repeated(line, 50));
    m_highlighter->highlightRange(VTRange(0, m_highlighter->textLength()));
    // A reference, so the loop after the insert reads the updated list and not a snapshot.
    const VTSyntaxTokenList& tokens = m_highlighter->syntaxHighlightEntries();
    // With every token rendered beforehand, one found unrendered later must have been reset by the
    // edit.
    ASSERT_EQ(tokens.renderedCount(), tokens.size());

    const int lineStart = int(line.size()) * 25;
    const int at = lineStart + 10; // inside "from"
    const qsizetype word = m_highlighter->syntaxHighlightEntries().firstEndingAtOrAfter(at);
    // Copied before the insert, because the edit changes the list. The delta expected below is
    // this range grown by the one typed character.
    const VTRange codeAround = m_highlighter->syntaxHighlightEntries().range(word);
    insert(at, QStringLiteral("z"));

    expectWholeRun();
    // The delegate and the signal are given the edit itself, {1110, 1}, not the wider range that
    // was tokenised again.
    EXPECT_EQ(m_passes.ranges, QList<VTRange>{VTRange(at, 1)});
    EXPECT_EQ(m_edited, QList<VTRange>{VTRange(at, 1)});
    // The code token around the edit, no more.
    EXPECT_EQ(m_highlighter->debugDeltaRange(), VTRange(codeAround.location, codeAround.length + 1));
    // Only the tokens of the edited line are to be coloured again.
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        // An overlap test with the edited line, now 45 characters: 1100 up to but not including
        // 1145. A token that began on the previous line but runs past 1100 counts as on the line;
        // one ending exactly at 1100 does not.
        const bool onEditedLine = tokens.end(k) > lineStart && tokens.location(k) < lineStart + line.size() + 1;
        EXPECT_EQ(tokens.isRendered(k), !onEditedLine) << "token " << k;
    }
}

TEST_F(SyntaxHighlighterTest, AnOpeningQuoteInALongRunOfCodeExtendsToTheEnd)
{
    bind(repeated(QStringLiteral("select a, b, c from t where x = 1 and z = 2;\n"), 40));
    // 40 lines of 45 characters make 1800, so the quote goes in at 900, the start of a line. No
    // other quote follows to close it, so the string token must be {900, 901} in a text of 1801.
    const int at = m_highlighter->textLength() / 2;

    insert(at, QStringLiteral("'"));

    expectWholeRun();
    EXPECT_TRUE(m_log.messages().contains(QStringLiteral("Extending delta highlight for comment or string.")))
        << m_log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_highlighter->debugDeltaRange().end(), m_highlighter->textLength());
    const VTSyntaxTokenList& tokens = m_highlighter->syntaxHighlightEntries();
    EXPECT_EQ(tokens.type(tokens.size() - 1), quint64(SQLParsingStateSingleQuoteString));
    EXPECT_EQ(tokens.range(tokens.size() - 1), VTRange(at, m_highlighter->textLength() - at));
}

TEST_F(SyntaxHighlighterTest, AnInnerCommentOpenerMakesTheRestOneComment)
{
    // With nested comments a piece can end in "*/" and still be inside a comment.
    bind(QStringLiteral("x /* a *//* c */ z\nselect 1;"));
    insert(5, QStringLiteral("/*"));

    expectWholeRun();
    const VTSyntaxTokenList& tokens = m_highlighter->syntaxHighlightEntries();
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens.type(1), quint64(SQLParsingStateMultiLineComment));
    EXPECT_EQ(tokens.end(1), m_highlighter->textLength());
}

TEST_F(SyntaxHighlighterTest, DeletingAtTheEndCutsTheLastTokens)
{
    bind(QStringLiteral("select 'a' from t -- note\nselect 42"));
    const int length = m_highlighter->textLength();
    // The text is 35 characters, so this takes off 32 to 34, " 42", and leaves the second line as
    // "select".
    remove(length - 3, 3); // "t 4"... the end of the number and more
    expectWholeRun();
    // Cuts across the line break and most of the comment, leaving "select 'a' from t --". The last
    // token has to shrink to end at 20 with the text.
    remove(20, m_highlighter->textLength() - 20);
    expectWholeRun();
    EXPECT_EQ(m_highlighter->syntaxHighlightEntries().end(m_highlighter->syntaxHighlightEntries().size() - 1), 20);
}

TEST_F(SyntaxHighlighterTest, DeletingTheWholeTextEmptiesTheTokens)
{
    bind(QStringLiteral("select 'a' from t"));
    // Colours the tokens first, so that the rendered count has something to fall from when the
    // text goes.
    m_highlighter->highlightRange(VTRange(0, m_highlighter->textLength()));
    remove(0, m_highlighter->textLength());
    EXPECT_TRUE(m_highlighter->syntaxHighlightEntries().isEmpty());
    EXPECT_EQ(m_highlighter->syntaxHighlightEntries().renderedCount(), 0);
}

TEST_F(SyntaxHighlighterTest, TextsOverTenMillionCharactersShowPlain)
{
    // 100,000 lines of 100 characters: exactly 10,000,000.
    const QString line = QStringLiteral("-- ") + QString(96, QLatin1Char('x')) + QLatin1Char('\n');
    bind(repeated(line, 100000));
    // The limit is inclusive: at exactly 10,000,000 characters the text is still tokenised, one
    // comment token per line with its line break.
    ASSERT_EQ(m_highlighter->textLength(), 10000000);
    EXPECT_EQ(m_highlighter->syntaxHighlightEntries().size(), 100000);
    EXPECT_EQ(m_highlighter->lastStringLength(), 10000000);
    m_highlighter->highlightRange(VTRange(0, 300));
    EXPECT_EQ(displayColorAt(*m_document, 150), testTheme()->commentColor());

    // One character more crosses the limit. The token count and lastStringLength stay at their
    // values from the last tokenised text, while colours already on screen are taken away.
    insert(5, QStringLiteral("y"));
    EXPECT_TRUE(m_log.messages().contains(QStringLiteral("Disabled syntax highlighting (string length: 10000001)")))
        << m_log.messages().join(QLatin1Char('\n')).toStdString();
    // The list is left as it was, and nothing is coloured while the text is too long.
    EXPECT_EQ(m_highlighter->syntaxHighlightEntries().size(), 100000);
    EXPECT_EQ(m_highlighter->lastStringLength(), 10000000);
    EXPECT_FALSE(displayColorAt(*m_document, 150).isValid());
    // Asking for colours outright must not bring them back from the stale token list.
    m_highlighter->highlightRange(VTRange(0, 300));
    EXPECT_FALSE(displayColorAt(*m_document, 150).isValid());

    // Back at the limit, the text is tokenised anew.
    remove(0, 3);
    EXPECT_EQ(m_highlighter->lastStringLength(), 9999998);
    const VTSyntaxTokenList& tokens = m_highlighter->syntaxHighlightEntries();
    ASSERT_EQ(tokens.size(), 100000);
    EXPECT_EQ(tokens.range(0), VTRange(0, 98));
    EXPECT_EQ(tokens.type(0), quint64(SQLParsingStateUnknown));
    EXPECT_EQ(tokens.end(tokens.size() - 1), 9999998);
}

TEST_F(SyntaxHighlighterTest, ProcessingAnEditLeavesOnlyLengthsInTheCrashDetails)
{
    bind(QStringLiteral("select secret_password from accounts;"));
    insert(7, QStringLiteral("x"));

    const QList<QPair<QString, QVariant>> details = m_log.crashDetailChanges();
    // One change sets the record and one clears it. bind() emptied the log, so the first full pass
    // adds nothing here.
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details.at(0).first, QStringLiteral("ProcessDelta"));
    const QVariantMap record = details.at(0).second.toMap();
    // Comparing the whole map, not single keys, makes the test fail if any further entry, such as
    // a piece of the text, is ever added.
    EXPECT_EQ(record, (QVariantMap{{QStringLiteral("targetRange"), QStringLiteral("{7, 1}")},
                                   {QStringLiteral("newLength"), qint64(38)},
                                   {QStringLiteral("lastLength"), qint64(37)}}));
    // Removed again once the pass is over.
    EXPECT_EQ(details.at(1).first, QStringLiteral("ProcessDelta"));
    EXPECT_FALSE(details.at(1).second.isValid());
}

TEST_F(SyntaxHighlighterTest, SwitchingOffIgnoresEditsAndSwitchingOnTokenisesAnew)
{
    bind(QStringLiteral("select 'a' from t;\nselect 2;"));
    m_highlighter->highlightRange(VTRange(0, m_highlighter->textLength()));
    ASSERT_TRUE(displayColorAt(*m_document, 8).isValid());

    const QList<VTTokenizerToken> before = m_highlighter->syntaxHighlightEntries().tokens();
    m_highlighter->setEnabled(false);
    EXPECT_FALSE(displayColorAt(*m_document, 8).isValid());
    // A quote at the very start shifts which quotes open and which close, so the tokens kept from
    // before no longer fit the text.
    insert(0, QStringLiteral("'"));
    EXPECT_TRUE(m_passes.ranges.isEmpty());
    EXPECT_EQ(m_highlighter->syntaxHighlightEntries().size(), before.size()); // left as it was
    m_highlighter->highlightRange(VTRange(0, m_highlighter->textLength()));
    EXPECT_FALSE(displayColorAt(*m_document, 8).isValid());

    // The edit made while switched off was not followed, so nothing from the old list can be
    // reused and the pass has to cover the whole text.
    m_highlighter->setEnabled(true);
    expectWholeRun();
    EXPECT_EQ(m_passes.ranges, QList<VTRange>{VTRange(0, m_highlighter->textLength())});
    // QTextDocument::setPlainText clears the undo history, so an undo step still being there shows
    // that the document was left alone.
    EXPECT_TRUE(m_document->isUndoAvailable()); // the text was not set again
}

TEST_F(SyntaxHighlighterTest, ThemeStylesTheView)
{
    QPlainTextEdit view;
    SQLHighlighter highlighter(&view);
    QColor caret;
    // Connected before setTheme, since the colour is announced during that call.
    QObject::connect(&highlighter, &VTSyntaxHighlighter::insertionPointColorChanged,
                     [&](const QColor& color) { caret = color; });
    CoderTheme::Pointer theme = testTheme();
    theme->setFont(QFont(QStringLiteral("Monospace"), 17));

    highlighter.setTheme(theme);

    EXPECT_EQ(highlighter.theme(), theme);
    // The caret colour is the inverse of the background, channel by channel: 0xff - 0x1e = 0xe1.
    EXPECT_EQ(caret, QColor(0xe1, 0xe1, 0xe1));
    EXPECT_EQ(highlighter.insertionPointColor(), QColor(0xe1, 0xe1, 0xe1));
    EXPECT_EQ(view.palette().color(QPalette::Base), QColor(0x1e, 0x1e, 0x1e));
    EXPECT_EQ(view.palette().color(QPalette::Highlight), theme->selectionColor());
    EXPECT_EQ(view.palette().color(QPalette::Text), theme->plainTextColor());
    EXPECT_EQ(view.font().pointSize(), 17);
    EXPECT_EQ(view.document()->defaultFont().pointSize(), 17);
    EXPECT_EQ(highlighter.debugHighlightColor(), QColor::fromRgbF(0, 0, 0, 0.1f));
    // No edit has been processed yet, so there is no delta range.
    EXPECT_EQ(highlighter.debugDeltaRange().location, VTNotFound);

    theme->setBackgroundColor(QColor(0xff, 0x00, 0x00));
    // The same theme object, changed in place. setTheme has to apply it again even though the
    // pointer is equal; red then gives a cyan caret.
    highlighter.setTheme(theme);
    EXPECT_EQ(caret, QColor(0x00, 0xff, 0xff));
}

TEST_F(SyntaxHighlighterTest, ThemeAndEditsBelongToTheMainThread)
{
    QPlainTextEdit view;
    SQLHighlighter highlighter(&view);
    QString reason;
    std::thread worker([&] {
        // Caught inside the worker, because an exception that leaves a thread's function ends the
        // program. If nothing is thrown, `reason` stays empty and the check below fails.
        try {
            highlighter.setTheme(testTheme());
        } catch (const VTException& e) {
            reason = e.reason();
        }
    });
    worker.join();
    EXPECT_TRUE(reason.contains(QStringLiteral("setTheme must be called in the main thread."))) << reason.toStdString();
}

namespace {

struct AbstractCase
{
    // The selector-style name that must appear word for word in the exception's reason.
    const char* operation;
    std::function<void(VTSyntaxHighlighter&)> call;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside AbstractCase.
// Failures then show the operation instead of raw bytes.
void PrintTo(const AbstractCase& c, std::ostream* os)
{
    *os << c.operation;
}

// Overrides nothing and merely fills the parameter, as the operations under test raise instead of
// colouring.
class BareHighlightable : public VTHighlightable
{
};

} // namespace

class SyntaxHighlighterAbstract : public ::testing::TestWithParam<AbstractCase> {};

TEST_P(SyntaxHighlighterAbstract, RaisesNamingTheOperation)
{
    VTSyntaxHighlighter bare;
    try {
        GetParam().call(bare);
        // Reached when the call returns normally. FAIL() is not a VTException, so the handler
        // below does not swallow it.
        FAIL() << "no exception";
    } catch (const VTException& e) {
        EXPECT_EQ(e.name(), VTException::InternalInconsistency);
        EXPECT_EQ(e.reason(), QStringLiteral("You must override %1 in a subclass").arg(QString::fromUtf8(GetParam().operation)));
    }
}

// The operation names contain colons, which GoogleTest does not accept in test names, so no name
// generator is given and the cases are numbered.
INSTANTIATE_TEST_SUITE_P(
    Operations, SyntaxHighlighterAbstract,
    ::testing::Values(
        AbstractCase{"parseString:", [](VTSyntaxHighlighter& h) { (void)h.parseString(QStringLiteral("x")); }},
        AbstractCase{"highlightTextInString:inRange:",
                     [](VTSyntaxHighlighter& h) {
                         BareHighlightable target;
                         h.highlightTextInString(target, VTRange(0, 1));
                     }},
        AbstractCase{"findMatchingBracket:inString:bracketPosition:searchDirectionIsRight:",
                     [](VTSyntaxHighlighter& h) { (void)h.findMatchingBracket(QLatin1Char('('), QString(), 0, true); }},
        AbstractCase{"shouldAutoCompleteTriggerForPositions:",
                     [](VTSyntaxHighlighter& h) { (void)h.shouldAutoCompleteTriggerForPositions({1}); }},
        AbstractCase{"arePositionsInCommentOrString:resultType:firstLocation:",
                     [](VTSyntaxHighlighter& h) { (void)h.arePositionsInCommentOrString({1}, nullptr, nullptr); }},
        AbstractCase{"highlightParserStringType:inputString:withTheme:visibleRange:",
                     [](VTSyntaxHighlighter& h) {
                         BareHighlightable target;
                         h.highlightParserStringType(VTTokenizerToken(0, VTRange(0, 1)), target, CoderTheme(),
                                                     VTRange(0, 1));
                     }},
        AbstractCase{"needsToExpandParserStringType:targetString:",
                     [](VTSyntaxHighlighter& h) {
                         (void)h.needsToExpandParserStringType(VTTokenizerToken(0, VTRange(0, 1)), QStringLiteral("x"));
                     }}));
