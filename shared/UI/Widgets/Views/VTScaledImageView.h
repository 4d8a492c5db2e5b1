#pragma once

#include <QImage>
#include <QWidget>

// An image drawn centred, shrunk to fit the view while keeping its proportions (never
// enlarged), as previews show pictures of any size.
class VTScaledImageView : public QWidget
{
    Q_OBJECT
public:
    explicit VTScaledImageView(QWidget* parent = nullptr);

    [[nodiscard]] const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    // Where the image is drawn in the view's rectangle now.
    [[nodiscard]] QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
