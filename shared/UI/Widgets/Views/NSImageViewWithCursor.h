#pragma once

#include <QLabel>

// An image with its own mouse cursor: the widget's cursor (setCursor) shows while the
// mouse is over it, which Qt tracks for us.
class NSImageViewWithCursor : public QLabel
{
    Q_OBJECT
public:
    explicit NSImageViewWithCursor(QWidget* parent = nullptr);
};
