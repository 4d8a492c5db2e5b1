#pragma once

#include "SQLMetadataTokenizerOptions.h"
#include "SQLParserStringType.h"
#include "SQLSplitOptions.h"
#include "VTRange.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Statements of a whole SQL text without an editor: splitting at the current delimiter
// (trigger and procedure bodies, the DELIMITER command and dollar-quoted bodies
// included), removing comments, telling queries that return rows from the rest, and
// cutting GO batches. Everything sees the text through the SQL tokenizer, so that
// nothing inside a string, a comment or a quoted name is taken for code. It keeps no
// state between calls and may run on any thread. Slow splits and comment removals are
// reported to VTLogHelper.
class SQLStatementSplitter
{
public:
    // The statements of `text`, in order, each a substring of it: a statement cut at
    // a delimiter includes the delimiter, and nothing is trimmed. A trailing piece of
    // white space only is dropped. Setting `splitOptions` cancelled stops the split
    // at the next token; the rest of the text then comes back as one statement.
    [[nodiscard]] static QStringList splitQueriesBySemiQuote(const QString& text,
                                                             const SQLMetadataTokenizerOptions& options,
                                                             SQLSplitOptions* splitOptions = nullptr);
    // The same statements as ranges of `text`, without a text made for each.
    [[nodiscard]] static QList<VTRange> splitQueryRangesBySemiQuote(const QString& text,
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
    // Whether the first code word begins with INSERT, UPDATE, DELETE, REPLACE or WITH: a
    // statement whose changed rows are worth counting (a WITH that returns no rows is one
    // of the others behind its common table expressions).
    [[nodiscard]] static bool isDataChangeStatement(const QString& statement, const SQLMetadataTokenizerOptions& options);
    // Batches separated by GO lines; a GO inside a comment or a string separates nothing.
    [[nodiscard]] static QStringList splitMSSQLQueries2(const QString& text,
                                                        const SQLMetadataTokenizerOptions& options);

    // "DELIMITER\s+(...)($|\r|\n)": group 1 is the new delimiter, up to the line end.
    [[nodiscard]] static const QRegularExpression& MySQLDelimiterRegularExpression();
    // "(^|\n)(GO)($|\s)": a GO batch separator at the start of a line.
    [[nodiscard]] static const QRegularExpression& mssqlNewlineRegexSplitter();
};
