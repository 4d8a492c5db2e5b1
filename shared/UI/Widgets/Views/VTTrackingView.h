#pragma once

#include <QWidget>

// Announces the mouse entering and leaving it to every hover button of the process
// ("XVTrafficButtonMouseEnter" / "XVTrafficButtonMouseExit", this view as object), so a
// group of window buttons lights up together.
class VTTrackingView : public QWidget
{
    Q_OBJECT
public:
    explicit VTTrackingView(QWidget* parent = nullptr);

    static const QString MouseEnterNotification;
    static const QString MouseExitNotification;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
