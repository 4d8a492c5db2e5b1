#pragma once

#include "VTSearchWrappedBezelWindow.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

class QPropertyAnimation;

// Shows the search-wrapped panel centred on a point for a moment, then fades it out and
// hides it.
// One controller serves the whole process; it is made on first use and lives on. A
// new call while a fade runs moves the same panel, shows it at full opacity again and
// starts the fade over. Main thread only.
class VTSearchWrappedBezelController : public QObject
{
    Q_OBJECT
public:
    static constexpr int FadeMilliseconds = 900;

    // The point is in screen coordinates.
    static void displayFloatingPanelAt(const QPoint& point);
    [[nodiscard]] static VTSearchWrappedBezelController& sharedController();

    [[nodiscard]] VTSearchWrappedBezelWindow* window() const { return m_window; }
    [[nodiscard]] QPropertyAnimation* fade() const { return m_fade; }

private:
    VTSearchWrappedBezelController();
    void display(const QPoint& point);

    QPointer<VTSearchWrappedBezelWindow> m_window;
    QPropertyAnimation* m_fade = nullptr;
};
