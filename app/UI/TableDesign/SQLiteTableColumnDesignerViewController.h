#pragma once

#include "SQLiteColumnGridModel.h"
#include "SQLiteColumnGridView.h"
#include "SQLiteDocumentViewController.h"

#include <QPointer>

#include <memory>

class ConfirmChangesWindowController;
class SQLiteEditDependents;
class SQLiteTable;
class SQLiteTableDesignerDelegate;
class TableDesignerWindowController;

// The column grid of the Schema tab: the columns of the table selected in the tree, by
// the column grid's rules. Unlike the designer sheet it keeps no working copy: every
// edit is applied to the database at once by one table rebuild that the document runs,
// and once that succeeded the same edit is applied to the live model. Adding a column
// opens the designer sheet for one new column; deleting one asks first. System tables,
// CSV virtual tables, views and documents converted from Access files are not edited.
// Main thread only.
class SQLiteTableColumnDesignerViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    explicit SQLiteTableColumnDesignerViewController(QObject* parent = nullptr);
    ~SQLiteTableColumnDesignerViewController() override;

    // The type names of the type cells (the grid's list).
    [[nodiscard]] static const QStringList& suggestedColumnTypes() { return SQLiteColumnGridModel::suggestedColumnTypes(); }

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    // Only stored; reloadData shows it.
    void setTable(const std::shared_ptr<SQLiteTable>& table) { m_table = table; }
    void setDocument(SQLiteDocument* document) override;
    // Not owned.
    [[nodiscard]] SQLiteTableDesignerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SQLiteTableDesignerDelegate* delegate) { m_delegate = delegate; }

    // Shows the table: the buttons, the rows, and (unless the document was converted from
    // an Access file) the key, auto-increment, allow-null and default columns hidden for a
    // view.
    void reloadData();
    void toggleUIButtons();
    // The document was replaced by an older version: no table until the next one.
    void restoredFromVersions() override;

    void onColumnSegment(int segment);
    // Opens the designer sheet for one new column.
    void onAddColumn();
    // Asks "Do you really want to delete the column '%@'?" first.
    void onDeleteColumn();
    // The answer: the first button (Delete) removes the column at `row`.
    void deleteColumnAlertDidEnd(qint64 returnCode, int row);
    // Removes the column at `row`; when constraints of the table name it, the confirm
    // sheet lists them first and the column goes only once it is accepted.
    void deleteColumnAtIndex(int row);
    void onMoveColumnUp();
    void onMoveColumnDown();

    // Limits of a split view whose delegate this is: its first divider stays 100 points
    // away from the top and from the bottom of this view.
    [[nodiscard]] double splitViewConstrainMinCoordinate(double proposedMinimum, int dividerIndex) const;
    [[nodiscard]] double splitViewConstrainMaxCoordinate(double proposedMaximum, int dividerIndex) const;

    [[nodiscard]] SQLiteColumnGridModel* gridModel() const { return m_gridModel; }
    [[nodiscard]] SQLiteColumnGridView* columnGridView() const { return m_columnGridView; }
    // The sheet the last add opened.
    [[nodiscard]] TableDesignerWindowController* tableDesignerWindowController() const;
    // The confirm sheet the last removal or edit with dependent changes opened.
    [[nodiscard]] ConfirmChangesWindowController* confirmChangesWindowController() const;

protected:
    QWidget* loadView() override;

private:
    // Confirms the dependent changes of an edit, when it has any, then runs it.
    void applyEdit(const SQLiteColumnGridModel::Edit& edit);
    void runEdit(const SQLiteColumnGridModel::Edit& edit);
    // The confirm sheet of the dependents the look-up found; the edit runs once it is
    // confirmed.
    void confirmDependents(const std::shared_ptr<SQLiteEditDependents>& dependents,
                           const SQLiteColumnGridModel::Edit& edit);
    void showRefusal(const VTError& error);
    [[nodiscard]] QWidget* windowForSheet() const;

    std::shared_ptr<SQLiteTable> m_table;
    SQLiteTableDesignerDelegate* m_delegate = nullptr;
    SQLiteColumnGridModel* m_gridModel = nullptr;
    QPointer<SQLiteColumnGridView> m_columnGridView;
    QPointer<QObject> m_tableDesignerWindowController;
    QPointer<QObject> m_confirmChangesWindowController;
};
