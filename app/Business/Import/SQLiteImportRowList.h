#pragma once

#include "SQLiteImportRowSource.h"

#include <QList>
#include <QVariantList>

// Rows held in memory (JSON and XML files, rows handed to the document), handed out as
// they are: each cell is its QVariant, and a row keeps its own length.
class SQLiteImportRowList : public SQLiteImportRowSource
{
public:
    explicit SQLiteImportRowList(QList<QVariantList> rows);

    [[nodiscard]] qsizetype rowCount() const override { return m_rows.size(); }
    bool forEachRow(const RowBlock& block, VTError* error) const override;

private:
    QList<QVariantList> m_rows;
};
