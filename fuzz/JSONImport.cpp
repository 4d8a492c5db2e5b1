// The JSON import's reader on any bytes: it must answer each with rows of one cell per
// column or with an import error, never crash, overflow its stack, read out of bounds
// or do anything undefined (the tree is built with the address and undefined-behaviour
// sanitizers). A nested value's text must be JSON again, and read the same once more.
// Inputs that ask for it are read with the import's bounds narrowed, so that small inputs
// reach every bound; under a memory limit a failed allocation must end the read with an
// error as well.

#include "NarrowedImportLimits.h"
#include "SQLiteJSONImportReader.h"
#include "VTImportLimits.h"

#include <QByteArray>

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// `text` as a record's value, read back as the cell it becomes; none when that is no JSON.
std::optional<QVariant> asValue(const QByteArray& text)
{
    SQLiteImportData data;
    VTError error;
    if (!SQLiteJSONImportReader::readData("[{\"v\":" + text + "}]", &data, &error))
        return std::nullopt;
    if (data.rows.size() != 1 || data.rows.first().size() != 1)
        std::abort();
    return data.rows.first().first();
}

// A nested value's text is JSON that reads back as itself. A text cell may also be a
// string that only looks like JSON ("[1.0]"): its text read back is then the reader's
// own writing, which must read back as itself.
void checkNestedText(const QByteArray& text)
{
    if (!text.startsWith('[') && !text.startsWith('{'))
        return;
    const std::optional<QVariant> once = asValue(text);
    if (!once || once->typeId() != QMetaType::QString)
        return;
    const std::optional<QVariant> twice = asValue(once->toString().toUtf8());
    if (!twice || *twice != *once)
        std::abort();
}

} // namespace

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
    if (!SQLiteJSONImportReader::readData(input, &data, &error)) {
        if (error.domain() != QLatin1String("import") || error.localizedDescription().isEmpty())
            std::abort();
        return 0;
    }
    if (VTImportLimits::exceeds(VTImportLimits::Dimension::Rows, data.rows.size()))
        std::abort();
    for (const QVariantList& row : std::as_const(data.rows)) {
        if (row.size() != data.columnNames.size())
            std::abort();
        for (const QVariant& cell : row) {
            if (cell.typeId() == QMetaType::QString)
                checkNestedText(cell.toString().toUtf8());
        }
    }
    return 0;
}
