#pragma once

#include "HighlightKeywordEntry.h"
#include "SQLMetadataTokenizerOptions.h"
#include "SQLParserStringType.h"
#include "SQLSplitOptions.h"
#include "SQLStatementSplitter.h"
#include "VTRange.h"
#include "VTSyntaxHighlighter.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

class SQLHighligherDelegate;

// SQL syntax highlighting.
//
// An instance is the highlighter of an SQL editor: it tokenises with the SQL tokenizer
// in the dialect of `sqlPreParsingOptions`, colours keywords, functions and the schema,
// table and column names of its SQL delegate, comments, strings, variables and numbers
// in the colours of the theme, matches brackets outside strings and comments, and tells
// the editor whether positions lie in a comment or a string. Until the word colours are
// built (updateKeywordCache) every word shows in the plain text colour.
//
// The class operations on whole SQL texts (statement splitting, comment removal,
// statement kinds, GO batches) are the text engine's SQLStatementSplitter.
class SQLHighlighter : public VTSyntaxHighlighter
{
    Q_OBJECT

public:
    // Without an editor, for coloured copies of strings: give it a theme and build its
    // word colours first.
    explicit SQLHighlighter(QObject* parent = nullptr);
    explicit SQLHighlighter(QPlainTextEdit* textView, QObject* parent = nullptr);
    explicit SQLHighlighter(QTextDocument* document, QObject* parent = nullptr);

    [[nodiscard]] const SQLMetadataTokenizerOptions& sqlPreParsingOptions() const { return m_sqlPreParsingOptions; }
    void setSqlPreParsingOptions(const SQLMetadataTokenizerOptions& options) { m_sqlPreParsingOptions = options; }
    // Not owned; the owner clears it before the delegate goes away.
    [[nodiscard]] SQLHighligherDelegate* sqlDelegate() const { return m_sqlDelegate; }
    void setSqlDelegate(SQLHighligherDelegate* delegate) { m_sqlDelegate = delegate; }
    // The places in keywordCache() of its words by word length, each group sorted for the
    // lookup.
    [[nodiscard]] const QHash<qsizetype, QList<qint32>>& keywordCacheByLength() const
    {
        return m_keywordCacheByLength;
    }

