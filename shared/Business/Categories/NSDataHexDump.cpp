#include "NSDataHexDump.h"

namespace HexDump {

QString hexval(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex());
}

QString hexdump(const QByteArray& data)
{
    constexpr qsizetype bytesPerLine = 16;
    constexpr char upperHexDigits[] = "0123456789ABCDEF";
    QString dump;
    for (qsizetype lineStart = 0; lineStart < data.size(); lineStart += bytesPerLine) {
        const qsizetype lineEnd = std::min(lineStart + bytesPerLine, data.size());
        QByteArray hexColumn;
        QByteArray characterColumn;
        for (qsizetype i = lineStart; i < lineEnd; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            hexColumn += upperHexDigits[byte >> 4];
            hexColumn += upperHexDigits[byte & 0xf];
            hexColumn += ' ';
            const bool shown = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
            characterColumn += shown ? char(byte) : '.';
            if (i - lineStart == 7) {
                hexColumn += "  ";
                characterColumn += ' ';
            }
        }
        // Offsets past 0xffff keep all their digits (the column widens) rather than
        // being cut to four, which would repeat earlier offsets.
        dump += QString::asprintf("[%.4llx]   %-50.50s  %s\n", static_cast<unsigned long long>(lineStart),
                                  hexColumn.constData(), characterColumn.constData());
    }
    return dump;
}

} // namespace HexDump
