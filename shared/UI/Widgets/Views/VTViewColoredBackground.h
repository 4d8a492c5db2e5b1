#pragma once

#include <QColor>
#include <QWidget>

// A plain view painted in one colour (behind the welcome window and the database trees).
class VTViewColoredBackground : public QWidget
{
    Q_OBJECT
public:
    explicit VTViewColoredBackground(QWidget* parent = nullptr);

    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor;
};
