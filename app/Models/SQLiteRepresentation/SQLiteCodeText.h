#pragma once

#include <QString>

// The code of an SQL statement as SQLite reads it, for patterns that must not see what
// lies in comments and strings: every comment becomes one blank and every single-quoted
// string literal becomes '' (its length changes, so positions are positions in text()).
// Schema readers run their patterns over this text.
class SQLiteCodeText
{
public:
    // `blankIdentifiers` also empties double-quoted identifiers (to ""), so that a name
    // such as "check (x)" reads as no clause.
    [[nodiscard]] static SQLiteCodeText fromSQL(const QString& sql, bool blankIdentifiers);
    // The code with double-quoted identifiers kept.
    [[nodiscard]] static QString withoutCommentsAndStrings(const QString& sql);

    [[nodiscard]] const QString& text() const { return m_text; }
    // The position in text() of the parenthesis that opens a CREATE statement's column
    // list (the first one outside a quoted name); -1 when there is none.
    [[nodiscard]] qsizetype columnListStart() const { return m_columnListStart; }

private:
    QString m_text;
    qsizetype m_columnListStart = -1;
};
