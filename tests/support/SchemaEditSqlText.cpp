/*
 * Splits SQL into tokens and builds on them the name rules and the normal form used for comparing
 * texts. tokens() drops spaces and comments but keeps each token's offsets, so a caller can cut
 * the original text at token borders; normalized() turns the tokens into a string where a prefix
 * tells names (n:), strings (s:) and blobs (x:) apart. Names are compared through folded(). The
 * functions share no state, and unfinished SQL raises no error: an unclosed quote, comment or
 * group simply reaches to the end.
 */
#include "SchemaEditSqlText.h"

#include <QStringList>

namespace SchemaEditOracle {

bool SqlToken::is(const char* keyword) const
{
    // A quoted "check" is a name and fails here, so a column of that name is not taken for the
    // start of a clause.
    return kind == Kind::Word && value.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

static bool isSqlWordChar(QChar c)
{
    // SQLite counts every non-ASCII character as part of a word, whether it is a letter or not.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

QList<SqlToken> SchemaEditSqlText::tokens(const QString& sql)
{
    QList<SqlToken> out;
    const int n = int(sql.size());
    int i = 0;
    // Reads a quoted run closed by `close`, where a doubled `close` stands for one.
    auto quotedRun = [&](QChar close, bool doubling, QString& value) {
        ++i;
        while (i < n) {
            if (sql[i] == close) {
                // 'it''s' gives it's. Without doubling the first closing character ends the run,
                // as in [x] and X'..', which have no escape.
                if (doubling && i + 1 < n && sql[i + 1] == close) {
                    value += close;
                    i += 2;
                    continue;
                }
                ++i;
                return;
            }
            value += sql[i++];
        }
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int close = int(sql.indexOf(QLatin1String("*/"), i + 2));
            // SQLite too lets an unclosed comment run to the end of the text.
            i = close < 0 ? n : close + 2;
            continue;
        }
        SqlToken t;
        t.begin = i;
        if (c == u'\'') {
            t.kind = SqlToken::Kind::String;
            quotedRun(u'\'', true, t.value);
        } else if (c == u'"' || c == u'`') {
            t.kind = SqlToken::Kind::Quoted;
            quotedRun(c, true, t.value);
        } else if (c == u'[') {
            t.kind = SqlToken::Kind::Quoted;
            quotedRun(u']', false, t.value);
        } else if ((c == u'x' || c == u'X') && i + 1 < n && sql[i + 1] == u'\'') {
            // This branch has to come before the one for words, or the x would become a word
            // followed by a string. The digits are put in upper case because x'ab' and X'AB' are
            // the same blob.
            t.kind = SqlToken::Kind::Blob;
            ++i;
            quotedRun(u'\'', false, t.value);
            t.value = t.value.toUpper();
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            t.kind = SqlToken::Kind::Number;
            while (i < n) {
                const QChar d = sql[i];
                // A sign belongs to the number only right after an exponent's e: 1e-5 is one
                // token, 1-5 three. In 0xE+1 the E is a hex digit, so the number ends before the
                // plus. Looking at i - 1 is in range because the first character, a digit or a
                // dot, never gets into this branch.
                if ((d == u'+' || d == u'-') && (sql[i - 1] == u'e' || sql[i - 1] == u'E')
                    && !t.value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
                    t.value += d;
                    ++i;
                } else if (d.isLetterOrNumber() || d == u'.' || d == u'_') {
                    t.value += d;
                    ++i;
                } else {
                    break;
                }
            }
        } else if (c == u'?' || c == u':' || c == u'@' || (c == u'$' && i + 1 < n && isSqlWordChar(sql[i + 1]))) {
            t.kind = SqlToken::Kind::Variable;
            t.value += c;
            ++i;
            while (i < n && isSqlWordChar(sql[i]))
                t.value += sql[i++];
        } else if (isSqlWordChar(c)) {
            t.kind = SqlToken::Kind::Word;
            while (i < n && isSqlWordChar(sql[i]))
                t.value += sql[i++];
        } else {
            t.kind = SqlToken::Kind::Punct;
            // The first match wins, so ->> has to stand before ->, its own beginning.
            static const char* const longOperators[] = {"->>", "||", "<<", ">>", "<=", ">=", "==", "!=", "<>", "->"};
            t.value = c;
            for (const char* op : longOperators) {
                const QLatin1String text(op);
                if (QStringView(sql).mid(i).startsWith(text)) {
                    t.value = text;
                    break;
                }
            }
            i += int(t.value.size());
        }
        // The end is exclusive. Lengths must be taken from the offsets and not from the value,
        // which has lost its quotes and doubled characters.
        t.end = i;
        out.append(t);
    }
    return out;
}

QString SchemaEditSqlText::folded(const QString& name)
{
    QString out = name;
    // Unicode lower-casing would be wrong here: SQLite keeps É and é apart, so two columns may
    // differ by that letter alone.
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

bool SchemaEditSqlText::canBeBare(const QString& name)
{
    // A false answer costs only a pair of quotes, since quoted() then falls back to double quotes;
    // a wrong true would give SQL that does not parse.
    if (name.isEmpty() || name[0].isDigit())
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_') || c.unicode() >= 0x80)
            return false;
    // The words of SQLite that cannot stand for a name unquoted, as far as the generator's
    // names reach.
    static const QStringList reserved = {"select", "from", "where", "order", "group", "table", "index",
                                         "default", "check", "references", "primary", "unique", "on",
                                         "as", "not", "null", "and", "or", "in", "is", "values", "set"};
    return !reserved.contains(folded(name));
}

QString SchemaEditSqlText::quoted(const QString& name, Quoting quoting)
{
    auto doubled = [&](QChar q) {
        QString body = name;
        body.replace(q, QString(2, q));
        return q + body + q;
    };
    // Leaving the switch means double quotes, which can hold any name by doubling. Brackets have
    // no escape, so a]b ends up as "a]b".
    switch (quoting) {
    case Quoting::Bare:
        if (canBeBare(name))
            return name;
        break;
    case Quoting::Bracket:
        if (!name.contains(u']'))
            return u'[' + name + u']';
        break;
    case Quoting::Backtick:
        return doubled(u'`');
    case Quoting::String:
        return doubled(u'\'');
    case Quoting::Double:
        break;
    }
    return doubled(u'"');
}

QString SchemaEditSqlText::recased(const QString& name, quint32 pattern)
{
    QString out = name;
    int bit = 0;
    for (QChar& c : out) {
        if (c.unicode() >= 0x80 || !c.isLetter())
            continue;
        // Only ASCII letters use up a bit: pattern 5 (binary 101) turns ab_c into Ab_C. Beyond 32
        // letters the bits are used again from the first.
        if (pattern & (1u << (bit++ % 32)))
            c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return out;
}

// Callers step over the group with the result plus one, so an unclosed group takes them past
// size(); they have to test or clamp the index before using it.
int SchemaEditSqlText::closingParen(const QList<SqlToken>& tokens, int open)
{
    int depth = 0;
    for (int i = open; i < tokens.size(); ++i) {
        if (tokens[i].isPunct("("))
            ++depth;
        else if (tokens[i].isPunct(")") && --depth == 0)
            return i;
    }
    return int(tokens.size());
}

bool SchemaEditSqlText::mentions(const QList<SqlToken>& tokens, int from, int to, const QString& name)
{
    // Any name token of that spelling counts, be it a function, a type or another table's column.
    // Strings do not.
    for (int i = from; i < to && i < tokens.size(); ++i)
        if (tokens[i].isName() && sameName(tokens[i].value, name))
            return true;
    return false;
}

QString SchemaEditSqlText::normalized(const QString& sql, const QString& maskTable)
{
    const QList<SqlToken> t = tokens(sql);
    QStringList out;
    // The ON clause that names the table of a CREATE INDEX or CREATE TRIGGER: its first ON
    // at depth 0 (before BEGIN).
    bool headerOn = false;
    // The word sits near the start even with UNIQUE or TEMP before it, and a quoted table name
    // "index" does not match.
    if (!t.isEmpty() && t[0].is("CREATE"))
        for (int k = 1; k < t.size() && k < 6; ++k)
            if (t[k].is("INDEX") || t[k].is("TRIGGER"))
                headerOn = true;
    int depth = 0;
    for (int i = 0; i < t.size(); ++i) {
        const SqlToken& tok = t[i];
        // Steps over two tokens here and the third by the loop's own increment. The check of the
        // word before keeps an IF elsewhere in the text untouched.
        if (tok.is("IF") && i + 2 < t.size() && t[i + 1].is("NOT") && t[i + 2].is("EXISTS") && i > 0
            && (t[i - 1].is("TABLE") || t[i - 1].is("INDEX") || t[i - 1].is("VIEW") || t[i - 1].is("TRIGGER"))) {
            i += 2;
            continue;
        }
        // Skipped only with the dot after it, so an object that is itself called main keeps its
        // name.
        if (tok.isName() && folded(tok.value) == QLatin1String("main") && i + 1 < t.size() && t[i + 1].isPunct(".")) {
            ++i;
            continue;
        }
        if (tok.isPunct("("))
            ++depth;
        if (tok.isPunct(")"))
            --depth;
        const SqlToken* before = i > 0 ? &t[i - 1] : nullptr;
        if (headerOn && depth == 0 && tok.is("ON")) {
            headerOn = false;
            out << QStringLiteral("on");
            // The target is read as a name whatever its quoting, because SQLite takes a string
            // here as well: ON main.'T' gives "on n:t". Clearing headerOn first leaves the ON of
            // joins in a trigger's body to the general case.
            int k = i + 1;
            if (k + 2 < t.size() && t[k + 1].isPunct(".") && folded(t[k].value) == QLatin1String("main"))
                k += 2;
            if (k < t.size()) {
                const QString target = folded(t[k].value);
                out << (!maskTable.isEmpty() && target == maskTable ? QStringLiteral("n:@table") : "n:" + target);
            }
            i = k;
            continue;
        }
        switch (tok.kind) {
        case SqlToken::Kind::Word:
            // Keywords and names share one prefix because the tokenizer cannot tell them apart,
            // and a bare name must equal its quoted form.
            out << (tok.is("TEMPORARY") ? QStringLiteral("n:temp") : "n:" + folded(tok.value));
            break;
        case SqlToken::Kind::Quoted:
            out << "n:" + folded(tok.value);
            break;
        case SqlToken::Kind::String:
            // After these words SQLite reads a string as a table's name, so FROM 'T' gives n:t.
            // Elsewhere it is a value whose letter case counts, s:T.
            if (before && (before->is("FROM") || before->is("JOIN") || before->is("INTO") || before->is("UPDATE")
                           || before->is("TABLE") || before->is("REFERENCES")))
                out << "n:" + folded(tok.value);
            else
                out << "s:" + tok.value;
            break;
        case SqlToken::Kind::Blob:
            out << "x:" + tok.value;
            break;
        default:
            // Lower case makes numbers such as 1E5 and 1e5 equal.
            out << tok.value.toLower();
        }
    }
    return out.join(u' ');
}

} // namespace SchemaEditOracle
