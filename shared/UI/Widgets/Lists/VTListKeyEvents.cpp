/*
 * Sorts a key press into Return, Delete or neither and runs at most one callback.
 */
#include "VTListKeyEvents.h"

#include <QKeyEvent>

bool VTListKeyEvents::dispatch(QKeyEvent* event, bool canTell, const std::function<void()>& onReturn,
                               const std::function<void()>& onDelete, const std::function<void()>& beep)
{
    const int key = event->key();
    const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool deleteKey = key == Qt::Key_Delete || key == Qt::Key_Backspace;
    if (!returnKey && !deleteKey)
        return false;
    // Accepted even when it only beeps, so the key does not travel on to the parent widget.
    event->accept();
    if (!canTell)
        beep();
    else if (returnKey)
        onReturn();
    else
        onDelete();
    return true;
}
