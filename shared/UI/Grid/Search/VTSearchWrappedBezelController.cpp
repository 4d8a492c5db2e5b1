#include "VTSearchWrappedBezelController.h"

#include "VTAssert.h"
#include "VTSearchWrappedBezelWindow.h"

#include <QPropertyAnimation>

VTSearchWrappedBezelController::VTSearchWrappedBezelController()
    : m_window(new VTSearchWrappedBezelWindow())
    , m_fade(new QPropertyAnimation(m_window, "windowOpacity", this))
{
    m_fade->setDuration(FadeMilliseconds);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    // Where windows cannot be translucent (X without a compositor) opacity 0 would still
    // show the panel: a finished fade takes it off the screen.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_window)
            m_window->hide();
    });
}

VTSearchWrappedBezelController& VTSearchWrappedBezelController::sharedController()
{
    VT_ASSERT_MAIN_THREAD();
    // Made once and never freed: the panel may be asked for until the process ends.
    static VTSearchWrappedBezelController* const shared = new VTSearchWrappedBezelController();
    return *shared;
}

void VTSearchWrappedBezelController::displayFloatingPanelAt(const QPoint& point)
{
    sharedController().display(point);
}

void VTSearchWrappedBezelController::display(const QPoint& point)
{
    if (!m_window)
        return;
    m_fade->stop();
    const QSize size = m_window->size();
    m_window->move(point.x() - size.width() / 2, point.y() - size.height() / 2);
    m_window->setWindowOpacity(1.0);
    m_window->show();
    m_window->raise();
    m_fade->start();
}
