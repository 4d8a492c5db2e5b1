#pragma once

#include "VTExportRows.h"
#include "VTUndecodedTextCount.h"

#include <QChar>

// Writes rows as delimited text, UTF-8 without a byte-order mark, lines ending in CR LF;
// a header line first when there are column names. A field (header names included) is
// quoted when it holds the separator in use, a double quote, a line break or a NUL, its quotes
// doubled, so every file reads back into the same columns. NULL is written bare as
// "<null>". A text that is not UTF-8 is written with U+FFFD for each byte that begins no
// character (VTUndecodedText), and counted.
class CSVExporter
{
public:
    CSVExporter() = delete;

    // `undecoded` (when given) counts the texts that are not UTF-8, written with U+FFFD.
    static bool exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                           QChar separator, const VTExportProgress& progress, VTError* error,
                           VTUndecodedTextCount* undecoded = nullptr);
    // With the separator ','.
    static bool exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                           const VTExportProgress& progress, VTError* error);

    // One field as written with `separator`.
    [[nodiscard]] static QString prepareField(const QString& field, QChar separator = QLatin1Char(','));
};
