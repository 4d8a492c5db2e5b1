/*
 * Keeps an image and paints it centred, working out its rectangle from the widget's current size
 * at each paint.
 */
#include "VTScaledImageView.h"

#include <QPainter>

VTScaledImageView::VTScaledImageView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VTScaledImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

QRect VTScaledImageView::imageRect() const
{
    if (m_image.isNull())
        return {};
    QSize size = m_image.size();
    // In a 100 by 100 view, a 400 by 200 image becomes 100 by 50 at (0, 25), while a 40 by 20 one
    // keeps its size at (30, 40).
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QPoint origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    return QRect(origin, size);
}

void VTScaledImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), m_image);
}
