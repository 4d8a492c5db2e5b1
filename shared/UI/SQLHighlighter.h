#pragma once

#include "SQLMetadataTokenizerOptions.h"
#include "SQLParserStringType.h"
#include "SQLSplitOptions.h"
#include "VTRange.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// SQL syntax highlighting. The class operations work on whole SQL texts without an
// editor: splitting into statements at the current delimiter (trigger and procedure
// bodies, the DELIMITER command and dollar-quoted bodies included), removing
// comments, telling queries that return rows from the rest, and cutting GO batches.
// All of them see the text through the SQL tokenizer, so that nothing inside a
// string or a comment is taken for code. They keep no state between calls and may
// run on any thread. Slow splits and comment removals are reported to VTLogHelper.
class SQLHighlighter
{
public:
    // The statements of `text`, in order, each a substring of it: a statement cut at
    // a delimiter includes the delimiter, and nothing is trimmed. A trailing piece of
    // white space only is dropped. Setting `splitOptions` cancelled stops the split
    // at the next token; the rest of the text then comes back as one statement.
    [[nodiscard]] static QStringList splitQueriesBySemiQuote(const QString& text,
                                                             const SQLMetadataTokenizerOptions& options,
                                                             SQLSplitOptions* splitOptions = nullptr);

    // The steps of the split. Each works on one code token and updates the working
    // state through its reference arguments: `searchRange` is the part of the token
    // still to look at, `lastDelimiterPosition` where the next statement begins.

    // BEGIN, CASE and UNTIL open a block and END closes one; no delimiter splits a
    // statement while a block is open.
    static void processSplitBeginEnd(const QString& text, const QString& delimiter, VTRange& searchRange,
                                     QStringList& queriesToExecute, qsizetype& lastSemiQuote,
                                     const SQLParserStringType& token, qsizetype& beginCount,
                                     const SQLMetadataTokenizerOptions& options);
    // A DELIMITER command at the start of a statement changes the delimiter.
    static void processMySQLDelimiter(const QString& text, VTRange& searchRange,
                                      qsizetype& lastDelimiterPosition, QString& delimiter,
                                      QStringList& queriesToExecute, const SQLParserStringType& token,
                                      const SQLMetadataTokenizerOptions& options);
    // A dollar-quoted body ($$ ... $$ or $tag$ ... $tag$) holds every delimiter.
    static void processDollarQuote(const QString& text, VTRange& searchRange, qsizetype& skipToLocation,
                                   qsizetype& lastDelimiterPosition, const QString& delimiter,
                                   QStringList& queriesToExecute, QString& dollarQuoteString,
                                   const SQLParserStringType& token);
    // Cuts a statement at each delimiter within `searchRange`.
    static void splitByDelimiter(const QString& delimiter, VTRange& searchRange, const QString& query,
                                 QStringList& queriesToExecute, qsizetype& lastDelimiter,
                                 const SQLParserStringType& token);

    // Every comment becomes one "\r\n"; everything else is kept.
    [[nodiscard]] static QString removeCommentsFromString(const QString& text,
                                                          const SQLMetadataTokenizerOptions& options);
    // Whether the first code word begins with SELECT, VALUES, WITH, EXPLAIN or PRAGMA.
    [[nodiscard]] static bool isQuerySelectStatement(const QString& statement,
                                                     const SQLMetadataTokenizerOptions& options);
    // Whether the first code word begins with UPDATE, DELETE, EXPLAIN or PRAGMA.
    [[nodiscard]] static bool isQueryUpdateOrDeleteStatement(const QString& statement,
                                                             const SQLMetadataTokenizerOptions& options);
    // Batches separated by GO lines; a GO inside a comment or a string separates nothing.
    [[nodiscard]] static QStringList splitMSSQLQueries2(const QString& text,
                                                        const SQLMetadataTokenizerOptions& options);

    // The words of `text` as ranges, in text order. With `byWhiteSpace`, white space
    // (ASCII only) ends a word and is left out; with `andSymbols`, each of
    // ( ) * + , - . / : ; = [ \ ] ends a word and is a one-unit word of its own.
    [[nodiscard]] static QList<VTRange> splitString(const QString& text, bool byWhiteSpace, bool andSymbols);
    [[nodiscard]] static QList<VTRange> splitStringByWhiteSpace(const QString& text);
    [[nodiscard]] static QList<VTRange> splitStringByWhiteSpaceAndSymbols(const QString& text);

    // "DELIMITER\s+(...)($|\r|\n)": group 1 is the new delimiter, up to the line end.
    [[nodiscard]] static const QRegularExpression& MySQLDelimiterRegularExpression();
    // "(^|\n)(GO)($|\s)": a GO batch separator at the start of a line.
    [[nodiscard]] static const QRegularExpression& mssqlNewlineRegexSplitter();
};
