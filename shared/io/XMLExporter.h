#pragma once

#include "VTExportRows.h"

// Writes rows as XML: a root "rows" holding one "row" element per row, one attribute
// per column name. The file is streamed row by row and is always well-formed: a name
// that XML does not allow as an attribute is made into one (see attributeName), of two
// equal names the later column's value is kept, and characters XML cannot carry (NUL
// and most other control characters, unpaired surrogates) are written as U+FFFD.
class XMLExporter
{
public:
    XMLExporter() = delete;

    static bool exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                           const VTExportProgress& progress, VTError* error);

    // A column name as an attribute name: a valid name stays as it is; otherwise each
    // character a name cannot hold becomes '_', and '_' goes first when the name would
    // start with a character that cannot start one or with "xml" in any case (reserved,
    // and "xmlns" would declare a namespace).
    [[nodiscard]] static QString attributeName(const QString& header);
    // `text` with every character XML 1.0 does not allow replaced by U+FFFD.
    [[nodiscard]] static QString xmlSafeText(const QString& text);
};
