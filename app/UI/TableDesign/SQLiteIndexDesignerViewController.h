#pragma once

#include "SQLiteDocumentViewController.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class ColumnIndexEditorWindowController;
class QToolButton;
class SQLiteIndexListModel;
class SQLiteSegmentedControl;
class SQLiteTable;

// The "Indexes" tab of the Schema tab: the indexes of the selected table, added and
// edited through the index editor sheet and deleted without a question. Each change is
// applied at once by a rebuild of the table that the document runs. Main thread only.
class SQLiteIndexDesignerViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    enum Segment { AddSegment = 0, DeleteSegment = 1, EditSegment = 2 };

    explicit SQLiteIndexDesignerViewController(QObject* parent = nullptr);
    ~SQLiteIndexDesignerViewController() override;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    // A table of another name (ignoring case) clears the selection; the list reloads.
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    void reloadData();
    void toggleUIButtons();

    void onIndexSegment(int segment);
    void onAddIndex();
    void onEditIndex();
    void onDeleteIndex();
    void onDoubleClickedIndexRow(int row);
    void editColumnIndexAtRow(int row);

    [[nodiscard]] SQLiteIndexListModel* model() const { return m_model; }
    [[nodiscard]] QTableView* indexTableView() const { return m_indexTableView; }
    [[nodiscard]] QToolButton* segment(int segment) const;
    [[nodiscard]] QWidget* indexButtonsSegmentedControl() const;
    // The sheet of the last add or edit.
    [[nodiscard]] ColumnIndexEditorWindowController* columnIndexEditorWindowController() const;

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] int selectedRow() const;
    // Shows the sheet over `index` of the working copy and rebuilds from the copy on 1.
    void editIndex(const std::shared_ptr<SQLiteTable>& workingCopy, int row);

    std::shared_ptr<SQLiteTable> m_table;
    SQLiteIndexListModel* m_model = nullptr;
    QPointer<QTableView> m_indexTableView;
    QPointer<SQLiteSegmentedControl> m_segmentedControl;
    QPointer<QObject> m_columnIndexEditorWindowController;
};
