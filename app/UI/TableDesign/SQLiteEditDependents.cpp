#include "SQLiteEditDependents.h"

#include "NSAlertBlocks.h"
#include "SQLTableManager.h"
#include "SQLiteChange.h"
#include "SQLiteTable.h"

#include <spdlog/spdlog.h>

SQLiteEditDependents::SQLiteEditDependents(SQLiteConnection& database, const SQLiteTable& live,
                                           const SQLiteTable& edited,
                                           const SQLiteTableStatements::ColumnMapping* mapping)
{
    if (live.isView())
        return;
    VTError error;
    m_changes = SQLTableManager::dependentChanges(live, edited, database, mapping, &error);
    if (error.isSet())
        spdlog::info("The dependents of the edit could not be listed: {}", error.localizedDescription().toStdString());
    for (const auto& change : std::as_const(m_changes))
        m_rewritten << change->updatedSQL();
}

bool SQLiteEditDependents::confirmed(qint64 returnCode, QWidget* window) const
{
    bool edited = false;
    for (qsizetype i = 0; i < m_changes.size(); ++i)
        edited = edited || m_changes.at(i)->updatedSQL() != m_rewritten.at(i);
    // The dependents are rewritten by the edit itself: a text changed in the preview
    // would be lost, so nothing is done and the user is told.
    if (returnCode == 1 && edited) {
        Blocks::showSheetModalForWindow(
            window, QStringLiteral("The edited text cannot be applied."),
            QStringLiteral("A column edit rewrites the views and triggers that name the column itself. "
                           "Change the view or trigger on its own first, then edit the column again."),
            QMessageBox::Warning, QString(), {QStringLiteral("OK")}, nullptr, nullptr);
    }
    return returnCode == 1 && !edited && SQLTableManager::allApplied(m_changes);
}