    [[nodiscard]] QList<VTTokenizerToken> parseString(const QString& text) override;
    void highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target, const CoderTheme& theme,
                                   VTRange visibleRange) override;
    // Single- and double-quoted strings and bracketed or backquoted names without their
    // closing quote (a lone quote is open), block comments without their closing "*/"
    // and line comments without their line break.
    [[nodiscard]] bool needsToExpandParserStringType(const VTTokenizerToken& token,
                                                     const QString& targetString) const override;
    // Keywords in the theme's keyword colour, functions in its function colour, and the
    // schema, table and column names of the SQL delegate in theirs. The names are taken
    // at once. Up to WordsColouredAtOnce words the colours are built at once too; the
    // words of a larger schema are sorted on a queue (tens of thousands of words in the
    // user's language take tens of milliseconds), the colours built before stay until
    // the new ones arrive, and wordColoursChanged() tells of their arrival. A later call
    // drops the answer of an earlier one.
    void updateKeywordCache(const QStringList& keywords, const QStringList& functions) override;
    static constexpr qsizetype WordsColouredAtOnce = 2000;
    [[nodiscard]] qsizetype findMatchingBracket(QChar bracket, const QString& text, qsizetype bracketPosition,
                                                bool searchDirectionIsRight) override;
    [[nodiscard]] bool arePositionsInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                     qsizetype* firstLocation) override;
    // Completion opens only where no position is in a comment or a string.
    [[nodiscard]] bool shouldAutoCompleteTriggerForPositions(const QList<qsizetype>& positions) override;

    using VTSyntaxHighlighter::highlightTextInString;
    // Colours the words of a stretch of code.
    void highlightTextInString(VTHighlightable& target, VTRange range, const CoderTheme& theme);
    // Colours each word of `text`, the characters of `range` of the target.
    void processByRegex(const QString& text, VTHighlightable& target, VTRange range, const CoderTheme& theme);
    // The colour of a word: that of its entry in the word colours (case-insensitive),
    // else the plain text colour of the highlighter's own theme.
    [[nodiscard]] QColor colorForInput(QStringView word, const CoderTheme& theme) const;
    [[nodiscard]] static QList<HighlightKeywordEntry> keywordEntriesForSet(const QStringList& words,
                                                                          const QColor& color);
    // Index in `text` of the partner of `bracketType` ("(" with ")", ...), searching
    // from the start of `text` to the right or from its end to the left; brackets in
    // strings and comments do not count.
    [[nodiscard]] qsizetype findMatchingBracketInString(const QString& text, bool searchRight, QChar bracketType,
                                                        QChar alternateBracket) const;

    // The statement operations live in the text engine (SQLStatementSplitter); the
    // highlighter answers for them as well.
    [[nodiscard]] static QStringList splitQueriesBySemiQuote(const QString& text,
                                                             const SQLMetadataTokenizerOptions& options,
                                                             SQLSplitOptions* splitOptions = nullptr)
    {
        return SQLStatementSplitter::splitQueriesBySemiQuote(text, options, splitOptions);
    }
    [[nodiscard]] static QList<VTRange> splitQueryRangesBySemiQuote(const QString& text,
                                                                    const SQLMetadataTokenizerOptions& options,
                                                                    SQLSplitOptions* splitOptions = nullptr)
    {
        return SQLStatementSplitter::splitQueryRangesBySemiQuote(text, options, splitOptions);
    }
    static void processSplitBeginEnd(const QString& text, const QString& delimiter, VTRange& searchRange,
                                     QStringList& queriesToExecute, qsizetype& lastSemiQuote,
                                     const SQLParserStringType& token, qsizetype& beginCount,
                                     const SQLMetadataTokenizerOptions& options)
    {
        SQLStatementSplitter::processSplitBeginEnd(text, delimiter, searchRange, queriesToExecute, lastSemiQuote,
                                                   token, beginCount, options);
    }
    static void processMySQLDelimiter(const QString& text, VTRange& searchRange, qsizetype& lastDelimiterPosition,
                                      QString& delimiter, QStringList& queriesToExecute,
                                      const SQLParserStringType& token, const SQLMetadataTokenizerOptions& options)
    {
        SQLStatementSplitter::processMySQLDelimiter(text, searchRange, lastDelimiterPosition, delimiter,
                                                    queriesToExecute, token, options);
    }
    static void processDollarQuote(const QString& text, VTRange& searchRange, qsizetype& skipToLocation,
                                   qsizetype& lastDelimiterPosition, const QString& delimiter,
                                   QStringList& queriesToExecute, QString& dollarQuoteString,
                                   const SQLParserStringType& token)
    {
        SQLStatementSplitter::processDollarQuote(text, searchRange, skipToLocation, lastDelimiterPosition, delimiter,
                                                 queriesToExecute, dollarQuoteString, token);
    }
    static void splitByDelimiter(const QString& delimiter, VTRange& searchRange, const QString& query,
                                 QStringList& queriesToExecute, qsizetype& lastDelimiter,
                                 const SQLParserStringType& token)
    {
        SQLStatementSplitter::splitByDelimiter(delimiter, searchRange, query, queriesToExecute, lastDelimiter, token);
    }
    [[nodiscard]] static QString removeCommentsFromString(const QString& text,
                                                          const SQLMetadataTokenizerOptions& options)
    {
        return SQLStatementSplitter::removeCommentsFromString(text, options);
    }
    [[nodiscard]] static bool isQuerySelectStatement(const QString& statement,
                                                     const SQLMetadataTokenizerOptions& options)
    {
        return SQLStatementSplitter::isQuerySelectStatement(statement, options);
    }
    [[nodiscard]] static bool isQueryUpdateOrDeleteStatement(const QString& statement,
                                                             const SQLMetadataTokenizerOptions& options)
    {
        return SQLStatementSplitter::isQueryUpdateOrDeleteStatement(statement, options);
    }
    [[nodiscard]] static QStringList splitMSSQLQueries2(const QString& text,
                                                        const SQLMetadataTokenizerOptions& options)
    {
        return SQLStatementSplitter::splitMSSQLQueries2(text, options);
    }
    [[nodiscard]] static const QRegularExpression& MySQLDelimiterRegularExpression()
    {
        return SQLStatementSplitter::MySQLDelimiterRegularExpression();
    }
    [[nodiscard]] static const QRegularExpression& mssqlNewlineRegexSplitter()
    {
        return SQLStatementSplitter::mssqlNewlineRegexSplitter();
    }

    // The words of `text` as ranges, in text order. With `byWhiteSpace`, white space
    // (ASCII only) ends a word and is left out; with `andSymbols`, each of
    // ( ) * + , - . / : ; = [ \ ] ends a word and is a one-unit word of its own.
    [[nodiscard]] static QList<VTRange> splitString(const QString& text, bool byWhiteSpace, bool andSymbols);
    [[nodiscard]] static QList<VTRange> splitStringByWhiteSpace(const QString& text);
    [[nodiscard]] static QList<VTRange> splitStringByWhiteSpaceAndSymbols(const QString& text);

protected:
    void enumerateTokensFromIndex(const QString& window, qsizetype windowLocation, qsizetype from,
                                  const VTTokenizerToken* previous, bool insidePrevious,
                                  const TokenBlock& block) override;
    // Inside code, line comments and strings without escapes.
    [[nodiscard]] bool canResumeInside(const VTTokenizerToken& token, qsizetype position) const override;
    [[nodiscard]] QString descriptionOfToken(const VTTokenizerToken& token) const override;

private:
    struct WordColours;
    void setWordColours(WordColours colours);

    SQLMetadataTokenizerOptions m_sqlPreParsingOptions;
    SQLHighligherDelegate* m_sqlDelegate = nullptr;
    QHash<qsizetype, QList<qint32>> m_keywordCacheByLength;
    // The size of the keyword cache the groups were made for.
    qsizetype m_keywordCacheIndexed = 0;
    // Counts the calls of updateKeywordCache, so that only the last one's colours land.
    quint64 m_wordColoursGeneration = 0;
};
