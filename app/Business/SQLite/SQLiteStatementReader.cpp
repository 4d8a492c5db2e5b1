/*
 * Scans SQL text from left to right, without parsing it, for signs that it draws on several row
 * sources. At each position combinesRowSources() first lets skipQuotedOrComment() jump over
 * anything quoted or commented, so the words, brackets and commas it goes on to examine are code.
 * It stops at the first sign it finds.
 */
#include "SQLiteStatementReader.h"
#include "SQLiteWordCharacter.h"

#include <QList>

using SQLiteWordCharacter::isWordCharacter;

namespace {

bool isOneOf(QStringView word, std::initializer_list<const char*> keywords)
{
    for (const char* keyword : keywords) {
        if (word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool SQLiteStatementReader::isSQLiteSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// `i` must lie inside the text, as the character there is read at once. An unclosed quote, bracket
// or comment runs to the end of the text, which also ends the caller's loop.
qsizetype SQLiteStatementReader::skipQuotedOrComment(QStringView text, qsizetype i)
{
    const qsizetype n = text.size();
    const QChar c = text[i];
    if (c == u'\'' || c == u'"' || c == u'`') {
        qsizetype j = i + 1;
        while (j < n) {
            if (text[j] == c) {
                // A doubled quote belongs to the text: in 'it''s' the scan steps over the pair and
                // ends after the last quote.
                if (j + 1 < n && text[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == u'[') {
        const qsizetype close = text.indexOf(u']', i + 1);
        return close < 0 ? n : close + 1;
    }
    if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
        const qsizetype lineEnd = text.indexOf(u'\n', i + 2);
        return lineEnd < 0 ? n : lineEnd + 1;
    }
    if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
        const qsizetype close = text.indexOf(u"*/", i + 2);
        return close < 0 ? n : close + 2;
    }
    return i;
}

bool SQLiteStatementReader::combinesRowSources(QStringView sql)
{
    const qsizetype n = sql.size();
    int depth = 0;
    // The nesting depth of the FROM list being read, or -1 outside one.
    int fromDepth = -1;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = skipQuotedOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        if (isWordCharacter(c)) {
            qsizetype end = i + 1;
            while (end < n && isWordCharacter(sql[end]))
                ++end;
            // The word is taken whole before it is compared, so from_date is not mistaken for
            // FROM.
            const QStringView word = sql.mid(i, end - i);
            if (isOneOf(word, {"JOIN", "UNION", "INTERSECT", "EXCEPT"}))
                return true;
            if (isOneOf(word, {"FROM"}))
                fromDepth = depth;
            else if (depth == fromDepth
                     && isOneOf(word, {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "WINDOW", "RETURNING"}))
                fromDepth = -1;
            i = end;
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
            if (depth < fromDepth)
                fromDepth = -1;
        } else if (c == u',' && depth == fromDepth) {
            // Only a comma at the list's own depth separates items: in "FROM f(a, b)" it stands at
            // depth 1 while the list is at 0. After "ORDER BY" at that depth, fromDepth is -1 and
            // commas no longer count.
            return true;
        } else if (c == u';') {
            fromDepth = -1;
        }
        ++i;
    }
    return false;
}
