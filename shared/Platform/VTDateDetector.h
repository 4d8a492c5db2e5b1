#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Reads a date typed by a user: ISO 8601 dates with and without a time (a blank may
// stand for the T, a zone is optional), "yyyy-MM-dd HH:mm", the same with slashes
// ("yyyy/MM/dd HH:mm:ss", as the Data tab shows dates), RFC 2822, and the short and long
// date and date-time forms of a locale. A text without a zone is local time.
class VTDateDetector
{
public:
    // The date the whole text (blanks around it aside) stands for; none when it is not
    // one of the forms above.
    [[nodiscard]] static std::optional<QDateTime> dateFromString(const QString& text,
                                                                 const QLocale& locale = QLocale());
    // Whether the text is a date and time of the forms above, without a zone, that the
    // local clocks skip (the hour lost when daylight saving time begins): no such local
    // time exists, so dateFromString() finds none.
    [[nodiscard]] static bool isSkippedLocalTime(const QString& text);
};
