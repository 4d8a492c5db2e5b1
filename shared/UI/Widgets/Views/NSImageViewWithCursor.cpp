/*
 * Turns on mouse tracking, so moves arrive without a button pressed.
 */
#include "NSImageViewWithCursor.h"

NSImageViewWithCursor::NSImageViewWithCursor(QWidget* parent)
    : QLabel(parent)
{
    setMouseTracking(true);
}
