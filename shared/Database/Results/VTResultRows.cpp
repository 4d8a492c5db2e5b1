/*
 * Packs the rows of a result into byte chunks and reads them back as QVariants. A row is its cell
 * count followed by its cells, each a kind byte and the payload of that kind. An append measures
 * the row, takes exactly that room through reserveBytes and then fills it; rowData finds a row by
 * chunk and offset, and Row steps through its cells. Copies share blocks, and ownLastChunk moves a
 * copy to its own block before it could write where another reads. Values without a compact form
 * lie whole in m_others, and their cell holds the index.
 */
#include "VTResultRows.h"

#include "VTAssert.h"
#include "VTLargeBlocks.h"
#include "VTUndecodedText.h"

#include <QString>
#include <QVarLengthArray>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

// The first chunk of a result, and the largest that grow by doubling: a huge page.
constexpr qsizetype FirstChunkSize = 4 << 10;
// Doubling from 4 KB reaches this size with the tenth chunk. It is also the limit from which a
// Block is mapped instead of taken from malloc.
constexpr qsizetype ChunkSize = 2 << 20;

// Integers keep only the low bytes that their sign does not merely repeat: ids, counts
// and most numbers of a table take one to four bytes instead of eight. The kind says
// how many (Integer1 to Integer8).
enum Kind : char {
    Null = 0,
    Real = 2,
    Latin1Text = 3,
    Utf16Text = 4,
    Binary = 5,
    Other = 6,
    // Text whose bytes are not UTF-8, kept as its bytes (VTUndecodedText).
    UndecodedText = 7,
    // The integer kinds fill the values 8 to 15 without gaps, those in between having no name.
    // isInteger and integerBytes calculate with them, so no other kind may take a value in that
    // range.
    Integer1 = 8,
    Integer8 = Integer1 + 7,
};

// Integers are cut short by copying only their first bytes in memory, which are the low ones only
// in this byte order.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "Numbers are stored as the processor holds them.");

bool isInteger(Kind kind)
{
    return kind >= Integer1 && kind <= Integer8;
}

qsizetype integerBytes(Kind kind)
{
    return kind - Integer1 + 1;
}

// Finds the smallest width whose sign bit and all bits above it are equal. 127 >> 7 is 0 and -128
// >> 7 is -1, so both fit one byte; 128 >> 7 is 1, so 128 takes a second byte to keep its sign bit
// clear.
Kind integerKind(qint64 value)
{
    int bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes - 1)) != 0 && (value >> (8 * bytes - 1)) != -1)
        ++bytes;
    return Kind(Integer1 + bytes - 1);
}

char* writeInteger(char* out, qint64 value, Kind kind)
{
    std::memcpy(out, &value, size_t(integerBytes(kind)));
    return out + integerBytes(kind);
}

// The stored byte FE, shifted up by 56 bits and back down with its sign, gives -2 again.
qint64 readInteger(const char* in, Kind kind)
{
    const qsizetype bytes = integerBytes(kind);
    quint64 bits = 0;
    std::memcpy(&bits, in, size_t(bytes));
    const int unused = int(64 - 8 * bytes);
    return qint64(bits << unused) >> unused; // the sign comes back from the top byte kept
}

// Empty text passes, so it is kept as Latin1Text and a Utf16Text cell has at least one character.
bool isLatin1(const char16_t* text, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (text[i] > 0xFF)
            return false;
    return true;
}

