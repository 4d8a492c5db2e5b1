#pragma once

#include <QPointer>
#include <QPushButton>

#include <functional>

class QStylePainter;

#include <QMenu>

// A button split in two: its body acts as a push button, its arrow part (the rightmost
// lineOffset() pixels) opens a menu. While the menu is open only the arrow looks pressed.
// Menu items run their own actions; the button's action runs only from the body.
class SPComboPopupButton : public QPushButton
{
    Q_OBJECT
public:
    enum class ControlSize { Regular, Small, Mini };
    using Action = std::function<void(SPComboPopupButton* sender)>;

    explicit SPComboPopupButton(QWidget* parent = nullptr, ControlSize controlSize = ControlSize::Regular);
    SPComboPopupButton(const QString& title, QWidget* parent = nullptr,
                       ControlSize controlSize = ControlSize::Regular);

    // The menu the arrow opens; the button follows its opening and closing.
    void setPopupMenu(QMenu* menu);
    [[nodiscard]] QMenu* popupMenu() const { return m_menu; }

    // The body's action runs only while its target lives.
    [[nodiscard]] QObject* target() const { return m_actionTarget; }
    void setTarget(QObject* target) { m_actionTarget = target; }
    [[nodiscard]] const Action& action() const { return m_actionSelector; }
    void setAction(Action action) { m_actionSelector = std::move(action); }
    // Runs the action when both it and its target are set; else nothing.
    void performClick();

    [[nodiscard]] quint64 lineOffset() const { return m_lineOffset; }
    [[nodiscard]] bool menuIsOpen() const { return m_menuIsOpen; }
    [[nodiscard]] bool shouldDrawNonHighlightState() const { return m_shouldDrawNonHighlightState; }
    // Pressed-looking, except while the body is drawn beside an open menu.
    [[nodiscard]] bool isHighlighted() const { return isDown() && !m_shouldDrawNonHighlightState; }

    void menuWillOpen();
    void menuDidClose();

    // The body's pressable area within the button (its right edge stops short of the arrow).
    [[nodiscard]] QRect bodyRect() const;
    [[nodiscard]] bool isOnBody(QPointF pos) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initCustomData(ControlSize controlSize);
    void drawButton(QStylePainter& painter, bool pressed);

    QPointer<QMenu> m_menu;
    quint64 m_lineOffset = 17;
    bool m_menuIsOpen = false;
    bool m_shouldDrawNonHighlightState = false;
    bool m_trackingBody = false;
    Action m_actionSelector;
    QPointer<QObject> m_actionTarget;
};
