#pragma once

#include "SQLiteImportRowSource.h"

#include <QByteArray>
#include <QList>
#include <QVariantList>

#include <vector>

// The rows of a JSON or XML file, kept compactly while the file is read: each cell is
// written once as it is set (texts as their UTF-8 bytes, numbers in eight bytes) into the
// row under way, which goes into large blocks as it completes (a large row is a block of
// its own), so memory holds little more than the values themselves, a large value once. A row keeps
// only the cells it was given, each with its column, and is NULL in every other column:
// rows that each bring a new column cost the same as any others, however many columns
// the file turns out to have.
//
// Handed out, the texts "NULL" and "<NULL>" in any case are NULL, as for rows in memory.
class SQLiteImportRowStore : public SQLiteImportRowSource
{
public:
    SQLiteImportRowStore();

    // Building a row: the cells of the row under way, by column position; a column set
    // twice keeps the later value.
    void setText(qsizetype column, QByteArrayView utf8);
    void setValue(qsizetype column, const QVariant& value);
    // Stores the row under way (and starts the next, empty).
    void endRow();

    // Every row handed out has this many cells (rows are padded with NULL).
    void setColumnCount(qsizetype count) { m_columnCount = count; }
    [[nodiscard]] qsizetype columnCount() const { return m_columnCount; }

    [[nodiscard]] qsizetype rowCount() const override { return m_rowCount; }
    bool forEachRow(const RowBlock& block, VTError* error) const override;

    // The rows as values, as they were set (texts as strings, NULL texts kept as texts).
    [[nodiscard]] QList<QVariantList> rows() const;

private:
    enum Tag : char { Null = 0, Text = 1, Integer = 2, Real = 3, Boolean = 4 };
    // Starts a cell of the row under way, with room for `bytes` bytes of its value.
    void beginCell(qsizetype column, char tag, qsizetype bytes);
    // Calls `cell` for each stored cell of each row, in order; stops when it answers NO.
    template<typename RowStart, typename Cell, typename RowEnd>
    bool walk(RowStart rowStart, Cell cell, RowEnd rowEnd) const;

    std::vector<QByteArray> m_blocks;
    // The row under way, as it is stored: its cells in the order they were set.
    QByteArray m_encoded;
    qsizetype m_rowCount = 0;
    qsizetype m_columnCount = 0;
};
