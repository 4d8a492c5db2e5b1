/*
 * Turns cell values into display text and export bytes, and a file's bytes into a cell value.
 * Import decides in steps: bytes that fail to decode stay bytes, text that does not look like a
 * number stays text, and the rest becomes an integer or a real.
 */
#include "VTEditRowValueConverter.h"

#include "NSNumberStringValue.h"
#include "VTEditRowHelper.h"
#include "VTUndecodedText.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace VTEditRowValueConverter {

QString hexString(const QByteArray& data, qsizetype limit)
{
    // With a limit of 2, the bytes 01 AB FF give "0x01AB..."; exactly two bytes are written
    // without the dots.
    if (data.size() > limit)
        return QStringLiteral("0x") + QString::fromLatin1(data.left(limit).toHex().toUpper()) + QStringLiteral("...");
    return QStringLiteral("0x") + QString::fromLatin1(data.toHex().toUpper());
}

QString dateString(const QDateTime& dateTime)
{
    return dateTime.toLocalTime().toString(VTEditRowHelper::dateFormat());
}

QVariant valueFromFileData(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return bytes;
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+))")));
    // Files written by editors end in a line break; it is no part of the number.
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return text;
    const QLocale c = QLocale::c();
    if (!trimmed.contains(QLatin1Char('.'))) {
        bool ok = false;
        // "9223372036854775808" is one too large for qint64, so it falls through and becomes a
        // real.
        const qint64 integer = c.toLongLong(trimmed, &ok);
        if (ok)
            return integer;
    }
    bool ok = false;
    const double real = c.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(real))
        return text;
    return real;
}

std::optional<QByteArray> exportData(const std::optional<QVariant>& value)
{
    if (!value || !value->isValid() || value->typeId() == QMetaType::Nullptr)
        return QByteArrayLiteral("NULL");
    if (value->typeId() == QMetaType::QByteArray)
        return value->toByteArray();
    if (NumberStringValue::isNumber(*value))
        return NumberStringValue::stringValue(*value).toUtf8();
    if (value->typeId() == QMetaType::QString)
        return value->toString().toUtf8();
    if (VTUndecodedText::isUndecodedText(*value))
        return value->value<VTUndecodedText>().bytes(); // the very bytes the file holds
    return std::nullopt;
}

} // namespace VTEditRowValueConverter
