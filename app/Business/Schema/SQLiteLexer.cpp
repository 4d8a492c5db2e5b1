/*
 * Turns SQL text into a flat list of lexemes and answers questions about them, mostly by index.
 * The constructor does all the cutting: the editor's tokenizer separates strings, quoted names,
 * numbers and comments, and lexCode splits the remaining code into words and symbols. Lexemes hold
 * only positions in the stored text, so text, source and nameOf read the characters from m_sql.
 * The static comparison and search functions need no lexer object and fold the case of ASCII
 * letters alone.
 */
#include "SQLiteLexer.h"

#include <QRegularExpression>

#include "SQLMetadataTokenizer.h"
#include "SQLiteWordCharacter.h"

#include <algorithm>

namespace {

bool isLexerBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

char16_t lexerAsciiLower(char16_t u)
{
    return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
}

} // namespace

SQLiteLexer::SQLiteLexer(const QString& sql) : m_sql(sql)
{
    SQLMetadataTokenizerOptions options;
    options.setHashMarksAreComments(false);
    options.setAllowNestedMultilineComments(false);
    options.setSquareBracketsQuoteIdentifiers(true);
    options.setBackquotesQuoteIdentifiers(true);
    SQLMetadataTokenizer tokenizer(m_sql, options);
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool&) {
        const qsizetype start = token.range().location;
        const qsizetype end = token.range().end();
        if (token.isComment())
            return;
        // A doubled quote ends one token and opens the next: "a""b" and `a``b` are one
        // name each, 'it''s' one string. Nothing escapes "]", so [a][b] are two.
        const auto extend = [&](Lexeme::Kind kind, qsizetype from) {
            // Only tokens that touch and open with the same quote are joined: 'it' at 0 to 4 and
            // 's' at 4 to 7 become one string from 0 to 7, while 'a' 'b' with a blank between them
            // stay two.
            if (!m_lexemes.isEmpty() && m_lexemes.last().kind == kind && m_lexemes.last().end == from
                && m_sql.at(m_lexemes.last().start) == m_sql.at(from) && m_sql.at(from) != QLatin1Char('[')) {
                m_lexemes.last().end = end;
                return;
            }
            m_lexemes << Lexeme{kind, from, end};
        };
        switch (token.type()) {
        case SQLParsingStateSingleQuoteString: {
            // The tokenizer reads N'...' as one string; SQLite knows no such string, and
            // the letters before the quote end the name they belong to (n'text' is the
            // name n and the string 'text').
            qsizetype quote = start;
            while (quote < end && m_sql.at(quote) != QLatin1Char('\''))
                ++quote;
            if (quote > start) {
                // When a word ends where this token starts, the letter is the last one of that
                // word, which is lengthened; otherwise lexCode makes the letter a word of its own.
                if (!m_lexemes.isEmpty() && m_lexemes.last().kind == Lexeme::Kind::Word
                    && m_lexemes.last().end == start)
                    m_lexemes.last().end = quote;
                else
                    lexCode(start, quote);
            }
            extend(Lexeme::Kind::String, quote);
            break;
        }
        case SQLParsingStateDoubleQuoteString:
        case SQLParsingStateQuotedIdentifier:
            extend(Lexeme::Kind::Quoted, start);
            break;
        case SQLParsingStateNumeric:
        case SQLParsingStateVariable:
            m_lexemes << Lexeme{Lexeme::Kind::Number, start, end};
            break;
        default:
            lexCode(start, end);
            break;
        }
    });
}

// Symbols are one character long, so a <= b gives the word a, the symbols < and =, and the word b.
// A caller that looks for such an operator has to test two neighbours.
void SQLiteLexer::lexCode(qsizetype start, qsizetype end)
{
    using SQLiteWordCharacter::isWordCharacter;
    qsizetype i = start;
    while (i < end) {
        const QChar c = m_sql.at(i);
        if (isLexerBlank(c)) {
            ++i;
            continue;
        }
        Lexeme lexeme;
        lexeme.start = i;
        if (isWordCharacter(c)) {
            while (i < end && isWordCharacter(m_sql.at(i)))
                ++i;
            lexeme.kind = Lexeme::Kind::Word;
        } else {
            ++i;
            lexeme.kind = Lexeme::Kind::Symbol;
        }
        lexeme.end = i;
        m_lexemes << lexeme;
    }
}

QStringView SQLiteLexer::text(const Lexeme& lexeme) const
{
    return QStringView(m_sql).mid(lexeme.start, lexeme.end - lexeme.start);
}

QString SQLiteLexer::source(qsizetype first, qsizetype last) const
{
    // An index out of range or a reversed pair gives a null string. Otherwise the blanks and
    // comments between the two lexemes are part of the result.
    if (first < 0 || last >= m_lexemes.size() || first > last)
        return QString();
    return m_sql.mid(m_lexemes.at(first).start, m_lexemes.at(last).end - m_lexemes.at(first).start);
}

