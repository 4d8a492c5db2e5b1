#include "SQLite2SchemaText.h"
#include "SQLiteWordCharacter.h"

#include "SQLiteConnection.h"
#include "SQLiteStatementReader.h"

#include <QStringList>

using SQLiteWordCharacter::isWordCharacter;

namespace {

// Skips white space and comments from `i`; the position of what follows.
qsizetype skipBlank(QStringView text, qsizetype i)
{
    while (i < text.size()) {
        if (SQLiteStatementReader::isSQLiteSpace(text[i])) {
            ++i;
            continue;
        }
        const bool comment = text[i] == u'-' || text[i] == u'/';
        const qsizetype end = comment ? SQLiteStatementReader::skipQuotedOrComment(text, i) : i;
        if (end == i)
            break;
        i = end;
    }
    return i;
}

// The next bare word from `i` (after blanks), upper-cased; `i` moves past it.
QString nextWord(QStringView text, qsizetype& i)
{
    i = skipBlank(text, i);
    const qsizetype start = i;
    while (i < text.size() && isWordCharacter(text[i]))
        ++i;
    return text.sliced(start, i - start).toString().toUpper();
}

} // namespace

QString SQLite2SchemaText::createdObjectType(const QString& sql)
{
    const QStringView text(sql);
    qsizetype i = 0;
    if (nextWord(text, i) != QLatin1String("CREATE"))
        return {};
    // A TEMP object never lives in a database file: one named there would vanish with
    // the connection, and its rows with it.
    QString word = nextWord(text, i);
    bool unique = false;
    if (word == QLatin1String("UNIQUE")) {
        unique = true;
        word = nextWord(text, i);
    }
    static const QStringList kinds{QStringLiteral("TABLE"), QStringLiteral("VIEW"), QStringLiteral("INDEX"),
                                   QStringLiteral("TRIGGER")};
    if (!kinds.contains(word) || (unique && word != QLatin1String("INDEX")))
        return {};

    // The statement ends at the first semicolon where SQLite finds it complete (one inside
    // a trigger's body does not end it); only blanks and semicolons may follow.
    qsizetype end = -1;
    for (qsizetype j = i; j < text.size();) {
        const qsizetype skipped = SQLiteStatementReader::skipQuotedOrComment(text, j);
        if (skipped != j) {
            j = skipped;
            continue;
        }
        if (text[j] == u';' && SQLiteConnection::isCompleteStatement(sql.left(j + 1))) {
            end = j + 1;
            break;
        }
        ++j;
    }
    if (end < 0) {
        if (!SQLiteConnection::isCompleteStatement(sql + QStringLiteral("\n;")))
            return {};
        end = text.size();
    }
    for (qsizetype j = skipBlank(text, end); j < text.size(); j = skipBlank(text, j + 1)) {
        if (text[j] != u';')
            return {};
    }
    return word.toLower();
}
