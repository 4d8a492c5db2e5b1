#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The column names of a JSON or XML import in the order they are first met. Names are
// matched as SQLite matches column names (SQLiteLexer::foldedName): "ID" in one record and
// "id" in another are one column, under its first spelling. Within one record no two
// names share a column: a record with both "a" and "A" (or a name twice) gives each its
// own, so that no value of the record takes another's place. Finding a name's position
// takes the same time however many columns there are.
class SQLiteImportColumnNames
{
public:
    // A new record begins: each column takes one of its names at most.
    void beginRecord() { ++m_record; }
    // The position of `name` in the current record: the column of that exact spelling,
    // else the first column of the same folded name, that the record has not used yet;
    // a new column at the end when there is none.
    qsizetype add(const QString& name);
    // Takes the column at `position` for the current record; false when the record has
    // used it already.
    bool claim(qsizetype position);
    // The position of `name` (its spelling, else its folded name), or -1 when no listed
    // name matches it.
    [[nodiscard]] qsizetype positionOf(const QString& name) const;

    [[nodiscard]] const QStringList& names() const { return m_names; }
    [[nodiscard]] qsizetype size() const { return m_names.size(); }

private:
    QStringList m_names;
    // The record that last used each column.
    QList<qint64> m_usedIn;
    qint64 m_record = 0;
    // The first column of each spelling met so far.
    QHash<QString, qsizetype> m_spellings;
    // The columns of each folded name, in order.
    QHash<QString, QList<qsizetype>> m_folded;
};
