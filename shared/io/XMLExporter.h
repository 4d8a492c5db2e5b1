#pragma once

#include "VTExportRows.h"
#include "VTUndecodedTextCount.h"

// Writes rows as XML: a root "rows" holding one "row" element per row, one attribute
// per column name. The file is streamed row by row and is always well-formed: a name
// that XML does not allow as an attribute is made into one (see attributeName), names
// that then meet are told apart by suffixes (VTExportNames), and characters XML cannot carry (NUL
// and most other control characters, unpaired surrogates) are written as U+FFFD, which
// the export counts so that the user is told (Replacements).
class XMLExporter
{
public:
    XMLExporter() = delete;

    static bool exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                           const VTExportProgress& progress, VTError* error);

    // The values whose characters XML cannot carry were written with U+FFFD instead.
    struct Replacements
    {
        qint64 values = 0;
        // The columns (as their headers name them) that had one, in header order.
        QStringList columns;
        // What the user is told of them, `what` naming the file or table; empty for none.
        [[nodiscard]] QString notice(const QString& what) const;
    };
    // The same, counting in `replacements` (when given) the values written with U+FFFD for
    // characters XML cannot carry, and in `undecoded` (when given) the texts that are not
    // UTF-8, written with U+FFFD for every byte that begins no character.
    static bool exportCountingReplacements(const VTExportRows& rows, const QStringList& headers, const QString& path,
                                           const VTExportProgress& progress, VTError* error,
                                           Replacements* replacements, VTUndecodedTextCount* undecoded = nullptr);

    // A column name as an attribute name: a valid name stays as it is; otherwise each
    // character a name cannot hold becomes '_', and '_' goes first when the name would
    // start with a character that cannot start one or with "xml" in any case (reserved,
    // and "xmlns" would declare a namespace).
    [[nodiscard]] static QString attributeName(const QString& header);
    // `text` with every character XML 1.0 does not allow replaced by U+FFFD; `replaced`
    // (when given) tells whether any was.
    [[nodiscard]] static QString xmlSafeText(const QString& text);
    [[nodiscard]] static QString xmlSafeText(const QString& text, bool* replaced);
};