bool isLatin1(const QString& text)
{
    return isLatin1(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

// Lengths are written in seven-bit groups, low group first.
qsizetype lengthSize(quint64 value)
{
    qsizetype size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// The top bit of a byte says that another follows: 300 is written as AC 02, and a length up to 127
// takes a single byte.
char* writeLength(char* out, quint64 value)
{
    while (value >= 0x80) {
        *out++ = char(value | 0x80);
        value >>= 7;
    }
    *out++ = char(value);
    return out;
}

// Stops at the first byte with a clear top bit and knows no end of the buffer, so `in` must point
// at a length that writeLength wrote.
const char* readLength(const char* in, quint64* value)
{
    quint64 result = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*in++);
        result |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    *value = result;
    return in;
}

// Only exact type matches get a compact form, so that a value comes back with the type it had. A
// QVariant holding an int or a bool, for example, is Other and is kept whole. A null QString is
// still a valid QVariant and counts as text, not as Null.
Kind kindOf(const QVariant& value)
{
    if (!value.isValid())
        return Null;
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return integerKind(*static_cast<const qint64*>(value.constData()));
    case QMetaType::Double:
        return Real;
    case QMetaType::QString:
        return isLatin1(*static_cast<const QString*>(value.constData())) ? Latin1Text : Utf16Text;
    case QMetaType::QByteArray:
        return Binary;
    default:
        return VTUndecodedText::isUndecodedText(value) ? UndecodedText : Other;
    }
}

// Must agree byte for byte with what append writes and skipCell skips. The integer 300 takes 3
// bytes (kind and two bytes), "abc" takes 5 (kind, length and three characters), and a value of
// kind Other takes 5 for its kind and index.
qsizetype cellSize(const QVariant& value, Kind kind)
{
    if (isInteger(kind))
        return 1 + integerBytes(kind);
    switch (kind) {
    case Null:
        return 1;
    case Real:
        return 1 + 8;
    case Latin1Text: {
        const qsizetype length = static_cast<const QString*>(value.constData())->size();
        return 1 + lengthSize(quint64(length)) + length;
    }
    case Utf16Text: {
        const qsizetype length = static_cast<const QString*>(value.constData())->size();
        return 1 + lengthSize(quint64(length)) + 2 * length;
    }
    case Binary: {
        const qsizetype length = static_cast<const QByteArray*>(value.constData())->size();
        return 1 + lengthSize(quint64(length)) + length;
    }
    case UndecodedText: {
        const qsizetype length = static_cast<const VTUndecodedText*>(value.constData())->bytes().size();
        return 1 + lengthSize(quint64(length)) + length;
    }
    case Other:
        return 1 + 4;
    default:
        return 1;
    }
}

// The cell at `in` and where the next one starts.
const char* skipCell(const char* in)
{
    // Null ends up in the default case below: it has no payload, and the next cell starts right
    // after the kind byte.
    const Kind kind = Kind(*in++);
    quint64 length = 0;
    if (isInteger(kind))
        return in + integerBytes(kind);
    switch (kind) {
    case Real:
        return in + 8;
    case Latin1Text:
    case Binary:
    case UndecodedText:
        in = readLength(in, &length);
        return in + length;
    case Utf16Text:
        in = readLength(in, &length);
        return in + 2 * length;
    case Other:
        return in + 4;
    default:
        return in;
    }
}

} // namespace

