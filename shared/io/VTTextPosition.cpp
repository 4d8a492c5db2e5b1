#include "VTTextPosition.h"

#include <QIODevice>

#include <algorithm>

void VTTextPosition::advance(QByteArrayView bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            // The LF of a CR LF pair: the CR has ended the line already.
            if (!m_afterCR)
                ++m_line;
            m_column = 1;
        } else if (byte == '\r') {
            ++m_line;
            m_column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            // Continuation bytes belong to the character before them.
            ++m_column;
        }
        // Kept across calls, so a CR ending one piece and the LF opening the next still end one
        // line.
        m_afterCR = byte == '\r';
    }
}

VTTextPosition VTTextPosition::of(QByteArrayView bytes, qint64 offset)
{
    // An offset outside the bytes counts as the nearer end.
    VTTextPosition position;
    position.advance(bytes.first(std::clamp<qint64>(offset, 0, bytes.size())));
    return position;
}

VTTextPosition VTTextPosition::of(QIODevice& device, qint64 offset)
{
    VTTextPosition position;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (qint64 left = std::max<qint64>(offset, 0); left > 0;) {
        const qint64 got = device.read(chunk.data(), std::min<qint64>(left, chunk.size()));
        if (got <= 0)
            break;
        position.advance(QByteArrayView(chunk.constData(), got));
        left -= got;
    }
    return position;
}
