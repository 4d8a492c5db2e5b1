// The dates of TIMESTAMP and DATETIME columns: a date typed is stored as its seconds since
// 2001-01-01 00:00:00 UTC and a stored number shows as that moment in local time, so what
// is typed shows back as typed in every zone, on 29 February and on the days the clocks
// change.
#include "ScopedTimeZone.h"
#include "SQLiteTimestamp.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

constexpr qint64 SecondsTo2001 = 978307200; // seconds from 1970 to 2001

std::optional<qint64> storedFor(const QString& text)
{
    const SQLiteTimestamp::Typed typed = SQLiteTimestamp::storedValueForTyped(text);
    if (typed.kind != SQLiteTimestamp::Typed::Kind::Value)
        return std::nullopt;
    return typed.stored.toLongLong();
}

} // namespace

TEST(Timestamp, EveryDateTypedShowsBackAsTypedInEveryZone)
{
    const char* const zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",
                                 "Pacific/Chatham"};
    // 29 February, the hours around each change of the clocks (the hour that comes twice
    // too), the reference date itself, before 1970, and the last second shown.
    const char* const dates[] = {"2024/02/29 12:00:00", "2024/02/28 23:59:59", "2024/03/01 00:00:00",
                                 "2024/03/31 01:59:59", "2024/03/31 03:00:00", "2024/10/27 02:30:00",
                                 "2024/10/27 01:30:00", "2024/03/10 01:59:59", "2024/03/10 03:30:00",
                                 "2024/11/03 01:30:00", "2024/10/05 12:00:00", "2024/03/15 12:00:00",
                                 "2001/01/01 00:00:00", "1969/12/31 23:59:59", "1900/03/01 08:00:00",
                                 "2000/02/29 00:00:00", "9999/12/31 23:59:59"};
    for (const char* zone : zones) {
        TestSupport::ScopedTimeZone local(zone);
        for (const char* date : dates) {
            const QString text = QString::fromLatin1(date);
            const QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            if (!moment.isValid())
                continue; // a time this zone's clocks skip (checked below)
            const std::optional<qint64> stored = storedFor(text);
            ASSERT_TRUE(stored) << zone << " " << date;
            EXPECT_EQ(*stored, moment.toSecsSinceEpoch() - SecondsTo2001) << zone << " " << date;
            EXPECT_EQ(SQLiteTimestamp::shownDate(QVariant(*stored)), text) << zone << " " << date;
            // The same moment written the other way (ISO) is the same number.
            EXPECT_EQ(storedFor(moment.toString(Qt::ISODate)), stored) << zone << " " << date;
        }
    }
}

TEST(Timestamp, StoredNumbersShowTheirMomentInLocalTime)
{
    TestSupport::ScopedTimeZone local("Europe/Berlin");
    EXPECT_EQ(SQLiteTimestamp::shownDate(QVariant(qint64(0))), QStringLiteral("2001/01/01 01:00:00"));
    // 2024-02-29 11:00:00 UTC: a day the 31-year calendar shift had no source date for.
    EXPECT_EQ(SQLiteTimestamp::shownDate(QVariant(qint64(1709204400 - SecondsTo2001))), QStringLiteral("2024/02/29 12:00:00"));
    // Summer time: the same UTC hour shows an hour later.
    EXPECT_EQ(SQLiteTimestamp::shownDate(QVariant(qint64(1728122400 - SecondsTo2001))), QStringLiteral("2024/10/05 12:00:00"));
    // A real's fraction of a second is dropped (toward the earlier second).
    EXPECT_EQ(SQLiteTimestamp::shownDate(QVariant(0.75)), QStringLiteral("2001/01/01 01:00:00"));
    EXPECT_EQ(SQLiteTimestamp::shownDate(QVariant(-0.25)), QStringLiteral("2001/01/01 00:59:59"));
    // What is no stored number shows as stored: text (digits too), binary data, NULL, and
    // moments beyond the years 1 to 9999.
    for (const QVariant& other : {QVariant(QStringLiteral("725943845")), QVariant(QByteArray("12")), QVariant(),
                                  QVariant(qint64(1) << 50), QVariant(-1e14), QVariant(qQNaN())})
        EXPECT_FALSE(SQLiteTimestamp::shownDate(other)) << other.toString().toStdString();
}

TEST(Timestamp, TextsTheClocksSkipOrThatAreNoDatesAreNotStored)
{
    TestSupport::ScopedTimeZone local("Europe/Berlin");
    for (const char* skipped : {"2024/03/31 02:30:00", "2024-03-31 02:00", "2024-03-31T02:59:59"}) {
        EXPECT_EQ(SQLiteTimestamp::storedValueForTyped(QString::fromLatin1(skipped)).kind,
                  SQLiteTimestamp::Typed::Kind::NoSuchLocalTime)
            << skipped;
    }
    // The same wall time with a zone names a moment: stored.
    EXPECT_TRUE(storedFor(QStringLiteral("2024-03-31T02:30:00Z")));
    for (const char* word : {"hello", "2024/02/30 12:00:00", "31/12/2024 25:00", ""})
        EXPECT_EQ(SQLiteTimestamp::storedValueForTyped(QString::fromLatin1(word)).kind,
                  SQLiteTimestamp::Typed::Kind::NotADate)
            << word;
    // A text that is an integer as it writes itself is stored as it stands.
    for (const char* number : {"1234", "-5", "0"}) {
        const SQLiteTimestamp::Typed typed = SQLiteTimestamp::storedValueForTyped(QString::fromLatin1(number));
        EXPECT_EQ(typed.kind, SQLiteTimestamp::Typed::Kind::Value);
        EXPECT_EQ(typed.stored, QVariant(QString::fromLatin1(number)));
    }
}
