#pragma once

#include <QPointF>

class VTHorizontalResizer;

// Told where a drag handle is being dragged, to move the split it sits on.
class VTHorizontalResizerProtocol
{
public:
    virtual ~VTHorizontalResizerProtocol() = default;
    // `point` is in the handle's window coordinates (y downwards).
    virtual void horizontalRuler(VTHorizontalResizer* resizer, QPointF point) = 0;
};
