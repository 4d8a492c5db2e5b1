#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The column names of a JSON or XML import in the order they are first met: a name that
// differs from a listed one only in case is that column, under its first spelling.
// Finding a name's position takes the same time however many columns there are.
class SQLiteImportColumnNames
{
public:
    // The position of `name`, listing it at the end when no name matches it.
    qsizetype add(const QString& name);
    // The position of `name`, or -1 when no listed name matches it.
    [[nodiscard]] qsizetype positionOf(const QString& name) const;

    [[nodiscard]] const QStringList& names() const { return m_names; }
    [[nodiscard]] qsizetype size() const { return m_names.size(); }

private:
    QStringList m_names;
    // Every spelling met so far, so that a name seen before needs no case folding.
    QHash<QString, qsizetype> m_spellings;
    // Every listed name, case-folded: names match ignoring case exactly when these do.
    QHash<QString, qsizetype> m_folded;
};
