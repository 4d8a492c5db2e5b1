/*
 * Hands out rows already in memory by pointing cells at the stored variants, copying no value.
 */
#include "SQLiteImportRowList.h"

#include <vector>

SQLiteImportRowList::SQLiteImportRowList(QList<QVariantList> rows)
    : m_rows(std::move(rows))
{
}

bool SQLiteImportRowList::forEachRow(const RowBlock& block, VTError*) const
{
    // Reused for every row, so a span kept past its call would show later cells.
    std::vector<SQLiteImportCell> cells;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const QVariantList& row = m_rows.at(i);
        cells.resize(size_t(row.size()));
        for (qsizetype c = 0; c < row.size(); ++c)
            cells[size_t(c)] = {SQLiteImportCell::Kind::Value, {}, &row.at(c)};
        if (!block(i, Row(cells.data(), cells.size())))
            return false;
    }
    return true;
}
