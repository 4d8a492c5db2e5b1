/*
 * Encodes rows into a compact byte stream and decodes them again. Cells gather in m_encoded
 * through setText and setValue, and endRow closes the row and moves it into m_blocks; until then
 * readers do not see it. One decoder, walk, serves both forEachRow and rows, whose callbacks turn
 * the stored cells into borrowed cells or into lists of variants. The column count has to be set
 * before either is called, because cells at or past it are dropped.
 */
#include "SQLiteImportRowStore.h"

#include "VTDataTypeDetector.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr qsizetype BlockSize = 1 << 20;

// Writes seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC
// 02.
void appendNumber(QByteArray& bytes, quint64 number)
{
    // Runs at least once, so the length 0 of an empty text still takes a byte.
    do {
        const auto low = char(number & 0x7F);
        number >>= 7;
        bytes.append(number ? char(low | 0x80) : low);
    } while (number);
}

// Undoes appendNumber and leaves `p` after the number: AC 02 gives 0x2C + (2 << 7) = 300. `p` must
// stand where appendNumber began writing.
quint64 readNumber(const char*& p)
{
    quint64 number = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        number |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return number;
    }
}

template<typename T>
void appendRaw(QByteArray& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template<typename T>
T readRaw(const char*& p)
{
    T value;
    // Copied bytewise because a value may start at any offset in a block, aligned or not.
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

} // namespace

SQLiteImportRowStore::SQLiteImportRowStore() = default;

void SQLiteImportRowStore::beginCell(qsizetype column, char tag, qsizetype bytes)
{
    // A large value is written once into room made for it, never into room grown for it
    // (which may be twice its size).
    constexpr qsizetype LargeValue = 1 << 20;
    // Two numbers of at most ten bytes each (64 bits, seven a byte), for the column and a text's
    // length, plus the tag.
    const qsizetype needed = 2 * 10 + 1 + bytes;
    if (bytes >= LargeValue && m_encoded.capacity() - m_encoded.size() < needed)
        m_encoded.reserve(m_encoded.size() + needed);
    // A cell is its column (from 1: 0 ends the row), its tag and its value.
    appendNumber(m_encoded, quint64(column) + 1);
    m_encoded.append(tag);
}

void SQLiteImportRowStore::setText(qsizetype column, QByteArrayView utf8)
{
    beginCell(column, Text, utf8.size());
    appendNumber(m_encoded, quint64(utf8.size()));
    m_encoded.append(utf8);
}

void SQLiteImportRowStore::setValue(qsizetype column, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        beginCell(column, Null, 0);
        break;
    case QMetaType::Bool:
        beginCell(column, Boolean, 1);
        m_encoded.append(char(value.toBool()));
        break;
    case QMetaType::Double:
        beginCell(column, Real, 8);
        appendRaw(m_encoded, value.toDouble());
        break;
    case QMetaType::QString:
        setText(column, value.toString().toUtf8());
        break;
    default:
        // Any type without a case above is stored as its toLongLong result, so a new kind of value
        // needs its own case, tag and branch in walk.
        beginCell(column, Integer, 8);
        appendRaw(m_encoded, value.toLongLong());
        break;
    }
}

void SQLiteImportRowStore::endRow()
{
    // A row without cells is just this byte, and still counts as a row.
    m_encoded.append(char(0));
    ++m_rowCount;
    // A huge row becomes a block of its own as it is, without a copy.
    if (m_encoded.size() > BlockSize) {
        m_blocks.push_back(std::exchange(m_encoded, QByteArray()));
        return;
    }
    // A row never spans blocks: one that does not fit starts the next block.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < m_encoded.size()) {
        // With 1,048,000 bytes used of a capacity of 1,048,576, a row of 1,000 bytes comes here,
        // as only 576 are left. Only the last block is appended to, which keeps the rows in order.
        m_blocks.emplace_back();
        m_blocks.back().reserve(BlockSize);
    }
    m_blocks.back().append(m_encoded);
    m_encoded.clear();
}

// Each branch must consume exactly the bytes its tag was written with, or every later read is
// misplaced. Text views point into the block itself, so they hold only while the store is
// unchanged.
template<typename RowStart, typename Cell, typename RowEnd>
bool SQLiteImportRowStore::walk(RowStart rowStart, Cell cell, RowEnd rowEnd) const
{
    for (const QByteArray& block : m_blocks) {
        const char* p = block.constData();
        const char* const end = p + block.size();
        while (p < end) {
            rowStart();
            for (;;) {
                const auto column = qsizetype(readNumber(p));
                if (column == 0)
                    break;
                const qsizetype c = column - 1;
                const auto tag = Tag(*p++);
                switch (tag) {
                case Null:
                    cell(c, tag, QByteArrayView(), QVariant());
                    break;
                case Text: {
                    const auto length = qsizetype(readNumber(p));
                    cell(c, tag, QByteArrayView(p, length), QVariant());
                    p += length;
                    break;
                }
                case Integer:
                    cell(c, tag, QByteArrayView(), QVariant(readRaw<qint64>(p)));
                    break;
                case Real:
                    cell(c, tag, QByteArrayView(), QVariant(readRaw<double>(p)));
                    break;
                case Boolean:
                    cell(c, tag, QByteArrayView(), QVariant(*p++ != 0));
                    break;
                }
            }
            if (!rowEnd())
                return false;
        }
    }
    return true;
}

bool SQLiteImportRowStore::forEachRow(const RowBlock& block, VTError*) const
{
    const size_t columns = size_t(m_columnCount);
    std::vector<SQLiteImportCell> cells(columns);
    // Cells point into this vector, so it must keep its size during the walk.
    std::vector<QVariant> values(columns);
    // Only the cells the previous row set are cleared for the next, so that a row costs
    // its own cells, not the width of the file.
    std::vector<size_t> set;
    qsizetype index = 0;
    return walk(
        [&] {
            for (const size_t c : set)
                cells[c] = SQLiteImportCell{};
            set.clear();
        },
        [&](qsizetype c, Tag tag, QByteArrayView text, const QVariant& value) {
            if (size_t(c) >= columns)
                return;
            // Of a column set twice in a row, the later cell stands.
            set.push_back(size_t(c));
            // Cleared first so that a later NULL also wins: a text followed by Null in one column
            // leaves the cell empty.
            cells[size_t(c)] = SQLiteImportCell{};
            if (tag == Text) {
                if (!VTDataTypeDetector::isNullUTF8Text(text))
                    cells[size_t(c)] = {SQLiteImportCell::Kind::Text, text, nullptr};
            } else if (tag != Null) {
                // Kept here because the variant walk passes is a temporary, gone once this
                // callback returns.
                values[size_t(c)] = value;
                cells[size_t(c)] = {SQLiteImportCell::Kind::Value, {}, &values[size_t(c)]};
            }
        },
        [&] { return block(index++, Row(cells.data(), cells.size())); });
}

QList<QVariantList> SQLiteImportRowStore::rows() const
{
    QList<QVariantList> rows;
    rows.reserve(m_rowCount);
    QVariantList row;
    // A fresh list for each row, since the previous one was moved away; columns without a cell
    // stay invalid variants, which stand for NULL.
    walk([&] { row = QVariantList(m_columnCount); },
         [&](qsizetype c, Tag tag, QByteArrayView text, const QVariant& value) {
             if (c >= m_columnCount)
                 return;
             row[c] = tag == Text ? QVariant(QString::fromUtf8(text)) : value;
         },
         [&] {
             rows.append(std::move(row));
             return true;
         });
    return rows;
}
