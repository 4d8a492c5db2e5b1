#include "SQLHighlighter.h"

#include "SQLHighligherDelegate.h"
#include "SQLMetadataTokenizer.h"
#include "SQLWordSplitter.h"
#include "VTHighlightable.h"
#include "VTLogHelper.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QSet>
#include <QStringView>
#include <QTextFormat>

#include <array>
#include <optional>

namespace {

constexpr double SplitSlowThresholdSeconds = 0.5;
constexpr double RemoveCommentsSlowThresholdSeconds = 100.0;

// Units that continue an SQL word: ASCII letters and digits, "_", "$" and anything
// beyond ASCII. A keyword counts only when neither neighbour is one of these (nor a
// dot, which makes it a qualified name such as t.end).
inline bool isWordUnit(char16_t c)
{
    return c >= 128 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'_' || c == u'$';
}

inline bool isIdentifierStart(char16_t c)
{
    return c >= 128 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

inline bool separatesWord(char16_t c)
{
    return !isWordUnit(c) && c != u'.';
}

// `word` is lower-case ASCII.
bool matchesWordAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t c = text[at + k].unicode();
        if (c >= 128 || char16_t(c | 0x20) != char16_t(word[k].unicode()))
            return false;
    }
    return true;
}

bool isWholeWordAt(QStringView text, qsizetype at, qsizetype length)
{
    return (at == 0 || separatesWord(text[at - 1].unicode()))
        && (at + length == text.size() || separatesWord(text[at + length].unicode()));
}

// First position in [from, to) that is neither white space nor part of a comment.
qsizetype skipBlankAndComments(QStringView text, qsizetype from, qsizetype to,
                               const SQLMetadataTokenizerOptions& options)
{
    qsizetype i = from;
    while (i < to) {
        const QChar c = text[i];
        const QChar n = i + 1 < to ? text[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
        } else if ((c == u'-' && n == u'-') || (c == u'#' && options.hashMarksAreComments())) {
            while (i < to && text[i] != u'\n')
                ++i;
            if (i < to)
                ++i;
        } else if (c == u'/' && n == u'*') {
            qsizetype depth = 1;
            i += 2;
            while (i < to) {
                const QChar a = text[i];
                const QChar b = i + 1 < to ? text[i + 1] : QChar();
                if (options.allowNestedMultilineComments() && a == u'/' && b == u'*') {
                    ++depth;
                    i += 2;
                } else if (a == u'*' && b == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
        } else {
            return i;
        }
    }
    return to;
}

// A BEGIN that starts a transaction (BEGIN;, BEGIN at the end, BEGIN TRANSACTION,
// BEGIN WORK, BEGIN DEFERRED|IMMEDIATE|EXCLUSIVE) is a statement of its own, not the
// start of a trigger or procedure body.
bool beginsTransaction(QStringView text, qsizetype afterWord, const SQLMetadataTokenizerOptions& options)
{
    const qsizetype at = skipBlankAndComments(text, afterWord, text.size(), options);
    if (at == text.size() || text[at] == u';')
        return true;
    static const std::array<QLatin1StringView, 5> words{
        QLatin1StringView("transaction"), QLatin1StringView("work"), QLatin1StringView("deferred"),
        QLatin1StringView("immediate"), QLatin1StringView("exclusive")};
    for (const QLatin1StringView word : words) {
        if (matchesWordAt(text, at, word) && isWholeWordAt(text, at, word.size()))
            return true;
    }
    return false;
}

struct Found
{
    qsizetype location = VTNotFound;
    qsizetype length = 0;
    [[nodiscard]] bool isFound() const { return location != VTNotFound; }
    [[nodiscard]] qsizetype end() const { return location + length; }
};

// The first BEGIN, CASE or UNTIL in [from, to) that opens a block.
Found findBlockWord(QStringView text, qsizetype from, qsizetype to, const SQLMetadataTokenizerOptions& options)
{
    static const QLatin1StringView begin("begin"), until("until"), caseWord("case");
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = char16_t(text[i].unicode() | 0x20);
        QLatin1StringView word;
        if (c == u'b')
            word = begin;
        else if (c == u'u')
            word = until;
        else if (c == u'c')
            word = caseWord;
        else
            continue;
        if (i + word.size() > to || !matchesWordAt(text, i, word) || !isWholeWordAt(text, i, word.size()))
            continue;
        if (word == begin && beginsTransaction(text, i + word.size(), options))
            continue;
        return Found{i, word.size()};
    }
    return Found{};
}

// The first END in [from, to) that closes a block; END IF closes none.
Found findBlockEnd(QStringView text, qsizetype from, qsizetype to)
{
    static const QLatin1StringView end("end"), ifWord("if");
    for (qsizetype i = from; i < to; ++i) {
        if ((text[i].unicode() | 0x20) != u'e')
            continue;
        if (i + end.size() > to || !matchesWordAt(text, i, end) || !isWholeWordAt(text, i, end.size()))
            continue;
        qsizetype j = i + end.size();
        while (j < to && text[j].isSpace())
            ++j;
        if (j > i + end.size() && j + ifWord.size() <= to && matchesWordAt(text, j, ifWord)
            && isWholeWordAt(text, j, ifWord.size())) {
            i = j + ifWord.size() - 1;
            continue;
        }
        return Found{i, end.size()};
    }
    return Found{};
}

// The first dollar tag in [from, to): "$$", or "$name$" with name an identifier.
// A "$" right after a word unit belongs to that word, and "$1" or "$a, $b" are
// parameters, not tags.
Found findDollarTag(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = text.sliced(from, to - from).indexOf(u'$'); i >= 0;) {
        const qsizetype at = from + i;
        const bool afterWord = at > 0 && isWordUnit(text[at - 1].unicode());
        if (!afterWord && at + 1 < to) {
            qsizetype j = at + 1;
            if (text[j] != u'$' && isIdentifierStart(text[j].unicode())) {
                while (j < to && isWordUnit(text[j].unicode()) && text[j] != u'$')
                    ++j;
            }
            if (j < to && text[j] == u'$')
                return Found{at, j + 1 - at};
        }
        const qsizetype next = text.sliced(at + 1, to - at - 1).indexOf(u'$');
        i = next < 0 ? -1 : at + 1 - from + next;
    }
    return Found{};
}

