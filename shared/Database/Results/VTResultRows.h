#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

// The rows of one result, stored compactly: each row is one run of bytes in large
// chunks (a type byte per cell; integers in as few bytes as their value needs, reals
// in 8; text as Latin-1 when it has no other characters, else UTF-16; binary data, and
// text whose bytes are no UTF-8 (VTUndecodedText), as it is) and found through a 4-byte offset, so that a result takes about the size of
// its values instead of a QVariant and a list per cell. Values come back
// exactly as they went in; kinds other than null, 64-bit integer, double, text and
// binary data are kept as they are, beside the chunks.
//
// A copy shares the chunks' bytes and the row offsets of the full chunks (it costs a few
// pointers per chunk and the offsets of the one chunk being filled, however many rows
// there are), so a reader that is still appending can hand out what it has read so far
// again and again: the copy is a snapshot, and the reader goes on writing past the
// snapshot's end of the chunk it fills, where no snapshot reads; nothing a snapshot reads
// is ever written again. A copy that appends itself first copies the one chunk it writes
// into.
//
// Chunks grow from a few kilobytes for a small result to 2 MB, each of those a block of
// its own mapped as one huge page where the system allows it, so that a large result
// costs one page fault per 2 MB rather than one per 4 KB.
//
// Reading is thread-safe on a const object. Rows are appended, never changed.
class VTResultRows
{
public:
    struct Cell;

    // One stored row; valid while the rows it came from live.
    class Row
    {
    public:
        [[nodiscard]] qsizetype size() const { return m_size; }
        [[nodiscard]] qsizetype count() const { return m_size; }
        [[nodiscard]] bool isEmpty() const { return m_size == 0; }
        [[nodiscard]] QVariant at(qsizetype column) const;
        [[nodiscard]] QVariant operator[](qsizetype column) const { return at(column); }
        [[nodiscard]] QVariant value(qsizetype column) const;
        [[nodiscard]] QVariant first() const { return at(0); }
        [[nodiscard]] QVariant last() const { return at(m_size - 1); }
        [[nodiscard]] QVariantList toList() const;
        operator QVariantList() const { return toList(); }
        // The cell at `column` as it is stored, read in place without making a QVariant:
        // its data points into the rows (valid while they live), text as Latin-1 bytes
        // or UTF-16 units. False for a value of another kind, kept as a QVariant (at()
        // reads it).
        [[nodiscard]] bool storedCell(qsizetype column, Cell* cell) const;

        friend bool operator==(const Row& row, const QVariantList& list) { return row.toList() == list; }

    private:
        friend class VTResultRows;
        Row(const VTResultRows* rows, const char* cells, qsizetype size) : m_rows(rows), m_cells(cells), m_size(size) {}
        // Where the cell at `column` starts (its kind byte).
        [[nodiscard]] const char* cellStart(qsizetype column) const;

        const VTResultRows* m_rows;
        const char* m_cells;
        qsizetype m_size;
    };

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Row;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Row;

        const_iterator() = default;
        Row operator*() const { return m_rows->at(m_index); }
        const_iterator& operator++() { ++m_index; return *this; }
        const_iterator operator++(int) { auto old = *this; ++m_index; return old; }
        const_iterator& operator--() { --m_index; return *this; }
        const_iterator& operator+=(qsizetype n) { m_index += n; return *this; }
        friend const_iterator operator+(const_iterator it, qsizetype n) { return it += n; }
        friend qsizetype operator-(const const_iterator& a, const const_iterator& b) { return a.m_index - b.m_index; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }

