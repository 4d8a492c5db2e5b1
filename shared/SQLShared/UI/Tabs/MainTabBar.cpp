/*
 * Sizes the tabs to share the bar and reports layout, visibility, drops and finished tab moves as
 * signals. Data dragged from elsewhere passes through the enter, move and drop handlers, which
 * share acceptsDragData. Moving a tab is separate: press, move and release track it in two flags,
 * while QTabBar does the moving itself.
 */
#include "MainTabBar.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QUrl>

#include <algorithm>

MainTabBar::MainTabBar(QWidget* parent)
    : QTabBar(parent)
{
    setDocumentMode(true);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setMovable(true);
    setTabsClosable(true);
    setAcceptDrops(true);
    // The bar takes the width it is given; its tabs never widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

bool MainTabBar::isOverflowing() const
{
    // Five tabs need 800 points: a bar 799 wide overflows, one exactly 800 wide does not.
    return count() * MinimumTabWidth > width();
}

QSize MainTabBar::tabSizeHint(int index) const
{
    const QSize natural = QTabBar::tabSizeHint(index);
    // In a bar 1000 wide, 4 tabs get 250 each, 3 would get 333 and are held to 280, and 8 would
    // get 125 and are raised to 160. The count test avoids a division by zero.
    const int share = count() > 0 ? width() / count() : MaximumTabWidth;
    return {std::clamp(share, MinimumTabWidth, MaximumTabWidth), natural.height()};
}

QSize MainTabBar::minimumTabSizeHint(int index) const
{
    return {MinimumTabWidth, QTabBar::tabSizeHint(index).height()};
}

void MainTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    emit layoutChanged();
}

void MainTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    emit layoutChanged();
}

void MainTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    emit layoutChanged();
}

bool MainTabBar::acceptsDragData(const QMimeData* data)
{
    return data && (data->hasUrls() || data->hasText());
}

QString MainTabBar::firstDraggedString(const QMimeData* data)
{
    if (!data)
        return {};
    // URLs win over text when a drag carries both; an empty URL list falls through to the text.
    if (data->hasUrls() && !data->urls().isEmpty()) {
        const QUrl first = data->urls().constFirst();
        return first.isLocalFile() ? first.toLocalFile() : first.toString();
    }
    return data->hasText() ? data->text() : QString();
}

void MainTabBar::setVisible(bool visible)
{
    // A bar nobody hid shows with its window; only a change of what was asked is news.
    const bool wasHidden = testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden();
    QTabBar::setVisible(visible);
    // The earlier state was read before the base call, which changes it. Hiding twice in a row
    // therefore reports once, and the first show of a bar that was never hidden reports nothing.
    if (visible && wasHidden)
        emit barShown();
    else if (!visible && !wasHidden)
        emit barHidden();
}

void MainTabBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDragData(event->mimeData())) {
        event->ignore();
        return;
    }
    // Entering is accepted even past the last tab, because a refused enter would keep the move
    // events, which check for a tab, from arriving.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void MainTabBar::dragMoveEvent(QDragMoveEvent* event)
{
    // Only a tab takes the drop; the empty end of the bar does not.
    if (!acceptsDragData(event->mimeData()) || tabAt(event->position().toPoint()) < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void MainTabBar::dropEvent(QDropEvent* event)
{
    const int index = tabAt(event->position().toPoint());
    if (!acceptsDragData(event->mimeData()) || index < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit dragAccepted(index, firstDraggedString(event->mimeData()));
}

void MainTabBar::mousePressEvent(QMouseEvent* event)
{
    m_pressPosition = event->position().toPoint();
    // tabAt gives -1 past the last tab, so a press there cannot start a tab drag.
    m_pressedOnTab = event->button() == Qt::LeftButton && tabAt(m_pressPosition) >= 0;
    m_draggingTab = false;
    QTabBar::mousePressEvent(event);
}

void MainTabBar::mouseMoveEvent(QMouseEvent* event)
{
    // Shorter movements still count as a click. Once set, the flag stays until the release or the
    // next press, even if the pointer returns to where it started.
    if (m_pressedOnTab && isMovable() && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
        m_draggingTab = true;
    QTabBar::mouseMoveEvent(event);
}

void MainTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the flag is reset below; the signal itself waits until the base class has ended
    // its own drag.
    const bool dropped = m_draggingTab && event->button() == Qt::LeftButton;
    QTabBar::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_pressedOnTab = false;
        m_draggingTab = false;
    }
    // Pressing selected the tab being dragged, so it is the current one wherever it went.
    if (dropped && currentIndex() >= 0)
        emit tabDropped(currentIndex());
}