// Where the delimiter split, run over [from, to), would start the next statement.
qsizetype statementStartBefore(QStringView text, const QString& delimiter, qsizetype lastDelimiter,
                               qsizetype from, qsizetype to)
{
    qsizetype start = lastDelimiter;
    qsizetype searchFrom = from;
    while (searchFrom < to) {
        const qsizetype found = text.sliced(searchFrom, to - searchFrom).indexOf(delimiter);
        if (found < 0)
            break;
        start = searchFrom + found + delimiter.size();
        searchFrom = start + 1;
    }
    return start;
}

struct DelimiterCommand
{
    Found match;
    QString newDelimiter;
};

// The first DELIMITER command within the range that stands at the start of a
// statement: a column or table called "delimiter" is no command.
std::optional<DelimiterCommand> findDelimiterCommand(const QString& text, VTRange range, qsizetype lastDelimiter,
                                                     const QString& delimiter,
                                                     const SQLMetadataTokenizerOptions& options,
                                                     qsizetype mustBeginBefore = VTNotFound)
{
    if (range.length <= 0)
        return std::nullopt;
    const QStringView view(text);
    const QStringView slice = view.sliced(range.location, range.length);
    QRegularExpressionMatchIterator it = SQLHighlighter::MySQLDelimiterRegularExpression().globalMatch(slice);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype at = range.location + match.capturedStart(0);
        if (at >= mustBeginBefore)
            break;
        const qsizetype start = statementStartBefore(view, delimiter, lastDelimiter, range.location, at);
        if (skipBlankAndComments(view, start, at, options) != at)
            continue;
        return DelimiterCommand{Found{at, match.capturedLength(0)}, match.captured(1)};
    }
    return std::nullopt;
}

// Case-insensitive search of an upper-case ASCII word, from `anchor`, a letter of the
// word that is rare in SQL text. The split searches the whole text for BEGIN and
// DELIMITER; hopping between the anchor's occurrences with the vectorised character
// search keeps that far below the cost of tokenising, where the general folding
// search does not.
qsizetype findLiteral(const QString& text, QLatin1StringView word, qsizetype anchor, qsizetype from)
{
    const QStringView view(text);
    const QChar upper(word[anchor].unicode());
    const QChar lower(word[anchor].unicode() | 0x20);
    const auto next = [&](QChar c, qsizetype at) {
        return at >= view.size() ? qsizetype(-1) : view.indexOf(c, at);
    };
    qsizetype nextUpper = next(upper, from + anchor);
    qsizetype nextLower = next(lower, from + anchor);
    while (nextUpper >= 0 || nextLower >= 0) {
        const bool takeUpper = nextLower < 0 || (nextUpper >= 0 && nextUpper < nextLower);
        const qsizetype at = takeUpper ? nextUpper : nextLower;
        const qsizetype start = at - anchor;
        if (start + word.size() <= view.size()) {
            qsizetype k = 0;
            while (k < word.size() && view[start + k].unicode() < 128
                   && (view[start + k].unicode() | 0x20) == (word[k].unicode() | 0x20))
                ++k;
            if (k == word.size())
                return start;
        }
        if (takeUpper)
            nextUpper = next(upper, at + 1);
        else
            nextLower = next(lower, at + 1);
    }
    return VTNotFound;
}