// Bytes of rows, shared by the copies that reach into it. Only the copy that made it
// writes, and only past the end of what it wrote before: every other copy reads just
// the rows it had when it was made, so those writes never touch what another copy reads.
struct VTResultRows::Block
{
    Block(qsizetype size, const VTResultRows* firstWriter)
        : mapped(size >= ChunkSize)
        , writer(firstWriter)
    {
        // The rounded length becomes the capacity: munmap needs it later, and the rows may use the
        // extra room.
        const qsizetype length = mapped ? qsizetype(VTLargeBlocks::pageRounded(size_t(size))) : size;
        // A block of at least ChunkSize is mapped on its own and filled whole: its pages
        // are mapped at once.
        data = mapped ? VTLargeBlocks::map(size_t(length), true) : static_cast<char*>(std::malloc(size_t(length)));
        if (!data)
            throw std::bad_alloc();
        capacity = length;
    }
    ~Block()
    {
        if (mapped)
            munmap(data, size_t(capacity));
        else
            std::free(data);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // Gives back the room past `used` (a large row came): a mapped block its whole pages
    // in place, another its memory, which may move.
    void shrink(qsizetype used)
    {
        // At least one byte is asked for, so that neither branch gives up the whole block. When
        // realloc fails, the old memory and capacity stay valid and in use. Since the data may
        // move, no other copy may be reading the block.
        if (mapped) {
            const qsizetype kept = qsizetype(VTLargeBlocks::pageRounded(size_t(std::max<qsizetype>(used, 1))));
            if (kept < capacity)
                munmap(data + kept, size_t(capacity - kept));
            capacity = kept;
        } else if (void* smaller = std::realloc(data, size_t(std::max<qsizetype>(used, 1)))) {
            data = static_cast<char*>(smaller);
            capacity = std::max<qsizetype>(used, 1);
        }
    }

    char* data = nullptr;
    qsizetype capacity = 0;
    const bool mapped;
    // The copy that may write, and how far it has written.
    std::atomic<const VTResultRows*> writer;
    std::atomic<qsizetype> end{0};
    // Whether a copy has reached into it: its room is then never given back.
    std::atomic<bool> handedOut{false};
};

// The writer of the shared block stays as it is, so the new copy does not become the one that may
// write. Its first append that still fits the last chunk takes a block of its own in ownLastChunk.
VTResultRows::VTResultRows(const VTResultRows& other)
    : m_chunkFirstRows(other.m_chunkFirstRows.cbegin(), other.m_chunkFirstRows.cend())
    , m_size(other.m_size)
    , m_others(other.m_others.cbegin(), other.m_others.cend())
{
    // The lists this copy or the original may still append to are each one's own, so that
    // an append never writes where the other reads; the full chunks' offsets never change
    // again and stay shared.
    m_chunks = QList<Chunk>(other.m_chunks.cbegin(), other.m_chunks.cend());
    if (!m_chunks.isEmpty()) {
        Chunk& last = m_chunks.last();
        last.offsets = QList<quint32>(last.offsets.cbegin(), last.offsets.cend());
        last.block->handedOut.store(true, std::memory_order_relaxed);
    }
}

VTResultRows& VTResultRows::operator=(const VTResultRows& other)
{
    // Built aside and then moved in, so that a failed allocation leaves this object as it was.
    if (this != &other)
        *this = VTResultRows(other);
    return *this;
}

// The count is set to zero by hand to match the lists, which are emptied by the move.
VTResultRows::VTResultRows(VTResultRows&& other) noexcept
    : m_chunks(std::move(other.m_chunks))
    , m_chunkFirstRows(std::move(other.m_chunkFirstRows))
    , m_size(std::exchange(other.m_size, 0))
    , m_others(std::move(other.m_others))
{
    takeOverWriting(other);
}

VTResultRows& VTResultRows::operator=(VTResultRows&& other) noexcept
{
    if (this != &other) {
        m_chunks = std::move(other.m_chunks);
        m_chunkFirstRows = std::move(other.m_chunkFirstRows);
        m_size = std::exchange(other.m_size, 0);
        m_others = std::move(other.m_others);
        takeOverWriting(other);
    }
    return *this;
}

// The right to write is tied to an object's address, so it has to follow a move; otherwise the
// next append would copy the block for nothing. Only the last block matters, since earlier chunks
// get no more rows. If another copy is the writer, it stays so.
void VTResultRows::takeOverWriting(const VTResultRows& from)
{
    if (m_chunks.isEmpty())
        return;
    std::atomic<const VTResultRows*>& writer = m_chunks.constLast().block->writer;
    if (writer.load(std::memory_order_relaxed) == &from)
        writer.store(this, std::memory_order_relaxed);
}

VTResultRows::VTResultRows(std::initializer_list<QVariantList> rows)
{
    reserve(qsizetype(rows.size()));
    for (const QVariantList& row : rows)
        append(row);
}

VTResultRows::VTResultRows(const QList<QVariantList>& rows)
{
    reserve(rows.size());
    for (const QVariantList& row : rows)
        append(row);
}

// Makes room for offsets only, not for row bytes, and does nothing while there is no chunk.
void VTResultRows::reserve(qsizetype rows)
{
    if (m_chunks.isEmpty() || rows <= 0)
        return;
    // No more than the chunk's room can hold, a byte a row at the least.
    Chunk& chunk = m_chunks.last();
    chunk.offsets.reserve(chunk.offsets.size() + std::min(rows, chunk.block->capacity - chunk.used));
}

// Each block has twice the room of the one before, up to ChunkSize, but never less than the row
// needs. A first row of 100,000 bytes gets a block of just that size, and the next chunk has room
// for 200,000. The capacity is read before the shrink below, so giving back room does not slow the
// doubling.
void VTResultRows::startChunk(qsizetype bytes)
{
    qsizetype capacity = FirstChunkSize;
    if (!m_chunks.isEmpty()) {
        Chunk& full = m_chunks.last();
        capacity = std::min(ChunkSize, 2 * full.block->capacity);
        // A chunk left with much unused room (a large row came) gives it back, unless a
        // copy reaches into it.
        if (!full.block->handedOut.load(std::memory_order_relaxed) && full.block->capacity - full.used > full.block->capacity / 8)
            full.block->shrink(full.used);
        full.offsets.squeeze();
    }
    Chunk chunk;
    chunk.block = std::make_shared<Block>(std::max(capacity, bytes), this);
    m_chunks.append(std::move(chunk));
    // The coming row is not counted yet, so the size is its index.
    m_chunkFirstRows.append(size());
}

// Being the writer is not enough; the block must also end where this copy's rows end. Say A has
// written ten rows and B was copied from it after five: after A = B, A is still the named writer,
// but its rows end at five. Writing there would overwrite rows that a copy made after the tenth
// still reads.
void VTResultRows::ownLastChunk()
{
    Chunk& chunk = m_chunks.last();
    const Block& shared = *chunk.block;
    if (shared.writer.load(std::memory_order_relaxed) == this && shared.end.load(std::memory_order_relaxed) == chunk.used)
        return;
    // Rows of another copy follow this copy's rows there (or may come): this copy takes
    // its own block, with the room of the whole one.
    auto own = std::make_shared<Block>(shared.capacity, this);
    if (chunk.used > 0)
        std::memcpy(own->data, shared.data, size_t(chunk.used));
    own->end.store(chunk.used, std::memory_order_relaxed);
    // Replaced last, because `shared` refers to the old block, which may be freed here.
    chunk.block = std::move(own);
}

// Adds one row of exactly `bytes` bytes and returns where to write them. The row is counted before
// its content is there, so the caller must fill all of it before anything reads it. A chunk
// without enough room is left alone even if it is shared, as nothing more is written to it.
char* VTResultRows::reserveBytes(qsizetype bytes)
{
    if (m_chunks.isEmpty() || m_chunks.constLast().block->capacity - m_chunks.constLast().used < bytes)
        startChunk(bytes);
    else
        ownLastChunk();
    Chunk& chunk = m_chunks.last();
    const qsizetype offset = chunk.used;
    // A chunk is one chunk size, or one row of less than 4 GB: its offsets fit.
    chunk.offsets.append(quint32(offset));
    chunk.used += bytes;
    chunk.block->end.store(chunk.used, std::memory_order_relaxed);
    ++m_size;
    return chunk.block->data + offset;
}

// Stores one row in two passes, keeping the kinds of the first so that text is not examined again.
// A row of NULL, 300 and "abc" takes 10 bytes: 1 for the cell count, then 1, 3 and 5 for the
// cells.
void VTResultRows::append(const QVariantList& row)
{
    // Measured first, so that each row lands whole in one chunk.
    QVarLengthArray<Kind, 32> kinds;
    qsizetype bytes = lengthSize(quint64(row.size()));
    for (const QVariant& value : row) {
        const Kind kind = kindOf(value);
        kinds.append(kind);
        bytes += cellSize(value, kind);
    }
    VT_ASSERT(bytes < (qsizetype(1) << 32), "A result row cannot exceed 4 GB.");
    char* out = reserveBytes(bytes);
    out = writeLength(out, quint64(row.size()));
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QVariant& value = row.at(i);
        *out++ = kinds[i];
        if (isInteger(kinds[i])) {
            out = writeInteger(out, *static_cast<const qint64*>(value.constData()), kinds[i]);
            continue;
        }
        switch (kinds[i]) {
        case Real:
            // 8 bytes held in place by the variant.
            std::memcpy(out, value.constData(), 8);
            out += 8;
            break;
        case Latin1Text: {
            const QString& text = *static_cast<const QString*>(value.constData());
            out = writeLength(out, quint64(text.size()));
            for (const QChar c : text)
                *out++ = char(c.unicode());
            break;
        }
        case Utf16Text: {
            const QString& text = *static_cast<const QString*>(value.constData());
            out = writeLength(out, quint64(text.size()));
            std::memcpy(out, text.constData(), size_t(text.size()) * 2);
            out += 2 * text.size();
            break;
        }
        case Binary:
        case UndecodedText: {
            const QByteArray& data = kinds[i] == Binary ? *static_cast<const QByteArray*>(value.constData())
                                                        : static_cast<const VTUndecodedText*>(value.constData())->bytes();
            out = writeLength(out, quint64(data.size()));
            std::memcpy(out, data.constData(), size_t(data.size()));
            out += data.size();
            break;
        }
        case Other: {
            VT_ASSERT(m_others.size() < qsizetype(std::numeric_limits<quint32>::max()), "Too many kept values.");
            // The index holds only within this object's own list and its copies, so entries may be
            // added but never removed or reordered.
            const auto index = quint32(m_others.size());
            m_others.append(value);
            std::memcpy(out, &index, 4);
            out += 4;
            break;
        }
        default:
            break;
        }
    }
}

