#pragma once

#include <QLabel>

// An image by which its (borderless) window can be dragged.
class VTImageViewMoveWindow : public QLabel
{
    Q_OBJECT
public:
    explicit VTImageViewMoveWindow(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
