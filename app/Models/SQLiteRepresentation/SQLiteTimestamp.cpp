/*
 * Converts between the numbers kept in date columns and the text shown or typed for them.
 * shownDate adds ReferenceDateOffset to a stored number and formats the moment in local time;
 * storedValueForTyped reads text as a date and subtracts the same offset, so the two must change
 * together. Both round fractions of a second down, which keeps moments before 1970 consistent.
 */
#include "SQLiteTimestamp.h"

#include "SQLiteTableColumn.h"
#include "VTDateDetector.h"

#include <QDateTime>

#include <cmath>

bool SQLiteTimestamp::isTimestampType(const QString& declaredType)
{
    return declaredType.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0
           || declaredType.compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0;
}

bool SQLiteTimestamp::isTimestampColumn(const SQLiteTableColumn& column)
{
    return isTimestampType(column.dataType());
}

std::optional<QString> SQLiteTimestamp::shownDate(const QVariant& stored)
{
    qint64 seconds = 0;
    switch (stored.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        seconds = stored.toLongLong();
        break;
    case QMetaType::Double: {
        // Rounds down, not toward zero: -0.5 becomes -1, the second that this moment falls in.
        const double real = std::floor(stored.toDouble());
        // Far beyond the years shown either way; also keeps the sum below from overflowing.
        if (!std::isfinite(real) || std::fabs(real) > 1e15)
            return std::nullopt;
        seconds = qint64(real);
        break;
    }
    default:
        return std::nullopt;
    }
    // Beyond ±10^15 seconds (some 30 million years) no year below 10000 is reached.
    if (seconds > qint64(1e15) || seconds < -qint64(1e15))
        return std::nullopt;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds + ReferenceDateOffset).toLocalTime();
    const int year = local.date().year();
    if (!local.isValid() || year < 1 || year > 9999)
        return std::nullopt;
    return local.toString(ShownFormat);
}

SQLiteTimestamp::Typed SQLiteTimestamp::storedValueForTyped(const QString& text)
{
    Typed typed;
    bool isInteger = false;
    const qint64 integer = text.toLongLong(&isInteger);
    // Just the plain spelling counts as a number: "7" is stored as typed, while "007" or "+7" goes
    // on to the date reader.
    if (isInteger && QString::number(integer) == text) {
        typed.stored = text;
        return typed;
    }
    const std::optional<QDateTime> date = VTDateDetector::dateFromString(text);
    if (!date) {
        typed.kind = VTDateDetector::isSkippedLocalTime(text) ? Typed::Kind::NoSuchLocalTime : Typed::Kind::NotADate;
        return typed;
    }
    // Whole seconds: the second shown is the one typed, a fraction of it dropped.
    const qint64 milliseconds = date->toMSecsSinceEpoch();
    // Division truncates toward zero, so a negative remainder takes one more off: -1500 ms gives
    // -1 - 1 = -2, while 1500 ms gives 1.
    const qint64 seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    typed.stored = seconds - ReferenceDateOffset;
    return typed;
}