// Does the same for cells that a client describes by type, pointer and size, without building a
// QVariant for each. The size counts characters for text and bytes for the other data, and a
// negative one is taken as 0. Whatever the cells point at is copied before the call returns.
void VTResultRows::append(const Cell* cells, qsizetype count)
{
    QVarLengthArray<Kind, 32> kinds(count);
    qsizetype bytes = lengthSize(quint64(count));
    for (qsizetype i = 0; i < count; ++i) {
        const Cell& cell = cells[i];
        const qsizetype size = std::max<qsizetype>(0, cell.size);
        switch (cell.type) {
        case Cell::Null:
            kinds[i] = Null;
            bytes += 1;
            break;
        case Cell::Integer:
            kinds[i] = integerKind(cell.integer);
            bytes += 1 + integerBytes(kinds[i]);
            break;
        case Cell::Real:
            kinds[i] = Real;
            bytes += 1 + 8;
            break;
        case Cell::Latin1Text:
        case Cell::Binary:
        case Cell::UndecodedText:
            kinds[i] = cell.type == Cell::Binary ? Binary : cell.type == Cell::UndecodedText ? UndecodedText : Latin1Text;
            bytes += 1 + lengthSize(quint64(size)) + size;
            break;
        case Cell::Utf16Text:
            // Text that fits is narrowed to half its size, so the kind stored can differ from the
            // cell's type.
            if (isLatin1(static_cast<const char16_t*>(cell.data), size)) {
                kinds[i] = Latin1Text;
                bytes += 1 + lengthSize(quint64(size)) + size;
            } else {
                kinds[i] = Utf16Text;
                bytes += 1 + lengthSize(quint64(size)) + 2 * size;
            }
            break;
        }
    }
    VT_ASSERT(bytes < (qsizetype(1) << 32), "A result row cannot exceed 4 GB.");
    char* out = reserveBytes(bytes);
    out = writeLength(out, quint64(count));
    for (qsizetype i = 0; i < count; ++i) {
        const Cell& cell = cells[i];
        const qsizetype size = std::max<qsizetype>(0, cell.size);
        *out++ = kinds[i];
        if (isInteger(kinds[i])) {
            out = writeInteger(out, cell.integer, kinds[i]);
            continue;
        }
        switch (kinds[i]) {
        case Real:
            std::memcpy(out, &cell.real, 8);
            out += 8;
            break;
        case Latin1Text:
            out = writeLength(out, quint64(size));
            // The kind no longer tells how wide the source is, so the cell's own type decides
            // between narrowing each character and copying the bytes.
            if (cell.type == Cell::Utf16Text) {
                const auto* text = static_cast<const char16_t*>(cell.data);
                for (qsizetype k = 0; k < size; ++k)
                    *out++ = char(text[k]);
            } else {
                if (size > 0)
                    std::memcpy(out, cell.data, size_t(size));
                out += size;
            }
            break;
        case Utf16Text:
            out = writeLength(out, quint64(size));
            std::memcpy(out, cell.data, size_t(size) * 2);
            out += 2 * size;
            break;
        case Binary:
        case UndecodedText:
            out = writeLength(out, quint64(size));
            if (size > 0)
                std::memcpy(out, cell.data, size_t(size));
            out += size;
            break;
        default:
            break;
        }
    }
}

