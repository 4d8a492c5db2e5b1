#include "SQLStatementSplitter.h"

#include "SQLMetadataTokenizer.h"
#include "VTLogHelper.h"

#include <QElapsedTimer>
#include <QStringView>

#include <array>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first place in [from, to) where a block opens (BEGIN, CASE or UNTIL) or, when
// `ends` is set, closes (END; END IF closes none). One pass finds whichever comes
// first, so that each unit of a block's code is looked at once.
struct BlockMark
{
    Found found;
    bool isEnd = false;
};

// The first unit in [from, to) that may begin BEGIN, CASE, UNTIL or (with `ends`) END,
// in any case; `to` when there is none. Block bodies are read unit by unit for these
// words: eight units at a time where the processor has SSE2.
qsizetype nextBlockLetter(const char16_t* units, qsizetype from, qsizetype to, bool ends)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi16(0x20);
    const __m128i b = _mm_set1_epi16('b'), u = _mm_set1_epi16('u'), c = _mm_set1_epi16('c');
    const __m128i e = _mm_set1_epi16(ends ? 'e' : 'b');
    for (; i + 8 <= to; i += 8) {
        const __m128i folded = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)), fold);
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(folded, b), _mm_cmpeq_epi16(folded, u)),
                                          _mm_or_si128(_mm_cmpeq_epi16(folded, c), _mm_cmpeq_epi16(folded, e)));
        if (const int mask = _mm_movemask_epi8(hits))
            return i + qsizetype(__builtin_ctz(unsigned(mask)) / 2);
    }
#endif
    for (; i < to; ++i) {
        const char16_t c = char16_t(units[i] | 0x20);
        if (c == u'b' || c == u'u' || c == u'c' || (ends && c == u'e'))
            return i;
    }
    return to;
}

BlockMark findBlockMark(QStringView text, qsizetype from, qsizetype to, bool ends,
                        const SQLMetadataTokenizerOptions& options)
{
    static const QLatin1StringView begin("begin"), until("until"), caseWord("case"), end("end"), ifWord("if");
    const char16_t* units = text.utf16();
    for (qsizetype i = nextBlockLetter(units, from, to, ends); i < to; i = nextBlockLetter(units, i + 1, to, ends)) {
        const char16_t c = char16_t(units[i] | 0x20);
        QLatin1StringView word;
        if (c == u'b')
            word = begin;
        else if (c == u'u')
            word = until;
        else if (c == u'c')
            word = caseWord;
        else if (c == u'e' && ends)
            word = end;
        else
            continue;
        // Most of these letters stand inside a word: that is the cheapest thing to rule out.
        if (i > 0 && !separatesWord(text[i - 1].unicode()))
            continue;
        if (i + word.size() > to || !matchesWordAt(text, i, word) || !isWholeWordAt(text, i, word.size()))
            continue;
        if (word == end) {
            qsizetype j = i + end.size();
            while (j < to && text[j].isSpace())
                ++j;
            if (j > i + end.size() && j + ifWord.size() <= to && matchesWordAt(text, j, ifWord)
                && isWholeWordAt(text, j, ifWord.size())) {
                i = j + ifWord.size() - 1;
                continue;
            }
            return BlockMark{Found{i, end.size()}, true};
        }
        if (word == begin && beginsTransaction(text, i + word.size(), options))
            continue;
        return BlockMark{Found{i, word.size()}, false};
    }
    return BlockMark{};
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
    QRegularExpressionMatchIterator it = SQLStatementSplitter::MySQLDelimiterRegularExpression().globalMatch(slice);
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
// word that is rare in SQL text. The split searches the whole text for BEGIN; hopping
// between the anchor's occurrences with the vectorised character search keeps that far
// below the cost of tokenising, where the general folding search does not. The two
// spellings of the anchor are searched window by window, each window twice the last:
// a search that stops at a near word reads little past it, even where one spelling
// does not occur again (a text in capitals), so that searching again after each word
// stays linear.
qsizetype findLiteral(const QString& text, QLatin1StringView word, qsizetype anchor, qsizetype from,
                      qsizetype to = VTNotFound)
{
    // The word lies wholly before `to`.
    const QStringView view = QStringView(text).first(std::min(to, text.size()));
    const QChar upper(word[anchor].unicode());
    const QChar lower(word[anchor].unicode() | 0x20);
    qsizetype windowStart = from + anchor;
    qsizetype windowSize = 1024;
    while (windowStart < view.size()) {
        const QStringView window = view.first(std::min(view.size(), windowStart + windowSize));
        qsizetype nextUpper = window.indexOf(upper, windowStart);
        qsizetype nextLower = window.indexOf(lower, windowStart);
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
                nextUpper = window.indexOf(upper, at + 1);
            else
                nextLower = window.indexOf(lower, at + 1);
        }
        windowStart = window.size();
        windowSize *= 2;
    }
    return VTNotFound;
}

