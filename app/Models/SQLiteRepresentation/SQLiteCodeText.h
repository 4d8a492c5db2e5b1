#pragma once

#include <QString>

// The code of an SQL statement as SQLite reads it, for patterns that must not see what
// lies in comments and strings: every comment becomes one blank and every single-quoted
// string literal becomes '' (so lengths change: positions are positions in the texts
// here). Schema readers run their patterns over these texts.
class SQLiteCodeText
{
public:
    // Both texts from one pass over the statement.
    [[nodiscard]] static SQLiteCodeText fromSQL(const QString& sql);
    // The code with double-quoted identifiers kept.
    [[nodiscard]] static QString withoutCommentsAndStrings(const QString& sql);

    // Quoted identifiers ("x", [x], `x`) kept.
    [[nodiscard]] const QString& text() const { return m_text; }
    // Quoted identifiers emptied to "" as well, so that a name such as "check (x)" reads
    // as no clause.
    [[nodiscard]] const QString& textWithoutIdentifiers() const { return m_textWithoutIdentifiers; }
    // The position in text() of the parenthesis that opens a CREATE statement's column
    // list (the first one outside a quoted name); -1 when there is none.
    [[nodiscard]] qsizetype columnListStart() const { return m_columnListStart; }

private:
    QString m_text;
    QString m_textWithoutIdentifiers;
    qsizetype m_columnListStart = -1;
};