// Returns a copy with one row exchanged and leaves this object's rows unchanged. Normally only the
// chunk holding the row is written anew and the others stay shared, so the cost depends on that
// chunk and not on the whole result.
VTResultRows VTResultRows::replacing(qsizetype row, const QVariantList& values) const
{
    VT_ASSERT(row >= 0 && row < size(), QStringLiteral("Row %1 out of bounds; %2 rows").arg(row).arg(size()));
    // The new row's bytes, written as an append writes them.
    VTResultRows single;
    single.append(values);
    if (!single.m_others.isEmpty()) {
        // Values kept beside the chunks are found by their place there: the rows are
        // written anew.
        VTResultRows rebuilt;
        rebuilt.reserve(size());
        for (qsizetype at = 0; at < size(); ++at)
            rebuilt.append(at == row ? values : this->at(at).toList());
        return rebuilt;
    }
    // `single` holds one row from offset 0, so its used bytes are exactly that row. If the old row
    // had values in m_others, they stay there unreferenced, which keeps the indexes in other rows
    // right.
    const Chunk& newRow = single.m_chunks.constFirst();

    VTResultRows result(*this);
    const auto after = std::upper_bound(m_chunkFirstRows.cbegin(), m_chunkFirstRows.cend(), row);
    const qsizetype index = qsizetype(after - m_chunkFirstRows.cbegin()) - 1;
    const Chunk& old = m_chunks.at(index);
    const qsizetype inChunk = row - m_chunkFirstRows.at(index);
    // A chunk's rows lie one after the other in the order of their offsets.
    const qsizetype start = old.offsets.at(inChunk);
    const qsizetype end = inChunk + 1 < old.offsets.size() ? old.offsets.at(inChunk + 1) : old.used;
    // Negative when the new row is shorter. With offsets 0, 10 and 25 and 40 bytes used, a 12-byte
    // row in place of the middle one gives 12 - 15 = -3: the offsets become 0, 10 and 22, and 37
    // bytes are used.
    const qsizetype grown = newRow.used - (end - start);
    VT_ASSERT(old.used + grown < (qsizetype(1) << 32), "A result chunk cannot exceed 4 GB.");

    // The chunk anew, in a block of its own that no copy writes past.
    Chunk chunk;
    chunk.used = old.used + grown;
    // With no writer named, no object passes the test in ownLastChunk, so a later append into this
    // chunk would first copy it.
    chunk.block = std::make_shared<Block>(std::max<qsizetype>(chunk.used, 1), nullptr);
    std::memcpy(chunk.block->data, old.block->data, size_t(start));
    std::memcpy(chunk.block->data + start, newRow.block->data, size_t(newRow.used));
    std::memcpy(chunk.block->data + start + newRow.used, old.block->data + end, size_t(old.used - end));
    chunk.block->end.store(chunk.used, std::memory_order_relaxed);
    chunk.offsets.reserve(old.offsets.size());
    // The new row starts where the old one did, so only the offsets after it move.
    for (qsizetype at = 0; at < old.offsets.size(); ++at)
        chunk.offsets.append(at <= inChunk ? old.offsets.at(at) : quint32(qsizetype(old.offsets.at(at)) + grown));
    result.m_chunks[index] = std::move(chunk);
    return result;
}

