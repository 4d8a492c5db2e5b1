#pragma once

#include <QScrollArea>

// A scroll view for layouts that want one by name; wheel events get the standard
// scroll-view handling unchanged.
class VTNoScrollScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit VTNoScrollScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
