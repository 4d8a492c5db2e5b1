#pragma once

#include <QByteArrayView>
#include <QVariant>

// One value of an import row on its way to a bound parameter. Text read from a CSV file
// stays the UTF-8 bytes it was read as (valid while the row is being written), so a large
// file never becomes a QVariant per value; other values (JSON numbers, handed-over rows)
// point at the QVariant that holds them.
struct SQLiteImportCell
{
    enum class Kind : quint8 { Null, Text, Value };
    Kind kind = Kind::Null;
    QByteArrayView text;
    const QVariant* value = nullptr;
};
