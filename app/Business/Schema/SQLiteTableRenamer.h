#pragma once

#include <QList>
#include <QString>

#include <memory>

class SQLiteChange;
class SQLiteConnection;
class SQLiteTable;
class VTError;

// Renaming a table: the changes it brings to the other objects of the schema, worked
// out on copies of the models for the user to review, and the rename that applies them.
class SQLiteTableRenamer
{
public:
    SQLiteTableRenamer() = delete;

    static inline const QString SavePointName = QStringLiteral("RenameTableSavePoint");

    // The changes that renaming `table` to `newName` brings to the other objects of
    // `allTables` (every table and view): rewritten views, rewritten triggers, and tables
    // whose foreign keys reference it, in that order, all to be applied. Nothing is run.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>>
    changesForTableRename(const SQLiteTable& table, const QString& newName,
                          const QList<std::shared_ptr<SQLiteTable>>& allTables);
    // The changes that renaming `table` brings, as SQLite's own ALTER TABLE ... RENAME TO
    // makes them: every view, trigger and other table whose stored text the rename
    // rewrites ("Altering view.", "Altering trigger.", "Altering foreign key."; in that
    // order), worked out by a rehearsal of the rename that touches the schema only and is
    // undone (SQLiteSchemaRehearsal). Their targets are copies of the objects of
    // `allTables`. Renaming a view, which SQLite cannot do, gives the changes of the
    // models above. Empty, with `error` set, when SQLite refuses the rename.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteChange>>
    changesForTableRename(const SQLiteTable& table, const QString& newName,
                          const QList<std::shared_ptr<SQLiteTable>>& allTables, SQLiteConnection& database,
                          VTError* error);
    // The three collectors of changesForTableRename; each appends to `changes`.
    static void changesForViews(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                const SQLiteTable& tableToRename, const QList<std::shared_ptr<SQLiteTable>>& tables);
    static void changesForTriggers(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                   const SQLiteTable& tableToRename,
                                   const QList<std::shared_ptr<SQLiteTable>>& tables);
    static void changesForForeignKey(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                     const SQLiteTable& tableToRename,
                                     const QList<std::shared_ptr<SQLiteTable>>& tables);

    // Renames `table` to `newName`, in one savepoint: all of it or nothing. A table is
    // renamed by SQLite's own RENAME TO (through a process-unique name when only the letter
    // case changes), which rewrites every view, trigger and key that names it. Then each
    // change of a view or trigger gets the text the user left it with: the original one
    // when its shouldApply is off, its updatedSQL when that differs from what SQLite wrote.
    // A change of another table's keys cannot be switched off: the keys follow the table
    // (refused before anything runs). A view, which SQLite cannot rename, is dropped and
    // made again under the new name and the changes' statements run, with legacy_alter_table
    // on. Foreign-key enforcement is off meanwhile, as in the table rebuild. Checked as every
    // edit is (SQLiteSchemaEdit::runChecked): a view or trigger left failing, or a new key
    // violation of the table or of the tables pointing at it, undoes the rename.
    static bool executeTableRename(const SQLiteTable& table, const QString& newName,
                                   const QList<std::shared_ptr<SQLiteChange>>& changes, SQLiteConnection& database,
                                   VTError* error);
};
