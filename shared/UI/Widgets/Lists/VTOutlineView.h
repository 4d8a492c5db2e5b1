#pragma once

#include "OutlineViewWithMenu.h"
#include "VTTableRowView.h"

#include <QColor>
#include <QList>
#include <QPoint>

#include <functional>
#include <memory>

class QAction;
class VTOutlineViewDelegate;

// The outline of the database trees: an OutlineViewWithMenu with a dark look, a row
// under the mouse that cell code can highlight, Control-arrow hooks and row-based
// helpers (rows count the visible items from the top, 0-based, as they are shown).
class VTOutlineView : public OutlineViewWithMenu
{
    Q_OBJECT
public:
    using SelectionHighlightStyle = VTTableRowView::SelectionHighlightStyle;

    explicit VTOutlineView(QWidget* parent = nullptr);

    // The dark trees' background: sRGB grey 82/255.
    [[nodiscard]] static QColor backgroundColor();

    // Dark: the viewport paints no background of its own, the outline is filled with
    // the dark grey and selections use the regular style; light: the platform's
    // background and the source-list style.
    [[nodiscard]] bool isDark() const { return m_isDark; }
    void setIsDark(bool isDark);
    [[nodiscard]] SelectionHighlightStyle selectionHighlightStyle() const { return m_selectionHighlightStyle; }
    void setSelectionHighlightStyle(SelectionHighlightStyle style) { m_selectionHighlightStyle = style; }

    // Colours for the cell code.
    [[nodiscard]] QColor outlineViewColor() const;
    [[nodiscard]] QColor mainTextColor() const;
    [[nodiscard]] QColor detailTextColor(bool selected) const;

    // Not owned; the owner clears it before going away.
    [[nodiscard]] VTOutlineViewDelegate* vtOutlineViewDelegate() const { return m_vtOutlineViewDelegate; }
    void setVtOutlineViewDelegate(VTOutlineViewDelegate* delegate) { m_vtOutlineViewDelegate = delegate; }

    // Makes the row view of each row as it is drawn; none draws the row as the
    // platform does.
    using RowViewFactory = std::function<std::unique_ptr<VTTableRowView>(const QModelIndex&)>;
    void setRowViewFactory(RowViewFactory factory) { m_rowViewFactory = std::move(factory); }

    // Rows --------------------------------------------------------------------------
    [[nodiscard]] int numberOfRows() const;
    // The item shown at `row`; invalid when there is none.
    [[nodiscard]] QModelIndex itemAtRow(int row) const;
    // The row of `index`, -1 when it is not shown.
    [[nodiscard]] int rowForItem(const QModelIndex& index) const;
    // The row at a point of the viewport, -1 when none.
    [[nodiscard]] int rowAtPoint(const QPoint& point) const;
    // The last row selected (the current item when it is selected), -1 when none, and
    // its item.
    [[nodiscard]] int selectedRow() const;
    [[nodiscard]] QModelIndex selectedItem() const;
    // Tells the delegate the selection will change, then selects the rows (adding them
    // to the selection when `extend`).
    void selectRowIndexes(const QList<int>& rows, bool extend);
    // Every column of the model, for reloading whole rows.
    [[nodiscard]] QList<int> indexSetForAllColumns() const;
    // Redraws the given rows.
    virtual void reloadDataForRowIndexes(const QList<int>& rows, const QList<int>& columns);

    // The scroll origin of the content, and scrolling back to one (after a reload).
    [[nodiscard]] QPoint scrollOrigin() const;
    void scrollToOrigin(const QPoint& origin);

    // The row under the mouse, -1 for none.
    [[nodiscard]] int mouseOverRow() const { return m_mouseOverRow; }
    void setMouseOverRow(int row) { m_mouseOverRow = row; }

    // The find command (object name "performFindPanelAction") is enabled only for tag 1
    // (its data) and when the delegate shows a search panel; every other item is.
    bool validateMenuItem(QAction* item) const;
    void performFindPanelAction(QAction* sender);

signals:
    // The rows a reload asked for (the row under the mouse came or went); the cells drawn
    // by the owner follow.
    void rowsReloaded(const QList<int>& rows);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    // The platform's background and, when dark, the dark grey over `clip`.
    virtual void drawBackgroundInClipRect(QPainter* painter, const QRect& clip);

private:
    [[nodiscard]] std::unique_ptr<VTTableRowView> rowViewFor(const QModelIndex& index) const;

    bool m_isDark = false;
    SelectionHighlightStyle m_selectionHighlightStyle = SelectionHighlightStyle::SourceList;
    VTOutlineViewDelegate* m_vtOutlineViewDelegate = nullptr;
    int m_mouseOverRow = -1;
    RowViewFactory m_rowViewFactory;
};
