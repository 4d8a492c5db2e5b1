// The XML import's reader on any bytes: it must answer each with rows of one cell per
// column or with an import error, never crash, overflow its stack, read out of bounds,
// do anything undefined or let an exception through the parser (the tree is built with
// the address and undefined-behaviour sanitizers). Entities of every kind are bounded:
// whatever a document declares, what it is read into stays within the allowance, and so
// does every other bound of an import (narrowed for inputs that ask for it, so that small
// inputs reach them). Under a memory limit (scripts/fuzz.sh's memory options) a failed
// allocation must end the read with an error as well.

#include "NarrowedImportLimits.h"
#include "SQLiteXMLImportReader.h"
#include "VTImportLimits.h"

#include <QByteArray>

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const NarrowedImportLimits narrowed(input);
    SQLiteImportData data;
    VTError error;
    if (!SQLiteXMLImportReader::readData(input, {}, &data, &error)) {
        if (error.domain() != QLatin1String("import") || error.localizedDescription().isEmpty())
            std::abort();
        return 0;
    }
    // Entities add at most their bound of text to a file, and the cells hold no more than
    // that and the file's own text (each character at most four bytes of UTF-8).
    qint64 text = 0;
    for (const QVariantList& row : std::as_const(data.rows)) {
        if (row.size() != data.columnNames.size())
            std::abort();
        for (const QVariant& cell : row)
            text += cell.toString().toUtf8().size();
    }
    if (text > VTImportLimits::limit(VTImportLimits::Dimension::Expansion) + 4 * qint64(size))
        std::abort();
    // No row holds more cells than a row may, and no value more bytes than one may. The
    // bytes are counted by the text's units, never more than its bytes: bytes that are no
    // UTF-8 (which the parser's repairs may keep) each become one U+FFFD here.
    for (const QVariantList& row : std::as_const(data.rows)) {
        qsizetype cells = 0;
        for (const QVariant& cell : row) {
            cells += cell.isValid() ? 1 : 0;
            if (VTImportLimits::exceeds(VTImportLimits::Dimension::ValueBytes, cell.toString().size()))
                std::abort();
        }
        if (VTImportLimits::exceeds(VTImportLimits::Dimension::RowCells, cells))
            std::abort();
    }
    if (VTImportLimits::exceeds(VTImportLimits::Dimension::Rows, data.rows.size()))
        std::abort();
    return 0;
}
