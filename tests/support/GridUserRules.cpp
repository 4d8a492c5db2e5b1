/*
 * Predicts which texts a grid may show for a stored value and which values a typed text may store,
 * through static functions that take all they need as arguments. Both directions meet in
 * dateText(): shown() formats numbers with it, and typedDateSeconds() accepts an instant only if
 * dateText() gives the typed date back. written() builds on typedDateSeconds(), so a date it turns
 * into seconds shows back as typed. compareStored() stands apart and gives the order that a sorted
 * grid is held to.
 */
#include "GridUserRules.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <sqlite3.h>

namespace GridUserModel {

QString Rules::Shown::describe() const
{
    if (any)
        return QStringLiteral("(any text)");
    QStringList quotedTexts;
    for (const QString& text : texts)
        quotedTexts << QLatin1Char('"') + text + QLatin1Char('"');
    return quotedTexts.join(QStringLiteral(" or "));
}

bool Rules::isDateColumn(const ColumnInfo& column)
{
    // The whole declared type must match, so "datetime" counts while "DATE" and "DATETIME(6)" do
    // not.
    return column.declaredType.compare(QLatin1String("DATETIME"), Qt::CaseInsensitive) == 0
        || column.declaredType.compare(QLatin1String("TIMESTAMP"), Qt::CaseInsensitive) == 0;
}

QString Rules::dateText(qint64 secondsSince2001, const QTimeZone& zone)
{
    // Bounding the input first keeps the addition below from overflowing for integers near the
    // ends of qint64. The upper bound lies beyond year 9999, so the year check is still needed.
    if (secondsSince2001 > 300000000000LL || secondsSince2001 < -63000000000LL)
        return {};
    const QDateTime at = QDateTime::fromSecsSinceEpoch(secondsSince2001 + secondsBefore2001, zone);
    if (!at.isValid() || at.date().year() < 1 || at.date().year() > 9999)
        return {};
    return at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

Rules::Shown Rules::shown(const StoredValue& value, bool asDate, const QTimeZone& zone)
{
    Shown shown;
    switch (value.kind()) {
    case StoredValue::Kind::Null:
        shown.texts << QStringLiteral("NULL");
        break;
    case StoredValue::Kind::Integer:
        if (asDate) {
            const QString date = dateText(value.integerValue(), zone);
            // An integer without a date in range falls through to its plain digits.
            if (!date.isEmpty()) {
                shown.texts << date;
                break;
            }
        }
        shown.texts << QString::number(value.integerValue());
        break;
    case StoredValue::Kind::Real: {
        const double real = value.realValue();
        // The limit keeps both casts to qint64 in range; infinities and NaN fail it and are shown
        // as numbers.
        if (asDate && std::fabs(real) < 1e11) {
            // Both ways of dropping the fraction are accepted: 10.7 in UTC gives 00:00:10 or
            // 00:00:11. Floor moves negatives to the earlier second, so -1.2 becomes -2.
            const QString truncated = dateText(qint64(std::floor(real)), zone);
            const QString rounded = dateText(qint64(std::llround(real)), zone);
            if (!truncated.isEmpty()) {
                shown.texts << truncated;
                if (rounded != truncated && !rounded.isEmpty())
                    shown.texts << rounded;
                break;
            }
        }
        shown.texts << QString::number(real, 'g', QLocale::FloatingPointShortest);
        // The ! flag keeps a decimal point, so 3 gives "3.0" where Qt gives "3". The buffer
        // belongs to SQLite's allocator and must be released with sqlite3_free.
        char* sqliteText = sqlite3_mprintf("%!.15g", real);
        shown.texts << QString::fromUtf8(sqliteText);
        sqlite3_free(sqliteText);
        break;
    }
    case StoredValue::Kind::Text:
        if (value.isUtf8Text()) {
            const QString text = QString::fromUtf8(value.bytes());
            shown.texts << text;
            QString pilcrows = text;
            // CR LF has to go first, or replacing LF alone would leave a stray CR before the
            // pilcrow.
            pilcrows.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            pilcrows.replace(QLatin1Char('\n'), QStringLiteral(" \u00b6 "));
            shown.texts << pilcrows;
        } else {
            shown.texts << QString::fromUtf8(value.bytes()) << QString::fromLatin1(value.bytes());
        }
        break;
    case StoredValue::Kind::Blob:
        shown.any = true;
        break;
    }
    // Several branches add the same text twice, for instance a TEXT without line breaks.
    shown.texts.removeDuplicates();
    return shown;
}

QList<qint64> Rules::typedDateSeconds(const QString& typed, const QTimeZone& zone)
{
    // The \2 repeats the first separator, so "2024/01-05 10:00:00" is not a date form.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})([/-])(\\d{2})\\2(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$"));
    const auto match = form.match(typed);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    const QTime time(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    // Rebuilt with slashes so that a date typed with dashes can be compared with what dateText()
    // returns.
    const QString asShown = date.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ')
        + time.toString(QStringLiteral("HH:mm:ss"));
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    QList<qint64> seconds;
    // The zone's offset is needed to find the instant, yet depends on it. Sampling a day either
    // side picks up the offsets before and after a nearby clock change.
    for (const qint64 probe : {wall - 86400, wall, wall + 86400}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe, QTimeZone::utc()));
        const qint64 candidate = wall - offset - secondsBefore2001;
        // The round trip discards wrong offsets. For 2024/10/27 02:30:00 in Europe/Berlin, offsets
        // 7200 and 3600 give 751681800 and 751685400, and both are kept; a time skipped in spring
        // matches neither and leaves the list empty.
        if (!seconds.contains(candidate) && dateText(candidate, zone) == asShown)
            seconds << candidate;
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

Rules::Written Rules::written(const QString& typed, const ColumnInfo& column, DateTyping dates, bool nullWord,
                              const QTimeZone& zone)
{
    Written written;
    // In a NOT NULL column the word goes on as ordinary text.
    if (nullWord && typed == QLatin1String("NULL") && !column.notNull) {
        written.values << StoredValue();
        return written;
    }
    const StoredValue asText = StoredValue::text(typed);
    if (dates == DateTyping::None || !isDateColumn(column)) {
        written.values << asText;
        return written;
    }
    // At most 18 digits, which always fit a qint64; longer numbers are treated like any other text
    // that is not a date.
    static const QRegularExpression integerText(QStringLiteral("^-?\\d{1,18}$"));
    if (integerText.match(typed).hasMatch()) {
        written.values << asText; // the column's numeric affinity stores the integer
        return written;
    }
    const QList<qint64> seconds = typedDateSeconds(typed, zone);
    for (const qint64 second : seconds)
        written.values << StoredValue::integer(second);
    if (seconds.isEmpty()) {
        written.values << asText;
        written.mayRefuse = true;
    } else if (dates == DateTyping::Loose) {
        written.values << asText;
    }
    return written;
}

std::optional<int> Rules::compareStored(const StoredValue& a, const StoredValue& b)
{
    if (a.isNull() || b.isNull())
        return int(b.isNull()) - int(a.isNull());
    if (a.isNumber() && b.isNumber()) {
        const double x = a.kind() == StoredValue::Kind::Integer ? double(a.integerValue()) : a.realValue();
        const double y = b.kind() == StoredValue::Kind::Integer ? double(b.integerValue()) : b.realValue();
        // Two integers are compared as integers, because 2^53 and 2^53 + 1 become the same double.
        if (a.kind() == StoredValue::Kind::Integer && b.kind() == StoredValue::Kind::Integer)
            return a.integerValue() < b.integerValue() ? -1 : (a.integerValue() > b.integerValue() ? 1 : 0);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.kind() == StoredValue::Kind::Text && b.kind() == StoredValue::Kind::Text) {
        const int order = QString::fromUtf8(a.bytes()).compare(QString::fromUtf8(b.bytes()), Qt::CaseSensitive);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    return std::nullopt;
}

} // namespace GridUserModel
