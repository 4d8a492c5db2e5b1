#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a table's CREATE text says beyond its model, so that a table rebuilt from the
// model keeps it: CHECK constraints and the AS clauses of generated columns, kept word
// for word; the CONSTRAINT names and the words after PRIMARY KEY (a sort order) and
// after a foreign key (DEFERRABLE ...) of the constraints the model writes itself; and
// the table option STRICT. What cannot be kept is listed in uncarried(): a rebuild
// refuses such a table rather than lose it. A working copy of a table edits its copy of
// these along with its columns: a rename renames the column in the kept texts, a removal
// drops the constraints that name the column (dropped() lists their texts).
class SQLiteTableClauses
{
public:
    // The constraints the model writes and the ones kept as written.
    enum class Kind { PrimaryKey, Unique, NotNull, Default, Collate, ForeignKey, Check, Generated };

    // A clause kept as written.
    struct Kept
    {
        // The column whose definition holds it; empty for a table constraint.
        QString column;
        Kind kind = Kind::Check;
        // From its CONSTRAINT name (when it has one) to its end.
        QString text;
    };
    // The name and the trailing words of a constraint that the model writes.
    struct Decoration
    {
        Kind kind = Kind::PrimaryKey;
        // The columns it constrains, in its order.
        QStringList columns;
        // "CONSTRAINT name" as written, or empty.
        QString name;
        // Words written after the constraint ("DESC", "DEFERRABLE INITIALLY DEFERRED"), or empty.
        QString suffix;
        // For a foreign key: what it references (keyTarget), so that two keys on the
        // same columns keep their own name and words.
        QString target;
        // Written as a table constraint ("PRIMARY KEY (a)" after the columns) rather
        // than on its column's definition. SQLite checks a table's keys in the order
        // they are declared, which tells which one a failing row is reported against.
        bool tableConstraint = false;
    };

    [[nodiscard]] bool isEmpty() const;

    // Read from a table's CREATE text: see SQLiteTableDefinitionParser.
    void addKept(const Kept& kept) { m_kept << kept; }
    void addDecoration(const Decoration& decoration) { m_decorations << decoration; }
    void addOption(const QString& option) { m_options << option; }
    void addUncarried(const QString& clause);

    [[nodiscard]] const QList<Kept>& kept() const { return m_kept; }
    // The clauses kept on `column`'s definition; `intermediate` leaves out the CHECKs,
    // which may name columns whose rows are not there yet.
    [[nodiscard]] QStringList columnClauses(const QString& column, bool intermediate) const;
    // The table CHECKs (none when `intermediate`).
    [[nodiscard]] QStringList tableClauses(bool intermediate) const;
    // The table options other than WITHOUT ROWID ("STRICT").
    [[nodiscard]] const QStringList& options() const { return m_options; }
    // "CONSTRAINT name " of the constraint of that kind on exactly those columns, or empty.
    // With `target` (keyTarget), only the foreign key that references it: the caller
    // gives it when the table has several keys on the same columns.
    // Of several keys to the same target, `ordinal` tells which, in the order of the text.
    [[nodiscard]] QString namePrefix(Kind kind, const QStringList& columns, const QString& target = {},
                                     int ordinal = 0) const;
    // Whether the constraint of that kind on exactly those columns was written as a table
    // constraint.
    [[nodiscard]] bool isTableConstraint(Kind kind, const QStringList& columns) const;
    // " DESC" or " DEFERRABLE ..." of that constraint, or empty.
    [[nodiscard]] QString suffix(Kind kind, const QStringList& columns, const QString& target = {},
                                 int ordinal = 0) const;
    // What a foreign key references, as the decorations are matched by: the table and
    // its columns, compared as SQLite compares names.
    [[nodiscard]] static QString keyTarget(const QString& table, const QStringList& columns);
    // Its actions, in the words of SQLiteTableForeignKey's extra data, appended to the
    // target with "|" (NO ACTION and MATCH NONE are no words).
    [[nodiscard]] static QString keyActions(const QString& onDelete, const QString& onUpdate, const QString& match);

    // What the text holds that a rebuild cannot keep ("ON CONFLICT", ...).
    [[nodiscard]] const QStringList& uncarried() const { return m_uncarried; }
    // The kept constraints that the column removals dropped, as written.
    [[nodiscard]] const QStringList& dropped() const { return m_dropped; }

    // The column's name changes in the decorations, the kept clauses it holds and the
    // names in their texts.
    void renameColumn(const QString& oldName, const QString& newName);
    // The column's constraints go with it, and so do the CHECKs that name it (listed in
    // dropped()); a generated column computed from it cannot stay and makes the table
    // uncarried.
    void removeColumn(const QString& name);

    // Whether `text` (an expression) names the column `name` outside strings and calls.
    [[nodiscard]] static bool namesColumn(const QString& text, const QString& name);
    // `text` with the column `oldName` named `newName` (quoted where it needs quotes).
    [[nodiscard]] static QString renamedInText(const QString& text, const QString& oldName, const QString& newName);

private:
    [[nodiscard]] const Decoration* decoration(Kind kind, const QStringList& columns, const QString& target,
                                               int ordinal) const;

    QList<Kept> m_kept;
    QList<Decoration> m_decorations;
    QStringList m_options;
    QStringList m_uncarried;
    QStringList m_dropped;
};
