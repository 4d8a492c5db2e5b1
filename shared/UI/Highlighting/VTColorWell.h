#pragma once

#include <QAbstractButton>
#include <QColor>

// A colour well: shows a colour and, when clicked, becomes the one client of the shared
// colour panel, opened on its colour. Every colour the user then picks becomes the well's
// colour and is announced with `colorChanged`, until another object takes the panel.
class VTColorWell : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VTColorWell(QWidget* parent = nullptr);

    [[nodiscard]] QColor color() const { return m_color; }
    // Shows `color`; announces nothing.
    void setColor(const QColor& color);

    // Whether the shared colour panel sends its colours to this well.
    [[nodiscard]] bool isActive() const;
    void activate();
    void deactivate();

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // The user picked `color` in the colour panel for this well.
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takeColorFromPanel(const QColor& color);

    QColor m_color{Qt::white};
};
