#pragma once

#include <QByteArrayView>
#include <QtGlobal>

class QIODevice;

// Where a byte offset into UTF-8 text lies, as a person counts it: the line and the
// column, both from 1, in characters. LF, CR LF and a lone CR each end a line.
class VTTextPosition
{
public:
    VTTextPosition() = default;

    // Counts the bytes read so far; call it with the text in order, in pieces of any size.
    void advance(QByteArrayView bytes);

    [[nodiscard]] qint64 line() const { return m_line; }
    [[nodiscard]] qint64 column() const { return m_column; }

    // The place of `offset` in `bytes`, or in the text `device` reads from its current
    // position (read up to the offset, or to its end).
    [[nodiscard]] static VTTextPosition of(QByteArrayView bytes, qint64 offset);
    [[nodiscard]] static VTTextPosition of(QIODevice& device, qint64 offset);

private:
    qint64 m_line = 1;
    qint64 m_column = 1;
    bool m_afterCR = false;
};
