#pragma once

#include "SQLiteImportCell.h"
#include "VTError.h"

#include <functional>
#include <span>

// The rows an import writes, handed out one at a time so that the insertion never needs
// them all at once: a list held in memory, or a CSV file read again from its copy.
class SQLiteImportRowSource
{
public:
    using Row = std::span<const SQLiteImportCell>;
    // Gets each row with its position (from 0); answers NO to stop.
    using RowBlock = std::function<bool(qsizetype index, Row row)>;

    virtual ~SQLiteImportRowSource();

    // How many rows forEachRow hands out.
    [[nodiscard]] virtual qsizetype rowCount() const = 0;
    // Hands out the rows in order, each valid only during its call. NO when `block`
    // stopped it, or when the rows could not be read (then `error` says why).
    virtual bool forEachRow(const RowBlock& block, VTError* error) const = 0;
};
