#pragma once

#include <QColor>
#include <QWidget>

// The count badge of a workspace tab: the number on a rounded pill filled with the
// tab's badge colour (a neutral grey while none is set), the number in white or black,
// whichever reads better on that colour. Its accessible name says "N item(s)".
class MainTabCountBadge : public QWidget
{
    Q_OBJECT
public:
    explicit MainTabCountBadge(QWidget* parent = nullptr);

    [[nodiscard]] qint64 count() const { return m_count; }
    void setCount(qint64 count);
    // An invalid colour stands for the neutral grey.
    [[nodiscard]] const QColor& color() const { return m_color; }
    void setColor(const QColor& color);
    // The colour the pill is filled with, and the colour of the number on it.
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QColor textColor() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QString text() const;

    qint64 m_count = 0;
    QColor m_color;
};
