#pragma once

#include <QWidget>

// The floating panel that tells the user a search went on from the other end of the
// grid. Whatever flags it is made with, it is a frameless window above the others with
// a clear background and no shadow, that never becomes the active window and lets
// every mouse event through to what lies beneath.
class VTSearchWrappedBezelWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PanelSize = 128;

    explicit VTSearchWrappedBezelWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void paintEvent(QPaintEvent* event) override;
};