const char* VTResultRows::rowData(qsizetype row) const
{
    VT_ASSERT(row >= 0 && row < size(), QStringLiteral("Row %1 out of bounds; %2 rows").arg(row).arg(size()));
    // The last chunk that starts at or before the row holds it.
    const auto after = std::upper_bound(m_chunkFirstRows.cbegin(), m_chunkFirstRows.cend(), row);
    const qsizetype index = qsizetype(after - m_chunkFirstRows.cbegin()) - 1;
    const Chunk& chunk = m_chunks.at(index);
    return chunk.block->data + chunk.offsets.at(row - m_chunkFirstRows.at(index));
}

// The Row points into the chunk's bytes and at this object, so it is good only while this object
// lives and is not changed.
VTResultRows::Row VTResultRows::at(qsizetype row) const
{
    quint64 cells = 0;
    const char* data = readLength(rowData(row), &cells);
    return Row(this, data, qsizetype(cells));
}

// Cells differ in size and have no offsets of their own, so reaching column 20 means skipping the
// twenty before it.
const char* VTResultRows::Row::cellStart(qsizetype column) const
{
    VT_ASSERT(column >= 0 && column < m_size,
              QStringLiteral("Column %1 out of bounds; %2 columns").arg(column).arg(m_size));
    const char* in = m_cells;
    for (qsizetype i = 0; i < column; ++i)
        in = skipCell(in);
    return in;
}