QString SQLiteLexer::nameOf(const Lexeme& lexeme) const
{
    const QString text = this->text(lexeme).toString();
    if ((lexeme.kind != Lexeme::Kind::Quoted && lexeme.kind != Lexeme::Kind::String) || text.isEmpty())
        return text;
    const QChar open = text.front();
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    QString inner = text.mid(1);
    // A quoted name that the text breaks off has no closing quote, so the last character is cut
    // only when it is one.
    if (inner.endsWith(close))
        inner.chop(1);
    // Brackets have no doubled form to undo. For the other quotes, 'it''s' has become it''s by now
    // and ends as it's.
    if (open != QLatin1Char('['))
        inner.replace(QString(2, open), QString(open));
    return inner;
}

bool SQLiteLexer::isName(const Lexeme& lexeme)
{
    return lexeme.kind == Lexeme::Kind::Word || lexeme.kind == Lexeme::Kind::Quoted;
}

bool SQLiteLexer::isKeyword(const Lexeme& lexeme, std::initializer_list<const char*> words) const
{
    if (lexeme.kind != Lexeme::Kind::Word)
        return false;
    const QStringView written = text(lexeme);
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return sameText(written, QString::fromLatin1(word)); });
}

bool SQLiteLexer::isKeywordAt(qsizetype i, std::initializer_list<const char*> words) const
{
    return i >= 0 && i < m_lexemes.size() && isKeyword(m_lexemes.at(i), words);
}

bool SQLiteLexer::isSymbol(const Lexeme* lexeme, char symbol) const
{
    return lexeme && lexeme->kind == Lexeme::Kind::Symbol && m_sql.at(lexeme->start) == QLatin1Char(symbol);
}

bool SQLiteLexer::isSymbolAt(qsizetype i, char symbol) const
{
    return i >= 0 && i < m_lexemes.size() && isSymbol(&m_lexemes.at(i), symbol);
}

// `open` has to be the index of an opening parenthesis. For the six lexemes of (a(b)) the depth
// goes 1, 2, 1, 0 and the result is 6. Parentheses inside strings and quoted names do not count.
// The result is size() both when the partner is the last lexeme and when there is none.
qsizetype SQLiteLexer::afterParentheses(qsizetype open) const
{
    int depth = 0;
    for (qsizetype i = open; i < m_lexemes.size(); ++i) {
        if (isSymbolAt(i, '('))
            ++depth;
        else if (isSymbolAt(i, ')') && --depth == 0)
            return i + 1;
    }
    return m_lexemes.size();
}

bool SQLiteLexer::sameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lexerAsciiLower(a.at(i).unicode()) != lexerAsciiLower(b.at(i).unicode()))
            return false;
    }
    return true;
}

// Each code unit maps to one, so the length stays the same, and letters outside ASCII such as É
// are left as they are.
QString SQLiteLexer::foldedName(QStringView name)
{
    QString folded = name.toString();
    for (QChar& c : folded)
        c = QChar(lexerAsciiLower(c.unicode()));
    return folded;
}

// Only `text` is folded here, so `folded` must already be in lower case: a capital further on in
// it would never match.
bool SQLiteLexer::containsFolded(QStringView text, QStringView folded)
{
    if (folded.isEmpty())
        return true;
    const char16_t first = folded.front().unicode();
    const char16_t firstUpper = (first >= u'a' && first <= u'z') ? char16_t(first - (u'a' - u'A')) : first;
    // Negative when `text` is the shorter one, and the loop then does not run.
    const qsizetype last = text.size() - folded.size();
    for (qsizetype i = 0; i <= last; ++i) {
        const char16_t c = text[i].unicode();
        if (c != first && c != firstUpper)
            continue;
        qsizetype k = 1;
        while (k < folded.size() && lexerAsciiLower(text[i + k].unicode()) == folded[k].unicode())
            ++k;
        if (k == folded.size())
            return true;
    }
    return false;
}

bool SQLiteLexer::sameTexts(const QStringList& a, const QStringList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QString& x, const QString& y) { return sameText(x, y); });
}

QString SQLiteLexer::caseBlindPattern(QStringView text)
{
    QString pattern;
    pattern.reserve(text.size() * 4);
    // Runs of other characters are escaped whole, so that a surrogate pair stays one.
    qsizetype run = 0;
    // The loop goes one step past the end so that a trailing run is written too. For a.b it writes
    // [aA], then the escaped dot once b is reached, then [bB].
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t lower = i < text.size() ? lexerAsciiLower(text[i].unicode()) : u'\0';
        const bool letter = lower >= u'a' && lower <= u'z';
        if (!letter && i < text.size())
            continue;
        if (run < i)
            pattern += QRegularExpression::escape(text.sliced(run, i - run));
        run = i + 1;
        if (letter) {
            pattern += QLatin1Char('[');
            pattern += QChar(lower);
            pattern += QChar(char16_t(lower - (u'a' - u'A')));
            pattern += QLatin1Char(']');
        }
    }
    return pattern;
}
