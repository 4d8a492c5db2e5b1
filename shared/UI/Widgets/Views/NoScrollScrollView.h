#pragma once

#include <QScrollArea>

// A scroll view that only code scrolls: wheel and swipe gestures are swallowed here
// and do not reach the views around it either.
class NoScrollScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit NoScrollScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};
