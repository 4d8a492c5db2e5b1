#pragma once

#include <QTabBar>

class QMimeData;

// The tab bar of a workspace window: tabs share the bar's width between 160 and 280
// points each; once they cannot shrink further the bar scrolls, and the tab area offers
// its overflow menu. Tabs are moved by dragging them along the bar (a tab dragged out of
// it stays in it). Files and plain text dragged from elsewhere may be dropped on a tab.
class MainTabBar : public QTabBar
{
    Q_OBJECT
public:
    static constexpr int MinimumTabWidth = 160;
    static constexpr int MaximumTabWidth = 280;

    explicit MainTabBar(QWidget* parent = nullptr);

    // Whether the tabs at their narrowest are wider than the bar.
    [[nodiscard]] bool isOverflowing() const;

    // Whether the bar takes what `data` carries: file names (URLs) or plain text.
    [[nodiscard]] static bool acceptsDragData(const QMimeData* data);
    // What a drag carries, as one string: the first URL (its local path for a file) or the
    // text; empty for anything else.
    [[nodiscard]] static QString firstDraggedString(const QMimeData* data);

    // Hiding and showing by hand are reported; a bar that only goes with its window is not.
    void setVisible(bool visible) override;

signals:
    // The bar was laid out again (tabs added, removed or the bar resized).
    void layoutChanged();
    // Files or text were dropped on the tab at `index`.
    void dragAccepted(int index, const QString& firstString);
    // The tab at `index` was let go after being dragged along the bar.
    void tabDropped(int index);
    void barHidden();
    void barShown();

protected:
    [[nodiscard]] QSize tabSizeHint(int index) const override;
    [[nodiscard]] QSize minimumTabSizeHint(int index) const override;
    void resizeEvent(QResizeEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint m_pressPosition;
    bool m_pressedOnTab = false;
    bool m_draggingTab = false;
};
