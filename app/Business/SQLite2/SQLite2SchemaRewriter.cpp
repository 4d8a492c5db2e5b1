/*
 * Turns CREATE statements that SQLite 3 accepts into text SQLite 2 can read, or says why that
 * cannot be done. A statement is first cut into tokens that remember their offsets; a Walker then
 * steps through them, and the clause functions ask it to accept or demand words while it gathers
 * text edits and the first problem met. Only when the walk succeeds are the edits spliced into the
 * statement, so spacing, comments and spelling outside them stay as they were. Tables and indexes
 * are parsed clause by clause, and what is learnt of columns, types and keys goes to the caller;
 * other statements are only checked token by token. The statement and its tokens must outlive the
 * Walker, which refers to both.
 */
#include "SQLite2SchemaRewriter.h"
#include "SQLiteLexer.h"
#include "SQLiteWordCharacter.h"

#include "SQLiteStatementReader.h"
#include "VTFormat.h"

#include <QSet>

#include <vector>

using SQLiteWordCharacter::isWordCharacter;

namespace {

// String is single-quoted text only; QuotedName covers double quotes, brackets and backquotes.
enum class Kind { Word, QuotedName, String, Number, Blob, Variable, Punct };

// The offsets are half-open, [start, end), into the statement, so an edit can replace exactly this
// stretch. The text keeps its quotes: [a b] is stored with its brackets, and dequoted() takes them
// off.
struct Token
{
    Kind kind;
    qsizetype start;
    qsizetype end;
    QString text;
};

bool isDigit(QChar c)
{
    // ASCII digits only; QChar::isDigit would also take the decimal digits of other scripts.
    return c >= u'0' && c <= u'9';
}

// SQLite 3's tokens of `sql`, blanks and comments left out. NO when a token does not end.
bool tokenize(const QString& sql, std::vector<Token>* tokens)
{
    const QStringView text(sql);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (SQLiteStatementReader::isSQLiteSpace(c)) {
            ++i;
            continue;
        }
        const qsizetype quoted = SQLiteStatementReader::skipQuotedOrComment(text, i);
        if (quoted != i) {
            // The first character is enough to tell: of the things skipped here, only comments
            // begin with a minus or a slash. A lone minus or slash is not skipped and ends up as
            // punctuation below.
            const bool comment = c == u'-' || c == u'/';
            if (!comment) {
                // A quote that never closes runs to the end of the text.
                const QChar close = c == u'[' ? u']' : c;
                // The length test keeps a lone quote at the end of the text from counting as its
                // own closing quote: there quoted - i is 1 and text[quoted - 1] is the opening
                // quote itself.
                if (quoted - i < 2 || text[quoted - 1] != close)
                    return false;
                tokens->push_back({c == u'\'' ? Kind::String : Kind::QuotedName, i, quoted, sql.mid(i, quoted - i)});
            }
            i = quoted;
            continue;
        }
        // Must come before the word branch, which would otherwise make x'0A' a word x followed by
        // a string.
        if ((c == u'x' || c == u'X') && i + 1 < n && text[i + 1] == u'\'') {
            const qsizetype close = text.indexOf(u'\'', i + 2);
            if (close < 0)
                return false;
            tokens->push_back({Kind::Blob, i, close + 1, sql.mid(i, close + 1 - i)});
            i = close + 1;
            continue;
        }
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(text[i + 1]))) {
            qsizetype j = i;
            // A sign belongs to the number only straight after an e: 1e-5 is one token, while 1-5
            // gives three. The first character is a digit or a point and matches before the sign
            // test, so text[j - 1] is not read ahead of the token. Letters are taken too, which
            // keeps 0x1F whole for the later tests of the 0x prefix.
            while (j < n && (isWordCharacter(text[j]) || text[j] == u'.'
                             || ((text[j] == u'+' || text[j] == u'-') && (text[j - 1] == u'e' || text[j - 1] == u'E'))))
                ++j;
            tokens->push_back({Kind::Number, i, j, sql.mid(i, j - i)});
            i = j;
            continue;
        }
        // A dollar sign counts as a word character inside a word, but at the front it begins a
        // variable, which the next branch takes.
        if (isWordCharacter(c) && c != u'$') {
            qsizetype j = i;
            while (j < n && isWordCharacter(text[j]))
                ++j;
            tokens->push_back({Kind::Word, i, j, sql.mid(i, j - i)});
            i = j;
            continue;
        }
        if (c == u'?' || c == u':' || c == u'@' || c == u'$') {
            qsizetype j = i + 1;
            while (j < n && isWordCharacter(text[j]))
                ++j;
            tokens->push_back({Kind::Variable, i, j, sql.mid(i, j - i)});
            i = j;
            continue;
        }
        // The first match wins, so the longer operator has to stand before its own beginning: with
        // "->" first, "->>" would be cut into "->" and ">".
        static const char* const pairs[] = {"->>", "->", "||", "<=", ">=", "<>", "!=", "==", "<<", ">>"};
        qsizetype length = 1;
        for (const char* pair : pairs) {
            const QLatin1String p(pair);
            if (text.sliced(i).startsWith(p)) {
                length = p.size();
                break;
            }
        }
        // Whatever no branch above claimed becomes a token of one character, so the loop moves on
        // with any input and the walk can name the character in its message.
        tokens->push_back({Kind::Punct, i, i + length, sql.mid(i, length)});
        i += length;
    }
    return true;
}

