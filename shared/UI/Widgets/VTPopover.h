#pragma once

#include <QPointer>
#include <QWidget>

// A transient panel beside a control: it shows one content view, closes when the user
// clicks outside it or presses Escape, and says so through popoverDidClose(). It is not
// animated. The owner keeps it (in a QPointer) while it wants to reach it, and closes
// it before making the next one.
class VTPopover : public QWidget
{
    Q_OBJECT
public:
    explicit VTPopover(QWidget* parent = nullptr);
    ~VTPopover() override;

    // The popover owns the content from here on.
    void setContentView(QWidget* content);
    [[nodiscard]] QWidget* contentView() const { return m_contentView; }

    // Shows the popover next to `rect` (in the coordinates of `view`), on the side of
    // `preferredEdge` when the screen has room for it there, else on the opposite side.
    // The content's focus widget takes the keyboard.
    void showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge);
    [[nodiscard]] bool isShown() const { return isVisible(); }
    void performClose() { close(); }

signals:
    void popoverDidClose();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_contentView;
};
