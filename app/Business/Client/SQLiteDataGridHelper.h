#pragma once

#include "ResultSetViewControllerHelper.h"

// The engine side of the Data tab's grid: cells show as the Data tab shows SQLite
// values (SQLiteTableColumn::displayForValue: numbers in decimal, text as is, a UUID
// blob as a UUID, other blobs by kind and size), a text cell is the one kind with an
// editor. The tab knows its table's keys itself, so this side searches none.
class SQLiteDataGridHelper : public ResultSetViewControllerHelper
{
public:
    SQLiteDataGridHelper();

    [[nodiscard]] QString stringValueForRow(qsizetype row, qsizetype column, const VTResultRows& data,
                                            bool allowTruncate) const override;
    // 1 (text) for a text value, else 0.
    [[nodiscard]] int dataTypeForTableColumn(const QString& column, const QVariant& object) override;
    void beginLoadingPrimaryKeys() override {}
    [[nodiscard]] std::optional<QStringList> primaryKeyColumnNames() override { return std::nullopt; }
};
