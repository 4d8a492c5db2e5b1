#include "SQLiteImportRowStore.h"

#include "VTDataTypeDetector.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype BlockSize = 1 << 20;

void appendNumber(QByteArray& bytes, quint64 number)
{
    do {
        const auto low = char(number & 0x7F);
        number >>= 7;
        bytes.append(number ? char(low | 0x80) : low);
    } while (number);
}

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
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

} // namespace

SQLiteImportRowStore::SQLiteImportRowStore() = default;

SQLiteImportRowStore::PendingCell& SQLiteImportRowStore::pendingCell(qsizetype column)
{
    if (size_t(column) >= m_pending.size())
        m_pending.resize(std::max(size_t(column) + 1, m_pending.size() * 2));
    PendingCell& cell = m_pending[size_t(column)];
    if (!cell.isSet) {
        cell.isSet = true;
        m_pendingColumns.push_back(column);
    }
    return cell;
}

void SQLiteImportRowStore::setText(qsizetype column, QByteArrayView utf8)
{
    PendingCell& cell = pendingCell(column);
    cell.tag = Text;
    cell.offset = m_pendingBytes.size();
    cell.length = utf8.size();
    cell.value.clear();
    m_pendingBytes.append(utf8);
}

void SQLiteImportRowStore::setValue(qsizetype column, const QVariant& value)
{
    PendingCell& cell = pendingCell(column);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        cell.tag = Null;
        break;
    case QMetaType::Bool:
        cell.tag = Boolean;
        break;
    case QMetaType::Double:
        cell.tag = Real;
        break;
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        setText(column, utf8);
        return;
    }
    default:
        cell.tag = Integer;
        break;
    }
    cell.value = value;
}

void SQLiteImportRowStore::endRow()
{
    QByteArray& encoded = m_encoded;
    encoded.clear();
    // A row is the number of its cells, then each cell's column, tag and value.
    appendNumber(encoded, quint64(m_pendingColumns.size()));
    for (const qsizetype c : m_pendingColumns) {
        PendingCell& cell = m_pending[size_t(c)];
        appendNumber(encoded, quint64(c));
        encoded.append(char(cell.tag));
        switch (cell.tag) {
        case Null:
            break;
        case Text:
            appendNumber(encoded, quint64(cell.length));
            encoded.append(m_pendingBytes.constData() + cell.offset, cell.length);
            break;
        case Integer:
            appendRaw(encoded, cell.value.toLongLong());
            break;
        case Real:
            appendRaw(encoded, cell.value.toDouble());
            break;
        case Boolean:
            encoded.append(char(cell.value.toBool()));
            break;
        }
        cell = PendingCell();
    }
    m_pendingColumns.clear();
    m_pendingBytes.clear();
    ++m_rowCount;
    // A huge row leaves no huge scratch buffers behind: it becomes a block of its own
    // as it is, without a copy.
    if (encoded.size() > BlockSize) {
        m_pendingBytes = QByteArray();
        m_blocks.push_back(std::move(m_encoded));
        m_encoded = QByteArray();
        return;
    }
    // A row never spans blocks: one that does not fit starts the next block.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < encoded.size()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(BlockSize);
    }
    m_blocks.back().append(encoded);
}

template<typename RowStart, typename Cell, typename RowEnd>
bool SQLiteImportRowStore::walk(RowStart rowStart, Cell cell, RowEnd rowEnd) const
{
    for (const QByteArray& block : m_blocks) {
        const char* p = block.constData();
        const char* const end = p + block.size();
        while (p < end) {
            const auto count = qsizetype(readNumber(p));
            rowStart();
            for (qsizetype i = 0; i < count; ++i) {
                const auto c = qsizetype(readNumber(p));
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
            set.push_back(size_t(c));
            if (tag == Text) {
                if (!VTDataTypeDetector::isNullUTF8Text(text))
                    cells[size_t(c)] = {SQLiteImportCell::Kind::Text, text, nullptr};
            } else if (tag != Null) {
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
