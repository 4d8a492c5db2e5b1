#pragma once

#include "VTExportRows.h"
#include "VTUndecodedTextCount.h"

// Writes rows as a JSON array of objects, one member per column name, every value a
// JSON string (NULL as "<null>"). Cells beyond the column names are not written; a
// name that repeats takes a suffix (VTExportNames), so every column keeps its value.
// The file is streamed row by row.
class JSONExporter
{
public:
    JSONExporter() = delete;

    static bool exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                           const VTExportProgress& progress, VTError* error);
    // The same, counting in `undecoded` (when given) the texts that are not UTF-8, which
    // JSON does not hold: each is written with U+FFFD for every byte that begins no character.
    static bool exportCountingUndecoded(const VTExportRows& rows, const QStringList& headers, const QString& path,
                                        const VTExportProgress& progress, VTError* error,
                                        VTUndecodedTextCount* undecoded);

    // The text written for one cell.
    [[nodiscard]] static QString displayForObject(const QVariant& value) { return VTExportRows::defaultText(value); }
};
