#include "NSColorHex.h"

#include "VTFormat.h"

#include <limits>

namespace Hex {

namespace {

QString componentText(int component16)
{
    // Scaling by just under 256 maps 1.0 to ff while keeping n / 255 at n.
    const double fraction = component16 / 65535.0;
    const auto value = static_cast<unsigned>(fraction * 255.99998474121094);
    return vtFormat("%02x", value);
}

int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

QString hexadecimalValue(const QColor& color)
{
    if (!color.isValid())
        return QString();
    const QRgba64 rgb = color.toRgb().rgba64();
    return vtFormat("#%@%@%@", componentText(rgb.red()), componentText(rgb.green()), componentText(rgb.blue()));
}

QColor colorFromHexadecimalValue(const QString& text)
{
    const QStringView digits = text.startsWith(QLatin1Char('#')) ? QStringView(text).mid(1) : QStringView(text);
    constexpr quint32 maximum = std::numeric_limits<quint32>::max();
    quint32 value = 0;
    for (const QChar c : digits) {
        const int nibble = hexDigitValue(c.unicode());
        if (nibble < 0)
            break;
        value = value > (maximum >> 4) ? maximum : (value << 4) | quint32(nibble);
    }
    return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

} // namespace Hex
