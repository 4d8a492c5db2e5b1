#pragma once

#include <QWidget>

// A plain view on a light grey ground (237/256 in each channel).
class ViewWithColoredBackground : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    static QColor backgroundColor();

protected:
    void paintEvent(QPaintEvent* event) override;
};