qsizetype findBegin(const QString& text, qsizetype from)
{
    return findLiteral(text, QLatin1StringView("BEGIN"), 2, from);
}

qsizetype findDelimiterWord(const QString& text, qsizetype from)
{
    return findLiteral(text, QLatin1StringView("DELIMITER"), 4, from);
}

bool firstCodeWordHasPrefix(const QString& statement, const SQLMetadataTokenizerOptions& options,
                            std::initializer_list<QLatin1StringView> prefixes)
{
    bool result = false;
    SQLMetadataTokenizer tokenizer(statement, options);
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool& stop) {
        if (token.isComment())
            return;
        if (token.type() != SQLParsingStateUnknown) {
            stop = true;
            return;
        }
        const QString code =
            QStringView(statement).sliced(token.range().location, token.range().length).trimmed().toString().toUpper();
        if (code.isEmpty())
            return;
        for (const QLatin1StringView prefix : prefixes) {
            if (code.startsWith(prefix)) {
                result = true;
                break;
            }
        }
        stop = true;
    });
    return result;
}

} // namespace

const QRegularExpression& SQLHighlighter::MySQLDelimiterRegularExpression()
{
    // The group stops at any line terminator, as "." does in the pattern's ICU
    // flavour (PCRE's "." would take the "\r" of a CR LF line into the delimiter).
    static const QRegularExpression expression(
        QStringLiteral("DELIMITER\\s+([^\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]+)($|\\r|\\n)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& SQLHighlighter::mssqlNewlineRegexSplitter()
{
    static const QRegularExpression expression(
        QStringLiteral("(^|\\n)(GO)($|\\s)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

QStringList SQLHighlighter::splitQueriesBySemiQuote(const QString& text, const SQLMetadataTokenizerOptions& options,
                                                    SQLSplitOptions* splitOptions)
{
    QElapsedTimer timer;
    timer.start();

    QStringList statements;
    QString delimiter = QStringLiteral(";");
    qsizetype lastDelimiter = 0;
    qsizetype skipTo = VTNotFound;
    qsizetype beginPosition = findBegin(text, 0);
    qsizetype delimiterPosition = findDelimiterWord(text, 0);
    QString dollarTag;
    qsizetype beginCount = 0;

    const auto within = [](qsizetype position, VTRange range) {
        return position != VTNotFound && range.contains(position);
    };

    // The block step and the dollar-quote step only apply while the delimiter is ";".
    bool semicolonDelimiter = true;

    SQLMetadataTokenizer tokenizer(text, options);
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool& stop) {
        if (splitOptions && splitOptions->isCancelled()) {
            stop = true;
            return;
        }
        if (token.type() != SQLParsingStateUnknown)
            return;

        const qsizetype searchStart = skipTo != VTNotFound ? skipTo : lastDelimiter;
        const VTRange tokenRange = token.range();
        if (tokenRange.end() < searchStart)
            return;
        VTRange range = tokenRange;
        if (tokenRange.location < searchStart)
            range = VTRange(searchStart, tokenRange.end() - searchStart);

        if (beginPosition != VTNotFound && beginPosition < range.location)
            beginPosition = findBegin(text, range.location);
        if (delimiterPosition != VTNotFound && delimiterPosition < range.location)
            delimiterPosition = findDelimiterWord(text, range.location);

        if (semicolonDelimiter && dollarTag.isEmpty() && (beginCount != 0 || within(beginPosition, range)))
            processSplitBeginEnd(text, delimiter, range, statements, lastDelimiter, token, beginCount, options);
        if (beginCount != 0)
            return;

        if (dollarTag.isEmpty() && within(delimiterPosition, range)) {
            processMySQLDelimiter(text, range, lastDelimiter, delimiter, statements, token, options);
            semicolonDelimiter = delimiter == QLatin1StringView(";");
            delimiterPosition = findDelimiterWord(text, range.location);
        }
        if (semicolonDelimiter)
            processDollarQuote(text, range, skipTo, lastDelimiter, delimiter, statements, dollarTag, token);
        if (dollarTag.isEmpty()) {
            const qsizetype before = statements.size();
            splitByDelimiter(delimiter, range, text, statements, lastDelimiter, token);
            if (statements.size() != before)
                skipTo = VTNotFound;
            if (within(delimiterPosition, range)) {
                processMySQLDelimiter(text, range, lastDelimiter, delimiter, statements, token, options);
                semicolonDelimiter = delimiter == QLatin1StringView(";");
            }
        }
    });

    if (options.isCancelled())
        return statements;
    if (lastDelimiter != text.size())
        statements.append(text.sliced(lastDelimiter));

    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (seconds > SplitSlowThresholdSeconds) {
        const QVariantMap details{{QStringLiteral("QueryLength"), qint64(text.size())},
                                  {QStringLiteral("ResultCount"), qint64(statements.size())}};
        VTLogHelper::sharedInstance().logErrorMessage(
            QStringLiteral("SQLiteHighlighter::splitQueriesBySemiQuote"),
            QStringLiteral("com.veltrano.tabulo.slow.splitQueriesBySemiQuote"), details, seconds,
            SplitSlowThresholdSeconds);
    }

    if (!statements.isEmpty() && statements.constLast().trimmed().isEmpty())
        statements.removeLast();
    return statements;
}

void SQLHighlighter::processSplitBeginEnd(const QString& text, const QString& delimiter, VTRange& searchRange,
                                          QStringList& queriesToExecute, qsizetype& lastSemiQuote,
                                          const SQLParserStringType& token, qsizetype& beginCount,
                                          const SQLMetadataTokenizerOptions& options)
{
    const QStringView view(text);
    const qsizetype tokenEnd = token.range().end();
    // Both searches run to the token's end and the range only moves forward, so a
    // result stays good until the range passes it: each unit is looked at once.
    Found word, end;
    qsizetype wordSearchedFrom = VTNotFound, endSearchedFrom = VTNotFound;

    while (true) {
        const qsizetype from = searchRange.location;
        if (wordSearchedFrom == VTNotFound || (word.isFound() && word.location < from)) {
            word = findBlockWord(view, from, tokenEnd, options);
            wordSearchedFrom = from;
        }
        // An END outside every block closes nothing: it ends a transaction
        // (END TRANSACTION) or is stray, and must not hold later delimiters.
        Found closing;
        if (beginCount > 0) {
            if (endSearchedFrom == VTNotFound || (end.isFound() && end.location < from)) {
                end = findBlockEnd(view, from, tokenEnd);
                endSearchedFrom = from;
            }
            closing = end;
        }

        // A DELIMITER command or a dollar-quoted body before the word decides how
        // the word is read, so those go first.
        if (word.isFound() && beginCount == 0 && word.location > from) {
            const QStringView beforeWord = view.sliced(from, word.location - from);
            if (beforeWord.contains(QLatin1StringView("DELIMITER"), Qt::CaseInsensitive)
                && findDelimiterCommand(text, searchRange, lastSemiQuote, delimiter, options, word.location))
                return;
            if (beforeWord.contains(u'$') && findDollarTag(view, from, tokenEnd).location < word.location)
                return;
        }

        if (!word.isFound() || (closing.isFound() && closing.location <= word.location)) {
            if (!closing.isFound())
                return;
            searchRange = VTRange(closing.end(), tokenEnd - closing.end());
            --beginCount;
            continue;
        }

        VTRange beforeWord(from, word.location - from);
        if (beforeWord.length > 0 && beginCount == 0)
            splitByDelimiter(delimiter, beforeWord, text, queriesToExecute, lastSemiQuote, token);
        searchRange = VTRange(word.end(), tokenEnd - word.end());
        ++beginCount;
    }
}

void SQLHighlighter::processMySQLDelimiter(const QString& text, VTRange& searchRange,
                                           qsizetype& lastDelimiterPosition, QString& delimiter,
                                           QStringList& queriesToExecute, const SQLParserStringType& token,
                                           const SQLMetadataTokenizerOptions& options)
{
    const std::optional<DelimiterCommand> command =
        findDelimiterCommand(text, searchRange, lastDelimiterPosition, delimiter, options);
    if (!command)
        return;
    const qsizetype tokenEnd = token.range().end();
    VTRange before(searchRange.location, command->match.location - searchRange.location);
    if (before.length > 0)
        splitByDelimiter(delimiter, before, text, queriesToExecute, lastDelimiterPosition, token);
    // The command's own line stays at the start of the next statement.
    delimiter = command->newDelimiter;
    searchRange = VTRange(command->match.end(), tokenEnd - command->match.end());
}

void SQLHighlighter::processDollarQuote(const QString& text, VTRange& searchRange, qsizetype& skipToLocation,
                                        qsizetype& lastDelimiterPosition, const QString& delimiter,
                                        QStringList& queriesToExecute, QString& dollarQuoteString,
                                        const SQLParserStringType& token)
{
    const QStringView view(text);
    const qsizetype tokenEnd = token.range().end();
    if (dollarQuoteString.isEmpty() && searchRange.length > 0) {
        const Found tag = findDollarTag(view, searchRange.location, searchRange.end());
        if (tag.isFound()) {
            VTRange before(searchRange.location, tag.location - searchRange.location);
            if (before.length > 0)
                splitByDelimiter(delimiter, before, text, queriesToExecute, lastDelimiterPosition, token);
            dollarQuoteString = text.sliced(tag.location, tag.length);
            searchRange = VTRange(tag.end(), tokenEnd - tag.end());
        }
    }
    if (!dollarQuoteString.isEmpty() && searchRange.length >= 0 && searchRange.end() <= text.size()) {
        const qsizetype found =
            view.sliced(searchRange.location, searchRange.length).indexOf(dollarQuoteString);
        if (found >= 0) {
            const qsizetype after = searchRange.location + found + dollarQuoteString.size();
            searchRange = VTRange(after, tokenEnd - after);
            skipToLocation = after;
            dollarQuoteString.clear();
        }
    }
}

void SQLHighlighter::splitByDelimiter(const QString& delimiter, VTRange& searchRange, const QString& query,
                                      QStringList& queriesToExecute, qsizetype& lastDelimiter,
                                      const SQLParserStringType& token)
{
    if (searchRange.length <= 0 || delimiter.isEmpty())
        return;
    const QStringView view(query);
    const qsizetype tokenEnd = token.range().end();
    const qsizetype rangeEnd = searchRange.end();
    qsizetype searchStart = searchRange.location;
    while (true) {
        searchRange = VTRange(searchStart, rangeEnd - searchStart);
        const qsizetype found = delimiter.size() == 1
            ? view.sliced(searchStart, searchRange.length).indexOf(delimiter.front())
            : view.sliced(searchStart, searchRange.length).indexOf(delimiter);
        if (found < 0)
            return;
        const qsizetype delimiterEnd = searchStart + found + delimiter.size();
        queriesToExecute.append(query.sliced(lastDelimiter, delimiterEnd - lastDelimiter));
        lastDelimiter = delimiterEnd;
        // Of two adjacent delimiters, the second begins the next statement.
        searchStart = delimiterEnd + 1;
        if (searchStart > tokenEnd || searchStart > rangeEnd)
            return;
    }
}

QString SQLHighlighter::removeCommentsFromString(const QString& text, const SQLMetadataTokenizerOptions& options)
{
    QElapsedTimer timer;
    timer.start();
    QString result;
    result.reserve(text.size());
    SQLMetadataTokenizer tokenizer(text, options);
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool&) {
        if (token.isComment())
            result.append(QLatin1StringView("\r\n"));
        else
            result.append(QStringView(text).sliced(token.range().location, token.range().length));
    });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (seconds > RemoveCommentsSlowThresholdSeconds)
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("SpeedWarn: Remove commentswith length %ld took %0.2f."),
                                                 qint64(text.size()), seconds);
    return result;
}

bool SQLHighlighter::isQuerySelectStatement(const QString& statement, const SQLMetadataTokenizerOptions& options)
{
    return firstCodeWordHasPrefix(statement, options,
                                  {QLatin1StringView("SELECT"), QLatin1StringView("VALUES"),
                                   QLatin1StringView("WITH"), QLatin1StringView("EXPLAIN"),
                                   QLatin1StringView("PRAGMA")});
}

bool SQLHighlighter::isQueryUpdateOrDeleteStatement(const QString& statement,
                                                    const SQLMetadataTokenizerOptions& options)
{
    return firstCodeWordHasPrefix(statement, options,
                                  {QLatin1StringView("UPDATE"), QLatin1StringView("DELETE"),
                                   QLatin1StringView("EXPLAIN"), QLatin1StringView("PRAGMA")});
}

QStringList SQLHighlighter::splitMSSQLQueries2(const QString& text, const SQLMetadataTokenizerOptions& options)
{
    const QList<SQLParserStringType> tokens = SQLMetadataTokenizer(text, options).allTokens();
    QStringList batches;
    qsizetype previousEnd = 0;
    qsizetype tokenIndex = 0;
    QRegularExpressionMatchIterator it = mssqlNewlineRegexSplitter().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype goStart = match.capturedStart(2);
        const qsizetype goEnd = match.capturedEnd(2);
        // The token that holds the G decides: a comment ending with the line feed just
        // before GO does not hide it.
        while (tokenIndex < tokens.size() && tokens.at(tokenIndex).range().end() <= goStart)
            ++tokenIndex;
        if (tokenIndex < tokens.size()) {
            const quint64 type = tokens.at(tokenIndex).type();
            if (type >= SQLParsingStateSingleLineComment && type <= SQLParsingStateDoubleQuoteString)
                continue;
        }
        // The batch ends with its GO word, which is cut off whatever the batch's
        // length; a batch that was nothing but GO is no batch.
        QString batch = text.sliced(previousEnd, goEnd - previousEnd).trimmed();
        batch.chop(2);
        if (!batch.trimmed().isEmpty())
            batches.append(batch);
        previousEnd = goEnd;
    }
    if (previousEnd != text.size() && !QStringView(text).sliced(previousEnd).trimmed().isEmpty())
        batches.append(text.sliced(previousEnd));
    return batches;
}

