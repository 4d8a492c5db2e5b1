/*
 * Turns three browsing keys into delegate calls and leaves other keys to QWidget.
 */
#include "VTQueryHistoryView.h"

#include "VTQueryHistoryViewDelegate.h"

#include <QKeyEvent>

VTQueryHistoryView::VTQueryHistoryView(QWidget* parent)
    : QWidget(parent)
{
    // A plain QWidget refuses keyboard focus by default; this policy lets both a click and Tab
    // give it.
    setFocusPolicy(Qt::StrongFocus);
}

void VTQueryHistoryView::keyPressEvent(QKeyEvent* event)
{
    const bool browsingKey =
        event->key() == Qt::Key_Right || event->key() == Qt::Key_Left || event->key() == Qt::Key_Space;
    if (!browsingKey) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the delegate check, so the key does not travel on to the parent widget.
    event->accept();
    if (!m_delegate)
        return;
    if (event->key() == Qt::Key_Right)
        m_delegate->rightArrow();
    else if (event->key() == Qt::Key_Left)
        m_delegate->leftArrow();
    else
        m_delegate->spaceBar();
}
