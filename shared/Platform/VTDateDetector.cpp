#include "VTDateDetector.h"

#include <QStringList>

namespace {

// Formats that QDateTime's ISO reader does not take: a blank between date and time,
// minutes without seconds.
const QStringList& isoLikeFormats()
{
    static const QStringList formats{
        QStringLiteral("yyyy-MM-dd HH:mm"),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
        QStringLiteral("yyyy-MM-ddTHH:mm"),
    };
    return formats;
}

std::optional<QDateTime> valid(const QDateTime& date)
{
    if (date.isValid())
        return date;
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> VTDateDetector::dateFromString(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    if (trimmed.size() == 10) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (date.isValid())
            return date.startOfDay();
    }
    if (auto date = valid(QDateTime::fromString(trimmed, Qt::ISODateWithMs)))
        return date;
    for (const QString& format : isoLikeFormats()) {
        if (auto date = valid(QDateTime::fromString(trimmed, format)))
            return date;
    }
    if (auto date = valid(QDateTime::fromString(trimmed, Qt::RFC2822Date)))
        return date;

    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (auto date = valid(locale.toDateTime(trimmed, type)))
            return date;
        const QDate date = locale.toDate(trimmed, type);
        if (date.isValid())
            return date.startOfDay();
    }
    return std::nullopt;
}