QList<VTRange> SQLHighlighter::splitString(const QString& text, bool byWhiteSpace, bool andSymbols)
{
    return SQLWordSplitter::splitString(text, byWhiteSpace, andSymbols);
}

QList<VTRange> SQLHighlighter::splitStringByWhiteSpace(const QString& text)
{
    return SQLWordSplitter::splitStringByWhiteSpace(text);
}

QList<VTRange> SQLHighlighter::splitStringByWhiteSpaceAndSymbols(const QString& text)
{
    return SQLWordSplitter::splitStringByWhiteSpaceAndSymbols(text);
}

// ---------------------------------------------------------------------------------
// The highlighter of an SQL editor

SQLHighlighter::SQLHighlighter(QObject* parent)
    : VTSyntaxHighlighter(parent)
{
}

SQLHighlighter::SQLHighlighter(QPlainTextEdit* textView, QObject* parent)
    : VTSyntaxHighlighter(textView, parent)
{
}

SQLHighlighter::SQLHighlighter(QTextDocument* document, QObject* parent)
    : VTSyntaxHighlighter(document, parent)
{
}

QList<VTTokenizerToken> SQLHighlighter::parseString(const QString& text)
{
    QList<VTTokenizerToken> tokens;
    SQLMetadataTokenizer tokenizer(text, m_sqlPreParsingOptions);
    tokenizer.enumerateTokensWithBlock([&tokens](SQLParserStringType& token, bool&) { tokens.append(token); });
    return tokens;
}

