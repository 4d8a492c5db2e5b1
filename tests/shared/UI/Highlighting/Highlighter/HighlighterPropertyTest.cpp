// After every edit of a random edit script, the token list of a highlighter bound to a
// document equals a whole run of the tokenizer over the document's text.

#include "HighlighterTestSupport.h"

#include <QTextCursor>

#include <random>

#include <gtest/gtest.h>

namespace {

// Runs a random edit script against a bound SQLHighlighter and compares its tokens after each step
// with a fresh tokenizer run over the same text. A Dialect picks the tokenizer options and the mix
// of pieces; optionsFor() makes the options both sides use, and randomPieces() makes the starting
// text and the typed text. The syntax is invalidated once, before the loop, so from then on the
// list is kept right by the highlighter's reaction to document changes alone. One generator feeds
// every choice in turn, so changing one draw changes the rest of the script.
struct Dialect
{
    const char* name;
    bool nested;
    bool hash;
    bool variables;
    bool escapes;
    // Quotes and comment markers only now and then: long tokens, so that edits fall
    // inside them and runs read past the first stretch after an edit.
    bool longTokens = false;
    // [name] and `name` are quoted names.
    bool brackets = false;
    bool backquotes = false;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside Dialect.
void PrintTo(const Dialect& dialect, std::ostream* os)
{
    *os << dialect.name;
}

SQLMetadataTokenizerOptions optionsFor(const Dialect& dialect)
{
    SQLMetadataTokenizerOptions options;
    options.setAllowNestedMultilineComments(dialect.nested);
    options.setHashMarksAreComments(dialect.hash);
    options.setIncludeMSSQLVariables(dialect.variables);
    options.setBackslashEscapesInStrings(dialect.escapes);
    options.setSquareBracketsQuoteIdentifiers(dialect.brackets);
    options.setBackquotesQuoteIdentifiers(dialect.backquotes);
    return options;
}

// Pieces typed by the script: words, numbers, and above all the characters that open
// or close strings and comments, which change how everything after them is cut.
const QStringList& pieces()
{
    // Single characters such as "-", "/" and "*" can meet a neighbour and form a marker, so an
    // edit may open or close a comment without typing a whole marker.
    static const QStringList list{
        QStringLiteral("'"),     QStringLiteral("\""),   QStringLiteral("/*"),   QStringLiteral("*/"),
        QStringLiteral("--"),    QStringLiteral("#"),    QStringLiteral("@v"),   QStringLiteral("\n"),
        QStringLiteral(" "),     QStringLiteral("N'"),   QStringLiteral("0x1F"), QStringLiteral("12"),
        QStringLiteral("1.5"),   QStringLiteral("("),    QStringLiteral(")"),    QStringLiteral("-"),
        QStringLiteral("/"),     QStringLiteral("*"),    QStringLiteral("\\"),   QStringLiteral("select"),
        QStringLiteral(" from "), QStringLiteral("t"),   QStringLiteral("x"),    QStringLiteral(";"),
        QStringLiteral("é"),     QStringLiteral("\r\n"), QStringLiteral("'it''s'"), QStringLiteral("["),
        QStringLiteral("]"),     QStringLiteral("`"),
    };
    return list;
}

const QStringList& words()
{
    // None of these opens or closes a string or a comment.
    static const QStringList list{QStringLiteral("select"), QStringLiteral(" from "), QStringLiteral("t"),
                                  QStringLiteral("x"),      QStringLiteral(" "),      QStringLiteral("\n"),
                                  QStringLiteral("("),      QStringLiteral(")"),      QStringLiteral(";")};
    return list;
}

QString randomPieces(std::mt19937& random, int pieceCount, bool longTokens)
{
    std::uniform_int_distribution<int> pick(0, int(pieces().size()) - 1);
    std::uniform_int_distribution<int> pickWord(0, int(words().size()) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    QString text;
    // percent gives 0 to 99, so with longTokens about 97 pieces in 100 come from words(): of 4000
    // pieces, some 120 come from pieces(). Without longTokens the percentage is not drawn at all.
    for (int i = 0; i < pieceCount; ++i)
        text += longTokens && percent(random) < 97 ? words().at(pickWord(random)) : pieces().at(pick(random));
    return text;
}

} // namespace

class HighlighterPropertyTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(HighlighterPropertyTest, TokensEqualAWholeRunAfterEveryEdit)
{
    const SQLMetadataTokenizerOptions options = optionsFor(GetParam());
    const bool longTokens = GetParam().longTokens;
    const auto randomText = [longTokens](std::mt19937& random, int pieceCount) {
        return randomPieces(random, pieceCount, longTokens);
    };
    // A fixed seed makes a failing step repeatable. How the distributions map the generator's
    // numbers is left to the standard library, so step numbers agree only between builds that use
    // the same one.
    std::mt19937 random(20240611);
    // Long enough that a change of what is string and what is code often runs past
    // the first stretch read after an edit.
    auto document = plainDocument(randomText(random, longTokens ? 4000 : 1500));
    SQLHighlighter highlighter(document.get());
    highlighter.setTheme(testTheme());
    highlighter.setSqlPreParsingOptions(options);
    highlighter.invalidateAllSyntax();

