#pragma once

#include "ConfirmChangesWindowController.h"
#include "ProgressWindowController.h"
#include "SQLiteTableStatements.h"
#include "SQLiteColumnGridView.h"
#include "SheetController.h"

#include <QList>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>

#include <functional>

#include <memory>

class QToolButton;
class SQLiteChange;
class SQLiteColumnGridModel;
class SQLiteDocument;
class SQLiteTable;
class SQLiteTableColumn;
class VTError;

// The sheet that designs a new table, alters an existing one, or adds one column to it.
// It edits a working copy by the column grid's rules and writes nothing until Accept:
// then it checks the name against the other tables, renames the table first when the
// name changed (with the dependent changes the user confirmed), and hands the working
// copy with its column mapping to the document's table rebuild. It ends with 1 once the
// rebuild (or a rename with nothing else changed) succeeded; a failure leaves it open.
//
// The opener sets `table` (the working copy), `origionalTable` (the live table, none for
// a new table), `sqlDocument` and `isNewColumn`, shows it on the document window and
// reads the schema again after code 1.
class TableDesignerWindowController : public SheetController
{
    Q_OBJECT
public:
    // The working copy of a new table: "MyNewTable" with the key column "Column1" INTEGER.
    [[nodiscard]] static std::shared_ptr<SQLiteTable> newTableTemplate();
    // The working copy for adding a column to `table`: a copy with one default column.
    [[nodiscard]] static std::shared_ptr<SQLiteTable> newColumnTemplate(const SQLiteTable& table);

    explicit TableDesignerWindowController(QWidget* parent = nullptr);
    ~TableDesignerWindowController() override;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    [[nodiscard]] const std::shared_ptr<SQLiteTable>& origionalTable() const { return m_origionalTable; }
    void setOrigionalTable(const std::shared_ptr<SQLiteTable>& table) { m_origionalTable = table; }
    [[nodiscard]] SQLiteDocument* sqlDocument() const;
    void setSqlDocument(SQLiteDocument* document);
    [[nodiscard]] bool isNewColumn() const { return m_isNewColumn; }
    void setIsNewColumn(bool isNewColumn) { m_isNewColumn = isNewColumn; }

    // The live name of a column to its name in the working copy; an added column is
    // entered under its current name without a value. The rebuild copies rows by it.
    [[nodiscard]] const SQLiteTableStatements::ColumnMapping& columnRenameDictionary() const
    {
        return m_columnRenameDictionary;
    }
    // Anything but the table's name was changed.
    [[nodiscard]] bool schemaChanged() const { return m_schemaChanged; }

    void onAccept();
    void onCancel();
    // Hands the working copy, named `name`, to the document's table rebuild, once the
    // views, triggers and tables the edit changes (when there are any) were confirmed.
    void doTableUpdates(const QString& name);
    void onToggleWithoutRowId();
    void onWithoutRowIdHelp();
    // The working copy's key columns, in column order.
    [[nodiscard]] QList<std::shared_ptr<SQLiteTableColumn>> getPrimaryKeys() const;

    // The grid's buttons.
    void onColumnSegment(int segment);
    void onAddColumn();
    void onDeleteColumn();
    void deleteColumnAtIndex(int row);
    void onMoveColumnUp();
    void onMoveColumnDown();
    void toggleUIButtons();

    [[nodiscard]] SQLiteColumnGridModel* gridModel() const { return m_gridModel; }
    [[nodiscard]] SQLiteColumnGridView* columnGridView() const { return m_columnGridView; }
    [[nodiscard]] QLineEdit* tableNameTextField() const { return m_tableNameTextField; }
    [[nodiscard]] QCheckBox* withoutRowIdButton() const { return m_withoutRowIdButton; }
    [[nodiscard]] ConfirmChangesWindowController* confirmChangesWindowController() const
    {
        return m_confirmChangesWindowController;
    }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    // Shows the confirm sheet of `changes` on this sheet; `done` gets its return code.
    void confirmChanges(const QList<std::shared_ptr<SQLiteChange>>& changes,
                        const std::function<void(qint64 returnCode)>& done);
    // Renames the table with `changes` as the user left them, off the main thread behind
    // the document's progress sheet (SQLiteDocument::changeSchema); a failure is shown on
    // this sheet. Once renamed, the designer's edits follow when `thenUpdate` or when the
    // schema was changed, else the sheet ends.
    void renameTable(const QString& name, const QList<std::shared_ptr<SQLiteChange>>& changes, bool thenUpdate);
    // The hand-over itself: the document rebuilds `tableToReplace` into the working copy.
    void handOver(const std::shared_ptr<SQLiteTable>& tableToReplace);
    void columnRenamed(const QString& oldName, const QString& newName);
    void showRefusal(const VTError& error);
    void updateWithoutRowIdButton();
    void startEditingNewColumn();

    std::shared_ptr<SQLiteTable> m_table;
    std::shared_ptr<SQLiteTable> m_origionalTable;
    QPointer<SQLiteDocument> m_sqlDocument;
    bool m_isNewColumn = false;
    SQLiteTableStatements::ColumnMapping m_columnRenameDictionary;
    bool m_schemaChanged = false;

    SQLiteColumnGridModel* m_gridModel = nullptr;
    QPointer<SQLiteColumnGridView> m_columnGridView;
    QPointer<QLineEdit> m_tableNameTextField;
    QPointer<QCheckBox> m_withoutRowIdButton;
    QPointer<QToolButton> m_withoutRowIdButtonHelp;
    QPointer<ConfirmChangesWindowController> m_confirmChangesWindowController;
};