void SQLHighlighter::enumerateTokensFromIndex(const QString& window, qsizetype windowLocation, qsizetype from,
                                              const VTTokenizerToken* previous, bool insidePrevious,
                                              const TokenBlock& block)
{
    quint64 openType = SQLParsingStateUnknown;
    qsizetype openStart = from;
    bool hexNumber = false;
    if (previous) {
        const quint64 type = previous->type();
        // Code, numbers and variables end only where something else begins: the token
        // before the restart is still open at its end and may grow over the edit.
        if (insidePrevious || type == SQLParsingStateUnknown || type == SQLParsingStateNumeric
            || type == SQLParsingStateVariable) {
            openType = type;
            openStart = previous->range().location;
            hexNumber = type == SQLParsingStateNumeric && previous->range().length >= 2
                && textInRange(VTRange(openStart + 1, 1)) == QLatin1String("x");
        }
    }
    SQLMetadataTokenizer tokenizer(window, m_sqlPreParsingOptions);
    tokenizer.enumerateTokensFromIndex(
        from - windowLocation, openType, openStart - windowLocation, hexNumber,
        [&block, windowLocation](SQLParserStringType& token, bool& stop) {
            block(VTTokenizerToken(token.type(),
                                   VTRange(token.range().location + windowLocation, token.range().length)),
                  stop);
        });
}

