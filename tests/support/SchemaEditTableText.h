#pragma once
// A CREATE TABLE text as the oracle's own rebuild changes it: split into its column
// definitions and table constraints, each changed where the edit asks and every other
// character kept as written. It also reads what no PRAGMA shows: CHECK constraints,
// generated columns and the deferrability of foreign keys.

#include "SchemaEditDriver.h"
#include "SchemaEditSqlText.h"

#include <QStringList>

namespace SchemaEditOracle {

class SchemaEditTableText
{
public:
    explicit SchemaEditTableText(const QString& createSql);

    bool isValid() const { return m_valid; }
    QString text() const; // the CREATE TABLE text with the changes made so far

    QStringList columnNames() const;
    int columnIndex(const QString& name) const; // -1 when absent; ASCII case folded

    // The changes of the 12 steps; each returns an empty text, or why it cannot be made.
    QString rename(const QString& newName);
    QString retype(const QString& column, const QString& type);
    QString setDefault(const QString& column, const QString& defaultText);
    QString setNotNull(const QString& column, bool notNull);
    QString move(const QString& column, int position);
    QString addColumn(const QString& definition);
    // Drops the column, with its own CHECK and foreign key (as SQLite's DROP COLUMN does).
    // When `droppedConstraints` is given, what the column takes with it beyond that goes too
    // and is listed there: a CHECK naming it, and a PRIMARY KEY or UNIQUE over it alone (its
    // own, or a table constraint over no other column). Without it those refuse the drop; a
    // key, UNIQUE or foreign key over it and other columns, and a generated column computed
    // from it, always refuse it (they cannot be carried as written).
    QString dropColumn(const QString& column, QStringList* droppedConstraints);

    // The change one edit (any kind but the renames) makes; `droppedConstraints` as for dropColumn().
    QString apply(const Edit& edit, QStringList* droppedConstraints);
    // The column definition an AddColumn edit describes.
    static QString columnDefinition(const Edit& edit);

    // Normal forms of what the table holds, each list sorted.
    QStringList checks() const;      // "[name] CHECK (...)"
    // "(from columns) REFERENCES ... [actions] [deferrability]", as SQLite reads the clause
    QStringList foreignKeys() const;
    QStringList generated() const;   // "column AS (...) STORED|VIRTUAL"

private:
    struct Clause
    {
        QString kind; // "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE", "REFERENCES", "AS", "FOREIGN", "TYPE", "?"
        int first = 0; // token range [first, last) of the item's tokens, CONSTRAINT name included
        int keyword = 0; // the token that starts the clause proper
        int last = 0;
    };
    struct Item
    {
        QString text;
        bool isColumn = true;
        QString column; // the column's name
        QList<SqlToken> tokens;
        QList<Clause> clauses; // for a column: its type first (kind "TYPE", possibly empty)
    };
    static Item parseItem(const QString& text);
    static int skipForeignKeyTail(const QList<SqlToken>& t, int i);
    static QString cut(const Item& item, int first, int last); // item text without tokens [first, last)
    static QString span(const Item& item, int first, int last);
    static QString referenceAsRead(const Item& item, int refs, int last);
    Item* column(const QString& name);
    const Item* column(const QString& name) const;

    bool m_valid = false;
    QString m_head; // up to and with the opening parenthesis
    QString m_tail; // from the closing parenthesis on
    QList<Item> m_items;
};

} // namespace SchemaEditOracle
