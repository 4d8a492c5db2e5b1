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
    qsizetype read = 0;
    while (read <= CharacterLimit && !file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        read += line.size();
        // Whole characters are compared: a letter such as U+012C is no comma.
        for (const QChar c : line) {
            for (std::size_t i = 0; i < candidates.size(); ++i)
                if (c.unicode() == candidates[i])
                    ++counts[i];
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (counts[i] > counts[best])
            best = i;
    return QChar(candidates[best]);
}
