#include "SQLTableReferenceRewriter.h"

#include "SQLiteLexer.h"
#include "VTRange.h"

#include <QList>

#include <algorithm>

namespace {

using Lexeme = SQLiteLexer::Lexeme;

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
    const SQLiteLexer lexer(sql);
    QList<Lexeme> lexemes = lexer.lexemes();
    lexemes.erase(std::remove_if(lexemes.begin(), lexemes.end(),
                                 [from](const Lexeme& lexeme) { return lexeme.start < from; }),
                  lexemes.end());

    // A trigger names its table in its head, after the ON that comes before BEGIN.
    bool inTriggerHead = false;
    if (!lexemes.isEmpty() && lexer.isKeyword(lexemes.first(), {"CREATE"})) {
        qsizetype at = 1;
        if (at < lexemes.size() && lexer.isKeyword(lexemes.at(at), {"TEMP", "TEMPORARY"}))
            ++at;
        inTriggerHead = at < lexemes.size() && lexer.isKeyword(lexemes.at(at), {"TRIGGER"});
    }

    // One entry per open parenthesis: whether that level reads a FROM list.
    QList<bool> inFrom{false};
    bool expectTable = false;
    bool afterSchema = false;
    const auto matches = [&](const Lexeme& lexeme) { return SQLiteLexer::sameText(lexer.nameOf(lexeme), tableName); };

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
            if (lexer.isKeyword(lexeme, {"FROM", "JOIN"})) {
                inFrom.last() = true;
                expectTable = true;
                continue;
            }
            if (lexer.isKeyword(lexeme, {"INTO", "UPDATE", "TABLE", "IN"})) {
                expectTable = true;
                continue;
            }
            if (lexer.isKeyword(lexeme, {"ON"})) {
                expectTable = inTriggerHead;
                continue;
            }
            if (!expectTable && lexer.isKeyword(lexeme, {"BEGIN"})) {
                inTriggerHead = false;
                inFrom = {false};
                expectTable = false;
                continue;
            }
            // UPDATE OR IGNORE t, INSERT OR REPLACE INTO t: the table is still to come.
            if (lexer.isKeyword(lexeme, {"OR"}) || (previous && lexer.isKeyword(*previous, {"OR"})
                                                   && lexer.isKeyword(lexeme, ConflictWords))) {
                continue;
            }
            // A join word after a table or its alias; where a table is expected, such a
            // word is the table's name.
            if (!expectTable && lexer.isKeyword(lexeme, JoinWords))
                continue;
            if (!expectTable && lexer.isKeyword(lexeme, ClauseWords)) {
                inFrom.last() = false;
                continue;
            }
            if (expectTable && lexer.isKeyword(lexeme, {"SELECT", "VALUES", "WITH"})) {
                inFrom.last() = false;
                expectTable = false;
                continue;
            }
        }

        if (!SQLiteLexer::isName(lexeme)) {
            expectTable = false;
            afterSchema = false;
            continue;
        }

        const bool dotBefore = lexer.isSymbol(previous, '.');
        const bool dotAfter = lexer.isSymbol(next, '.');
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
    return SQLiteLexer::sameText(a, b);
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
