#include "SQLiteValueLiteral.h"

#include "SQLiteConnection.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A decimal with neither point nor exponent reads as an INTEGER.
QString keptReal(QString text)
{
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString decimal(double value, int precision)
{
    QString text = QString::number(value, 'g', precision);
    // Qt writes negative zero without its sign.
    if (std::signbit(value) && !text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char('-'));
    return keptReal(text);
}

bool readsBackAs(const QString& text, double value)
{
    const std::optional<double> read = SQLiteConnection::realFromText(text);
    return read && sameBits(*read, value);
}

// The first decimal that SQLite reads back as exactly `value`: the shortest one, which
// a correctly rounded conversion always reads back, then longer ones and those of the
// neighbouring doubles, which steer a conversion that is off by a unit in the last place.
std::optional<QString> exactDecimal(double value)
{
    const double up = std::nextafter(value, std::numeric_limits<double>::infinity());
    const double down = std::nextafter(value, -std::numeric_limits<double>::infinity());
    const QString candidates[] = {
        decimal(value, QLocale::FloatingPointShortest), decimal(value, 17), decimal(up, 17), decimal(down, 17),
        decimal(up, QLocale::FloatingPointShortest), decimal(down, QLocale::FloatingPointShortest),
        decimal(value, 18), decimal(value, 19),
    };
    for (const QString& candidate : candidates) {
        if (readsBackAs(candidate, value))
            return candidate;
    }
    return std::nullopt;
}

// value = y * 2^shift with y and the power of two written as decimals SQLite reads
// exactly; the product or quotient of the two is then exact in IEEE arithmetic, since
// its true result is `value` itself.
std::optional<QString> exactScaled(double value)
{
    int exponent = 0;
    std::frexp(value, &exponent);
    // Bring y near 1, where SQLite's conversion is at its best, or as near as one power
    // of two within the range of normal doubles allows; then a few other distances.
    for (const int step : {0, 64, -64, 128, -128}) {
        const int shift = std::clamp(exponent + step, -1000, 1000);
        const double scaled = std::ldexp(value, -shift);
        const double power = std::ldexp(1.0, std::abs(shift));
        if (shift == 0 || !std::isfinite(scaled) || !std::isfinite(power) || std::ldexp(scaled, shift) != value)
            continue;
        const std::optional<QString> y = exactDecimal(scaled);
        const std::optional<QString> p = exactDecimal(power);
        if (y && p)
            return QStringLiteral("(%1 %2 %3)").arg(*y, shift > 0 ? QStringLiteral("*") : QStringLiteral("/"), *p);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> SQLiteValueLiteral::numberLiteral(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const quint64 number = value.toULongLong();
        if (number <= quint64(std::numeric_limits<qint64>::max()))
            return QString::number(number);
        return QLatin1Char('\'') + QString::number(number) + QLatin1Char('\'');
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return realLiteral(value.toDouble());
    default:
        return std::nullopt;
    }
}

QString SQLiteValueLiteral::realLiteral(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NULL");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("9e999") : QStringLiteral("-9e999");
    const QString shortest = decimal(value, QLocale::FloatingPointShortest);
    // Without SQLite to ask, the shortest decimal is the best guess.
    const std::optional<double> read = SQLiteConnection::realFromText(shortest);
    if (!read || sameBits(*read, value))
        return shortest;
    if (std::optional<QString> text = exactDecimal(value))
        return *text;
    if (std::optional<QString> text = exactScaled(value))
        return *text;
    return shortest;
}

QString SQLiteValueLiteral::textLiteral(const QString& text)
{
    const auto quoted = [](QStringView piece) {
        QString escaped = piece.toString();
        escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + escaped + QLatin1Char('\'');
    };
    if (!text.contains(QChar(0)))
        return quoted(text);

    QStringList parts;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        if (text.at(i).isNull()) {
            QStringList zeros;
            while (j < text.size() && text.at(j).isNull()) {
                zeros << QStringLiteral("0");
                ++j;
            }
            parts << QStringLiteral("char(%1)").arg(zeros.join(QLatin1Char(',')));
        } else {
            while (j < text.size() && !text.at(j).isNull())
                ++j;
            parts << quoted(QStringView(text).sliced(i, j - i));
        }
        i = j;
    }
    return QLatin1Char('(') + parts.join(QStringLiteral("||")) + QLatin1Char(')');
}
