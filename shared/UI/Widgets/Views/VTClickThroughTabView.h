#pragma once

#include <QTabWidget>

// A tab view laid over other views: a click on its empty area goes to the sibling view
// (or that sibling's child) under the mouse, and only when there is none to the tabs.
class VTClickThroughTabView : public QTabWidget
{
    Q_OBJECT
public:
    explicit VTClickThroughTabView(QWidget* parent = nullptr);

    // The view under `pos` (this view's coordinates) among the siblings, in their order.
    [[nodiscard]] QWidget* siblingAt(const QPoint& pos) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
