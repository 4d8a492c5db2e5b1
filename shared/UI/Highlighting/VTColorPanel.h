#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>

class QColorDialog;

// The process-wide colour panel: one non-modal colour dialog that sends every colour the
// user picks to one target at a time. A target that is destroyed is dropped by itself, so
// the panel never calls an object that is gone. Main thread only.
class VTColorPanel : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(const QColor&)>;

    static VTColorPanel& sharedColorPanel();

    // The action runs for each colour the user picks while `target` lives. A null target
    // or an empty action detaches the panel: it then sends nothing.
    void setTarget(QObject* target, Action action);
    [[nodiscard]] QObject* target() const { return m_target.data(); }
    [[nodiscard]] bool hasAction() const { return m_target && bool(m_action); }

    [[nodiscard]] QColor color() const;
    // Shows `color` in the panel without sending it to the target.
    void setColor(const QColor& color);

    // Shows the panel (creating it on first use) and brings it to the front.
    void orderFront();
    void close();
    [[nodiscard]] bool isVisible() const;

    // The dialog itself, for the window system and for tests; created on first use.
    [[nodiscard]] QColorDialog* dialog();

signals:
    // The target or action changed; colour wells redraw their active state.
    void targetChanged();

private:
    VTColorPanel() = default;
    void colorPicked(const QColor& color);

    QPointer<QColorDialog> m_dialog;
    QPointer<QObject> m_target;
    Action m_action;
    bool m_settingColor = false;
};
