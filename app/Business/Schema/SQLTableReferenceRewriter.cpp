#include "SQLTableReferenceRewriter.h"

#include "SQLMetadataTokenizer.h"
#include "SQLiteWordCharacter.h"
#include "VTRange.h"

#include <QList>

#include <algorithm>

using SQLiteWordCharacter::isWordCharacter;

namespace {

// One unit of SQL as SQLite reads it; blanks and comments are not units.
struct Lexeme
{
    enum class Kind { Word, Quoted, String, Number, Symbol };
    Kind kind = Kind::Symbol;
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

char16_t asciiLower(char16_t u)
{
    return (u >= u'A' && u <= u'Z') ? char16_t(u + (u'a' - u'A')) : u;
}

bool sameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a.at(i).unicode()) != asciiLower(b.at(i).unicode()))
            return false;
    }
    return true;
}

void lexCode(const QString& sql, qsizetype start, qsizetype end, QList<Lexeme>& lexemes)
{
    qsizetype i = start;
    while (i < end) {
        const QChar c = sql.at(i);
        if (isBlank(c)) {
            ++i;
            continue;
        }
        Lexeme lexeme;
        lexeme.start = i;
        if (isWordCharacter(c)) {
            while (i < end && isWordCharacter(sql.at(i)))
                ++i;
            lexeme.kind = Lexeme::Kind::Word;
        } else {
            ++i;
            lexeme.kind = Lexeme::Kind::Symbol;
        }
        lexeme.end = i;
        lexemes << lexeme;
    }
}

QList<Lexeme> lex(const QString& sql)
{
    // SQLite's own dialect: no "#" comments, block comments that do not nest, and
    // [name] and `name` as quoted names.
    SQLMetadataTokenizerOptions options;
    options.setHashMarksAreComments(false);
    options.setAllowNestedMultilineComments(false);
    options.setSquareBracketsQuoteIdentifiers(true);
    options.setBackquotesQuoteIdentifiers(true);
    SQLMetadataTokenizer tokenizer(sql, options);
    QList<Lexeme> lexemes;
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool&) {
        const qsizetype start = token.range().location;
        const qsizetype end = token.range().end();
        if (token.isComment())
            return;
        // A doubled quote ends one token and opens the next: "a""b" and `a``b` are one
        // name each. Nothing escapes "]", so [a][b] are two.
        const auto extend = [&](Lexeme::Kind kind) {
            if (!lexemes.isEmpty() && lexemes.last().kind == kind && lexemes.last().end == start
                && sql.at(lexemes.last().start) == sql.at(start) && sql.at(start) != QLatin1Char('[')) {
                lexemes.last().end = end;
                return;
            }
            lexemes << Lexeme{kind, start, end};
        };
        switch (token.type()) {
        case SQLParsingStateSingleQuoteString:
            extend(Lexeme::Kind::String);
            break;
        case SQLParsingStateDoubleQuoteString:
        case SQLParsingStateQuotedIdentifier:
            extend(Lexeme::Kind::Quoted);
            break;
        case SQLParsingStateNumeric:
        case SQLParsingStateVariable:
            lexemes << Lexeme{Lexeme::Kind::Number, start, end};
            break;
        default:
            lexCode(sql, start, end, lexemes);
            break;
        }
    });
    return lexemes;
}

// The name a word or a quoted identifier stands for.
QString nameOf(const QString& sql, const Lexeme& lexeme)
{
    const QString text = sql.mid(lexeme.start, lexeme.end - lexeme.start);
    if (lexeme.kind != Lexeme::Kind::Quoted || text.isEmpty())
        return text;
    const QChar open = text.front();
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    QString inner = text.mid(1);
    if (inner.endsWith(close))
        inner.chop(1);
    if (open != QLatin1Char('['))
        inner.replace(QString(2, open), QString(open));
    return inner;
}

bool isName(const Lexeme& lexeme)
{
    return lexeme.kind == Lexeme::Kind::Word || lexeme.kind == Lexeme::Kind::Quoted;
}

bool isKeyword(const QString& sql, const Lexeme& lexeme, std::initializer_list<const char*> words)
{
    if (lexeme.kind != Lexeme::Kind::Word)
        return false;
    const QStringView text = QStringView(sql).mid(lexeme.start, lexeme.end - lexeme.start);
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return sameText(text, QString::fromLatin1(word)); });
}

bool isSymbol(const QString& sql, const Lexeme* lexeme, char symbol)
{
    return lexeme && lexeme->kind == Lexeme::Kind::Symbol && sql.at(lexeme->start) == QLatin1Char(symbol);
}

// Keywords after which a FROM list is over. ON and USING are not among them: a comma
// after a join's condition still adds a table to the list.
const std::initializer_list<const char*> ClauseWords{
    "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "WINDOW", "UNION", "EXCEPT", "INTERSECT", "SELECT", "VALUES",
    "SET", "RETURNING", "END", "WHEN", "THEN", "DO"};
const std::initializer_list<const char*> JoinWords{"NATURAL", "LEFT", "RIGHT", "FULL", "INNER", "OUTER", "CROSS"};
const std::initializer_list<const char*> ConflictWords{"ROLLBACK", "ABORT", "REPLACE", "FAIL", "IGNORE"};