bool SQLHighlighter::canResumeInside(const VTTokenizerToken& token, qsizetype position) const
{
    // Strictly after the character whose reading put the tokenizer into the token's
    // state, and before the token's end.
    const VTRange range = token.range();
    if (position <= range.location || position >= range.end())
        return false;
    switch (token.type()) {
    case SQLParsingStateUnknown:
    case SQLParsingStateSingleLineComment:
        return true;
    case SQLParsingStateSingleQuoteString:
    case SQLParsingStateDoubleQuoteString: {
        // With escapes the state depends on the backslashes before the position.
        if (m_sqlPreParsingOptions.backslashEscapesInStrings())
            return false;
        // N'...': the string state begins with the quote after the letter.
        const QString first = textInRange(VTRange(range.location, 1));
        const bool prefixed = first == QLatin1String("N") || first == QLatin1String("n");
        return position > range.location + (prefixed ? 1 : 0);
    }
    default:
        return false;
    }
}

QString SQLHighlighter::descriptionOfToken(const VTTokenizerToken& token) const
{
    return SQLParserStringType(token.type(), token.range()).description();
}

void SQLHighlighter::highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target,
                                               const CoderTheme& theme, VTRange visibleRange)
{
    VTRange range = token.range();
    if (!narrowToColouredPart(range, visibleRange))
        return;
    const int foreground = QTextFormat::ForegroundBrush;
    switch (token.type()) {
    case SQLParsingStateUnknown:
        highlightTextInString(target, range, theme);
        break;
    case SQLParsingStateSingleLineComment:
    case SQLParsingStateMultiLineComment:
        target.addAttribute(foreground, theme.commentColor(), range);
        break;
    case SQLParsingStateSingleQuoteString:
    case SQLParsingStateDoubleQuoteString:
        target.addAttribute(foreground, theme.stringColor(), range);
        break;
    case SQLParsingStateVariable:
        target.addAttribute(foreground, theme.variableColor(), range);
        break;
    case SQLParsingStateNumeric:
        target.addAttribute(foreground, theme.numberColor(), range);
        break;
    default:
        break;
    }
}

