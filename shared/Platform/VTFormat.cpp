/*
 * Turns a printf-style pattern and a list of variants into text. format() walks the pattern once,
 * parsing flags, width, precision and length letters in that order, renders the argument according
 * to the conversion letter and passes the result through pad(). Arguments are taken strictly from
 * left to right, and describe() supplies the text for %@, calling itself for the items of lists.
 */
#include "VTFormat.h"

#include <QDateTime>

namespace {

QString pad(QString text, int width, bool leftAlign, QChar fill)
{
    // The width is a minimum: longer text is never cut.
    if (width <= 0 || text.size() >= width)
        return text;
    const qsizetype missing = width - text.size();
    // Left alignment ignores the zero flag, since zeros on the right would change a number: %-05d
    // of 42 gives "42" and three spaces.
    if (leftAlign)
        return text + QString(missing, QLatin1Char(' '));
    // Zeros go between the sign and the digits: %05d of -42 gives "-0042".
    if (fill == QLatin1Char('0') && (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))))
        return text.left(1) + QString(missing, fill) + text.mid(1);
    return QString(missing, fill) + text;
}

} // namespace

QString VTFormat::describe(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("<null>");
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough to tell any two doubles apart, at the price of 0.1
        // showing as 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        // Shows at most the first 32 bytes, as 64 hex digits; the length is that of the whole
        // array.
        return QStringLiteral("{length = %1, bytes = 0x%2}")
            .arg(value.toByteArray().size())
            .arg(QString::fromLatin1(value.toByteArray().left(32).toHex()));
    case QMetaType::QDateTime:
        // The offset is fixed text, so the time must be converted to UTC first.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << describe(item);
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    default:
        break;
    }
    // A type that QVariant cannot convert to a string comes out empty.
    return value.toString();
}

QString VTFormat::format(const QString& pattern, const QVariantList& arguments)
{
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype argumentIndex = 0;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool leftAlign = false;
        bool plusSign = false;
        QChar fill = QLatin1Char(' ');
        // Flags may come in any order; a space or # is accepted without effect. A leading 0 is
        // consumed here, so %010d means zero fill and width 10.
        while (j < n) {
            const QChar f = pattern.at(j);
            if (f == QLatin1Char('-'))
                leftAlign = true;
            else if (f == QLatin1Char('+'))
                plusSign = true;
            else if (f == QLatin1Char('0'))
                fill = QLatin1Char('0');
            else if (f != QLatin1Char(' ') && f != QLatin1Char('#'))
                break;
            ++j;
        }
        int width = 0;
        // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong number, hence the limit to ASCII.
        while (j < n && pattern.at(j).isDigit() && pattern.at(j).unicode() < 128)
            width = width * 10 + (pattern.at(j++).unicode() - '0');
        // -1 stands for no precision given, so that %f can use 6 places while %.0f uses none.
        int precision = -1;
        if (j < n && pattern.at(j) == QLatin1Char('.')) {
            ++j;
            precision = 0;
            while (j < n && pattern.at(j).isDigit() && pattern.at(j).unicode() < 128)
                precision = precision * 10 + (pattern.at(j++).unicode() - '0');
        }
        // Length letters are skipped because the variant knows its own type: %d and %lld render
        // alike.
        while (j < n && QStringLiteral("lhqzjt").contains(pattern.at(j)))
            ++j;
        // The pattern ends inside a specifier: the rest is kept as written, so "50%" stays "50%".
        if (j >= n) {
            out += pattern.mid(i);
            break;
        }
        const QChar conversion = pattern.at(j);
        const bool hasArgument = argumentIndex < arguments.size();
        const QVariant argument = hasArgument ? arguments.at(argumentIndex) : QVariant();
        ++argumentIndex;
        QString text;
        // The jump also passes over pad(), so %5d without an argument adds no spaces.
        if (!hasArgument && conversion != QLatin1Char('%')) {
            // A missing argument renders as nothing rather than reading past the list.
            i = j;
            continue;
        }
        switch (conversion.unicode()) {
        case '@':
            text = describe(argument);
            break;
        case 's':
            text = argument.toString();
            if (precision >= 0)
                text = text.left(precision);
            break;
        case 'd':
        case 'i': {
            const qint64 v = argument.toLongLong();
            text = QString::number(v);
            // Zero counts as positive here: %+d of 0 gives "+0", and %+05d of 42 gives "+0042"
            // after padding.
            if (plusSign && v >= 0)
                text.prepend(QLatin1Char('+'));
            break;
        }
        case 'u':
            text = QString::number(argument.toULongLong());
            break;
        case 'x':
            text = QString::number(argument.toULongLong(), 16);
            break;
        case 'X':
            text = QString::number(argument.toULongLong(), 16).toUpper();
            break;
        case 'f':
        case 'F':
            text = QString::number(argument.toDouble(), 'f', precision < 0 ? 6 : precision);
            if (plusSign && argument.toDouble() >= 0)
                text.prepend(QLatin1Char('+'));
            break;
        case 'e':
            text = QString::number(argument.toDouble(), 'e', precision < 0 ? 6 : precision);
            break;
        case 'g':
            text = QString::number(argument.toDouble(), 'g', precision < 0 ? 6 : precision);
            break;
        case 'c':
            // A string gives its first character, a number is taken as one UTF-16 unit: 65 gives
            // "A".
            text = argument.typeId() == QMetaType::QString ? argument.toString().left(1)
                                                            : QString(QChar(char16_t(argument.toUInt())));
            break;
        default:
            // Unknown conversion: keep it as written and do not use an argument.
            --argumentIndex;
            text = pattern.mid(i, j - i + 1);
            break;
        }
        out += pad(text, width, leftAlign, fill);
        // Stops on the conversion letter; the loop's own increment steps past it.
        i = j;
    }
    return out;
}
