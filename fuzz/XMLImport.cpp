// The XML import's reader on any bytes: it must answer each with rows of one cell per
// column or with an import error, never crash, overflow its stack, read out of bounds,
// do anything undefined or let an exception through the parser (the tree is built with
// the address and undefined-behaviour sanitizers). Entities of every kind are bounded:
// whatever a document declares, what it is read into stays within the allowance.

#include "SQLiteXMLImportReader.h"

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
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    SQLiteImportData data;
    VTError error;
    if (!SQLiteXMLImportReader::readData(input, {}, &data, &error)) {
        if (error.domain() != QLatin1String("import") || error.localizedDescription().isEmpty())
            std::abort();
        return 0;
    }
    // Entities add at most 16 MB of text to a file, and the cells hold no more than that
    // and the file's own text (each character at most four bytes of UTF-8).
    qint64 text = 0;
    for (const QVariantList& row : std::as_const(data.rows)) {
        if (row.size() != data.columnNames.size())
            std::abort();
        for (const QVariant& cell : row)
            text += cell.toString().toUtf8().size();
    }
    if (text > 16 * 1024 * 1024 + 4 * qint64(size))
        std::abort();
    return 0;
}
