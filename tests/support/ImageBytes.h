#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// An 8 x 8 image of one colour, encoded in `format` ("PNG", "JPG", ...): a small blob of a
// kind people keep.
inline QByteArray imageBytes(const char* format, QColor fill = Qt::blue)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
