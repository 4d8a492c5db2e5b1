#pragma once

#include "VTResultRows.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

// Hands out the rows of a result while they are read, so that a grid shows its first
// screen as soon as those rows are read and the rest as it comes: the first piece once
// FirstPieceRows rows are in (or FirstPieceWait has passed with at least one row, for rows
// that come slowly), then what has been read every PieceInterval, and the whole at the end.
// Each piece is a snapshot sharing the stored rows (VTResultRows copies cheaply), so
// handing one out costs little however many rows there are.
//
// Used by the one thread that reads; the pieces go to `publish` on that thread.
class VTResultRowsFeed
{
public:
    static constexpr qsizetype FirstPieceRows = 100;
    static constexpr qint64 FirstPieceWait = 50; // ms
    static constexpr qint64 PieceInterval = 250; // ms

    // `first` is true for the first piece handed out.
    using Publish = std::function<void(std::shared_ptr<const VTResultRows> rows, bool first)>;

    explicit VTResultRowsFeed(Publish publish);

    // The rows being read; append to them, then call rowAppended().
    [[nodiscard]] VTResultRows& rows() { return m_rows; }
    // Hands out a piece when one is due. The clock is read for each of the first rows and
    // then once every ClockStride rows, so that a fast read pays next to nothing for it.
    void rowAppended()
    {
        const qsizetype count = m_rows.size();
        if (m_published > 0 && (count & (ClockStride - 1)) != 0)
            return;
        publishIfDue(count);
    }
    // Every row read, as a snapshot (the feed hands out nothing more).
    [[nodiscard]] std::shared_ptr<const VTResultRows> finish();
    // Pieces handed out so far.
    [[nodiscard]] int piecesPublished() const { return m_published; }

private:
    static constexpr qsizetype ClockStride = 64;
    void publishIfDue(qsizetype count);

    Publish m_publish;
    VTResultRows m_rows;
    QElapsedTimer m_clock;
    qint64 m_lastPublished = 0; // ms on m_clock
    int m_published = 0;
};
