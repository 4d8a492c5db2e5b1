#include "SQLiteEditDependents.h"

#include "NSAlertBlocks.h"
#include "ProgressWindowController.h"
#include "SQLTableManager.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLiteTable.h"
#include "VTDispatch.h"

#include <QPointer>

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

void SQLiteEditDependents::lookUp(const std::shared_ptr<SQLiteConnection>& database,
                                  const std::shared_ptr<SQLiteTable>& live, const std::shared_ptr<SQLiteTable>& edited,
                                  const std::optional<SQLiteTableStatements::ColumnMapping>& mapping, QWidget* window,
                                  QObject* context, LookUpHandler done)
{
    lookUpWith(
        [database, live, edited, mapping]() -> std::shared_ptr<SQLiteEditDependents> {
            if (!database)
                return nullptr;
            // A close of the document waits for the look-up; one that began already ends it.
            const SQLiteConnection::Use use(*database);
            if (!use.isOpen())
                return nullptr;
            return std::make_shared<SQLiteEditDependents>(*database, *live, *edited, mapping ? &*mapping : nullptr);
        },
        window, context, std::move(done));
}

void SQLiteEditDependents::lookUpTableRename(const std::shared_ptr<SQLiteConnection>& database,
                                             const std::shared_ptr<SQLiteTable>& table, const QString& newName,
                                             const QList<std::shared_ptr<SQLiteTable>>& allTables, QWidget* window,
                                             QObject* context, LookUpHandler done)
{
    lookUpWith(
        [database, table, newName, allTables]() -> std::shared_ptr<SQLiteEditDependents> {
            if (!database)
                return nullptr;
            const SQLiteConnection::Use use(*database);
            if (!use.isOpen())
                return nullptr;
            auto dependents = std::make_shared<SQLiteEditDependents>();
            dependents->m_appliesEditedTexts = true;
            dependents->m_changes =
                SQLTableManager::changesForTableRename(*table, newName, allTables, *database, &dependents->m_error);
            return dependents;
        },
        window, context, std::move(done));
}

void SQLiteEditDependents::lookUpWith(std::function<std::shared_ptr<SQLiteEditDependents>()> work, QWidget* window,
                                      QObject* context, LookUpHandler done)
{
    // What the main thread knows of the look-up: once it has ended (listed or cancelled),
    // whatever comes later is dropped.
    struct State
    {
        bool ended = false;
        QPointer<ProgressWindowController> sheet;
        QPointer<QObject> context;
        LookUpHandler done;
    };
    const auto state = std::make_shared<State>();
    state->context = context;
    state->done = std::move(done);
    const auto end = [state](const std::shared_ptr<SQLiteEditDependents>& dependents) {
        if (state->ended)
            return;
        state->ended = true;
        if (state->sheet) {
            if (state->sheet->isVisible())
                state->sheet->endSheetWithReturnCode(dependents ? 1 : 0);
            state->sheet->deleteLater();
        }
        const LookUpHandler handler = std::move(state->done);
        if (state->context && handler)
            handler(dependents);
    };
    // Shown at once, so that nothing else can be asked of the window meanwhile.
    if (window) {
        auto* progress = new ProgressWindowController;
        progress->setLabelString(QStringLiteral("Looking for the views and triggers the edit changes..."));
        // The look-up only reads: a cancel lets it run out on its own and drops its answer,
        // so the window is free at once.
        progress->setCancelHandler([end] { end(nullptr); });
        state->sheet = progress;
        progress->beginSheetModalForWindow(window, nullptr);
    }
    // What the main thread holds (the sheet, the context, the handler) never ends on the
    // queue: the job hands its hold of them back with its answer. The work holds only
    // what the caller handed over to be read there.
    VTDispatch::global([work = std::move(work), end]() mutable {
        std::shared_ptr<SQLiteEditDependents> dependents = work();
        VTDispatch::main([end = std::move(end), dependents = std::move(dependents)] {
            end(dependents ? dependents : std::make_shared<SQLiteEditDependents>());
        });
    });
}

bool SQLiteEditDependents::confirmed(qint64 returnCode, QWidget* window) const
{
    // A rename gives each object the text the user left it with; refusing what that
    // breaks is the rename's own check.
    if (m_appliesEditedTexts)
        return returnCode == 1;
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
