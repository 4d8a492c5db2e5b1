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
    // The three collectors of changesForTableRename; each appends to `changes`.
    static void changesForViews(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                const SQLiteTable& tableToRename, const QList<std::shared_ptr<SQLiteTable>>& tables);
    static void changesForTriggers(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                   const SQLiteTable& tableToRename,
                                   const QList<std::shared_ptr<SQLiteTable>>& tables);
    static void changesForForeignKey(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                     const SQLiteTable& tableToRename,
                                     const QList<std::shared_ptr<SQLiteTable>>& tables);

    // Renames `table` to `newName` and applies the changes whose shouldApply is set, in
    // list order, in one savepoint: all of it or nothing. The statements run with
    // legacy_alter_table on, so SQLite neither rewrites nor checks the other objects
    // (a change switched off leaves its object as it was, and a table that a view uses
    // can be dropped and renamed back), and with foreign-key enforcement off as in the
    // table rebuild (checked before the release). A table a change rebuilds is made
    // again with the triggers it has at that moment and keeps its AUTOINCREMENT counter;
    // one whose definition the model cannot carry is refused before anything runs.
    static bool executeTableRename(const SQLiteTable& table, const QString& newName,
                                   const QList<std::shared_ptr<SQLiteChange>>& changes, SQLiteConnection& database,
                                   VTError* error);
};
