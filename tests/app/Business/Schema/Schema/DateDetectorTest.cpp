/*
 * Feeds VTDateDetector::dateFromString fixed texts as well as text that QLocale wrote, and
 * compares the moments it reads. In the table-driven half each text travels with its expected
 * QDateTime, and an invalid one stands for a text that holds no date. The locale half formats a
 * known date, reads it back under the same locale and checks month, day and time.
 */
#include "VTDateDetector.h"

#include <gtest/gtest.h>

namespace {

struct DateCase
{
    const char* text;
    QDateTime expected; // invalid: no date
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.text;
}

class DateDetectorTest : public ::testing::TestWithParam<DateCase> {};

// Builds a moment in the machine's own time zone, because a text that names no zone is read as
// local time. Expectations for texts with a zone are built with Qt::UTC instead.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

TEST_P(DateDetectorTest, ReadsTheDate)
{
    const DateCase& c = GetParam();
    const std::optional<QDateTime> date = VTDateDetector::dateFromString(QString::fromUtf8(c.text), QLocale::c());
    if (!c.expected.isValid()) {
        EXPECT_FALSE(date.has_value());
        return;
    }
    ASSERT_TRUE(date.has_value());
    // Milliseconds since the epoch compare moments whatever zone each side carries: 17:45 at
    // +02:00 equals the expected 15:45 UTC.
    EXPECT_EQ(date->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch()) << date->toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DateDetectorTest,
    ::testing::Values(DateCase{"2014-01-01 00:00", local(2014, 1, 1)},
                      DateCase{"  2014-03-05 17:45:10 ", local(2014, 3, 5, 17, 45, 10)},
                      DateCase{"2014-03-05", local(2014, 3, 5)},
                      DateCase{"2014-03-05T17:45", local(2014, 3, 5, 17, 45)},
                      DateCase{"2014-03-05T17:45:00Z", QDateTime(QDate(2014, 3, 5), QTime(17, 45), Qt::UTC)},
                      DateCase{"2014-03-05T17:45:00+02:00", QDateTime(QDate(2014, 3, 5), QTime(15, 45), Qt::UTC)},
                      DateCase{"Wed, 05 Mar 2014 17:45:00 +0000", QDateTime(QDate(2014, 3, 5), QTime(17, 45), Qt::UTC)},
                      DateCase{"hello", QDateTime()},
                      DateCase{"", QDateTime()},
                      DateCase{"2014-13-45", QDateTime()}));

TEST(DateDetectorLocaleTest, ReadsTheLocalesShortAndLongForms)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QDate date(2014, 3, 5);
    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QString text = locale.toString(date, type);
        const std::optional<QDateTime> read = VTDateDetector::dateFromString(text, locale);
        ASSERT_TRUE(read.has_value()) << text.toStdString();
        // Short forms write two-digit years; the day and month must survive.
        EXPECT_EQ(read->date().month(), 3) << text.toStdString();
        EXPECT_EQ(read->date().day(), 5) << text.toStdString();
    }
    // The long form carries the time as well, so 9:30 has to come back from the same text as the
    // date.
    const QString dateTime = locale.toString(QDateTime(date, QTime(9, 30)), QLocale::LongFormat);
    const std::optional<QDateTime> read = VTDateDetector::dateFromString(dateTime, locale);
    ASSERT_TRUE(read.has_value()) << dateTime.toStdString();
    EXPECT_EQ(read->time(), QTime(9, 30));
}
