#pragma once

#include "VTColorWell.h"

// A colour well that first takes the shared colour panel away from whatever it served,
// so that the panel never goes on sending colours to the object it served before.
class VTColorWellClearTargetsOnClick : public VTColorWell
{
    Q_OBJECT
public:
    explicit VTColorWellClearTargetsOnClick(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
