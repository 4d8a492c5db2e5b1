#pragma once

#include "VTDataTypeDetectorResult.h"

#include <QByteArrayView>
#include <QList>
#include <QVariant>

// Proposes column types for rows that are about to become a new table. A value is a text
// or the null marker (an invalid QVariant); the texts "NULL" and "<NULL>" in any letter
// case count as NULL too. Numbers are read with the user's current locale (QLocale()),
// so "2,5" is a decimal where the comma is the decimal separator.
class VTDataTypeDetector
{
public:
    // One result per value of the first row, in column order; none without rows. Every
    // row is expected to be as long as the first (the import keeps only such rows).
    [[nodiscard]] static QList<VTDataTypeDetectorResult> typesForDataRows(const QList<QVariantList>& rows);
    // The values of one column, top to bottom. Testing for numbers stops at the first
    // value that is not one, so a long text column costs one parse.
    [[nodiscard]] static VTDataTypeDetectorResult typeForColumnData(const QVariantList& values);

    // A NULL text: "NULL" or "<NULL>" ignoring case, nothing around it.
    [[nodiscard]] static bool isNullText(const QString& text);
    // The same rule on UTF-8 bytes, for text that is never made a string.
    [[nodiscard]] static bool isNullUTF8Text(QByteArrayView utf8);
};
