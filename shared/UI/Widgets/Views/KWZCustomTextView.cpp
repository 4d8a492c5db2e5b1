/*
 * Runs the stored continuation after QLineEdit has processed an unmodified Return or Enter.
 */
#include "KWZCustomTextView.h"

#include <QKeyEvent>

KWZCustomTextView::KWZCustomTextView(QWidget* parent)
    : QLineEdit(parent)
{
}

void KWZCustomTextView::keyPressEvent(QKeyEvent* event)
{
    // Keypad Enter carries KeypadModifier, so that one is ignored; Shift+Return does not count as
    // plain.
    const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                             && !(event->modifiers() & ~Qt::KeypadModifier);
    QLineEdit::keyPressEvent(event);
    if (plainReturn && m_continuation)
        m_continuation(this);
}
