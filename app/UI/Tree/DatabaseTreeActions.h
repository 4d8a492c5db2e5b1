#pragma once

#include "DatabaseTreeSheets.h"
#include "NewCSVVirtualTableViewController.h"
#include "ProgressWindowController.h"
#include "SQLiteStructuralEdit.h"
#include "SQLiteTableStatements.h"
#include "VTFilePanel.h"
#include "VTError.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class SQLiteChange;
class SQLiteDatabaseTreeViewController;
class SQLiteConnection;
class SQLiteDocument;
class SQLiteTable;
class SQLiteTableColumn;

// The schema changes the database tree offers: deleting, renaming and designing tables,
// views and columns, vacuuming and refreshing. The work is done by the schema operations
// of SQLTableManager, each of which is all or nothing on its own (so none of them runs
// inside a transaction of ours); this class asks for confirmation, shows progress and
// errors as sheets on the tree's window, and reloads the document's schema after a change.
//
// The schema changes (deleting and renaming tables, views and columns) and the look-up of
// what a rename rewrites run off the main thread, behind progress sheets with a Cancel
// (SQLiteEditDependents, SQLiteDocument::changeSchema); a cancelled change keeps nothing
// of itself. Vacuuming and the CSV table are queued on the main thread behind the progress
// sheet, so the sheet is on screen while the connection is busy.
class DatabaseTreeActions : public QObject
{
    Q_OBJECT
public:
    explicit DatabaseTreeActions(SQLiteDatabaseTreeViewController* tree);
    ~DatabaseTreeActions() override;

    [[nodiscard]] DatabaseTreeSheets& sheets() { return m_sheets; }

    // The selected table, view or column is deleted after a confirmation.
    void onDeleteTable();
    void onRenameTable();
    void onNewTable();
    // A selected column alters its table.
    void onAlterMenu();
    void onVacuum();
    void onRefreshSchema();
    // Picks a CSV file in a panel whose accessory names the table and chooses the
    // encoding and the separator, then declares a CSVFILE table over a UTF-8 copy.
    void onNewVirtualCSVTable();
    // The panel's end: code 1 creates the table from the accessory's choices.
    void newVirtualCSVTablePanelDidEnd(int returnCode);
    [[nodiscard]] VTFilePanel* csvPanel() const { return m_csvPanel; }
    [[nodiscard]] NewCSVVirtualTableViewController* newCSVVirtualTableViewController() const
    {
        return m_newCSVVirtualTableViewController;
    }

    void requestDeleteTable(const std::shared_ptr<SQLiteTable>& table);
    void requestDeleteColumn(const std::shared_ptr<SQLiteTableColumn>& column);
    void processTableRename(const std::shared_ptr<SQLiteTable>& table, const QString& newName);
    void processColumnRename(const std::shared_ptr<SQLiteTableColumn>& column, const QString& newName);

    // The alert last shown (null once it ended) and the progress sheet of the running
    // vacuum, refresh or CSV table (null when none; a schema change's sheet is the
    // document's).
    [[nodiscard]] QMessageBox* currentAlert() const { return m_alert; }
    [[nodiscard]] ProgressWindowController* progressWindowController() const { return m_progressWindowController; }
    // Whether an action's work is queued or running, a rename from its look-up to its end.
    [[nodiscard]] bool isBusy() const { return m_running > 0; }

private:
    [[nodiscard]] SQLiteDocument* document() const;
    [[nodiscard]] QWidget* window() const;
    // Every table followed by every view, as the tree shows them.
    [[nodiscard]] QList<std::shared_ptr<SQLiteTable>> allTables() const;
    [[nodiscard]] std::shared_ptr<SQLiteTable> selectedTable() const;
    [[nodiscard]] std::shared_ptr<SQLiteTableColumn> selectedColumn() const;

    void deleteTable(const std::shared_ptr<SQLiteTable>& table);
    // Lists the constraints the removal drops on the confirm sheet first, when it drops any.
    void deleteColumn(const std::shared_ptr<SQLiteTableColumn>& column);
    void removeColumn(const std::shared_ptr<SQLiteTableColumn>& column);
    // The column rename itself, once its dependents were confirmed.
    // Renames the column of `table` by making it `edited`, the values following `mapping`.
    void renameColumn(const std::shared_ptr<SQLiteTable>& table, const std::shared_ptr<SQLiteTable>& edited,
                      const SQLiteTableStatements::ColumnMapping& mapping, const QString& oldName,
                      const QString& newName);
    void performTableRename(const std::shared_ptr<SQLiteTable>& table, const QString& newName,
                            const QList<std::shared_ptr<SQLiteChange>>& changes);
    // Shows the progress sheet titled `label`, then runs `work` once the sheet is up;
    // `work` answers the error of a failure (unset on success). The sheet ends before
    // `finished` is called on the main thread.
    void runBehindProgress(const QString& label, std::function<VTError()> work,
                           std::function<void(const VTError& error)> finished);
    // Runs `change` on the document's database off the main thread behind the progress
    // sheet titled `label`, in turn with the document's other structural edits, and reads
    // the schema there once it is made; on success enforcement is made as asked, nothing
    // stays selected, the document takes the schema read and is marked edited; on failure
    // the error is shown, on a cancel nothing.
    void runSchemaChange(const QString& label, SQLiteStructuralEdit::Change change);
    void showError(const VTError& error, QMessageBox::Icon style = QMessageBox::Warning);
    void showAlert(const QString& message, const QString& informativeText, QMessageBox::Icon style);

    SQLiteDatabaseTreeViewController* m_tree;
    DatabaseTreeSheets m_sheets;
    QPointer<QMessageBox> m_alert;
    QPointer<ProgressWindowController> m_progressWindowController;
    QPointer<VTFilePanel> m_csvPanel;
    QPointer<NewCSVVirtualTableViewController> m_newCSVVirtualTableViewController;
    // Actions whose work is queued or running.
    int m_running = 0;
};
