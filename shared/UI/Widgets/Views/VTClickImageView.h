#pragma once

#include <QLabel>

// An image that takes the focus and every click inside it.
class VTClickImageView : public QLabel
{
    Q_OBJECT
public:
    explicit VTClickImageView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void childEvent(QChildEvent* event) override;
};
