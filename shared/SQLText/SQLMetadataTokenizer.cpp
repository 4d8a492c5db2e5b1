/*
 * Cuts an SQL text into typed tokens with one state machine, run(), which walks the UTF-16 units
 * forward and looks at most one unit back and one ahead. The state is the type of the open token:
 * close() hands the units since tokenStart to the caller's block, and open() begins the next token
 * at that same place, which is what keeps the tokens free of gaps. The enumerating methods differ
 * only in where run() starts and which token is open there. A block that asks to stop cancels this
 * object's options, so later runs deliver nothing.
 */
#include "SQLMetadataTokenizer.h"

#include "VTAssert.h"

namespace {

// Character classes apply to ASCII only: the C library's classification of a
// UTF-16 unit above 127 depends on the locale and is meaningless for surrogates.
inline bool isSpace(char16_t c)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool isHexLetter(char16_t c)
{
    // Digits are left out, so callers test isDigit() as well.
    return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Units after which a digit starts a number ("a-1", "(1", "x=2").
inline bool isNumberStartSeparator(char16_t c)
{
    switch (c) {
    case u'(': case u'*': case u'+': case u',': case u'-': case u'.':
    case u'/': case u':': case u'=': case u'[': case u'\\':
        return true;
    default:
        return false;
    }
}

// Units after which "@" starts a variable.
inline bool isVariableStartSeparator(char16_t c)
{
    switch (c) {
    case u'(': case u'+': case u'-': case u'=': case u',':
        return true;
    default:
        return false;
    }
}

} // namespace

SQLMetadataTokenizer::SQLMetadataTokenizer(const QString& string, const SQLMetadataTokenizerOptions& options)
    : m_string(string)
    , m_options(options)
{
    VT_ASSERT(!options.isCancelled(), "Cannot be initalized with a cancelled tokenzier.");
}

quint64 SQLMetadataTokenizer::typeFromString(const QString& typeName)
{
    const QStringList& names = SQLParserStringType::typeNames();
    const qsizetype index = names.indexOf(typeName);
    // The position in the list is the type code: "SQLParsingStateNumeric" gives 6.
    return index < 0 ? 0 : quint64(index);
}

QList<SQLParserStringType> SQLMetadataTokenizer::allTokens()
{
    // Stays empty for an empty text and after an earlier run was stopped through its block.
    QList<SQLParserStringType> tokens;
    enumerateTokensWithBlock([&tokens](SQLParserStringType& token, bool&) { tokens.append(token); });
    return tokens;
}

void SQLMetadataTokenizer::enumerateTokensWithBlock(const TokenBlock& block)
{
    run(0, SQLParsingStateUnknown, 0, false, block);
}

void SQLMetadataTokenizer::enumerateTokensFromIndex(qsizetype index, quint64 openType, qsizetype openTokenStart,
                                                    bool hexNumber, const TokenBlock& block)
{
    VT_ASSERT(index >= 0 && index <= m_string.size(), QStringLiteral("Start index %1 is out of the text").arg(index));
    // Quoted names fall outside the allowed codes because run() starts with no closer set and
    // would not find their end. A string begun before the index is refused where backslashes
    // escape, because run() starts with escaped false and could not tell that the unit before the
    // index was an escaping backslash.
    VT_ASSERT(openType != SQLParsingStateMultiLineComment && openType <= SQLParsingStateNumeric
                  && !((openType == SQLParsingStateSingleQuoteString || openType == SQLParsingStateDoubleQuoteString)
                       && m_options.backslashEscapesInStrings() && openTokenStart < index),
              QStringLiteral("A run cannot resume inside a token of type %1").arg(openType));
    // The cap keeps the open token from starting after the first unit read.
    run(index, openType, std::min(openTokenStart, index), hexNumber, block);
}

void SQLMetadataTokenizer::run(qsizetype start, quint64 openType, qsizetype openTokenStart, bool hexNumber,
                               const TokenBlock& block)
{
    const qsizetype length = m_string.size();
    // A run resumed at the end of the text still closes the token left open before it.
    if (m_options.isCancelled() || (start >= length && openTokenStart >= start))
        return;

    const char16_t* const s = reinterpret_cast<const char16_t*>(m_string.utf16());
    const bool hashComments = m_options.hashMarksAreComments();
    const bool nested = m_options.allowNestedMultilineComments();
    const bool variables = m_options.includeMSSQLVariables();
    const bool escapes = m_options.backslashEscapesInStrings();
    const bool brackets = m_options.squareBracketsQuoteIdentifiers();
    const bool backquotes = m_options.backquotesQuoteIdentifiers();
    const qsizetype stopAt = m_options.stopPreParserAtIndex();

    quint64 state = openType;
    qsizetype tokenStart = openTokenStart;
    // Levels of block comment now open; without nesting it does not go above 1.
    qint64 depth = 0;
    bool hex = hexNumber;
    bool escaped = false;
    // The unit that ends the open quoted name: "]" or "`".
    char16_t identifierCloser = 0;
    bool stop = false;

    // Returns false once the block has asked to stop.
    auto close = [&](qsizetype end) {
        // Nothing is delivered for an empty stretch. In 'a''b' the first string ends at 3 and code
        // opens there, but the next quote, also at 3, closes that code with length 0.
        if (end > tokenStart) {
            SQLParserStringType token(state, VTRange(tokenStart, end - tokenStart));
            block(token, stop);
            if (stop) {
                m_options.setCancelled(true);
                return false;
            }
        }
        return true;
    };
    auto open = [&](quint64 type, qsizetype at) {
        // The closer of a quoted name and the depth of a block comment are not set here; whoever
        // opens such a token does that as well.
        state = type;
        tokenStart = at;
        escaped = false;
    };
    // "[" or "`" where the dialect reads it as the opening quote of a name.
    auto opensIdentifier = [&](char16_t c) { return (brackets && c == u'[') || (backquotes && c == u'`'); };
    auto openIdentifier = [&](char16_t c, qsizetype at) {
        open(SQLParsingStateQuotedIdentifier, at);
        identifierCloser = c == u'[' ? u']' : u'`';
    };
    // Leaving a number or a variable: only quotes and comment openers are recognised.
    auto openAfterExit = [&](char16_t c, char16_t n, qsizetype at) {
        // The loop moves on after this unit, so a quote or comment opener not caught here would be
        // read as code.
        if (c == u'"')
            open(SQLParsingStateDoubleQuoteString, at);
        else if (opensIdentifier(c))
            openIdentifier(c, at);
        else if (c == u'\'')
            open(SQLParsingStateSingleQuoteString, at);
        else if (c == u'-' && n == u'-')
            open(SQLParsingStateSingleLineComment, at);
        else if (c == u'/' && n == u'*') {
            open(SQLParsingStateMultiLineComment, at);
            ++depth;
        } else
            open(SQLParsingStateUnknown, at);
    };

    for (qsizetype i = start; i < length; ++i) {
        // ">=" rather than "==": the closing "*/" of a comment consumes two units.
        if (i >= stopAt)
            break;
        // In a resumed run this may be a unit before the start, so that a digit or "@" there is
        // judged by the same neighbour as in a whole run. At the start of the text it is 0, which
        // lets a number begin there.
        const char16_t p = i > 0 ? s[i - 1] : 0;
        const char16_t c = s[i];
        const char16_t n = i + 1 < length ? s[i + 1] : 0;

        switch (state) {
        case SQLParsingStateUnknown:
            if (c == u'"') {
                if (!close(i))
                    return;
                open(SQLParsingStateDoubleQuoteString, i);
            } else if (c == u'\'') {
                // An N right before the quote belongs to the string: x=N'a' gives the code x= and
                // the string N'a', which starts at 2 although its quote is at 3.
                const qsizetype at = (p == u'N' || p == u'n') ? i - 1 : i;
                if (!close(at))
                    return;
                open(SQLParsingStateSingleQuoteString, at);
            } else if (opensIdentifier(c)) {
                if (!close(i))
                    return;
                openIdentifier(c, i);
            } else if (variables && c == u'@' && (i == 0 || isSpace(p) || isVariableStartSeparator(p))) {
                // After other units "@" stays code, as in a@b.
                if (!close(i))
                    return;
                open(SQLParsingStateVariable, i);
            } else if ((isSpace(p) || isNumberStartSeparator(p) || p == 0) && isDigit(c)) {
                // A digit inside a word does not get here: a1 stays code, while x=2 gives the code
                // x= and the number 2.
                if (!close(i))
                    return;
                open(SQLParsingStateNumeric, i);
                hex = false;
            } else if (c == u'/' && n == u'*') {
                if (!close(i))
                    return;
                open(SQLParsingStateMultiLineComment, i);
                ++depth;
            } else if ((c == u'-' && n == u'-') || (c == u'#' && hashComments)) {
                if (!close(i))
                    return;
                open(SQLParsingStateSingleLineComment, i);
            }
            break;

        case SQLParsingStateSingleLineComment:
            if (c == u'\n') {
                // The line feed is part of the comment, so the next token starts on the new line.
                // A lone carriage return does not end the comment.
                if (!close(i + 1))
                    return;
                open(SQLParsingStateUnknown, i + 1);
            }
            break;

        case SQLParsingStateMultiLineComment:
            if (nested && c == u'/' && n == u'*') {
                ++depth;
            } else if (c == u'*' && n == u'/') {
                // "/*/" does not close: its star belongs to the opening "/*".
                if (i == tokenStart + 1)
                    break;
                --depth;
                if (nested && depth != 0)
                    break;
                depth = 0;
                if (!close(i + 2))
                    return;
                open(SQLParsingStateUnknown, i + 2);
                ++i; // the slash belongs to the comment
            }
            break;

        case SQLParsingStateSingleQuoteString:
        case SQLParsingStateDoubleQuoteString: {
            const char16_t quote = state == SQLParsingStateSingleQuoteString ? u'\'' : u'"';
            if (escapes) {
                // The unit after a backslash is passed over whatever it is. In 'a\'b' the
                // backslash at 2 sets the flag, the quote at 3 only clears it, and the quote at 5
                // closes the string. An escaped backslash clears it too, so a quote after the pair
                // closes.
                if (escaped) {
                    escaped = false;
                    break;
                }
                if (c == u'\\') {
                    escaped = true;
                    break;
                }
            }
            // A doubled quote closes the string and at once opens the next one.
            if (c == quote) {
                if (!close(i + 1))
                    return;
                open(SQLParsingStateUnknown, i + 1);
            }
            break;
        }

        case SQLParsingStateQuotedIdentifier:
            // Nothing escapes inside: "]" always closes, and a doubled "`" closes the
            // name and opens the next, as a doubled quote does with strings.
            if (c == identifierCloser) {
                if (!close(i + 1))
                    return;
                open(SQLParsingStateUnknown, i + 1);
            }
            break;

        case SQLParsingStateVariable:
            // Accepting "@" here keeps a name such as @@x in one token.
            if (isDigit(c) || isLetter(c) || c == u'@' || c == u'_')
                break;
            if (!close(i))
                return;
            openAfterExit(c, n, i);
            break;

        case SQLParsingStateNumeric:
            // Only a lower-case x as the second unit makes the number hexadecimal, and only before
            // a hex digit or at the end of the text. So 0x1F is one token, while 0xg gives the
            // number 0 and the code xg.
            if (c == u'x' && i == tokenStart + 1 && (isDigit(n) || isHexLetter(n) || n == 0)) {
                hex = true;
                break;
            }
            if (isDigit(c) || (hex && isHexLetter(c)))
                break;
            // A dot ends the number too: 1.5 becomes the number 1, the code "." and the number 5.
            if (!close(i))
                return;
            openAfterExit(c, n, i);
            break;
        }
    }

    // Delivers the token still open, so an unterminated string or comment reaches the end of the
    // text. After a token that ended exactly there, the open code is empty and nothing is
    // delivered.
    close(length);
}
