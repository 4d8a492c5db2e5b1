#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class SQLiteTableColumn;

// The dates of TIMESTAMP and DATETIME columns as the Data tab writes and shows them: a
// stored number counts the seconds since 2001-01-01 00:00:00 UTC (files written that way
// rely on it), that is the seconds since 1970 less ReferenceDateOffset. A date typed into
// such a column is stored so, and with "Show timestamps as dates" a stored number shows as
// that moment in local time; so a date shows back exactly as it was typed, in every zone
// and on every day.
class SQLiteTimestamp
{
public:
    SQLiteTimestamp() = delete;

    // Seconds from 1970-01-01 to 2001-01-01, UTC.
    static constexpr qint64 ReferenceDateOffset = 978307200;
    // How a stored number shows as a date.
    static inline const QString ShownFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");

    // Whether the column is declared TIMESTAMP or DATETIME (any letter case).
    [[nodiscard]] static bool isTimestampColumn(const SQLiteTableColumn& column);
    [[nodiscard]] static bool isTimestampType(const QString& declaredType);

    // A stored integer or real as the local date and time it stands for (a real's fraction
    // of a second dropped); none for any other value, and for a moment outside the years
    // 1 to 9999, which shows as stored.
    [[nodiscard]] static std::optional<QString> shownDate(const QVariant& stored);

    // What a text typed into such a column is stored as.
    struct Typed
    {
        enum class Kind
        {
            Value,          // `stored` is the value to write
            NotADate,       // no date the program reads
            NoSuchLocalTime // a date and time the local clocks skip (daylight saving)
        };
        Kind kind = Kind::Value;
        QVariant stored;
    };
    // A text that is an integer (as it writes itself) is stored as it stands; any other
    // text is read as a date, local time unless it names a zone, and stored as its seconds
    // since 2001.
    [[nodiscard]] static Typed storedValueForTyped(const QString& text);
};
