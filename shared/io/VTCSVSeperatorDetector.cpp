#include "VTCSVSeperatorDetector.h"

#include <QFile>

#include <array>

VTCSVSeperatorDetector::VTCSVSeperatorDetector(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QChar VTCSVSeperatorDetector::detectSeperator(VTError* error) const
{
    // Every separator the CSV export offers, in the order ties go.
    static constexpr std::array<char16_t, 4> candidates{u',', u'\t', u';', u'|'};
    std::array<qint64, candidates.size()> counts{};
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, VTError(QStringLiteral("NSCocoaErrorDomain"), 260, file.errorString()));
        return QLatin1Char(',');
    }
    // The text is taken a piece at a time, never a whole line: a line of any length costs
    // no memory. The candidates are ASCII, which no byte of a longer UTF-8 character
    // holds; characters are counted as the text's UTF-16 units.
    qsizetype read = 0;
    bool lineEnded = true;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    while (read <= CharacterLimit || !lineEnded) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got <= 0)
            break;
        qint64 used = got;
        for (qint64 i = 0; i < got; ++i) {
            const auto byte = static_cast<unsigned char>(piece[i]);
            if (byte == '\n') {
                ++read;
                lineEnded = true;
                // The line that went past the limit is counted whole; no further one.
                if (read > CharacterLimit) {
                    used = i;
                    break;
                }
                continue;
            }
            lineEnded = false;
            if ((byte & 0xC0) != 0x80)
                read += byte >= 0xF0 ? 2 : 1;
            for (std::size_t c = 0; c < candidates.size(); ++c)
                if (byte == candidates[c])
                    ++counts[c];
        }
        if (used < got)
            break;
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (counts[i] > counts[best])
            best = i;
    return QChar(candidates[best]);
}
