#pragma once

#include "SheetController.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

#include <memory>

class QToolButton;
class SQLiteIndexColumnModel;
class SQLiteTable;
class SQLiteTableIndex;

// The sheet that edits one index of a table (a copy the caller owns): its name, whether
// it is unique, and its ordered columns, each with a sort order and a collation. It
// changes the index it is given and nothing else; the caller rebuilds the table after
// code 1. Accepting an index without columns keeps the sheet open.
class ColumnIndexEditorWindowController : public SheetController
{
    Q_OBJECT
public:
    enum Segment { AddSegment = 0, DeleteSegment = 1 };

    explicit ColumnIndexEditorWindowController(QWidget* parent = nullptr);
    ~ColumnIndexEditorWindowController() override;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    [[nodiscard]] const std::shared_ptr<SQLiteTableIndex>& index() const { return m_index; }
    void setIndex(const std::shared_ptr<SQLiteTableIndex>& index);

    void onColumnSegmentedControl(int segment);
    // Appends the table's first column, without sort order or collation.
    void onAddColumn();
    // Removes the selected index column.
    void onDeleteColumn();
    // Stores the name as typed and the unique flag; ends with 1 when the index has a column.
    void onAccept();
    void onCancel();

    [[nodiscard]] SQLiteIndexColumnModel* model() const { return m_model; }
    [[nodiscard]] QLineEdit* indexNameTextField() const { return m_indexNameTextField; }
    [[nodiscard]] QCheckBox* indexUniqueButton() const { return m_indexUniqueButton; }
    [[nodiscard]] QTableView* indexTableView() const { return m_indexTableView; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    std::shared_ptr<SQLiteTable> m_table;
    std::shared_ptr<SQLiteTableIndex> m_index;
    SQLiteIndexColumnModel* m_model = nullptr;
    QPointer<QLineEdit> m_indexNameTextField;
    QPointer<QCheckBox> m_indexUniqueButton;
    QPointer<QTableView> m_indexTableView;
};
