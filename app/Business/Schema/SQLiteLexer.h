#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

// Cuts SQL into the units SQLite reads (words, quoted names, strings, numbers and
// one-character symbols), on top of the editor's SQL tokenizer in SQLite's own dialect:
// no "#" comments, block comments that do not nest, [name] and `name` as quoted names.
// Blanks and comments are no units. The schema tools read statements with it.
class SQLiteLexer
{
public:
    // One unit; `start` and `end` are positions in the text that was cut.
    struct Lexeme
    {
        enum class Kind { Word, Quoted, String, Number, Symbol };
        Kind kind = Kind::Symbol;
        qsizetype start = 0;
        qsizetype end = 0;
    };

    explicit SQLiteLexer(const QString& sql);

    [[nodiscard]] const QString& sql() const { return m_sql; }
    [[nodiscard]] const QList<Lexeme>& lexemes() const { return m_lexemes; }
    [[nodiscard]] qsizetype size() const { return m_lexemes.size(); }
    [[nodiscard]] const Lexeme& at(qsizetype i) const { return m_lexemes.at(i); }
    // The lexeme's characters as written.
    [[nodiscard]] QStringView text(const Lexeme& lexeme) const;
    // The text from the start of lexeme `first` to the end of lexeme `last`.
    [[nodiscard]] QString source(qsizetype first, qsizetype last) const;

    // The name a word or a quoted name (a string too: SQLite takes 'x' as a name where
    // one is expected) stands for: without its quotes and with doubled quotes made single.
    [[nodiscard]] QString nameOf(const Lexeme& lexeme) const;
    [[nodiscard]] static bool isName(const Lexeme& lexeme);
    // A bare word equal to one of `words` (ASCII letters compared without case).
    [[nodiscard]] bool isKeyword(const Lexeme& lexeme, std::initializer_list<const char*> words) const;
    // Whether lexeme `i` exists and is one of the keywords.
    [[nodiscard]] bool isKeywordAt(qsizetype i, std::initializer_list<const char*> words) const;
    [[nodiscard]] bool isSymbol(const Lexeme* lexeme, char symbol) const;
    [[nodiscard]] bool isSymbolAt(qsizetype i, char symbol) const;
    // The lexeme after the parenthesis that `open` opens and its partner closes; size()
    // when the text ends first.
    [[nodiscard]] qsizetype afterParentheses(qsizetype open) const;

    // Whether two texts are equal when ASCII letters are compared without case, as
    // SQLite compares names.
    [[nodiscard]] static bool sameText(QStringView a, QStringView b);
    // The name with its ASCII letters in lower case, as SQLite's lower() gives it: equal
    // for two names exactly when sameText says they are the same.
    [[nodiscard]] static QString foldedName(QStringView name);
    // Whether `text` holds `folded` (a text as foldedName gives it) in any letter case, as
    // sameText compares.
    [[nodiscard]] static bool containsFolded(QStringView text, QStringView folded);
    // Whether two lists of names are equal, name by name, as sameText compares them.
    [[nodiscard]] static bool sameTexts(const QStringList& a, const QStringList& b);
    // A regular expression (to be compiled without case options) that matches `text`
    // exactly, ASCII letters in either case and every other character as it stands: a
    // name found in SQL as SQLite would find it.
    [[nodiscard]] static QString caseBlindPattern(QStringView text);

private:
    void lexCode(qsizetype start, qsizetype end);

    QString m_sql;
    QList<Lexeme> m_lexemes;
};