    QTextCursor cursor(document.get());
    std::uniform_int_distribution<int> operation(0, 99);
    const int edits = 3000;
    for (int step = 0; step < edits; ++step) {
        const QString previousText = document->toPlainText();
        // characterCount() includes the final paragraph separator, so an empty document gives
        // length 0. Positions run from 0 to length inclusive, which lets edits fall at the very
        // end.
        const int length = document->characterCount() - 1;
        std::uniform_int_distribution<int> position(0, length);
        const int at = position(random);
        const int kind = operation(random);
        QString what;
        // Of 100 steps about 40 insert, 30 delete, 20 replace, 5 undo, 3 paste and 2 replace the
        // whole text.
        if (kind < 40) {
            cursor.setPosition(at);
            const QString text = randomText(random, 1 + int(random() % 3));
            cursor.insertText(text);
            what = QStringLiteral("insert %1 at %2").arg(text).arg(at);
        } else if (kind < 70) {
            // Cut to what is left after the position: at the end of the text the count is 0 and
            // nothing is removed.
            const int count = std::min(length - at, 1 + int(random() % 12));
            cursor.setPosition(at);
            cursor.setPosition(at + count, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            what = QStringLiteral("delete %1 at %2").arg(count).arg(at);
        } else if (kind < 90) {
            // With a count of 0, at the end of the text, this is a plain insertion.
            const int count = std::min(length - at, 1 + int(random() % 8));
            cursor.setPosition(at);
            cursor.setPosition(at + count, QTextCursor::KeepAnchor);
            const QString text = randomText(random, 1 + int(random() % 2));
            cursor.insertText(text);
            what = QStringLiteral("replace %1 at %2 by %3").arg(count).arg(at).arg(text);
        } else if (kind < 95) {
            // Changes text at a place unrelated to the position drawn above, and does nothing when
            // there is no step to undo.
            document->undo();
            what = QStringLiteral("undo");
        } else if (kind < 98) {
            // A big paste and a draw, now and then.
            cursor.setPosition(at);
            cursor.insertText(randomText(random, 60));
            // Marks tokens as drawn, so the edits that follow meet a list of drawn and undrawn
            // tokens.
            highlighter.highlightRange(VTRange(0, document->characterCount() - 1));
            what = QStringLiteral("paste at %1").arg(at);
        } else {
            // Shrinks the long starting text to 40 pieces, so later steps also work on short
            // texts.
            cursor.select(QTextCursor::Document);
            cursor.insertText(randomText(random, 40));
            what = QStringLiteral("replace all");
        }

        // Read back from the document, as the script keeps no model of its own for undo or for
        // converted line breaks.
        const QString text = document->toPlainText();
        // Checked before the tokens, since ranges over a different text could not be compared.
        ASSERT_EQ(highlighter.text(), text) << "step " << step << ": " << what.toStdString();
        const QList<VTTokenizerToken> expected = wholeRun(text, options);
        const QList<VTTokenizerToken> actual = highlighter.syntaxHighlightEntries().tokens();
        // describe() gives type and text but no position, so the ranges are still left to the loop
        // below.
        if (describe(actual, text) != describe(expected, text) || actual.size() != expected.size()) {
            ADD_FAILURE() << "step " << step << ": " << what.toStdString() << "\ntext: " << text.toStdString()
                          << "\nbefore: " << previousText.toStdString();
            EXPECT_EQ(describe(actual, text), describe(expected, text));
            // Later steps would build on the wrong list and bury the first failure.
            return;
        }
        for (qsizetype i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual.at(i).range(), expected.at(i).range()) << "step " << step << " token " << i;
        if (!text.isEmpty()) { // an emptied text leaves the last length as it was
            ASSERT_EQ(highlighter.lastStringLength(), text.size());
        }
    }
}

// The flags are positional: nested, hash, variables, escapes, longTokens, brackets, backquotes.
// "MySQL" thus has hash comments, backslash escapes and backquoted names, and "SQLiteLongTokens"
// differs from "SQLite" in longTokens alone. The names become test name suffixes, so they must be
// unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Dialects, HighlighterPropertyTest,
                         ::testing::Values(Dialect{"SQLite", true, false, false, false, false, true, true},
                                           Dialect{"MySQL", false, true, false, true, false, false, true},
                                           Dialect{"MSSQL", false, false, true, false, false, true, false},
                                           Dialect{"SQLiteLongTokens", true, false, false, false, true, true, true}),
                         [](const ::testing::TestParamInfo<Dialect>& info) { return std::string(info.param.name); });
