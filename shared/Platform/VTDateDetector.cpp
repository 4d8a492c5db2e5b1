/*
 * Turns typed text into a date by trying readers in a fixed order, the first valid result winning:
 * date only, ISO, the fixed patterns, RFC 2822, then the locale's short and long forms. Forms that
 * depend on the locale thus come last. A separate check reads the text again as a bare date and
 * time, to tell a skipped local hour from unreadable input.
 */
#include "VTDateDetector.h"

#include <QRegularExpression>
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
        QStringLiteral("yyyy/MM/dd HH:mm:ss"),
        QStringLiteral("yyyy/MM/dd HH:mm"),
        QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"),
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

    // Both date-only patterns have exactly ten characters, as in 2024-03-05; a ten-character text
    // that fits neither falls through to the later readers.
    if (trimmed.size() == 10) {
        QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (!date.isValid())
            date = QDate::fromString(trimmed, QStringLiteral("yyyy/MM/dd"));
        // startOfDay() gives the first moment that exists on that day, which is not midnight where
        // the clocks skip it.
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

bool VTDateDetector::isSkippedLocalTime(const QString& text)
{
    // The wall-clock date and time the text names, read apart from any zone.
    const QString trimmed = text.trimmed();
    const qsizetype split = trimmed.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    if (split < 0)
        return false;
    const QString datePart = trimmed.left(split);
    const QString timePart = trimmed.mid(split + 1).trimmed();
    QDate date = QDate::fromString(datePart, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(datePart, QStringLiteral("yyyy/MM/dd"));
    QTime time;
    // A zone suffix fits none of these formats, so a text such as 2024-03-31T02:30:00Z returns
    // false below.
    for (const char* format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        if (!time.isValid())
            time = QTime::fromString(timePart, QString::fromLatin1(format));
    }
    if (!date.isValid() || !time.isValid())
        return false;
    // Date and time are each valid by now, so only their pairing with the local zone can make this
    // invalid.
    return !QDateTime(date, time, Qt::LocalTime).isValid();
}
