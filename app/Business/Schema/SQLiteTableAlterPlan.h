#pragma once

#include "SQLiteTableStatements.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class SQLiteTable;

// How SQLite itself can make an edit of a table, worked out on the models alone: which
// columns SQLite's own ALTER TABLE renames, drops and adds, and whether what is left
// needs a rebuild. The edit is the difference between the live table and its edited
// working copy, with the column mapping of the designers (a column's name before the
// edit to its name after it; an added column to none).
//
// - Renames: every mapping entry from a column of the table to another name that the
//   working copy has. A column no entry renames whose name another column takes is the
//   deleted one: it is renamed first to a process-unique name, and dropped under it. The
//   others go through process-unique names when a new name is one that another column
//   still has (two columns swapping names).
// - Then the working copy is compared with the table as the renames and the drops leave
//   it, by the CREATE TABLE text both give (indexes and triggers apart): when they are
//   the same, apart from new columns at the end, SQLite's DROP COLUMN and ADD COLUMN make
//   the edit exactly, and the indexes and triggers that differ are dropped and made
//   again on their own. Otherwise the table is rebuilt.
//
// SQLite may still refuse a DROP or an ADD (a key, an index, a default it cannot add);
// the rebuild then makes the edit.
class SQLiteTableAlterPlan
{
public:
    using ColumnMapping = SQLiteTableStatements::ColumnMapping;
    using Rename = QPair<QString, QString>;

    SQLiteTableAlterPlan(const SQLiteTable& table, const SQLiteTable& edited, const ColumnMapping* mapping);

    // The RENAME COLUMN steps, in order (from, to).
    [[nodiscard]] const QList<Rename>& renames() const { return m_renames; }
    // The deleted columns whose names other columns take, each with the process-unique
    // name it goes by until it is dropped (among the renames, first).
    [[nodiscard]] const QList<Rename>& givingWay() const { return m_givingWay; }
    // The columns to drop, named as after the renames.
    [[nodiscard]] const QStringList& droppedColumns() const { return m_dropped; }
    // The columns to add, at the end of the table, in order.
    [[nodiscard]] const QStringList& addedColumns() const { return m_added; }
    [[nodiscard]] bool needsRebuild() const { return m_needsRebuild; }
    // A rule over several columns (a composite PRIMARY KEY or UNIQUE, a unique index)
    // that loses a dropped column and would hold for the others alone, which is another
    // rule than the one the user made; empty when the edit narrows none. SQLite refuses
    // such a drop as well.
    [[nodiscard]] const QString& narrowedRule() const { return m_narrowedRule; }
    // Nothing but renames.
    [[nodiscard]] bool onlyRenames() const { return !m_needsRebuild && m_dropped.isEmpty() && m_added.isEmpty(); }
    // The table as the renames and drops leave it, under the table's name: what the
    // indexes and triggers of the edit are compared with.
    [[nodiscard]] const std::shared_ptr<SQLiteTable>& expected() const { return m_expected; }

    // The text a table model is compared by: its CREATE TABLE statement under `name`.
    [[nodiscard]] static QString tableText(const SQLiteTable& table, const QString& name);

private:
    QList<Rename> m_renames;
    QList<Rename> m_givingWay;
    QStringList m_dropped;
    QStringList m_added;
    bool m_needsRebuild = false;
    QString m_narrowedRule;
    std::shared_ptr<SQLiteTable> m_expected;
};
