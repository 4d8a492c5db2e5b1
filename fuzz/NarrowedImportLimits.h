#pragma once
// For the import fuzz targets: an input whose first byte is 0x01 is read with the bounds
// of an import narrowed (the rest of the input is the file), so that small inputs reach
// every bound and its refusal; any other input is read with the program's own bounds.

#include "VTImportLimits.h"

#include <QByteArray>

#include <memory>
#include <vector>

class NarrowedImportLimits
{
public:
    // Narrows the bounds for `input` when it asks for it, and takes its first byte off.
    explicit NarrowedImportLimits(QByteArray& input)
    {
        if (input.isEmpty() || input.front() != '\x01')
            return;
        input.remove(0, 1);
        using Dimension = VTImportLimits::Dimension;
        for (const auto& [dimension, limit] : {std::pair{Dimension::ValueBytes, qint64(64)}, {Dimension::RowCells, 8},
                                               {Dimension::Depth, 8}, {Dimension::Expansion, 1024},
                                               {Dimension::LineBytes, 256}, {Dimension::Rows, 16}})
            m_overrides.push_back(std::make_unique<VTImportLimits::Override>(dimension, limit));
    }

private:
    std::vector<std::unique_ptr<VTImportLimits::Override>> m_overrides;
};
