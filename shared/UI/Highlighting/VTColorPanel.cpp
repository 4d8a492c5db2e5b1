#include "VTColorPanel.h"

#include "VTAssert.h"

#include <QColorDialog>

VTColorPanel& VTColorPanel::sharedColorPanel()
{
    static VTColorPanel* panel = new VTColorPanel;
    return *panel;
}

QColorDialog* VTColorPanel::dialog()
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_dialog) {
        // A live panel: no OK or Cancel, every pick takes effect at once. The dialog of
        // our own keeps it the same on every desktop.
        m_dialog = new QColorDialog;
        m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        m_dialog->setWindowTitle(tr("Colors"));
        connect(m_dialog, &QColorDialog::currentColorChanged, this, &VTColorPanel::colorPicked);
    }
    return m_dialog;
}

void VTColorPanel::setTarget(QObject* target, Action action)
{
    if (!target || !action) {
        target = nullptr;
        action = nullptr;
    }
    m_target = target;
    m_action = std::move(action);
    emit targetChanged();
}

QColor VTColorPanel::color() const
{
    return m_dialog ? m_dialog->currentColor() : QColor(Qt::white);
}

void VTColorPanel::setColor(const QColor& color)
{
    m_settingColor = true;
    dialog()->setCurrentColor(color);
    m_settingColor = false;
}

void VTColorPanel::orderFront()
{
    QColorDialog* panel = dialog();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void VTColorPanel::close()
{
    if (m_dialog)
        m_dialog->hide();
}

bool VTColorPanel::isVisible() const
{
    return m_dialog && m_dialog->isVisible();
}

void VTColorPanel::colorPicked(const QColor& color)
{
    if (m_settingColor || !m_target || !m_action)
        return;
    // The action may change the target (a well that reacts by detaching): run a copy.
    const Action action = m_action;
    action(color);
}