void SQLHighlighter::highlightTextInString(VTHighlightable& target, VTRange range, const CoderTheme& theme)
{
    if (range.location == VTNotFound)
        return;
    const qsizetype length = target.length();
    if (range.location > length)
        return;
    if (range.end() > length)
        range.length = length - range.location;
    processByRegex(target.substringWithRange(range), target, range, theme);
}

void SQLHighlighter::processByRegex(const QString& text, VTHighlightable& target, VTRange range,
                                    const CoderTheme& theme)
{
    const int foreground = QTextFormat::ForegroundBrush;
    for (const VTRange& word : splitStringByWhiteSpaceAndSymbols(text)) {
        const QColor color = colorForInput(QStringView(text).sliced(word.location, word.length), theme);
        target.addAttribute(foreground, color, VTRange(range.location + word.location, word.length));
    }
}

QColor SQLHighlighter::colorForInput(QStringView word, const CoderTheme& theme) const
{
    // Plain words take the colour of the highlighter's own theme, whatever theme colours.
    const QColor plain = this->theme() ? this->theme()->plainTextColor() : theme.plainTextColor();
    if (!keywordCache())
        return plain;
    const auto group = m_keywordCacheByLength.constFind(word.size());
    if (group == m_keywordCacheByLength.cend() || group->isEmpty())
        return plain;
    const auto it = std::lower_bound(group->cbegin(), group->cend(), word,
                                     [](const HighlightKeywordEntry& entry, QStringView w) {
                                         return QStringView(entry.identifier()).compare(w, Qt::CaseInsensitive) < 0;
                                     });
    if (it != group->cend() && QStringView(it->identifier()).compare(word, Qt::CaseInsensitive) == 0)
        return it->color();
    return plain;
}

QList<HighlightKeywordEntry> SQLHighlighter::keywordEntriesForSet(const QStringList& words, const QColor& color)
{
    QList<HighlightKeywordEntry> entries;
    QSet<QString> seen;
    for (const QString& word : words) {
        if (seen.contains(word))
            continue;
        seen.insert(word);
        entries.append(HighlightKeywordEntry(word, color));
    }
    return entries;
}

