/*
 * Checks statement splitting against randomly built scripts rather than fixed examples. Two tests
 * join known statements from a pool and expect the splitter to return exactly those, as text and
 * as ranges, in both execution and editor mode. A third feeds in arbitrary fragments, where no
 * right answer is known, and checks what must hold regardless: the pieces join back to the text,
 * tokens leave no gaps, and the different entry points agree with each other. Seeds are constant,
 * and each failing round prints its text.
 */
#include "EditorTestSupport.h"
#include "SQLHighlighter.h"
#include "VTQuerySplitter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Statements that hold delimiters in strings, comments and trigger bodies, words that
// look like block keywords, transactions, parameters and characters beyond the BMP.
const char* const StatementPool[] = {
    "SELECT 1",
    "SELECT 2 /* c; */ + 3",
    "SELECT 4 -- note; here\n, 5",
    "INSERT INTO t VALUES ('a;b', \"x;y\", 'it''s;', '\xF0\x9F\x98\x80;')",
    "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO u VALUES (1); UPDATE u SET end_date = 1 WHERE "
    "casefold = 'x;'; SELECT CASE WHEN 1 THEN 2 END; END",
    "CREATE TRIGGER tr2 BEFORE DELETE ON t FOR EACH ROW BEGIN SELECT (CASE WHEN old.a THEN 'end;' ELSE 2 END);"
    "DELETE FROM u WHERE x = old.a /* a /* ; */ b */; END",
    "BEGIN TRANSACTION",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "END",
    "END TRANSACTION",
    "SELECT $a, :b, @c FROM \"t;\"",
    "CREATE TABLE x(delimiter TEXT, \"end\" INT, begin_at TEXT)",
    "SELECT '\xF0\x9F\x98\x80' || \"\xF0\x9F\x8E\x89\" /* \xF0\x9F\x9A\x80; */",
    "SELECT 'C:\\'",
    "WITH r(n) AS (VALUES (1) UNION ALL SELECT n + 1 FROM r WHERE n < 3) SELECT n FROM r",
    "SELECT [order;x], `it's;`, [a\"b'] FROM [t;1] JOIN `u``;v` ON 1",
    "CREATE TRIGGER [tr;3] AFTER INSERT ON `t'` BEGIN SELECT [end;], `case;`; END",
};

// Placed in front of each statement and once after the last; the empty one lets statements touch
// at the semicolon.
const char* const Separators[] = {"", " ", "\n", "\r\n", "  \n\t", "\n\n"};

struct Script
{
    QString text;
    // The expected statements in order, each with its leading separator and closing semicolon.
    // Joined, they give the text without its trailing separator.
    QStringList pieces;
};

// Separator "\n" and statement "COMMIT" make the piece "\nCOMMIT;", so white space between
// statements belongs to the one that follows. The separator added after the loop goes into the
// text only, which requires the splitter to drop trailing white space instead of reporting an
// empty statement.
Script makeScript(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(1, 12);
    // The upper bound of this distribution is inclusive, hence the - 1; without it the index could
    // run past the pool.
    std::uniform_int_distribution<int> statement(0, int(std::size(StatementPool)) - 1);
    std::uniform_int_distribution<int> separator(0, int(std::size(Separators)) - 1);
    Script script;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        const QString piece = QString::fromUtf8(Separators[separator(random)])
            + QString::fromUtf8(StatementPool[statement(random)]) + QLatin1Char(';');
        script.pieces.append(piece);
        script.text += piece;
    }
    script.text += QString::fromUtf8(Separators[separator(random)]);
    return script;
}

// True when a boundary falls between the two UTF-16 units of one character. The start and end of
// the text cannot split a pair, and testing them first also keeps both at() calls in range.
bool splitsASurrogatePair(const QString& text, qsizetype position)
{
    return position > 0 && position < text.size() && text.at(position).isLowSurrogate()
        && text.at(position - 1).isHighSurrogate();
}

} // namespace

TEST(SplitPropertyTest, SplittingGivesBackTheJoinedStatements)
{
    // The engine repeats its sequence for a given seed, but how distributions map it to indexes
    // depends on the standard library. Use the traced text, not the round number, to reproduce a
    // failure elsewhere.
    std::mt19937 random(20261214);
    for (int round = 0; round < 300; ++round) {
        const Script script = makeScript(random);
        SCOPED_TRACE(script.text.toStdString());
        EXPECT_EQ(SQLHighlighter::splitQueriesBySemiQuote(script.text, sqliteTokenizerOptions()), script.pieces);
    }
}

