#pragma once

#include "NSImageViewWithCursor.h"

class VTHorizontalResizerProtocol;

// The handle between an editor and its results. While it is dragged it reports, in
// window coordinates, the point 27 pixels above where its bottom edge would be if it
// followed the mouse, so the split keeps the grip where the user took hold of it.
class VTHorizontalResizer : public NSImageViewWithCursor
{
    Q_OBJECT
public:
    explicit VTHorizontalResizer(QWidget* parent = nullptr);

    // Not owned; the owner clears it before going away.
    [[nodiscard]] VTHorizontalResizerProtocol* dragDelegate() const { return m_dragDelegate; }
    void setDragDelegate(VTHorizontalResizerProtocol* dragDelegate) { m_dragDelegate = dragDelegate; }

    // Where the mouse went down, in the handle's own coordinates.
    [[nodiscard]] QPointF lastDragLocation() const { return m_lastDragLocation; }

    // The point reported for a mouse at `windowPoint` (window coordinates).
    [[nodiscard]] QPointF draggedPoint(QPointF windowPoint) const;

    static constexpr double GripOffset = 27.0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void mouseDragged(QMouseEvent* event);

    VTHorizontalResizerProtocol* m_dragDelegate = nullptr;
    QPointF m_lastDragLocation;
    bool m_cursorPushed = false;
};