void SQLHighlighter::updateKeywordCache(const QStringList& keywords, const QStringList& functions)
{
    const CoderTheme fallback;
    const CoderTheme& colors = theme() ? *theme() : fallback;
    QList<HighlightKeywordEntry> entries = keywordEntriesForSet(keywords, colors.keywordColor());
    entries += keywordEntriesForSet(functions, colors.functionColor());
    if (m_sqlDelegate) {
        if (const std::optional<QStringList> schemas = m_sqlDelegate->schemaNames())
            entries += keywordEntriesForSet(*schemas, colors.schemaColor());
        entries += keywordEntriesForSet(m_sqlDelegate->tableNames(), colors.tableNameColor());
        entries += keywordEntriesForSet(m_sqlDelegate->columnNames(), colors.columnNameColor());
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&](const HighlightKeywordEntry& a, const HighlightKeywordEntry& b) {
        return collator.compare(a.identifier(), b.identifier()) < 0;
    });

    // The lookup halves each group with a case-insensitive comparison, so each group is
    // put in that order (the locale's order can differ from it, for "_" and digits for
    // instance); words equal under it keep the locale's order, and the first of them
    // gives the colour.
    QHash<qsizetype, QList<HighlightKeywordEntry>> byLength;
    for (const HighlightKeywordEntry& entry : std::as_const(entries))
        byLength[entry.identifier().size()].append(entry);
    for (QList<HighlightKeywordEntry>& group : byLength)
        std::stable_sort(group.begin(), group.end(), [](const HighlightKeywordEntry& a, const HighlightKeywordEntry& b) {
            return a.identifier().compare(b.identifier(), Qt::CaseInsensitive) < 0;
        });

    setKeywordCache(entries);
    m_keywordCacheByLength = std::move(byLength);
}

bool SQLHighlighter::needsToExpandParserStringType(const VTTokenizerToken& token, const QString& targetString) const
{
    switch (token.type()) {
    case SQLParsingStateSingleQuoteString:
    case SQLParsingStateDoubleQuoteString: {
        const QChar quote = token.type() == SQLParsingStateSingleQuoteString ? QLatin1Char('\'') : QLatin1Char('"');
        if (!targetString.endsWith(quote))
            return true;
        // A lone quote opens a string and closes nothing.
        return token.range().length == 1 && targetString.startsWith(quote);
    }
    case SQLParsingStateMultiLineComment:
        return targetString.size() < 4 || !targetString.endsWith(QLatin1String("*/"));
    case SQLParsingStateSingleLineComment:
        return !(targetString.endsWith(QLatin1Char('\n')) || targetString.endsWith(QLatin1Char('\r')));
    default:
        return false;
    }
}

qsizetype SQLHighlighter::findMatchingBracket(QChar bracket, const QString& text, qsizetype, bool searchDirectionIsRight)
{
    const QChar partner = bracketPartner(bracket);
    if (partner.isNull())
        return VTNotFound;
    return findMatchingBracketInString(text, searchDirectionIsRight, bracket, partner);
}

qsizetype SQLHighlighter::findMatchingBracketInString(const QString& text, bool searchRight, QChar bracketType,
                                                      QChar alternateBracket) const
{
    // Fixed options: a bracket in a comment or a string never counts, whatever the dialect.
    SQLMetadataTokenizer tokenizer(text, SQLMetadataTokenizerOptions());
    return findBracketPartnerInTokens(text, tokenizer.allTokens(), searchRight, bracketType, alternateBracket,
                                      [](const SQLParserStringType& token) {
                                          return token.isComment() || token.isString();
                                      });
}

bool SQLHighlighter::arePositionsInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                   qsizetype* firstLocation)
{
    const VTSyntaxTokenList& tokens = syntaxHighlightEntries();
    const qsizetype length = textLength();
    const auto at = [&](qsizetype index) {
        const quint64 type = tokens.type(index);
        if (type < SQLParsingStateSingleLineComment || type > SQLParsingStateDoubleQuoteString)
            return CommentOrStringAt();
        const bool comment = type == SQLParsingStateSingleLineComment || type == SQLParsingStateMultiLineComment;
        return CommentOrStringAt{index, comment ? 1 : 2};
    };
    const auto find = [&](qsizetype position, bool) {
        if (position <= 0 || position > length)
            return CommentOrStringAt();
        const qsizetype index = tokens.firstEndingAtOrAfter(position);
        if (index >= tokens.size() || tokens.location(index) > position)
            return CommentOrStringAt();
        // Just past a closed string or comment the caret is outside it: a ")" typed after
        // "('x'" must type over the closing bracket, not land inside the string. A string
        // or comment still open at that point (no closing quote yet, a line comment
        // without its line end) goes on to hold the caret.
        if (tokens.end(index) == position) {
            const VTTokenizerToken token = tokens.token(index);
            if (!needsToExpandParserStringType(token, textInRange(token.range())))
                return CommentOrStringAt();
        }
        return at(index);
    };
    return everyPositionInCommentOrString(positions, resultType, firstLocation, find);
}

bool SQLHighlighter::shouldAutoCompleteTriggerForPositions(const QList<qsizetype>& positions)
{
    return !arePositionsInCommentOrString(positions, nullptr, nullptr);
}
