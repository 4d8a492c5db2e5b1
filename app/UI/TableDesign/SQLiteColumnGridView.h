#pragma once

#include <QLabel>
#include <QTableView>
#include <QPointer>
#include <QWidget>

class QToolButton;
class SQLiteColumnGridModel;
class SQLiteSegmentedControl;

// A table's columns in a grid, with the add, delete, move-up and move-down segments
// under it: the widgets of both column grids (the designer sheet and the Schema tab).
// The grid's rules are the model's; rows are reordered by dragging one row.
class SQLiteColumnGridView : public QWidget
{
    Q_OBJECT
public:
    enum Segment { AddSegment = 0, DeleteSegment = 1, MoveUpSegment = 2, MoveDownSegment = 3 };

    explicit SQLiteColumnGridView(SQLiteColumnGridModel* model, QWidget* parent = nullptr);
    ~SQLiteColumnGridView() override;

    [[nodiscard]] QTableView* tableView() const { return m_tableView; }
    [[nodiscard]] QWidget* segmentedControl() const;
    [[nodiscard]] QToolButton* segment(int segment) const;

    // The selected row, -1 when none.
    [[nodiscard]] int selectedRow() const;
    // Selects only `row` and shows it; -1 clears the selection.
    void selectRow(int row);
    // Starts editing the name cell of `row` with its text selected.
    void editName(int row);
    // The segments' states from the model's rules for the selected row, and the reason
    // the grid edits nothing, when it has one.
    void toggleUIButtons();
    // Shows why the grid edits nothing; hidden while the model gives no reason.
    [[nodiscard]] QLabel* reasonLabel() const { return m_reasonLabel; }
    // Hides the key, auto-increment, allow-null and default columns (for a view).
    void setDesignColumnsHidden(bool hidden);

signals:
    // A segment was clicked (its number).
    void segmentClicked(int segment);
    void selectionChanged();

private:
    SQLiteColumnGridModel* m_model;
    QPointer<QTableView> m_tableView;
    QPointer<SQLiteSegmentedControl> m_segmentedControl;
    QPointer<QLabel> m_reasonLabel;
};
