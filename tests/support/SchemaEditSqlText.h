#pragma once
// SQL text as the schema-edit oracle reads it: tokens, names as SQLite resolves them
// (ASCII letters folded, every quoting undone) and a normal form in which two texts that
// SQLite reads alike compare equal (spacing, comments, quoting and letter case of names,
// IF NOT EXISTS and main. qualifiers aside).

#include <QList>
#include <QString>

namespace SchemaEditOracle {

struct SqlToken
{
    enum class Kind
    {
        Word,   // a bare word: keyword or name
        Quoted, // "x", [x] or `x`: a name
        String, // 'x'
        Number,
        Blob,     // X'..'
        Variable, // ?, :x, @x, $x
        Punct,
    };
    Kind kind = Kind::Punct;
    QString value; // the word, the name or string without its quotes, or the text
    int begin = 0; // offsets into the tokenized text
    int end = 0;

    bool isName() const { return kind == Kind::Word || kind == Kind::Quoted; }
    bool is(const char* keyword) const; // a bare word, ignoring ASCII case
    bool isPunct(const char* text) const { return kind == Kind::Punct && value == QLatin1String(text); }
};

class SchemaEditSqlText
{
public:
    enum class Quoting
    {
        Bare,
        Double,
        Bracket,
        Backtick,
        String, // only where SQLite takes a string for a name (FROM, ON, INTO, ...)
    };

    static QList<SqlToken> tokens(const QString& sql);

    // The texts SQLite reads alike give the same normal form. `maskTable` (folded) is
    // replaced in the ON clause of a CREATE INDEX or CREATE TRIGGER by a placeholder.
    static QString normalized(const QString& sql, const QString& maskTable = {});

    // Names as SQLite compares them: only ASCII letters fold.
    static QString folded(const QString& name);
    static bool sameName(const QString& a, const QString& b) { return folded(a) == folded(b); }

    // `name` spelled for SQL; Bare and Bracket fall back to Double where they cannot hold it.
    static QString quoted(const QString& name, Quoting quoting = Quoting::Double);
    static bool canBeBare(const QString& name);
    // `name` with its ASCII letters' case flipped where `pattern` bits say so.
    static QString recased(const QString& name, quint32 pattern);

    // The index of the token closing the group opened at `open` (a "("), or tokens.size().
    static int closingParen(const QList<SqlToken>& tokens, int open);
    // Whether the text between the tokens [from, to) names `name` (as a name token).
    static bool mentions(const QList<SqlToken>& tokens, int from, int to, const QString& name);
};

} // namespace SchemaEditOracle
