#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The column names of a JSON or XML import in the order they are first met. Names are
// compared exactly: "a" and "A" are two columns of the file, each with its own values
// (a table may take them as one column at most: the mapping tells which). Finding a
// name's position takes the same time however many columns there are.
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
    QHash<QString, qsizetype> m_positions;
};
