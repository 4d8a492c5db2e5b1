#pragma once

#include "VTRowAndCol.h"
#include "VTCellRangeSet.h"

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QTableView>

#include <optional>

class QMenu;
class QTimer;
class VTTableLineNumberRulerView;

// A table that selects cells instead of rows. It keeps its own set of selected cells
// (in distance order: the first is the selected cell nearest the top-left corner, the
// anchor) and paints them, and changes them by click, Ctrl-click (toggle), Shift-click
// (rectangle from the anchor), drag, context click, arrow keys with and without Shift,
// the page, Home and End keys, select all and row selection. Qt's own item selection is off; the table keeps a row
// selection of its own that row selections and select all set.
//
// The grids' cells (VTDisclosureTextFieldCell) ask `prepareCellOption` how a cell
// looks; the table installs one as its default cell. Main thread only.
class VTSpreadSheetTable : public QTableView
{
    Q_OBJECT
public:
    // Drag updates are applied at most this often; a throttled one is applied later.
    static constexpr int DragUpdateInterval = 100;
    static constexpr int DeferredDragDelay = 150;
    static constexpr double SlowSelectAllSeconds = 0.5;

    // Directions of Shift extension.
    enum Vertical { VerticalNone = 0, Upward = 1, Downward = 2 };
    enum Horizontal { HorizontalNone = 0, Rightward = 1, Leftward = 2 };

    explicit VTSpreadSheetTable(QWidget* parent = nullptr);
    ~VTSpreadSheetTable() override;
    using QTableView::edit;

    // The selected cells in row-major order (a new list, as long as the selection:
    // readers of large selections walk `selectedRowAndCols().forEachRow` instead).
    [[nodiscard]] QList<VTRowAndCol> selectedCells() const;
    [[nodiscard]] qint64 selectedCellCount() const { return m_selectedRowAndCols.count(); }
    [[nodiscard]] bool isCellSelected(qint64 row, qint64 column) const;
    // The cell becomes the only selected cell; rows and display are the caller's.
    void selectRow(qint64 row, qint64 column);
    // Empties the cell selection; the row selection stays.
    void clearSelection();
    [[nodiscard]] const VTCellRangeSet& selectedRowAndCols() const { return m_selectedRowAndCols; }

    [[nodiscard]] qint64 rowCount() const;
    [[nodiscard]] qint64 colsCount() const;

    // Whether the selection is one full rectangle, with its height and width. One cell
    // answers yes without writing them (callers preset 1 and 1).
    bool isSelectionAdjacent(qint64* height, qint64* width) const;

    [[nodiscard]] std::optional<VTRowAndCol> keyboardSelectedRowAndCell() const { return m_keyboardSelectedRowAndCell; }
    void setKeyboardSelectedRowAndCell(std::optional<VTRowAndCol> cell) { m_keyboardSelectedRowAndCell = cell; }
    [[nodiscard]] bool isDragging() const { return m_isDragging; }
    // Whether a cell's editor is open.
    [[nodiscard]] bool isEditingCell() const { return state() == QAbstractItemView::EditingState; }
    // The open cell editor, if any.
    [[nodiscard]] QWidget* openCellEditor() const;
    // Hands what the open cell editor holds to the model, as Return does, and closes it;
    // false when no editor was open.
    bool commitEditing();
    void setIsDragging(bool dragging) { m_isDragging = dragging; }
    [[nodiscard]] std::optional<VTRowAndCol> mouseDownRowAndCol() const { return m_mouseDownRowAndCol; }
    [[nodiscard]] int verticalDirection() const { return m_vd; }
    [[nodiscard]] int horizontalDirection() const { return m_hd; }

    // The row-number ruler beside the table, when it has one.
    [[nodiscard]] VTTableLineNumberRulerView* lineNumberRuler() const;
    void clearLineNumberSelection();
    void fixTableScrollPosition();

    // One drag update to the cell under `position` (viewport coordinates); throttled.
    void updateMouseDragged(const QPoint& position);

    // Empties the cells and the row selection.
    void deselectAll();
    void selectAll() override;
    // Selects the rows (ascending) and adds all their cells, unless row selections are
    // being ignored. Extending is not supported: asking for it is a programming error.
    void selectRowIndexes(const QList<int>& rows, bool extending);
    [[nodiscard]] QList<int> selectedRowIndexes() const;
    // Runs (first, last) of the rows that are selected or hold a selected cell, ascending.
    [[nodiscard]] QList<std::pair<qint64, qint64>> selectedRowRuns() const;

    // The context menu: not owned.
    [[nodiscard]] QMenu* menu() const;
    void setMenu(QMenu* menu);
    // The context click at `position` (viewport coordinates): selects the cell when it
    // was not selected and answers the menu.
    virtual QMenu* menuForEvent(const QPoint& position);

    // How the cell looks: selected cells get the selection colour, strong while the
    // table has the focus in the active window, light grey otherwise.
    void prepareCellOption(QStyleOptionViewItem& option, const QModelIndex& index) const;

    // Lets the table re-read the ruler's width.
    void rulerThicknessChanged();

signals:
    // The selected cells or rows may have changed (clicks, drags, keys, select all and
    // the calls above).
    void cellSelectionDidChange();
    // The user asked to edit a cell that cannot be edited (a double-click, or the edit
    // key): its owner may say why.
    void editRefused(const QModelIndex& index);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The arrow-key handling of the spreadsheet, for subclasses that add keys.
    void handleSelectionKey(QKeyEvent* event);
    // Page Up and Page Down (a page of rows), Home and End (the row's first and last
    // cell), Ctrl+Home and Ctrl+End (the first and the last cell), Ctrl+Up and Ctrl+Down
    // (the column's first and last cell): the selected cell moves there, with Shift the
    // selection reaches there from its anchor, and the view follows. Without a selection
    // the view only scrolls. True when the key was one of these.
    bool handleJumpKey(QKeyEvent* event);
    // Lets the cell under a mouse event claim it (a disclosure button); true when claimed.
    bool offerMouseEventToCell(QMouseEvent* event);

private:
    void shiftClick(const VTRowAndCol& clicked);
    void selectRectangle(const VTRowAndCol& a, const VTRowAndCol& b);
    // `length` cells from `start` to the right (Horizontal) or downward (Vertical): the
    // row or column a Shift-arrow adds to or takes from a rectangle.
    [[nodiscard]] static VTCellRangeSet::Range lineOfCells(const VTRowAndCol& start, qint64 length, Qt::Orientation along);
    void abortEditing();
    [[nodiscard]] std::optional<VTRowAndCol> cellAt(const QPoint& position) const;

    VTCellRangeSet m_selectedRowAndCols;
    // The selected rows, as ranges of column 0.
    VTCellRangeSet m_selectedRows;
    std::optional<VTRowAndCol> m_mouseDownRowAndCol;
    std::optional<VTRowAndCol> m_keyboardSelectedRowAndCell;
    QElapsedTimer m_lastDragged;
    QTimer* m_dragUpdateTimer = nullptr;
    QPoint m_deferredDragPosition;
    bool m_ignoreRowSelections = false;
    int m_vd = VerticalNone;
    int m_hd = HorizontalNone;
    bool m_isDragging = false;
    QPersistentModelIndex m_pressedCellIndex;
    QPointer<QMenu> m_menu;
};
