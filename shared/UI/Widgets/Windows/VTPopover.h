#pragma once

#include <QPointer>
#include <QWidget>

// A small window that pops up next to a place in a view and holds one content view, as
// the grids show their cell editors. A click outside it or Escape closes it, and so
// drops whatever its content held; it deletes itself (and its content) once closed.
class VTPopover : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit VTPopover(QWidget* content, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* contentViewController() const { return m_content; }

    // Shows the popover under `rect` (in `view`'s coordinates), or above it when there is
    // no room below, kept on the screen; with Qt::TopEdge preferred, above it unless there
    // is no room above.
    void showRelativeToRect(const QRect& rect, QWidget* view, Qt::Edge preferredEdge = Qt::BottomEdge);

signals:
    void popoverDidClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> m_content;
};
