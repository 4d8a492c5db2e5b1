#pragma once

#include <QIcon>
#include <QPushButton>

// A window button (close, minimise, zoom) of a borderless window: blank while its window
// is in the background, coloured while in front, and showing its hover image while the
// mouse is over the group's tracking view (VTTrackingView), in step with its siblings.
class VTMouseOverButton : public QPushButton
{
    Q_OBJECT
public:
    // Images are found by name: identifier + "ButtonActive", identifier + "ButtonHover",
    // and "blank" while inactive.
    explicit VTMouseOverButton(const QString& identifier, QWidget* parent = nullptr);
    ~VTMouseOverButton() override;

    [[nodiscard]] QIcon active() const { return m_active; }
    void setActive(const QIcon& image) { m_active = image; refreshImage(); }
    [[nodiscard]] QIcon hover() const { return m_hover; }
    void setHover(const QIcon& image) { m_hover = image; refreshImage(); }
    [[nodiscard]] QIcon inactive() const { return m_inactive; }
    void setInactive(const QIcon& image) { m_inactive = image; refreshImage(); }

    [[nodiscard]] bool activeState() const { return m_activeState; }
    [[nodiscard]] bool hoverState() const { return m_hoverState; }

    void goActive();
    void goInactive();
    void hoverIn();
    void hoverOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The image the current state calls for (hover wins while the window is in front).
    void refreshImage();

    QIcon m_active;
    QIcon m_hover;
    QIcon m_inactive;
    bool m_activeState = false;
    bool m_hoverState = false;
    // Which image the last state change chose; pressing keeps it.
    enum class Shown { Active, Hover, Inactive } m_shown = Shown::Inactive;
};
