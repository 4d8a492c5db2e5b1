#pragma once

#include "VTError.h"
#include "VTResultRows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// The rows an exporter writes, handed out one at a time so that an export of any size
// holds one row in memory: `next` fills the row it is given and answers NO once there is
// no more (or when reading failed, with `error` set). `count` is the number of rows when
// known (for progress), else -1.
//
// A source that reads a database can hand out its rows as cells instead (fromCells):
// values in the reader's own buffers, so that an exporter that only writes their text
// makes no variant per value. Such rows still come out of next() as variants.
class VTExportRows
{
public:
    using Next = std::function<bool(QVariantList& row, VTError* error)>;
    using Cell = VTResultRows::Cell;
    // Fills `row`; the cells' data stay valid until the next call.
    using NextCells = std::function<bool(std::vector<Cell>& row, VTError* error)>;

    VTExportRows() = default;
    VTExportRows(qint64 count, Next next);

    // Rows already in memory (the result grid's), copied once.
    [[nodiscard]] static VTExportRows fromList(QList<QVariantList> rows);
    [[nodiscard]] static VTExportRows fromCells(qint64 count, NextCells next);

    [[nodiscard]] qint64 count() const { return m_count; }
    // The next row, NO at the end. A failed read answers NO and sets `error`.
    bool next(QVariantList& row, VTError* error) const;
    // Whether the rows come as cells (nextCells) rather than only as variants.
    [[nodiscard]] bool hasCells() const { return bool(m_nextCells); }
    // The next row as cells, for rows made by fromCells (otherwise NO at once).
    bool nextCells(std::vector<Cell>& row, VTError* error) const { return m_nextCells && m_nextCells(row, error); }

    // The value a cell stands for, as a reader of the database gives it: qint64, double,
    // QString (an empty text is not null), QByteArray or, for a NULL, an invalid value.
    [[nodiscard]] static QVariant cellValue(const Cell& cell);

    // The text every exporter writes for a cell: text as it is, numbers in decimal, the
    // null marker (an invalid or null value) as "<null>", bytes and dates by their
    // standard description.
    [[nodiscard]] static QString defaultText(const QVariant& value);
    static inline const QString NullText = QStringLiteral("<null>");

private:
    qint64 m_count = 0;
    Next m_next;
    NextCells m_nextCells;
};

// A percentage, 0 up to (count - 1) / count * 100, called after each row on the
// exporting thread.
using VTExportProgress = std::function<void(double percentage)>;

// What every exporter offers, so that a caller can hold the format as a value: rows,
// column names (empty: none), the target file, progress (may be empty) and an error
// out-parameter. Answers whether the file was written whole; on failure the target is
// left as it was.
using VTExportFunction = std::function<bool(const VTExportRows& rows, const QStringList& headers, const QString& path,
                                            const VTExportProgress& progress, VTError* error)>;
