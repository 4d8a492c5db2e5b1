/*
 * Chooses one of three icons from two inputs: focus changes in the application, and mouse enter
 * and exit notifications. Each of the four state methods updates its flag, records the choice in
 * m_shown and calls refreshImage, the one place that sets the icon. The observers ignore what the
 * notification carries, so buttons listening to it change together.
 */
#include "VTMouseOverButton.h"

#include "VTFormat.h"
#include "VTNotificationCenter.h"
#include "VTResourceLoader.h"
#include "VTTrackingView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

VTMouseOverButton::VTMouseOverButton(const QString& identifier, QWidget* parent)
    : QPushButton(parent)
{
    setObjectName(identifier);
    setFlat(true);
    m_active = VTResourceLoader::icon(vtFormat("%@ButtonActive", identifier));
    m_hover = VTResourceLoader::icon(vtFormat("%@ButtonHover", identifier));
    m_inactive = VTResourceLoader::icon(QStringLiteral("blank"));

    // The signal connected below reports changes only, so the starting state has to be read here.
    if (isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive)
        goActive();
    else
        goInactive();

    // Any window coming to the front counts, as does the application losing the focus.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window)
            goActive();
        else
            goInactive();
    });
    auto& center = VTNotificationCenter::defaultCenter();
    center.addObserver(VTTrackingView::MouseEnterNotification, [this](const VTNotification&) { hoverIn(); },
                       nullptr, this);
    center.addObserver(VTTrackingView::MouseExitNotification, [this](const VTNotification&) { hoverOut(); },
                       nullptr, this);
}

VTMouseOverButton::~VTMouseOverButton()
{
    // The observer lambdas capture this button, so they must be gone before it is.
    VTNotificationCenter::defaultCenter().removeObservers(this);
}

void VTMouseOverButton::goActive()
{
    m_activeState = true;
    // If the mouse entered while the button was inactive, the hover flag is already set and the
    // hover image survives the change to active.
    m_shown = m_hoverState ? Shown::Hover : Shown::Active;
    refreshImage();
}

void VTMouseOverButton::goInactive()
{
    m_activeState = false;
    m_shown = Shown::Inactive;
    refreshImage();
}

void VTMouseOverButton::hoverIn()
{
    m_hoverState = true;
    // The hover image is chosen without looking at m_activeState, which is left alone so that
    // hoverOut can go back to the right image.
    m_shown = Shown::Hover;
    refreshImage();
}

void VTMouseOverButton::hoverOut()
{
    m_hoverState = false;
    m_shown = m_activeState ? Shown::Active : Shown::Inactive;
    refreshImage();
}

void VTMouseOverButton::refreshImage()
{
    switch (m_shown) {
    case Shown::Active:
        setIcon(m_active);
        break;
    case Shown::Hover:
        setIcon(m_hover);
        break;
    case Shown::Inactive:
        setIcon(m_inactive);
        break;
    }
}

void VTMouseOverButton::mousePressEvent(QMouseEvent* event)
{
    // Only the flag changes, so the icon stays as it was during the press; a goActive arriving
    // meanwhile would pick the active image.
    m_hoverState = false;
    QPushButton::mousePressEvent(event);
}

void VTMouseOverButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Set before the base class runs, because that emits clicked and a slot may read hoverState.
    m_hoverState = true;
    QPushButton::mouseReleaseEvent(event);
}