qsizetype findBegin(const QString& text, qsizetype from)
{
    return findLiteral(text, QLatin1StringView("BEGIN"), 2, from);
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

const QRegularExpression& SQLStatementSplitter::MySQLDelimiterRegularExpression()
{
    // The group stops at any line terminator, as "." does in the pattern's ICU
    // flavour (PCRE's "." would take the "\r" of a CR LF line into the delimiter).
    static const QRegularExpression expression(
        QStringLiteral("DELIMITER\\s+([^\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]+)($|\\r|\\n)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression& SQLStatementSplitter::mssqlNewlineRegexSplitter()
{
    static const QRegularExpression expression(
        QStringLiteral("(^|\\n)(GO)($|\\s)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

namespace {

// The statements of a split as ranges of the split text: a text is made for each only
// where a caller asks for texts.
using Statements = QList<VTRange>;

void appendTexts(const QString& text, const Statements& statements, QStringList& texts)
{
    for (const VTRange& statement : statements)
        texts.append(text.sliced(statement.location, statement.length));
}

// The next place of one character in a text, searched again only once a range has
// moved past it: asking whether each of a run of ranges holds the character then
// looks at every unit once, however many ranges there are.
class NextCharacter
{
public:
    NextCharacter(QStringView text, char16_t c) : m_text(text), m_c(c) { m_at = find(0); }

    [[nodiscard]] bool isIn(VTRange range)
    {
        if (m_at != VTNotFound && m_at < range.location)
            m_at = find(range.location);
        return m_at != VTNotFound && range.contains(m_at);
    }
    // Where it is; good after isIn() answered yes.
    [[nodiscard]] qsizetype at() const { return m_at; }
    // Back to the first place at or after `position`.
    void rewind(qsizetype position) { m_at = find(position); }

private:
    [[nodiscard]] qsizetype find(qsizetype from) const
    {
        const qsizetype at = m_text.indexOf(QChar(m_c), from);
        return at < 0 ? VTNotFound : at;
    }

    QStringView m_text;
    char16_t m_c;
    qsizetype m_at = VTNotFound;
};

void splitRangeByDelimiter(const QString& delimiter, VTRange& searchRange, QStringView query, Statements& statements,
                           qsizetype& lastDelimiter, qsizetype tokenEnd)
{
    if (searchRange.length <= 0 || delimiter.isEmpty())
        return;
    const qsizetype rangeEnd = searchRange.end();
    qsizetype searchStart = searchRange.location;
    while (true) {
        searchRange = VTRange(searchStart, rangeEnd - searchStart);
        const QStringView slice = query.sliced(searchStart, searchRange.length);
        const qsizetype found = delimiter.size() == 1 ? slice.indexOf(delimiter.front()) : slice.indexOf(delimiter);
        if (found < 0)
            return;
        const qsizetype delimiterEnd = searchStart + found + delimiter.size();
        statements.append(VTRange(lastDelimiter, delimiterEnd - lastDelimiter));
        lastDelimiter = delimiterEnd;
        // Of two adjacent delimiters, the second begins the next statement.
        searchStart = delimiterEnd + 1;
        if (searchStart > tokenEnd || searchStart > rangeEnd)
            return;
    }
}

bool isDelimiterWordAt(QStringView text, qsizetype at)
{
    return matchesWordAt(text, at, QLatin1StringView("delimiter"));
}

// splitRangeByDelimiter for the delimiter ";", taking the semicolons from the
// tracker, which finds each of them once. With `watch`, it stops (answering NO) at a
// semicolon after which, past blanks, the word DELIMITER begins a statement, before
// cutting there.
bool splitRangeBySemicolon(QStringView text, VTRange& searchRange, Statements& statements, qsizetype& lastDelimiter,
                           qsizetype tokenEnd, NextCharacter& semicolons, bool watch)
{
    const qsizetype rangeEnd = searchRange.end();
    qsizetype searchStart = searchRange.location;
    while (true) {
        searchRange = VTRange(searchStart, rangeEnd - searchStart);
        if (!semicolons.isIn(searchRange))
            return true;
        const qsizetype delimiterEnd = semicolons.at() + 1;
        if (watch) {
            qsizetype first = delimiterEnd;
            while (first < rangeEnd && text[first].isSpace())
                ++first;
            if (first < rangeEnd && isDelimiterWordAt(text, first))
                return false;
        }
        statements.append(VTRange(lastDelimiter, delimiterEnd - lastDelimiter));
        lastDelimiter = delimiterEnd;
        searchStart = delimiterEnd + 1;
        if (searchStart > tokenEnd || searchStart > rangeEnd)
            return true;
    }
}

void processRangeBeginEnd(const QString& text, const QString& delimiter, VTRange& searchRange, Statements& statements,
                          qsizetype& lastSemiQuote, qsizetype tokenEnd, qsizetype& beginCount,
                          const SQLMetadataTokenizerOptions& options)
{
    const QStringView view(text);
    // The range only moves forward: each search for a block mark starts where the last
    // one stopped, and the dollar tag found stays good until the range passes it, so
    // each unit is looked at once however many block words the token holds.
    Found dollarTag;
    qsizetype dollarSearchedFrom = VTNotFound;

    while (true) {
        const qsizetype from = searchRange.location;
        // An END outside every block closes nothing: it ends a transaction
        // (END TRANSACTION) or is stray, and must not hold later delimiters.
        const BlockMark mark = findBlockMark(view, from, tokenEnd, beginCount > 0, options);
        if (!mark.found.isFound())
            return;
        if (mark.isEnd) {
            searchRange = VTRange(mark.found.end(), tokenEnd - mark.found.end());
            --beginCount;
            continue;
        }
        const Found word = mark.found;

        // A DELIMITER command or a dollar-quoted body before the word decides how
        // the word is read, so those go first.
        if (beginCount == 0 && word.location > from) {
            if (findLiteral(text, QLatin1StringView("DELIMITER"), 4, from, word.location) != VTNotFound
                && findDelimiterCommand(text, searchRange, lastSemiQuote, delimiter, options, word.location))
                return;
            if (view.sliced(from, word.location - from).contains(u'$')) {
                if (dollarSearchedFrom == VTNotFound || (dollarTag.isFound() && dollarTag.location < from)) {
                    dollarTag = findDollarTag(view, from, tokenEnd);
                    dollarSearchedFrom = from;
                }
                if (dollarTag.location < word.location)
                    return;
            }
        }

        VTRange beforeWord(from, word.location - from);
        if (beforeWord.length > 0 && beginCount == 0)
            splitRangeByDelimiter(delimiter, beforeWord, view, statements, lastSemiQuote, tokenEnd);
        searchRange = VTRange(word.end(), tokenEnd - word.end());
        ++beginCount;
    }
}

void processRangeMySQLDelimiter(const QString& text, VTRange& searchRange, qsizetype& lastDelimiterPosition,
                                QString& delimiter, Statements& statements, qsizetype tokenEnd,
                                const SQLMetadataTokenizerOptions& options)
{
    const std::optional<DelimiterCommand> command =
        findDelimiterCommand(text, searchRange, lastDelimiterPosition, delimiter, options);
    if (!command)
        return;
    VTRange before(searchRange.location, command->match.location - searchRange.location);
    if (before.length > 0)
        splitRangeByDelimiter(delimiter, before, text, statements, lastDelimiterPosition, tokenEnd);
    // The command's own line stays at the start of the next statement.
    delimiter = command->newDelimiter;
    searchRange = VTRange(command->match.end(), tokenEnd - command->match.end());
}

void processRangeDollarQuote(const QString& text, VTRange& searchRange, qsizetype& skipToLocation,
                             qsizetype& lastDelimiterPosition, const QString& delimiter, Statements& statements,
                             QString& dollarQuoteString, qsizetype tokenEnd)
{
    const QStringView view(text);
    if (dollarQuoteString.isEmpty() && searchRange.length > 0) {
        const Found tag = findDollarTag(view, searchRange.location, searchRange.end());
        if (tag.isFound()) {
            VTRange before(searchRange.location, tag.location - searchRange.location);
            if (before.length > 0)
                splitRangeByDelimiter(delimiter, before, view, statements, lastDelimiterPosition, tokenEnd);
            dollarQuoteString = text.sliced(tag.location, tag.length);
            searchRange = VTRange(tag.end(), tokenEnd - tag.end());
        }
    }
    if (!dollarQuoteString.isEmpty() && searchRange.length >= 0 && searchRange.end() <= text.size()) {
        const qsizetype found = view.sliced(searchRange.location, searchRange.length).indexOf(dollarQuoteString);
        if (found >= 0) {
            const qsizetype after = searchRange.location + found + dollarQuoteString.size();
            searchRange = VTRange(after, tokenEnd - after);
            skipToLocation = after;
            dollarQuoteString.clear();
        }
    }
}

} // namespace

QStringList SQLStatementSplitter::splitQueriesBySemiQuote(const QString& text, const SQLMetadataTokenizerOptions& options,
                                                    SQLSplitOptions* splitOptions)
{
    QStringList statements;
    appendTexts(text, splitQueryRangesBySemiQuote(text, options, splitOptions), statements);
    return statements;
}

QList<VTRange> SQLStatementSplitter::splitQueryRangesBySemiQuote(const QString& text,
                                                           const SQLMetadataTokenizerOptions& options,
                                                           SQLSplitOptions* splitOptions)
{
    QElapsedTimer timer;
    timer.start();

    Statements statements;
    QString delimiter = QStringLiteral(";");
    qsizetype lastDelimiter = 0;
    qsizetype skipTo = VTNotFound;
    qsizetype beginPosition = findBegin(text, 0);
    QString dollarTag;
    qsizetype beginCount = 0;

    const auto within = [](qsizetype position, VTRange range) {
        return position != VTNotFound && range.contains(position);
    };

    // The block step and the dollar-quote step only apply while the delimiter is ";".
    bool semicolonDelimiter = true;
    // Most code tokens hold no "$" and no ";": those steps are passed over for them.
    const QStringView view(text);
    NextCharacter nextDollar(view, u'$');
    NextCharacter nextSemicolon(view, u';');
    // The first character of the statement that begins at lastDelimiter, past blanks
    // and comments, as the DELIMITER step reads them.
    qsizetype statementStartFor = -1;
    qsizetype statementFirst = 0;
    const auto firstOfStatement = [&] {
        if (statementStartFor != lastDelimiter) {
            statementStartFor = lastDelimiter;
            statementFirst = skipBlankAndComments(view, lastDelimiter, view.size(), options);
        }
        return statementFirst;
    };
    // Whether the statement that begins at lastDelimiter may begin with a DELIMITER
    // command within `range`.
    const auto commandMayStartIn = [&](VTRange range) {
        const qsizetype first = firstOfStatement();
        if (first < range.location)
            return false;
        if (first < range.end())
            return isDelimiterWordAt(view, first);
        // The walk over blanks and comments went through the whole range: only a range
        // of blanks surely holds no command.
        for (qsizetype i = range.location; i < range.end(); ++i) {
            if (!view[i].isSpace())
                return true;
        }
        return false;
    };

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
        const qsizetype tokenEnd = tokenRange.end();
        if (tokenEnd < searchStart)
            return;
        VTRange range = tokenRange;
        if (tokenRange.location < searchStart)
            range = VTRange(searchStart, tokenEnd - searchStart);
        // The DELIMITER word is looked for from here (DELIMITER steps below).
        const qsizetype delimiterSearchFrom = range.location;

        if (beginPosition != VTNotFound && beginPosition < range.location)
            beginPosition = findBegin(text, range.location);

        if (semicolonDelimiter && dollarTag.isEmpty() && (beginCount != 0 || within(beginPosition, range)))
            processRangeBeginEnd(text, delimiter, range, statements, lastDelimiter, tokenEnd, beginCount, options);
        if (beginCount != 0)
            return;

        // A DELIMITER command begins a statement, after blanks and comments only, and
        // holds the word DELIMITER. Most tokens can hold none: while the delimiter is ";"
        // and no dollar tag is near, only the start of the statement at the last
        // delimiter and the places after the semicolons of the token can begin one, and
        // the split looks at those as it passes them. Only where one may begin do the
        // steps below run as written, finding the word from where the token's range began;
        // that spares a search of the whole text for a word that is rarely there.
        if (semicolonDelimiter && dollarTag.isEmpty() && !nextDollar.isIn(range) && !commandMayStartIn(range)) {
            const VTRange before = range;
            const qsizetype statementsBefore = statements.size();
            const qsizetype lastBefore = lastDelimiter;
            if (splitRangeBySemicolon(view, range, statements, lastDelimiter, tokenEnd, nextSemicolon, true)) {
                if (statements.size() != statementsBefore)
                    skipTo = VTNotFound;
                if (!commandMayStartIn(range))
                    return;
                const qsizetype word = findLiteral(text, QLatin1StringView("DELIMITER"), 4, delimiterSearchFrom, tokenEnd);
                if (within(word, range)) {
                    processRangeMySQLDelimiter(text, range, lastDelimiter, delimiter, statements, tokenEnd, options);
                    semicolonDelimiter = delimiter == QLatin1StringView(";");
                }
                return;
            }
            // A command may follow a semicolon of the token: undo the cut and go the
            // whole way.
            statements.resize(statementsBefore);
            lastDelimiter = lastBefore;
            range = before;
            nextSemicolon.rewind(range.location);
        }

        qsizetype delimiterWord = findLiteral(text, QLatin1StringView("DELIMITER"), 4, delimiterSearchFrom, tokenEnd);
        if (dollarTag.isEmpty() && within(delimiterWord, range)) {
            processRangeMySQLDelimiter(text, range, lastDelimiter, delimiter, statements, tokenEnd, options);
            semicolonDelimiter = delimiter == QLatin1StringView(";");
            delimiterWord = findLiteral(text, QLatin1StringView("DELIMITER"), 4, range.location, tokenEnd);
        }
        if (semicolonDelimiter && (!dollarTag.isEmpty() || nextDollar.isIn(range)))
            processRangeDollarQuote(text, range, skipTo, lastDelimiter, delimiter, statements, dollarTag, tokenEnd);
        if (dollarTag.isEmpty()) {
            const qsizetype before = statements.size();
            if (semicolonDelimiter)
                splitRangeBySemicolon(view, range, statements, lastDelimiter, tokenEnd, nextSemicolon, false);
            else
                splitRangeByDelimiter(delimiter, range, text, statements, lastDelimiter, tokenEnd);
            if (statements.size() != before)
                skipTo = VTNotFound;
            if (within(delimiterWord, range)) {
                processRangeMySQLDelimiter(text, range, lastDelimiter, delimiter, statements, tokenEnd, options);
                semicolonDelimiter = delimiter == QLatin1StringView(";");
            }
        }
    });

    if (options.isCancelled())
        return statements;
    if (lastDelimiter != text.size())
        statements.append(VTRange(lastDelimiter, text.size() - lastDelimiter));

    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (seconds > SplitSlowThresholdSeconds) {
        const QVariantMap details{{QStringLiteral("QueryLength"), qint64(text.size())},
                                  {QStringLiteral("ResultCount"), qint64(statements.size())}};
        VTLogHelper::sharedInstance().logErrorMessage(
            QStringLiteral("SQLiteHighlighter::splitQueriesBySemiQuote"),
            QStringLiteral("com.veltrano.tabulo.slow.splitQueriesBySemiQuote"), details, seconds,
            SplitSlowThresholdSeconds);
    }

    if (!statements.isEmpty()) {
        const VTRange last = statements.constLast();
        if (QStringView(text).sliced(last.location, last.length).trimmed().isEmpty())
            statements.removeLast();
    }
    return statements;
}

void SQLStatementSplitter::processSplitBeginEnd(const QString& text, const QString& delimiter, VTRange& searchRange,
                                          QStringList& queriesToExecute, qsizetype& lastSemiQuote,
                                          const SQLParserStringType& token, qsizetype& beginCount,
                                          const SQLMetadataTokenizerOptions& options)
{
    Statements found;
    processRangeBeginEnd(text, delimiter, searchRange, found, lastSemiQuote, token.range().end(), beginCount, options);
    appendTexts(text, found, queriesToExecute);
}

void SQLStatementSplitter::processMySQLDelimiter(const QString& text, VTRange& searchRange,
                                           qsizetype& lastDelimiterPosition, QString& delimiter,
                                           QStringList& queriesToExecute, const SQLParserStringType& token,
                                           const SQLMetadataTokenizerOptions& options)
{
    Statements found;
    processRangeMySQLDelimiter(text, searchRange, lastDelimiterPosition, delimiter, found, token.range().end(),
                               options);
    appendTexts(text, found, queriesToExecute);
}

void SQLStatementSplitter::processDollarQuote(const QString& text, VTRange& searchRange, qsizetype& skipToLocation,
                                        qsizetype& lastDelimiterPosition, const QString& delimiter,
                                        QStringList& queriesToExecute, QString& dollarQuoteString,
                                        const SQLParserStringType& token)
{
    Statements found;
    processRangeDollarQuote(text, searchRange, skipToLocation, lastDelimiterPosition, delimiter, found,
                            dollarQuoteString, token.range().end());
    appendTexts(text, found, queriesToExecute);
}

void SQLStatementSplitter::splitByDelimiter(const QString& delimiter, VTRange& searchRange, const QString& query,
                                      QStringList& queriesToExecute, qsizetype& lastDelimiter,
                                      const SQLParserStringType& token)
{
    Statements found;
    splitRangeByDelimiter(delimiter, searchRange, query, found, lastDelimiter, token.range().end());
    appendTexts(query, found, queriesToExecute);
}

QString SQLStatementSplitter::removeCommentsFromString(const QString& text, const SQLMetadataTokenizerOptions& options)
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

bool SQLStatementSplitter::isQuerySelectStatement(const QString& statement, const SQLMetadataTokenizerOptions& options)
{
    return firstCodeWordHasPrefix(statement, options,
                                  {QLatin1StringView("SELECT"), QLatin1StringView("VALUES"),
                                   QLatin1StringView("WITH"), QLatin1StringView("EXPLAIN"),
                                   QLatin1StringView("PRAGMA")});
}

bool SQLStatementSplitter::isQueryUpdateOrDeleteStatement(const QString& statement,
                                                    const SQLMetadataTokenizerOptions& options)
{
    return firstCodeWordHasPrefix(statement, options,
                                  {QLatin1StringView("UPDATE"), QLatin1StringView("DELETE"),
                                   QLatin1StringView("EXPLAIN"), QLatin1StringView("PRAGMA")});
}

bool SQLStatementSplitter::isDataChangeStatement(const QString& statement, const SQLMetadataTokenizerOptions& options)
{
    return firstCodeWordHasPrefix(statement, options,
                                  {QLatin1StringView("INSERT"), QLatin1StringView("UPDATE"),
                                   QLatin1StringView("DELETE"), QLatin1StringView("REPLACE"),
                                   QLatin1StringView("WITH")});
}

QStringList SQLStatementSplitter::splitMSSQLQueries2(const QString& text, const SQLMetadataTokenizerOptions& options)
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
            if ((type >= SQLParsingStateSingleLineComment && type <= SQLParsingStateDoubleQuoteString)
                || type == SQLParsingStateQuotedIdentifier)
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
