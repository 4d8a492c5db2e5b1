#pragma once

#include "SQLiteTableStatements.h"
#include "VTError.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;
class SQLiteChange;
class SQLiteConnection;
class SQLiteTable;

// What the three places that edit a table's columns (the Schema tab's column grid, the
// database tree's column rename and the table designer sheet) show before the edit: the
// views, triggers and tables that it rewrites or would leave failing, worked out by a
// rehearsal of the edit that touches the schema only (SQLTableManager::dependentChanges),
// and, once the confirm sheet has ended, whether the edit may go. The edit makes those
// changes itself, so it goes only when every one of them was left on and unedited.
// The same for a table's rename (the tree's and the designer's), whose list comes from
// SQLTableManager::changesForTableRename: the rename gives each object the text the user
// left it with, so it goes whenever the sheet was accepted.
class SQLiteEditDependents
{
public:
    // The changes of `edited` (a working copy of `live` with the edit applied, the
    // mapping of its column names) beyond the table; empty when there are none or
    // the rehearsal could not run (the edit itself then reports what is wrong).
    // None.
    SQLiteEditDependents() = default;
    SQLiteEditDependents(SQLiteConnection& database, const SQLiteTable& live, const SQLiteTable& edited,
                         const SQLiteTableStatements::ColumnMapping* mapping);

    // The same list worked out on a global queue, so that the window keeps answering on a
    // wide schema, behind a progress sheet on `window` with a Cancel button. `done` runs on the main thread with the dependents, or with
    // none when the user cancelled (the edit then does not go); never once `context` has
    // gone. The tables are read on the queue as they are: the caller hands over copies or
    // tables it does not change meanwhile.
    using LookUpHandler = std::function<void(std::shared_ptr<SQLiteEditDependents> dependents)>;
    static void lookUp(const std::shared_ptr<SQLiteConnection>& database, const std::shared_ptr<SQLiteTable>& live,
                       const std::shared_ptr<SQLiteTable>& edited,
                       const std::optional<SQLiteTableStatements::ColumnMapping>& mapping, QWidget* window,
                       QObject* context, LookUpHandler done);

    // The changes renaming `table` to `newName` brings, worked out on a global queue as
    // lookUp() works out an edit's; `allTables` (every table and view of the document) is
    // read there too. When SQLite refuses the rename, the dependents hold the reason
    // (error()) and no change.
    static void lookUpTableRename(const std::shared_ptr<SQLiteConnection>& database,
                                  const std::shared_ptr<SQLiteTable>& table, const QString& newName,
                                  const QList<std::shared_ptr<SQLiteTable>>& allTables, QWidget* window,
                                  QObject* context, LookUpHandler done);

    [[nodiscard]] const QList<std::shared_ptr<SQLiteChange>>& changes() const { return m_changes; }
    // Why the changes could not be worked out, when the edit itself cannot go.
    [[nodiscard]] const VTError& error() const { return m_error; }
    [[nodiscard]] bool isEmpty() const { return m_changes.isEmpty(); }

    // After the confirm sheet ended with `returnCode`: whether the edit may go. When the
    // user edited a text in the preview, which the edit would not use, nothing goes and
    // an alert on `window` says so.
    [[nodiscard]] bool confirmed(qint64 returnCode, QWidget* window) const;

private:
    // Runs `work` on a global queue behind the look-up's sheet; see lookUp().
    static void lookUpWith(std::function<std::shared_ptr<SQLiteEditDependents>()> work, QWidget* window,
                           QObject* context, LookUpHandler done);

    QList<std::shared_ptr<SQLiteChange>> m_changes;
    VTError m_error;
    // A rename, which applies the texts as the user left them.
    bool m_appliesEditedTexts = false;
    // The texts as the rehearsal wrote them.
    QStringList m_rewritten;
};
