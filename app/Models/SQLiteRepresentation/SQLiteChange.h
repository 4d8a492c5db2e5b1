#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class SQLObject;

// One change that renaming a table brings to another schema object: a view or a trigger
// whose text names the table, or a table whose foreign keys reference it. The confirm
// sheet lists the changes, lets the user switch each off and edit its new text. A table
// is renamed by SQLite, which rewrites them all; the rename then gives each view and
// trigger the text the user left it with (SQLTableManager::executeTableRename). A column
// edit lists its changes the same way (the views, triggers and tables it rewrites or
// would break), but applies them itself, all of them or none.
class SQLiteChange
{
public:
    SQLiteChange() = default;

    // The statements that apply the change, in order. A view or a trigger is dropped
    // and made again from updatedSQL (which the user may have edited); a table (a working
    // copy of a referencing table) is made again from its model under a process-unique
    // name, filled, and given its old name back: the copy keeps the unique name. They
    // rename a table with RENAME back, so they run with legacy_alter_table on, as the
    // rename of a view runs them. Any other target gives no statement.
    [[nodiscard]] QStringList queriesForChange() const;

    // The old name of the table that is renamed.
    [[nodiscard]] const QString& previousTableName() const { return m_previousTableName; }
    void setPreviousTableName(const QString& name) { m_previousTableName = name; }
    // Its new name.
    [[nodiscard]] const QString& targetTableName() const { return m_targetTableName; }
    void setTargetTableName(const QString& name) { m_targetTableName = name; }
    // The object the change rewrites: a view, a trigger or a working copy of a table.
    [[nodiscard]] std::shared_ptr<SQLObject> target() const { return m_target; }
    void setTarget(const std::shared_ptr<SQLObject>& target) { m_target = target; }
    [[nodiscard]] const QString& changeDescription() const { return m_changeDescription; }
    void setChangeDescription(const QString& description) { m_changeDescription = description; }
    // The target's statement before the change.
    [[nodiscard]] const QString& origionalSQL() const { return m_origionalSQL; }
    void setOrigionalSQL(const QString& sql) { m_origionalSQL = sql; }
    // The statement after the change.
    [[nodiscard]] const QString& updatedSQL() const { return m_updatedSQL; }
    void setUpdatedSQL(const QString& sql) { m_updatedSQL = sql; }
    [[nodiscard]] bool shouldApply() const { return m_shouldApply; }
    void setShouldApply(bool value) { m_shouldApply = value; }
    // Declared for the confirm sheet; nothing sets or reads it.
    [[nodiscard]] bool applyAfterMainTable() const { return m_applyAfterMainTable; }
    void setApplyAfterMainTable(bool value) { m_applyAfterMainTable = value; }

    // Keeps an object alive as long as the change: a foreign key of the target refers to
    // its table without owning it, so the renamed stand-in a key is pointed at lives here.
    void retain(const std::shared_ptr<SQLObject>& object) { m_retained << object; }

private:
    QString m_previousTableName;
    QString m_targetTableName;
    std::shared_ptr<SQLObject> m_target;
    QString m_changeDescription;
    QString m_origionalSQL;
    QString m_updatedSQL;
    bool m_shouldApply = false;
    bool m_applyAfterMainTable = false;
    QList<std::shared_ptr<SQLObject>> m_retained;
};