// Words that SQLite 2 reserves: they cannot name anything there without quotes.
bool isReservedInSQLite2(const QString& word)
{
    static const QSet<QString> reserved{
        QStringLiteral("ALL"),        QStringLiteral("AND"),       QStringLiteral("AS"),        QStringLiteral("BETWEEN"),
        QStringLiteral("BY"),         QStringLiteral("CASE"),      QStringLiteral("CHECK"),     QStringLiteral("COLLATE"),
        QStringLiteral("COMMIT"),     QStringLiteral("CONSTRAINT"), QStringLiteral("CREATE"),   QStringLiteral("DEFAULT"),
        QStringLiteral("DEFERRABLE"), QStringLiteral("DELETE"),    QStringLiteral("DISTINCT"),  QStringLiteral("DROP"),
        QStringLiteral("ELSE"),       QStringLiteral("EXCEPT"),    QStringLiteral("FOREIGN"),   QStringLiteral("FROM"),
        QStringLiteral("GROUP"),      QStringLiteral("HAVING"),    QStringLiteral("IN"),        QStringLiteral("INDEX"),
        QStringLiteral("INSERT"),     QStringLiteral("INTERSECT"), QStringLiteral("INTO"),      QStringLiteral("IS"),
        QStringLiteral("ISNULL"),     QStringLiteral("JOIN"),      QStringLiteral("LIMIT"),     QStringLiteral("NOT"),
        QStringLiteral("NOTNULL"),    QStringLiteral("NULL"),      QStringLiteral("ON"),        QStringLiteral("OR"),
        QStringLiteral("ORDER"),      QStringLiteral("PRIMARY"),   QStringLiteral("REFERENCES"), QStringLiteral("ROLLBACK"),
        QStringLiteral("SELECT"),     QStringLiteral("SET"),       QStringLiteral("TABLE"),     QStringLiteral("THEN"),
        QStringLiteral("TRANSACTION"), QStringLiteral("UNION"),    QStringLiteral("UNIQUE"),    QStringLiteral("UPDATE"),
        QStringLiteral("USING"),      QStringLiteral("VALUES"),    QStringLiteral("WHEN"),      QStringLiteral("WHERE")};
    // The set holds upper case, hence the conversion: "Order" and "ORDER" are both found.
    return reserved.contains(word.toUpper());
}