    private:
        friend class VTResultRows;
        const_iterator(const VTResultRows* rows, qsizetype index) : m_rows(rows), m_index(index) {}
        const VTResultRows* m_rows = nullptr;
        qsizetype m_index = 0;
    };

    // One value of a row that a reader hands over in its own form (append(const Cell*,
    // qsizetype)), so that no QVariant is made for it on the way in; also a stored value
    // read in place (Row::storedCell).
    struct Cell
    {
        // UndecodedText: text whose bytes are not UTF-8, kept as they are; it reads back
        // as a VTUndecodedText, and in place (Row::storedCell) as a value of another kind.
        enum Type : quint8 { Null, Integer, Real, Latin1Text, Utf16Text, Binary, UndecodedText };
        Type type = Null;
        qint64 integer = 0;
        double real = 0;
        // Latin1Text, Binary and UndecodedText: the bytes; Utf16Text: the UTF-16 code units. Read
        // during the append only. A Utf16Text cell read back from the rows is one that
        // has characters beyond Latin-1.
        const void* data = nullptr;
        qsizetype size = 0; // bytes, or code units for Utf16Text
    };

    VTResultRows() = default;
    VTResultRows(const VTResultRows& other);
    VTResultRows& operator=(const VTResultRows& other);
    // The rows moved go on appending in place.
    VTResultRows(VTResultRows&& other) noexcept;
    VTResultRows& operator=(VTResultRows&& other) noexcept;
    ~VTResultRows() = default;
    VTResultRows(std::initializer_list<QVariantList> rows);
    // From rows held as lists (results edited, sorted or built by hand).
    VTResultRows(const QList<QVariantList>& rows);

    void append(const QVariantList& row);
    // The row of `count` cells; it reads back as append() of the same values as
    // variants gives it: qint64, double, QString (an empty text is not null) and
    // QByteArray.
    void append(const Cell* cells, qsizetype count);
    // Room for this many more rows in the row index of the chunk being filled (the index
    // and the values grow as they come).
    void reserve(qsizetype rows);

    [[nodiscard]] qsizetype size() const { return m_size; }
    [[nodiscard]] qsizetype count() const { return size(); }
    [[nodiscard]] qsizetype length() const { return size(); }
    [[nodiscard]] bool isEmpty() const { return m_size == 0; }

    [[nodiscard]] Row at(qsizetype row) const;
    [[nodiscard]] Row operator[](qsizetype row) const { return at(row); }
    [[nodiscard]] Row first() const { return at(0); }
    [[nodiscard]] Row last() const { return at(size() - 1); }
    [[nodiscard]] QVariant value(qsizetype row, qsizetype column) const { return at(row).at(column); }

    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, size()}; }

    [[nodiscard]] QList<QVariantList> toList() const;

    // These rows with row `row` holding `values` instead: a copy that shares every chunk
    // but the one holding the row, so that one edit costs no more than a chunk.
    [[nodiscard]] VTResultRows replacing(qsizetype row, const QVariantList& values) const;

    // Bytes held for the values and the row index.
    [[nodiscard]] qsizetype byteSize() const;

    friend bool operator==(const VTResultRows& a, const VTResultRows& b);

private:
    [[nodiscard]] const char* rowData(qsizetype row) const;
    [[nodiscard]] char* reserveBytes(qsizetype bytes);

    // Each chunk is filled up to its capacity and never grown while appending, so a row is
    // found by its chunk (the last one that starts at or before it) and its offset there.
    // Blocks, offsets and lists are shared between copies.
    struct Block;
    struct Chunk
    {
        std::shared_ptr<Block> block;
        qsizetype used = 0; // bytes of this copy's rows in the block
        QList<quint32> offsets; // each row's offset in the block
    };
    // A new last chunk with room for at least `bytes`.
    void startChunk(qsizetype bytes);
    // Makes the last chunk's block one that this copy may write past its end.
    void ownLastChunk();
    // Lets this copy write where `from`, whose rows it took, could.
    void takeOverWriting(const VTResultRows& from);
    QList<Chunk> m_chunks;
    QList<qsizetype> m_chunkFirstRows; // the first row of each chunk
    qsizetype m_size = 0;
    QVariantList m_others;
};