QList<VTRange> references(const QString& sql, const QString& tableName, qsizetype from)
{
    QList<VTRange> found;
    if (tableName.isEmpty())
        return found;
    QList<Lexeme> lexemes = lex(sql);
    lexemes.erase(std::remove_if(lexemes.begin(), lexemes.end(),
                                 [from](const Lexeme& lexeme) { return lexeme.start < from; }),
                  lexemes.end());

    // A trigger names its table in its head, after the ON that comes before BEGIN.
    bool inTriggerHead = false;
    if (!lexemes.isEmpty() && isKeyword(sql, lexemes.first(), {"CREATE"})) {
        qsizetype at = 1;
        if (at < lexemes.size() && isKeyword(sql, lexemes.at(at), {"TEMP", "TEMPORARY"}))
            ++at;
        inTriggerHead = at < lexemes.size() && isKeyword(sql, lexemes.at(at), {"TRIGGER"});
    }

    // One entry per open parenthesis: whether that level reads a FROM list.
    QList<bool> inFrom{false};
    bool expectTable = false;
    bool afterSchema = false;
    const auto matches = [&](const Lexeme& lexeme) { return sameText(nameOf(sql, lexeme), tableName); };

    for (qsizetype i = 0; i < lexemes.size(); ++i) {
        const Lexeme& lexeme = lexemes.at(i);
        const Lexeme* previous = i > 0 ? &lexemes.at(i - 1) : nullptr;
        const Lexeme* next = i + 1 < lexemes.size() ? &lexemes.at(i + 1) : nullptr;

        if (lexeme.kind == Lexeme::Kind::Symbol) {
            const QChar c = sql.at(lexeme.start);
            if (c == QLatin1Char('(')) {
                // "FROM (a JOIN b)" and "FROM (SELECT ...)" open a level that reads tables.
                const bool tables = expectTable && inFrom.last();
                inFrom << tables;
                expectTable = tables;
            } else if (c == QLatin1Char(')')) {
                if (inFrom.size() > 1)
                    inFrom.removeLast();
                expectTable = false;
            } else if (c == QLatin1Char(',')) {
                expectTable = inFrom.last();
            } else if (c == QLatin1Char(';')) {
                inFrom = {false};
                expectTable = false;
            } else if (c != QLatin1Char('.')) {
                expectTable = false;
                afterSchema = false;
            }
            continue;
        }

        if (lexeme.kind == Lexeme::Kind::Word) {
            if (isKeyword(sql, lexeme, {"FROM", "JOIN"})) {
                inFrom.last() = true;
                expectTable = true;
                continue;
            }
            if (isKeyword(sql, lexeme, {"INTO", "UPDATE", "TABLE", "IN"})) {
                expectTable = true;
                continue;
            }
            if (isKeyword(sql, lexeme, {"ON"})) {
                expectTable = inTriggerHead;
                continue;
            }
            if (!expectTable && isKeyword(sql, lexeme, {"BEGIN"})) {
                inTriggerHead = false;
                inFrom = {false};
                expectTable = false;
                continue;
            }
            // UPDATE OR IGNORE t, INSERT OR REPLACE INTO t: the table is still to come.
            if (isKeyword(sql, lexeme, {"OR"}) || (previous && isKeyword(sql, *previous, {"OR"})
                                                   && isKeyword(sql, lexeme, ConflictWords))) {
                continue;
            }
            // A join word after a table or its alias; where a table is expected, such a
            // word is the table's name.
            if (!expectTable && isKeyword(sql, lexeme, JoinWords))
                continue;
            if (!expectTable && isKeyword(sql, lexeme, ClauseWords)) {
                inFrom.last() = false;
                continue;
            }
            if (expectTable && isKeyword(sql, lexeme, {"SELECT", "VALUES", "WITH"})) {
                inFrom.last() = false;
                expectTable = false;
                continue;
            }
        }

        if (!isName(lexeme)) {
            expectTable = false;
            afterSchema = false;
            continue;
        }

        const bool dotBefore = isSymbol(sql, previous, '.');
        const bool dotAfter = isSymbol(sql, next, '.');
        if (dotAfter && expectTable && !afterSchema) {
            // main.actor: the schema's name, the table's comes after the dot.
            afterSchema = true;
            continue;
        }
        if (dotBefore && dotAfter) {
            // main.actor.id: the middle name is a table.
            if (matches(lexeme))
                found << VTRange(lexeme.start, lexeme.end - lexeme.start);
            continue;
        }
        if (dotBefore && !afterSchema) {
            // The column of a qualified name (a.actor).
            expectTable = false;
            continue;
        }
        if ((expectTable || dotAfter) && matches(lexeme))
            found << VTRange(lexeme.start, lexeme.end - lexeme.start);
        expectTable = false;
        afterSchema = false;
    }
    return found;
}

} // namespace

bool SQLTableReferenceRewriter::sameName(const QString& a, const QString& b)
{
    return sameText(a, b);
}

QString SQLTableReferenceRewriter::replaceReferences(const QString& sql, const QString& tableName,
                                                     const QString& replacement, qsizetype from)
{
    QString result = sql;
    const QList<VTRange> ranges = references(sql, tableName, from);
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it)
        result.replace(it->location, it->length, replacement);
    return result;
}