QString doubleQuoted(const QString& name)
{
    // A double quote inside the name is doubled, so a"b becomes "a""b" and does not end the name
    // early.
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The name a name token stands for.
QString dequoted(const Token& token)
{
    if (token.kind == Kind::Word)
        return token.text;
    const QChar open = token.text.front();
    // Relies on tokenize having refused quoted tokens shorter than two characters.
    QString inner = token.text.mid(1, token.text.size() - 2);
    // Brackets have no way to escape their closing bracket, so there is nothing to undo. For the
    // other quotes a doubled one stands for one.
    if (open == u'[')
        return inner;
    inner.replace(QString(2, open), QString(open));
    return inner;
}

// Walks a statement's tokens, collecting the changes of its text and the first reason
// SQLite 2 cannot hold it.
class Walker
{
public:
    Walker(const QString& sql, const std::vector<Token>& tokens) : m_sql(sql), m_tokens(tokens) {}

    // A semicolon ends the statement just as running out of tokens does.
    [[nodiscard]] bool atEnd() const { return m_i >= m_tokens.size() || isPunct(";"); }
    // Points into the caller's token list, which does not change during the walk, so the pointer
    // stays good after advance(). Null once the tokens are used up.
    [[nodiscard]] const Token* current() const { return m_i < m_tokens.size() ? &m_tokens[m_i] : nullptr; }
    // Matches bare words only: a column written "check" in quotes is not mistaken for the keyword.
    // `ahead` looks past the current token without moving, for clauses that take two words to
    // recognise.
    [[nodiscard]] bool isWord(const char* word, size_t ahead = 0) const
    {
        const size_t at = m_i + ahead;
        return at < m_tokens.size() && m_tokens[at].kind == Kind::Word
            && m_tokens[at].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    [[nodiscard]] bool isPunct(const char* punct) const
    {
        return m_i < m_tokens.size() && m_tokens[m_i].kind == Kind::Punct && m_tokens[m_i].text == QLatin1String(punct);
    }
    // Moves on only when the word matches and records no problem otherwise, so callers can try one
    // alternative after another. The expect functions are for words that must be there.
    bool acceptWord(const char* word)
    {
        if (!isWord(word))
            return false;
        ++m_i;
        return true;
    }
    bool acceptPunct(const char* punct)
    {
        if (!isPunct(punct))
            return false;
        ++m_i;
        return true;
    }
    // Records the first reason only; always NO, for `return fail(...)`.
    bool fail(const QString& reason)
    {
        // Callers often report again on their way out, when the current token may say less than
        // the first reason did; the later calls then change nothing.
        if (m_problem.isEmpty())
            m_problem = reason;
        return false;
    }
    // SQLite 2 does not know what stands here.
    bool unknown()
    {
        const Token* token = current();
        return fail(token ? vtFormat("SQLite 2 does not know “%@” here", token->text)
                          : QStringLiteral("the statement is incomplete"));
    }
    bool expectWord(const char* word) { return acceptWord(word) || unknown(); }
    bool expectPunct(const char* punct) { return acceptPunct(punct) || unknown(); }

    // A name, in quotes SQLite 2 reads: double quotes for bracketed and backquoted names
    // and for bare words that SQLite 2 reserves.
    bool name(QString* value)
    {
        // Strings are taken as names too and stay in their single quotes. For [my col] the text
        // gets "my col" in double quotes, while `value` receives the bare name for comparing with
        // other names.
        const Token* token = current();
        if (!token || (token->kind != Kind::Word && token->kind != Kind::QuotedName && token->kind != Kind::String))
            return unknown();
        *value = dequoted(*token);
        if ((token->kind == Kind::QuotedName && token->text.front() != u'"')
            || (token->kind == Kind::Word && isReservedInSQLite2(token->text)))
            replace(*token, doubleQuoted(*value));
        ++m_i;
        return true;
    }
    // Skips a parenthesised expression whose opening parenthesis is current.
    bool balanced()
    {
        if (!expectPunct("("))
            return false;
        // Depth starts at 1 for the parenthesis just taken. In (a IN (1, 2)) it goes to 2 at the
        // inner opening, back to 1, and reaches 0 at the last token, which is stepped over before
        // returning. Every token on the way is checked and may add an edit.
        for (int depth = 1; m_i < m_tokens.size(); ++m_i) {
            const Token& token = m_tokens[m_i];
            if (!checkExpressionToken(token))
                return false;
            if (token.kind == Kind::Punct && token.text == QLatin1String("("))
                ++depth;
            else if (token.kind == Kind::Punct && token.text == QLatin1String(")") && --depth == 0) {
                ++m_i;
                return true;
            }
        }
        // The tokens ran out before the parenthesis closed, so the reason recorded is that the
        // statement is incomplete.
        return unknown();
    }
    // Refuses what SQLite 2's expressions cannot hold, and quotes names its way.
    bool checkExpressionToken(const Token& token)
    {
        // Only the token itself is looked at and the position does not move; the caller runs the
        // loop. Since this may add an edit, tokens must be passed in text order and once each.
        static const QSet<QString> unknownWords{QStringLiteral("CAST"),      QStringLiteral("OVER"),
                                                QStringLiteral("WINDOW"),    QStringLiteral("FILTER"),
                                                QStringLiteral("RETURNING"), QStringLiteral("WITH"),
                                                QStringLiteral("NULLS"),     QStringLiteral("MATERIALIZED")};
        switch (token.kind) {
        case Kind::Blob:
        case Kind::Variable:
            return fail(vtFormat("SQLite 2 does not know “%@”", token.text));
        case Kind::Punct:
            // Covers both "->" and "->>".
            if (token.text.startsWith(QLatin1String("->")))
                return fail(vtFormat("SQLite 2 does not know “%@”", token.text));
            return true;
        case Kind::Number:
            if (token.text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                return fail(vtFormat("SQLite 2 does not know “%@”", token.text));
            return true;
        case Kind::Word:
            if (unknownWords.contains(token.text.toUpper()))
                return fail(vtFormat("SQLite 2 does not know “%@”", token.text));
            // Words that SQLite 2 reserves are left bare here, unlike in name(): in an expression
            // AND, IN or NULL are operators and values, not names.
            return true;
        case Kind::QuotedName:
            if (token.text.front() != u'"')
                replace(token, doubleQuoted(dequoted(token)));
            return true;
        case Kind::String:
            return true;
        }
        return true;
    }
    // Edits must be added from left to right and must not overlap, because rewritten() makes a
    // single pass over them.
    void replace(const Token& token, const QString& text) { m_edits.push_back({token.start, token.end, text}); }
    // Leaves tokens first to last (inclusive) out of the text.
    void remove(size_t first, size_t last) { m_edits.push_back({m_tokens[first].start, m_tokens[last].end, QString()}); }
    [[nodiscard]] size_t position() const { return m_i; }
    void advance() { ++m_i; }

    // The text with every change made.
    [[nodiscard]] QString rewritten() const
    {
        QString out;
        qsizetype at = 0;
        // Copies the stretch between the last edit and this one, then the new text. For CREATE
        // TABLE [t] (a) the only edit covers 13 to 16: the first 13 characters are copied, "t"
        // follows in double quotes, and the rest is taken from 16 on.
        for (const Edit& edit : m_edits) {
            out += QStringView(m_sql).sliced(at, edit.start - at);
            out += edit.text;
            at = edit.end;
        }
        out += QStringView(m_sql).sliced(at);
        return out;
    }
    [[nodiscard]] const QString& problem() const { return m_problem; }

private:
    struct Edit
    {
        qsizetype start;
        qsizetype end;
        QString text;
    };
    const QString& m_sql;
    const std::vector<Token>& m_tokens;
    size_t m_i = 0;
    std::vector<Edit> m_edits; // in text order: the walk only moves forward
    QString m_problem;
};

// [ON CONFLICT ROLLBACK|ABORT|FAIL|IGNORE|REPLACE]
bool conflictClause(Walker& w)
{
    // The clause is optional, so its absence is success. Both words are tested before either is
    // taken, which leaves any other ON where it is for the caller.
    if (!w.isWord("ON") || !w.isWord("CONFLICT", 1))
        return true;
    w.advance();
    w.advance();
    for (const char* resolution : {"ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE"}) {
        if (w.acceptWord(resolution))
            return true;
    }
    // Once ON CONFLICT has been taken, a resolution has to follow.
    return w.unknown();
}

// REFERENCES name [(names)] {MATCH name | ON DELETE|UPDATE|INSERT action} [[NOT] DEFERRABLE [INITIALLY ...]]
bool referencesClause(Walker& w)
{
    // The names are not kept, but they still have to go through name(), which puts their quotes
    // right in the text.
    QString ignored;
    if (!w.expectWord("REFERENCES") || !w.name(&ignored))
        return false;
    if (w.acceptPunct("(")) {
        do {
            if (!w.name(&ignored))
                return false;
        } while (w.acceptPunct(","));
        if (!w.expectPunct(")"))
            return false;
    }
    // MATCH and ON clauses may come in any order and number; the first token that starts neither
    // ends the loop.
    while (true) {
        if (w.acceptWord("MATCH")) {
            if (!w.name(&ignored))
                return false;
            continue;
        }
        if (!w.isWord("ON") || !(w.isWord("DELETE", 1) || w.isWord("UPDATE", 1) || w.isWord("INSERT", 1)))
            break;
        // Remembers the ON, so that the whole clause can be cut out if its action turns out to be
        // NO ACTION.
        const size_t first = w.position();
        w.advance();
        w.advance();
        if (w.isWord("NO") && w.isWord("ACTION", 1)) {
            // What no clause says too: SQLite 2 has no words for it.
            w.remove(first, w.position() + 1);
            w.advance();
            w.advance();
        } else if (w.acceptWord("SET")) {
            if (!w.acceptWord("NULL") && !w.acceptWord("DEFAULT"))
                return w.unknown();
        } else if (!w.acceptWord("CASCADE") && !w.acceptWord("RESTRICT")) {
            return w.unknown();
        }
    }
    // Steps over NOT only, and the next test takes DEFERRABLE. A NOT followed by anything else,
    // such as NOT NULL, is left for the column's own constraints.
    if (w.isWord("NOT") && w.isWord("DEFERRABLE", 1)) {
        w.advance();
    }
    if (w.acceptWord("DEFERRABLE") && w.acceptWord("INITIALLY")) {
        if (!w.acceptWord("DEFERRED") && !w.acceptWord("IMMEDIATE"))
            return w.unknown();
    }
    return true;
}

// A column's DEFAULT value: a literal, signed number or bare word, as SQLite 2 takes it.
bool defaultValue(Walker& w)
{
    const Token* token = w.current();
    if (!token)
        return w.unknown();
    // A sign is allowed before a number only. `token` moves on to the number, so the tests below
    // see the value and not its sign.
    if (w.acceptPunct("+") || w.acceptPunct("-")) {
        token = w.current();
        if (!token || token->kind != Kind::Number)
            return w.unknown();
    }
    if (token->kind == Kind::Number) {
        if (token->text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            return w.unknown();
        w.advance();
        return true;
    }
    // Bracketed and backquoted names are not taken as values and fall through to the refusal at
    // the end, as do blobs and expressions in parentheses.
    if (token->kind == Kind::String || (token->kind == Kind::QuotedName && token->text.front() == u'"')) {
        w.advance();
        return true;
    }
    if (token->kind == Kind::Word) {
        // SQLite 2 would keep these words as texts: the time or the truth they name would
        // be lost.
        static const QSet<QString> meaningful{QStringLiteral("CURRENT_TIME"), QStringLiteral("CURRENT_DATE"),
                                              QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("TRUE"),
                                              QStringLiteral("FALSE")};
        // NULL is reserved too but is a proper default, so it is let through by name.
        if (meaningful.contains(token->text.toUpper()) || (isReservedInSQLite2(token->text) && !w.isWord("NULL")))
            return w.unknown();
        w.advance();
        return true;
    }
    return w.unknown();
}

} // namespace

// The position of the first column with that name, or -1 when there is none; rewriteTable takes -1
// to mean that the key is not the rowid.
int SQLite2SchemaRewriter::Table::columnIndex(const QString& column) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (SQLiteLexer::sameText(columns[i], column))
            return int(i);
    }
    return -1;
}

// Parses the whole statement rather than searching it, so that anything SQLite 2 would not read is
// met and named. `table` is cleared first and filled along the way: after a failure it may hold
// some columns, and its sql is still unset.
bool SQLite2SchemaRewriter::rewriteTable(const QString& sql, const QString& tableName, Table* table, QString* problem)
{
    *table = Table();
    std::vector<Token> tokens;
    const bool tokenized = tokenize(sql, &tokens);
    Walker w(sql, tokens);
    QString name;
    // Builds the message from the walker's first problem. With none recorded, as when tokenize
    // fails, it says that the text cannot be read.
    const auto failed = [&] {
        const QString what = w.problem().isEmpty() ? QStringLiteral("its text cannot be read") : w.problem();
        *problem = vtFormat("The table “%@” cannot be written to an SQLite 2 file: %@.", tableName, what);
        return false;
    };
    if (!tokenized)
        return failed();
    if (!w.expectWord("CREATE"))
        return failed();
    if (!w.acceptWord("TEMP"))
        w.acceptWord("TEMPORARY");
    if (!w.expectWord("TABLE"))
        return failed();
    // IF NOT EXISTS is refused. The comma operator makes unknown() record the reason before
    // failed() puts it into the message; the same form is used throughout.
    if (w.isWord("IF"))
        return w.unknown(), failed();
    if (!w.name(&name))
        return failed();
    table->name = name;
    if (w.isPunct("."))
        return w.fail(QStringLiteral("SQLite 2 does not know names of attached databases")), failed();
    // CREATE TABLE ... AS SELECT stops here as well, since no list of columns follows the name.
    if (!w.expectPunct("("))
        return failed();

    // Gathers keys given on columns and keys given as table constraints alike, so that a second
    // one is noticed at the end wherever it stands.
    QList<QStringList> primaryKeys;
    bool definingColumns = true;
    // Columns, then table constraints (their commas may be left out).
    while (true) {
        // Quoted names do not match these words, so a column called "check" in quotes is still
        // read as a column.
        const bool tableConstraint = w.isWord("CONSTRAINT") || w.isWord("PRIMARY") || w.isWord("UNIQUE")
            || w.isWord("CHECK") || w.isWord("FOREIGN");
        if (definingColumns && !tableConstraint) {
            QString column;
            if (!w.name(&column))
                return failed();
            // Taken before the append, so it is the index of the column being read.
            const int columnIndex = int(table->columns.size());
            table->columns.append(column);
            // The type: words up to the first constraint, then an optional (size[, size]).
            static const QSet<QString> constraintWords{
                QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"), QStringLiteral("NOT"),
                QStringLiteral("NULL"),       QStringLiteral("UNIQUE"),  QStringLiteral("CHECK"),
                QStringLiteral("DEFAULT"),    QStringLiteral("COLLATE"), QStringLiteral("REFERENCES"),
                QStringLiteral("GENERATED"),  QStringLiteral("AS"),      QStringLiteral("DEFERRABLE")};
            QString type;
            while (const Token* token = w.current()) {
                // Tested before the reserved words below, because several of these are reserved as
                // well: otherwise the NOT in "a NOT NULL" would be refused as part of a type.
                if (token->kind == Kind::Word && constraintWords.contains(token->text.toUpper()))
                    break;
                if (token->kind != Kind::Word && token->kind != Kind::String && token->kind != Kind::QuotedName)
                    break;
                if (token->kind == Kind::Word && isReservedInSQLite2(token->text))
                    return w.unknown(), failed();
                // The words are joined without blanks, so DOUBLE PRECISION is noted as
                // DOUBLEPRECISION. This shapes only the type reported in `table`; the statement's
                // text keeps its spacing.
                type += token->text;
                w.advance();
            }
            if (!type.isEmpty() && w.acceptPunct("(")) {
                type += QLatin1Char('(');
                // One or two sizes, each with an optional sign. For (10, 2) the first pass takes
                // 10 and the comma, the second takes 2 and leaves the loop, giving (10,2).
                for (int count = 0; count < 2; ++count) {
                    if (w.acceptPunct("+"))
                        type += QLatin1Char('+');
                    else if (w.acceptPunct("-"))
                        type += QLatin1Char('-');
                    const Token* size = w.current();
                    // Whole decimal numbers only: 1.5 and 0x10 are number tokens too, but fail the
                    // digit test.
                    if (!size || size->kind != Kind::Number || !std::all_of(size->text.cbegin(), size->text.cend(), isDigit))
                        return w.unknown(), failed();
                    type += size->text;
                    w.advance();
                    if (count == 0 && w.acceptPunct(","))
                        type += QLatin1Char(',');
                    else
                        break;
                }
                if (!w.expectPunct(")"))
                    return failed();
                type += QLatin1Char(')');
            }
            // Added for each column even when empty, so that types[i] belongs to columns[i]; the
            // PRIMARY KEY constraint below looks types up by column index.
            table->types.append(type);
            // Constraints of the column.
            while (true) {
                if (w.acceptWord("CONSTRAINT")) {
                    QString ignored;
                    if (!w.name(&ignored))
                        return failed();
                    // The name and the constraint it belongs to are read in separate passes.
                    continue;
                }
                if (w.acceptWord("DEFAULT")) {
                    if (!defaultValue(w))
                        return failed();
                } else if (w.acceptWord("NULL")) {
                    if (!conflictClause(w))
                        return failed();
                } else if (w.isWord("NOT") && w.isWord("NULL", 1)) {
                    w.advance();
                    w.advance();
                    if (!conflictClause(w))
                        return failed();
                } else if (w.acceptWord("PRIMARY")) {
                    if (!w.expectWord("KEY"))
                        return failed();
                    if (!w.acceptWord("ASC"))
                        w.acceptWord("DESC");
                    if (!conflictClause(w))
                        return failed();
                    if (w.isWord("AUTOINCREMENT"))
                        return w.unknown(), failed();
                    primaryKeys.append(QStringList{column});
                    // Only the exact type INTEGER makes the key the rowid itself, which needs no
                    // index. INT or INTEGER(10) gives an ordinary key with an automatic index.
                    if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                        table->rowidColumn = columnIndex;
                    else
                        table->automaticIndexes.append(QStringList{column});
                } else if (w.acceptWord("UNIQUE")) {
                    if (!conflictClause(w))
                        return failed();
                    table->automaticIndexes.append(QStringList{column});
                } else if (w.isWord("CHECK")) {
                    w.advance();
                    if (!w.balanced() || !conflictClause(w))
                        return failed();
                } else if (w.isWord("REFERENCES")) {
                    if (!referencesClause(w))
                        return failed();
                } else if (w.isWord("NOT") && w.isWord("DEFERRABLE", 1)) {
                    w.advance();
                } else if (w.acceptWord("DEFERRABLE")) {
                    if (w.acceptWord("INITIALLY") && !w.acceptWord("DEFERRED") && !w.acceptWord("IMMEDIATE"))
                        return w.unknown(), failed();
                } else {
                    // Ends the column. COLLATE, GENERATED and AS stop the type above but have no
                    // branch here, so they are still current when the separator is looked for, and
                    // are refused there by name.
                    break;
                }
            }
        } else {
            // From here on there is no way back to columns: a later item that is not a constraint
            // is refused.
            definingColumns = false;
            if (w.acceptWord("CONSTRAINT")) {
                QString ignored;
                if (!w.name(&ignored))
                    return failed();
                // Skips the test for a separator, since the constraint that was just named has yet
                // to be read.
                continue;
            }
            const bool primary = w.isWord("PRIMARY");
            if (primary || w.isWord("UNIQUE")) {
                w.advance();
                if (primary && !w.expectWord("KEY"))
                    return failed();
                if (!w.expectPunct("("))
                    return failed();
                QStringList columns;
                do {
                    QString column;
                    if (!w.name(&column))
                        return failed();
                    columns.append(column);
                    if (!w.acceptWord("ASC"))
                        w.acceptWord("DESC");
                } while (w.acceptPunct(","));
                if (!w.expectPunct(")") || !conflictClause(w))
                    return failed();
                if (!primary) {
                    table->automaticIndexes.append(columns);
                } else {
                    primaryKeys.append(columns);
                    // A key of several columns cannot be the rowid, nor can one whose column is
                    // not found. In (a INTEGER, b, PRIMARY KEY (a)) `only` is 0 and the rowid
                    // column becomes 0; with PRIMARY KEY (a, b) it is -1 and an automatic index on
                    // both is noted.
                    const int only = columns.size() == 1 ? table->columnIndex(columns.front()) : -1;
                    if (only >= 0 && table->types.value(only).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                        table->rowidColumn = only;
                    else
                        table->automaticIndexes.append(columns);
                }
            } else if (w.acceptWord("CHECK")) {
                if (!w.balanced() || !conflictClause(w))
                    return failed();
            } else if (w.acceptWord("FOREIGN")) {
                QString ignored;
                if (!w.expectWord("KEY") || !w.expectPunct("("))
                    return failed();
                do {
                    if (!w.name(&ignored))
                        return failed();
                } while (w.acceptPunct(","));
                if (!w.expectPunct(")") || !referencesClause(w))
                    return failed();
            } else {
                return w.unknown(), failed();
            }
        }
        if (w.acceptPunct(","))
            continue;
        if (w.acceptPunct(")"))
            break;
        // Without a comma the loop goes on only from one table constraint to the next. After a
        // column, anything but a comma or the closing parenthesis is an error.
        if (definingColumns || !(w.isWord("CONSTRAINT") || w.isWord("PRIMARY") || w.isWord("UNIQUE")
                                 || w.isWord("CHECK") || w.isWord("FOREIGN")))
            return w.unknown(), failed();
    }
    // WITHOUT ROWID, STRICT and whatever else may follow: SQLite 2 has none of it.
    if (!w.atEnd())
        return w.unknown(), failed();
    if (primaryKeys.size() > 1)
        return w.fail(QStringLiteral("it has more than one primary key")), failed();
    // Set last, when nothing can fail any more.
    table->sql = w.rewritten();
    return true;
}

// Fills `index` with the bare names of the index, its table and its columns, and with the
// rewritten text. As in rewriteTable, it is cleared first and its sql is set only on success.
bool SQLite2SchemaRewriter::rewriteIndex(const QString& sql, const QString& indexName, Index* index, QString* problem)
{
    *index = Index();
    std::vector<Token> tokens;
    const bool tokenized = tokenize(sql, &tokens);
    Walker w(sql, tokens);
    const auto failed = [&] {
        const QString what = w.problem().isEmpty() ? QStringLiteral("its text cannot be read") : w.problem();
        *problem = vtFormat("The index “%@” cannot be written to an SQLite 2 file: %@.", indexName, what);
        return false;
    };
    if (!tokenized || !w.expectWord("CREATE"))
        return failed();
    w.acceptWord("UNIQUE");
    if (!w.expectWord("INDEX"))
        return failed();
    if (w.isWord("IF"))
        return w.unknown(), failed();
    if (!w.name(&index->name))
        return failed();
    if (w.isPunct("."))
        return w.fail(QStringLiteral("SQLite 2 does not know names of attached databases")), failed();
    if (!w.expectWord("ON") || !w.name(&index->table) || !w.expectPunct("("))
        return failed();
    do {
        const Token* token = w.current();
        // An expression is not a column.
        if (token && token->kind == Kind::Word && w.position() + 1 < tokens.size()
            && tokens[w.position() + 1].kind == Kind::Punct && tokens[w.position() + 1].text == QLatin1String("("))
            return w.unknown(), failed();
        QString column;
        if (!w.name(&column))
            return failed();
        index->columns.append(column);
        // The direction stays in the text but is not noted in the list of columns.
        if (!w.acceptWord("ASC"))
            w.acceptWord("DESC");
    } while (w.acceptPunct(","));
    // COLLATE, WHERE (a partial index) and the rest: SQLite 2 has none of it.
    if (!w.expectPunct(")") || !w.atEnd())
        return w.unknown(), failed();
    index->sql = w.rewritten();
    return true;
}

// Does not parse the statement's grammar: beyond the start of a view, each token is only tested
// for what SQLite 2 cannot hold. `rewritten` is left untouched on failure.
bool SQLite2SchemaRewriter::rewriteOther(const QString& sql, const QString& name, QString* rewritten, QString* problem)
{
    std::vector<Token> tokens;
    const bool tokenized = tokenize(sql, &tokens);
    Walker w(sql, tokens);
    bool held = tokenized;
    // A view's list of column names came with SQLite 3.9.
    if (held && w.acceptWord("CREATE") && (w.acceptWord("TEMP") || w.acceptWord("TEMPORARY") || true)
        && w.acceptWord("VIEW")) {
        QString ignored;
        held = w.name(&ignored) && (!w.isPunct("(") || w.unknown());
    }
    // Starts after what was already taken, so that a bracketed view name, which name() has edited,
    // does not get a second edit over the same text. Semicolons do not stop it, because the
    // statements in a trigger's body end with them.
    for (size_t i = w.position(); held && i < tokens.size(); ++i)
        held = w.checkExpressionToken(tokens[i]);
    if (!held) {
        *problem = vtFormat("“%@” cannot be written to an SQLite 2 file: %@.", name,
                            w.problem().isEmpty() ? QStringLiteral("its text cannot be read") : w.problem());
        return false;
    }
    *rewritten = w.rewritten();
    return true;
}