// The pool holds emoji that take four bytes in UTF-8 and two units in a QString, so ranges counted
// in bytes or whole characters would drift from the text after the first of them.
TEST(SplitPropertyTest, RangesMapBackToTheStatementsInUtf16Units)
{
    std::mt19937 random(4);
    for (int round = 0; round < 300; ++round) {
        const Script script = makeScript(random);
        SCOPED_TRACE(script.text.toStdString());

        VTQuerySplitter execution(std::make_shared<SQLMetadataTokenizerOptions>(sqliteTokenizerOptions()));
        execution.setQueryToSplit(script.text);
        execution.setRequiresFullSplit(true);
        execution.setProcessingForQueryExecution(true);
        const QList<VTQueryDetails> run = execution.splitQueries();
        // Has to be an assertion that ends the test: the loop indexes both lists with the same i.
        ASSERT_EQ(run.size(), script.pieces.size());
        for (qsizetype i = 0; i < run.size(); ++i) {
            const VTRange range = run.at(i).queryRange();
            EXPECT_EQ(run.at(i).targetQuery(), script.pieces.at(i));
            EXPECT_EQ(script.text.mid(range.location, range.length), script.pieces.at(i));
            // The offset counts line feeds up to the end of the statement, including those inside
            // it and before it. A first piece "\nCOMMIT;" therefore has offset 1, and "\r\n"
            // counts once.
            EXPECT_EQ(run.at(i).lineNumberOffset(), script.text.first(range.end()).count(u'\n'));
            EXPECT_FALSE(splitsASurrogatePair(script.text, range.location));
            EXPECT_FALSE(splitsASurrogatePair(script.text, range.end()));
        }

        // Without the execution flag the splitter works for display: statement text comes back
        // trimmed, and the range skips leading white space. For a script starting with "\nCOMMIT;"
        // the text is "COMMIT;" and the range starts at 1.
        VTQuerySplitter editor(std::make_shared<SQLMetadataTokenizerOptions>(sqliteTokenizerOptions()));
        editor.setQueryToSplit(script.text);
        editor.setRequiresFullSplit(true);
        const QList<VTQueryDetails> shown = editor.splitQueries();
        ASSERT_EQ(shown.size(), script.pieces.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const VTRange range = shown.at(i).queryRange();
            EXPECT_EQ(shown.at(i).targetQuery(), script.pieces.at(i).trimmed());
            // Both sides are compared trimmed because the range may still take in white space
            // after the statement; its start is held to a stricter rule in the next check.
            EXPECT_EQ(script.text.mid(range.location, range.length).trimmed(), shown.at(i).targetQuery());
            EXPECT_FALSE(script.text.at(range.location).isSpace());
        }
    }
}

TEST(SplitPropertyTest, PiecesOfAnyTextJoinBackToTheText)
{
    // Fragments that steer the split's states, in random order: whatever the text,
    // the statements are consecutive, non-empty and give back the text.
    const char* const fragments[] = {"BEGIN", "END", "CASE", "UNTIL", "IF", "TRANSACTION", ";", "'", "\"", "--",
                                     "/*", "*/", "$$", "$a$", "DELIMITER ", "//", "\n", "\r\n", " ", "x", "1",
                                     "\xF0\x9F\x98\x80", "@v", "#", "\\", "GO", "[", "]", "`", "$a"};
    std::mt19937 random(99);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> fragment(0, int(std::size(fragments)) - 1);
    // Six option bits give 0 to 63, so each combination of the switches can come up.
    std::uniform_int_distribution<int> flags(0, 63);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // The length is drawn once, when the loop starts; 0 is allowed and tests the empty text.
        for (int i = length(random); i > 0; --i)
            text += QString::fromUtf8(fragments[fragment(random)]);
        const int f = flags(random);
        SQLMetadataTokenizerOptions options;
        options.setAllowNestedMultilineComments(f & 1);
        options.setHashMarksAreComments(f & 2);
        options.setIncludeMSSQLVariables(f & 4);
        options.setBackslashEscapesInStrings(f & 8);
        options.setSquareBracketsQuoteIdentifiers(f & 16);
        options.setBackquotesQuoteIdentifiers(f & 32);
        SCOPED_TRACE(text.toStdString());

        const QStringList pieces = SQLHighlighter::splitQueriesBySemiQuote(text, options);
        QStringList fromRanges;
        // The range variant must select the very same pieces as the string variant, so callers may
        // use either.
        for (const VTRange& range : SQLHighlighter::splitQueryRangesBySemiQuote(text, options))
            fromRanges << text.sliced(range.location, range.length);
        EXPECT_EQ(fromRanges, pieces);
        const QString joined = pieces.join(QString());
        // Must stop the test on failure, since slicing at joined.size() is only meaningful if the
        // pieces really are a prefix. What is left over may be white space and nothing else.
        ASSERT_TRUE(text.startsWith(joined));
        EXPECT_TRUE(text.sliced(joined.size()).trimmed().isEmpty());
        for (const QString& piece : pieces)
            EXPECT_FALSE(piece.isEmpty());

        // The splitter builds on token ranges, so full coverage is checked here for all sorts of
        // broken input, such as unclosed quotes, and not just for valid SQL.
        qsizetype position = 0;
        for (const SQLParserStringType& token : SQLMetadataTokenizer(text, options).allTokens()) {
            EXPECT_EQ(token.range().location, position);
            EXPECT_GT(token.range().length, 0);
            position = token.range().end();
        }
        EXPECT_EQ(position, text.size());

        VTQuerySplitter splitter(std::make_shared<SQLMetadataTokenizerOptions>(options));
        splitter.setQueryToSplit(text);
        splitter.setRequiresFullSplit(true);
        splitter.setProcessingForQueryExecution(true);
        // The execution mode of the query splitter has to find the same boundaries as the
        // highlighter's split, even where the text is not sensible SQL.
        const QList<VTQueryDetails> run = splitter.splitQueries();
        ASSERT_EQ(run.size(), pieces.size());
        for (qsizetype i = 0; i < run.size(); ++i)
            EXPECT_EQ(text.mid(run.at(i).queryRange().location, run.at(i).queryRange().length), pieces.at(i));

        // Batches are cut by other rules than statements, so they are not compared with the
        // pieces; the check is only that no blank batch is returned.
        const QStringList batches = SQLHighlighter::splitMSSQLQueries2(text, options);
        for (const QString& batch : batches)
            EXPECT_FALSE(batch.trimmed().isEmpty());
    }
}
