#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class VTCopyPasteTableView;

// What a copy-paste table asks its owner for the values it copies.
class VTCopyPasteTableViewDelegate
{
public:
    // A cell's raw value by column position and row; invalid for NULL.
    using CellReader = std::function<QVariant(qint64 column, qint64 row)>;

    virtual ~VTCopyPasteTableViewDelegate() = default;

    // The cell's plain value, by the column's identifier (the owner's own use).
    [[nodiscard]] virtual QVariant tableViewRawValueForTableColumn(VTCopyPasteTableView* table,
                                                                   const QString& columnIdentifier, quint64 row) = 0;
    // The cell's value for delimited copies; invalid for NULL.
    [[nodiscard]] virtual QVariant tableViewRawValueForTableColumnIndex(VTCopyPasteTableView* table, qint64 column,
                                                                        quint64 row) = 0;
    // The cell as SQL literal text, already quoted and escaped; invalid for NULL.
    [[nodiscard]] virtual QVariant tableViewCopyAsInsertValueForTableColumnIndex(VTCopyPasteTableView* table,
                                                                                 qint64 column, quint64 row) = 0;
    // The whole text of a batch INSERT copy.
    [[nodiscard]] virtual QString tableViewCopyAsBatchInsert(VTCopyPasteTableView* table) = 0;

    // A reader of the same values as tableViewRawValueForTableColumnIndex that a large
    // copy calls on a queue while the window waits behind its progress sheet. Made on
    // the main thread; it must read a snapshot that nothing changes meanwhile. A copy
    // calls it from several threads at once.
    [[nodiscard]] virtual CellReader tableViewRawValueReader(VTCopyPasteTableView* table) = 0;
    // A table or column name as the engine writes it in SQL.
    [[nodiscard]] virtual QString tableViewQuoteIdentifier(VTCopyPasteTableView*, const QString& name) { return name; }
};
