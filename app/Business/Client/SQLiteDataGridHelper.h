#pragma once

#include "ResultSetViewControllerHelper.h"

#include <QSet>
#include <QStringList>

// The engine side of the Data tab's grid: cells show as the Data tab shows SQLite
// values (SQLiteTableColumn::displayForValue: numbers in decimal, text as is, a UUID
// blob as a UUID, other blobs by kind and size), a text cell is the one kind with an
// editor. The grid's rows hold the values as stored; only what they show is made here:
// in the columns named as date columns (TIMESTAMP and DATETIME columns while "Show
// timestamps as dates" is on) a stored number shows as the date it stands for
// (SQLiteTimestamp) and is edited as that text. A helper never changes: another set of
// date columns is another helper. The tab knows its table's keys itself, so this side
// searches none.
class SQLiteDataGridHelper : public ResultSetViewControllerHelper
{
public:
    // `columns` are the grid's column names; those in `dateColumns` show dates.
    explicit SQLiteDataGridHelper(const QStringList& columns = {}, const QStringList& dateColumns = {});

    [[nodiscard]] QString stringValueForRow(qsizetype row, qsizetype column, const VTResultRows& data,
                                            bool allowTruncate) const override;
    // The text a stored value of grid column `column` shows; a null QString for NULL.
    [[nodiscard]] QString shownText(qsizetype column, const QVariant& value) const;
    // Whether grid column `column` shows its numbers as dates.
    [[nodiscard]] bool showsDates(qsizetype column) const { return m_dateColumns.contains(column); }
    // 1 (text) for a cell that shows a text (a stored text, or a number shown as a date),
    // else 0.
    [[nodiscard]] int dataTypeForTableColumn(const QString& column, const QVariant& object) override;
    void beginLoadingPrimaryKeys() override {}
    [[nodiscard]] std::optional<QStringList> primaryKeyColumnNames() override { return std::nullopt; }

private:
    QStringList m_columns;
    QSet<qsizetype> m_dateColumns;
};