// Gives back a value of its own that no longer depends on the chunk. Integers return as 64-bit
// whatever their stored width, and Null gives an invalid QVariant.
QVariant VTResultRows::Row::at(qsizetype column) const
{
    const char* in = cellStart(column);
    const Kind kind = Kind(*in++);
    quint64 length = 0;
    if (isInteger(kind))
        return QVariant(readInteger(in, kind));
    switch (kind) {
    case Real: {
        double number = 0;
        std::memcpy(&number, in, 8);
        return QVariant(number);
    }
    case Latin1Text:
        in = readLength(in, &length);
        // Empty text returns as a valid QVariant with an empty string, which keeps it apart from
        // NULL.
        return QVariant(length == 0 ? QStringLiteral("") : QString::fromLatin1(in, qsizetype(length)));
    case Utf16Text: {
        in = readLength(in, &length);
        QString text(qsizetype(length), Qt::Uninitialized);
        // Copied as bytes because the text may start at an odd address within the row.
        std::memcpy(text.data(), in, size_t(length) * 2);
        return QVariant(text);
    }
    case Binary:
        in = readLength(in, &length);
        return QVariant(QByteArray(in, qsizetype(length)));
    case UndecodedText:
        in = readLength(in, &length);
        return VTUndecodedText::variant(QByteArray(in, qsizetype(length)));
    case Other: {
        quint32 index = 0;
        std::memcpy(&index, in, 4);
        return m_rows->m_others.at(qsizetype(index));
    }
    default:
        return {};
    }
}

// Describes a cell without copying its text or bytes: `data` points into the chunk, and for
// Utf16Text it may be an odd address. False means that the kind has no such form here (Other and
// UndecodedText) and the value has to come from at(). A NULL cell answers true with a default
// Cell.
bool VTResultRows::Row::storedCell(qsizetype column, Cell* cell) const
{
    const char* in = cellStart(column);
    const Kind kind = Kind(*in++);
    *cell = Cell();
    quint64 length = 0;
    if (isInteger(kind)) {
        cell->type = Cell::Integer;
        cell->integer = readInteger(in, kind);
        return true;
    }
    switch (kind) {
    case Null:
        return true;
    case Real:
        cell->type = Cell::Real;
        std::memcpy(&cell->real, in, 8);
        return true;
    case Latin1Text:
    case Utf16Text:
    case Binary:
        in = readLength(in, &length);
        cell->type = kind == Latin1Text ? Cell::Latin1Text : kind == Utf16Text ? Cell::Utf16Text : Cell::Binary;
        cell->data = in;
        cell->size = qsizetype(length);
        return true;
    default:
        return false;
    }
}

// Unlike at(), accepts a column outside the row and answers it with an invalid QVariant.
QVariant VTResultRows::Row::value(qsizetype column) const
{
    return column >= 0 && column < m_size ? at(column) : QVariant();
}

QVariantList VTResultRows::Row::toList() const
{
    QVariantList list;
    list.reserve(m_size);
    // Each at() starts again from the first cell, so a row of four columns takes 0 + 1 + 2 + 3 = 6
    // skips.
    for (qsizetype column = 0; column < m_size; ++column)
        list.append(at(column));
    return list;
}

QList<QVariantList> VTResultRows::toList() const
{
    QList<QVariantList> list;
    list.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        list.append(at(row).toList());
    return list;
}

// Counts the room held, not the bytes used. A block shared by several copies counts in full for
// each of them, and the values in m_others are left out.
qsizetype VTResultRows::byteSize() const
{
    qsizetype bytes = m_chunkFirstRows.capacity() * qsizetype(sizeof(qsizetype));
    for (const Chunk& chunk : m_chunks)
        bytes += chunk.block->capacity + chunk.offsets.capacity() * qsizetype(sizeof(quint32));
    return bytes;
}

// Compares values and not bytes, since equal rows may be spread over chunks differently, for
// instance after replacing().
bool operator==(const VTResultRows& a, const VTResultRows& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype row = 0; row < a.size(); ++row)
        if (a.at(row).toList() != b.at(row).toList())
            return false;
    return true;
}
