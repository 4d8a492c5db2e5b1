/*
 * Builds and reads the list views, and hands table edits to the document's updateTable. Both edit
 * paths give it one callback that supplies the table to rebuild into, under a unique name, and
 * another for success. One path passes a copy the caller has already edited; the other copies the
 * live table when the callback runs.
 */
#include "SQLiteSchemaListSupport.h"

#include "SQLTableManager.h"
#include "SQLiteDocument.h"
#include "SQLiteTable.h"

#include <QHeaderView>
#include <QTableView>

QTableView* SQLiteSchemaListSupport::makeListView(const QString& objectName, QAbstractItemModel* model, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows change through the sheets only.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    return view;
}

int SQLiteSchemaListSupport::selectedRow(const QTableView* view)
{
    if (!view)
        return -1;
    // A view gets its selection model together with its model, so the view passed here must
    // already have one.
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

bool SQLiteSchemaListSupport::canApplyEdits(const SQLiteTable* table, bool viewsToo)
{
    if (!table || !table->canBeModified())
        return false;
    // Views are decided before the clause check, which matters for the rebuild of a table only.
    if (table->isView())
        return viewsToo;
    // Clauses the rebuild would lose make it refuse every edit: the buttons say so at once.
    return table->uncarriedClauses().isEmpty();
}

void SQLiteSchemaListSupport::rebuildFromWorkingCopy(SQLiteDocument& document, const std::shared_ptr<SQLiteTable>& live,
                                                     const std::shared_ptr<SQLiteTable>& workingCopy,
                                                     std::function<void()> success)
{
    document.updateTable(
        live,
        [workingCopy](std::optional<SQLiteTableStatements::ColumnMapping>*) {
            workingCopy->setName(SQLTableManager::uniqueName());
            return workingCopy;
        },
        std::move(success));
}

void SQLiteSchemaListSupport::removeAtOnce(SQLiteDocument& document, const std::shared_ptr<SQLiteTable>& live,
                                           const std::function<void(SQLiteTable&)>& remove,
                                           std::function<void()> success)
{
    // The removal runs twice, on two separate tables, so it must find its target by itself in
    // whichever table it is given.
    document.updateTable(
        live,
        [live, remove](std::optional<SQLiteTableStatements::ColumnMapping>*) {
            std::shared_ptr<SQLiteTable> copy = live->copyTable();
            copy->setName(SQLTableManager::uniqueName());
            remove(*copy);
            return copy;
        },
        [live, remove, success = std::move(success)] {
            remove(*live);
            success();
        });
}
