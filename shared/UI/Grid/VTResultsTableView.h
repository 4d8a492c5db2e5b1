#pragma once

#include "VTCopyPasteTableView.h"

#include <optional>

class VTResultTableViewDelegate;

// The table of every result grid and of the Data tab: the copy-paste table that also
// tracks the cell under the mouse pointer (where the grid shows a disclosure button),
// opens a cell's editor on Space, routes Find (Ctrl+F) and the filter (Ctrl+Shift+F) to
// its owner and prepares the context menu, whose font is the small one.
class VTResultsTableView : public VTCopyPasteTableView
{
    Q_OBJECT
public:
    explicit VTResultsTableView(QWidget* parent = nullptr);
    ~VTResultsTableView() override;

    [[nodiscard]] std::optional<VTRowAndCol> mouseOverRowAndCol() const { return m_mouseOverRowAndCol; }
    void setMouseOverRowAndCol(std::optional<VTRowAndCol> cell) { m_mouseOverRowAndCol = cell; }

    // Not owned; the owner clears it before it goes.
    [[nodiscard]] VTResultTableViewDelegate* resultTableViewDelegate() const { return m_resultDelegate; }
    void setResultTableViewDelegate(VTResultTableViewDelegate* delegate) { m_resultDelegate = delegate; }

    // A right click with nothing selected selects the cell under it.
    void selectCellIfRequired(QMouseEvent* event);
    // Whether a find command of `tag` is offered: only "show the find interface" (1),
    // and only to an owner that answers it.
    [[nodiscard]] bool validateFindAction(int tag) const;
    void performFindPanelAction(int tag);

    QMenu* menuForEvent(const QPoint& position) override;

    // Rows redrawn for hover changes since the counter was last read (tests).
    [[nodiscard]] int takeHoverRedrawCount();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redrawRow(qint64 row);

    std::optional<VTRowAndCol> m_mouseOverRowAndCol;
    VTResultTableViewDelegate* m_resultDelegate = nullptr;
    int m_hoverRedraws = 0;
};
