/*
 * Hands an exporter its rows one at a time from one of two callbacks, one filling variants and the
 * other filling cells. next() serves both, turning cells into variants through cellValue, so a
 * caller that wants variants need not know which kind of source it has.
 */
#include "VTExportRows.h"

#include "CSVWriter.h"
#include "VTUndecodedText.h"

VTExportRows::VTExportRows(qint64 count, Next next)
    : m_count(count)
    , m_next(std::move(next))
{
}

VTExportRows VTExportRows::fromList(QList<QVariantList> rows)
{
    auto list = std::make_shared<const QList<QVariantList>>(std::move(rows));
    // Shared, not captured by value: copies of the returned object advance the same position, so
    // the list is walked once among them all.
    auto position = std::make_shared<qsizetype>(0);
    return VTExportRows(list->size(), [list, position](QVariantList& row, VTError*) {
        if (*position >= list->size())
            return false;
        row = list->at((*position)++);
        return true;
    });
}

VTExportRows VTExportRows::fromCells(qint64 count, NextCells next)
{
    VTExportRows rows;
    rows.m_count = count;
    rows.m_nextCells = std::move(next);
    return rows;
}

bool VTExportRows::next(QVariantList& row, VTError* error) const
{
    if (m_next)
        return m_next(row, error);
    // A default-constructed object has neither callback and reads as an empty source.
    if (!m_nextCells)
        return false;
    std::vector<Cell> cells;
    if (!m_nextCells(cells, error))
        return false;
    row.resize(qsizetype(cells.size()));
    for (size_t i = 0; i < cells.size(); ++i)
        row[qsizetype(i)] = cellValue(cells[i]);
    return true;
}

QVariant VTExportRows::cellValue(const Cell& cell)
{
    // A negative size counts as empty.
    const qsizetype size = std::max<qsizetype>(0, cell.size);
    switch (cell.type) {
    case Cell::Integer:
        return QVariant(cell.integer);
    case Cell::Real:
        return QVariant(cell.real);
    case Cell::Latin1Text:
        return QVariant(size == 0 ? QStringLiteral("") : QString::fromLatin1(static_cast<const char*>(cell.data), size));
    case Cell::Utf16Text:
        // The size counts 16-bit units, not bytes: 3 gives three QChars. An empty text is made
        // from a literal so that it is not a null QString.
        return QVariant(size == 0 ? QStringLiteral("")
                                  : QString(reinterpret_cast<const QChar*>(cell.data), size));
    case Cell::Binary:
        return QVariant(size == 0 ? QByteArray("", 0) : QByteArray(static_cast<const char*>(cell.data), size));
    case Cell::UndecodedText:
        return VTUndecodedText::variant(QByteArray(static_cast<const char*>(cell.data), size));
    case Cell::Null:
        break;
    }
    return {};
}

QString VTExportRows::defaultText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return NullText;
    return CSVWriter::valueDescription(value);
}
