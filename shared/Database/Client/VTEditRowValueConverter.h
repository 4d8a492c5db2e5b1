#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// How the edit-row sheet turns cell values into text and bytes and back. Pure: no
// widgets, any thread. A NULL value is an invalid QVariant; a missing value (a column
// nothing was set for) is nullopt.
namespace VTEditRowValueConverter {

// "0x" and the bytes in upper-case hexadecimal; past `limit` bytes only the first
// `limit` are written, followed by "...".
[[nodiscard]] QString hexString(const QByteArray& data, qsizetype limit = 1024);

// A date as the sheet shows dates: VTEditRowHelper::dateFormat() in the local time zone.
[[nodiscard]] QString dateString(const QDateTime& dateTime);

// The value a file's bytes give: UTF-8 text that is a number in the C locale (an
// optional sign, digits with an optional "." fraction, blanks around them allowed)
// becomes that number, an integer when written without a fraction that fits 64 bits,
// else a real; other UTF-8 text stays text;
// bytes that are not UTF-8 stay bytes. The user's locale never changes what a file
// means: "3,5" is text everywhere.
[[nodiscard]] QVariant valueFromFileData(const QByteArray& bytes);

// The bytes an export writes: "NULL" for a missing or NULL value, bytes as they are,
// numbers and text as UTF-8; nullopt for any other kind of value (a date).
[[nodiscard]] std::optional<QByteArray> exportData(const std::optional<QVariant>& value);

} // namespace VTEditRowValueConverter
