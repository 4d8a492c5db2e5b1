#pragma once

#include "VTError.h"

#include <QString>

#include <array>

// How far one import file may grow in each way a file can grow: one bound per dimension,
// for every reader (CSV, JSON, XML), each checked before the memory for more is taken. A
// file past a bound is refused whole, the refusal naming where (the line, or the row) and
// the bound. The bounds are what SQLite itself takes: no value or row past them could be
// written to a table anyway.
//
// A failed allocation is no bound: wherever it happens, the import ends with
// outOfMemory() and writes nothing.
class VTImportLimits
{
public:
    VTImportLimits() = delete;

    enum class Dimension {
        // Bytes of one value as read (UTF-8): a CSV field, a JSON string, number or nested
        // value, an XML attribute value (and any other piece of markup the XML parser holds
        // whole: a comment, a CDATA section, a literal of the document type).
        ValueBytes,
        // Cells of one row: fields of a CSV line, members of a JSON record, attributes of an
        // XML row.
        RowCells,
        // Containers or elements open at once, the document's own included: a JSON record
        // nested deeper, or an XML row holding elements deeper, is refused.
        Depth,
        // Text that XML entities add to a file, every expansion counted.
        Expansion,
        // Bytes of one row's text held at once: a CSV record (one or more lines), a JSON
        // record, an XML start tag with its attributes.
        LineBytes,
        // Rows of one file.
        Rows,
    };
    static constexpr int DimensionCount = 6;

    struct Bound
    {
        Dimension dimension;
        qint64 limit;
        // What is counted, and what the bound is called in a refusal.
        const char* unit;
        const char* name;
    };
    // The bounds as the program has them.
    [[nodiscard]] static const std::array<Bound, DimensionCount>& defaults();
    // The bound in force for `dimension`.
    [[nodiscard]] static qint64 limit(Dimension dimension);
    // Whether `count` is past the bound of `dimension`.
    [[nodiscard]] static bool exceeds(Dimension dimension, qint64 count) { return count > limit(dimension); }

    // The refusal of a file past `dimension`'s bound: "“rows.csv” cannot be imported: the
    // value at line 3 holds more than 1,000,000,000 bytes, the most an import takes in one
    // value." `who` names the file ("“rows.csv”", or "The text"), `place` where the bound
    // was passed ("at line 3", "in row 12").
    [[nodiscard]] static QString refusalText(Dimension dimension, const QString& who, const QString& place);
    [[nodiscard]] static VTError refusal(Dimension dimension, const QString& who, const QString& place);
    // "at line 3"
    [[nodiscard]] static QString atLine(qint64 line);
    // The end of an import that ran out of memory, naming the file as `who` does.
    [[nodiscard]] static VTError outOfMemory(const QString& who);
    // "“rows.csv”" for a path, "The text" for none.
    [[nodiscard]] static QString who(const QString& path);

    // Errors of these refusals: domain "import", code 0, as every import error the user sees.
    static inline const QString ErrorDomain = QStringLiteral("import");
    // The user-info key that tells a refusal's dimension (its number), and the one an
    // allocation failure carries.
    static inline const QString DimensionKey = QStringLiteral("importLimit");
    static inline const QString OutOfMemoryKey = QStringLiteral("importOutOfMemory");

    // Narrows (or widens) one bound while it lives, for tests and fuzzing. Imports that run
    // meanwhile read the bound it sets.
    class Override
    {
    public:
        Override(Dimension dimension, qint64 limit);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Dimension m_dimension;
        qint64 m_previous;
    };
};
