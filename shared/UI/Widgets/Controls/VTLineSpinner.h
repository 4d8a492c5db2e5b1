/*
 * Declares a spinner whose setters store the look of the spokes for paintEvent to read. Only
 * setColor asks for a repaint itself; the other settings show at the next one, which a running
 * animation brings with its next tick.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A spinning progress indicator made of spokes, the brightest one turning round.
class VTLineSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit VTLineSpinner(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setLineWidth(qreal width) { m_lineWidth = width; }
    void setLineLength(qreal length) { m_lineLength = length; }
    void setInnerMargin(qreal margin) { m_innerMargin = margin; }
    // At least one line is kept, because the count is a divisor in both the timer step and the
    // painting.
    void setNumberOfLines(int lines) { m_numberOfLines = qMax(1, lines); }

    void startAnimation();
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    QColor m_color = Qt::black;
    qreal m_lineWidth = 1;
    qreal m_lineLength = 6;
    qreal m_innerMargin = 4;
    int m_numberOfLines = 6;
    int m_position = 0;
};
