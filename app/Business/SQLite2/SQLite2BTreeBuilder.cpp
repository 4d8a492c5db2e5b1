/*
 * Builds a b-tree in one pass from entries in rising key order, handing pages to the write
 * callback as their content is settled. append() makes an entry into a cell, and add() places it
 * on level 0; an entry that finds its page full becomes a separator and moves up a level. finish()
 * must follow the last append(): it writes what the levels still hold, from the bottom up, with
 * the top level going into the root page.
 */
#include "SQLite2BTreeBuilder.h"

#include "SQLite2Format.h"

#include <cstring>

namespace {

// Low byte first: 0x1234 is stored as 34 12. Higher bits are dropped, which makeCell() relies on
// when it splits a size.
void put16(char* at, quint32 value)
{
    at[0] = char(value & 0xff);
    at[1] = char((value >> 8) & 0xff);
}

void put32(char* at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xff);
}

VTError builderError(const QString& message)
{
    return VTError(QStringLiteral("sqlite2"), 200, message);
}

// Copies bytes [from, from + length) of key followed by data.
void copyPayload(QByteArrayView key, QByteArrayView data, qint64 from, qint64 length, char* to)
{
    // With a key of 10 bytes, from 4 and length 20, this takes 6 bytes from the key; `from` then
    // becomes 10, so the other 14 come from the start of the data.
    if (from < key.size()) {
        const qint64 part = std::min<qint64>(length, key.size() - from);
        std::memcpy(to, key.data() + from, size_t(part));
        to += part;
        length -= part;
        from = key.size();
    }
    if (length > 0)
        std::memcpy(to, data.data() + (from - key.size()), size_t(length));
}

} // namespace

SQLite2BTreeBuilder::SQLite2BTreeBuilder(Allocate allocate, Write write, quint32 root)
    : m_allocate(std::move(allocate))
    , m_write(std::move(write))
    , m_root(root)
{
}

bool SQLite2BTreeBuilder::makeCell(QByteArrayView key, QByteArrayView data, Item* item, VTError* error)
{
    if (key.size() > SQLite2Format::MaxPartSize || data.size() > SQLite2Format::MaxPartSize) {
        VTError::assign(error, builderError(QStringLiteral("string or blob too big")));
        return false;
    }
    const qint64 total = key.size() + data.size();
    QByteArray& cell = item->cell;
    cell = QByteArray(SQLite2Format::cellSize(total), '\0');
    char* header = cell.data();
    // Each size is split into its low 16 bits and a byte for the bits above: a key of 70000 bytes
    // (0x11170) puts 0x1170 at offset 4 and 1 at offset 8. The child and next-cell fields stay
    // zero until writePage() fills them.
    put16(header + 4, quint32(key.size()));
    header[8] = char((key.size() >> 16) & 0xff);
    header[9] = char((data.size() >> 16) & 0xff);
    put16(header + 10, quint32(data.size()));
    char* local = header + SQLite2Format::CellHeaderSize;
    if (total <= SQLite2Format::MaxLocalPayload) {
        copyPayload(key, data, 0, total, local);
        return true;
    }
    copyPayload(key, data, 0, SQLite2Format::MaxLocalPayload, local);
    // The chain's pages are numbered in a row: each one knows its successor's number.
    const qint64 count = SQLite2Format::overflowPageCount(total);
    quint32 page = m_allocate();
    put32(local + SQLite2Format::MaxLocalPayload, page);
    qint64 from = SQLite2Format::MaxLocalPayload;
    QByteArray overflow(SQLite2Format::PageSize, '\0');
    for (qint64 i = 0; i < count; ++i) {
        // The successor must be allocated before this page is written, because its number fills
        // the page's first four bytes. The last page gets 0, which ends the chain.
        const quint32 next = i + 1 < count ? m_allocate() : 0;
        overflow.fill('\0');
        put32(overflow.data(), next);
        const qint64 part = std::min<qint64>(SQLite2Format::OverflowPayload, total - from);
        copyPayload(key, data, from, part, overflow.data() + 4);
        from += part;
        if (!m_write(page, overflow, error))
            return false;
        page = next;
    }
    return true;
}

bool SQLite2BTreeBuilder::append(QByteArrayView key, QByteArrayView data, VTError* error)
{
    // Equal keys are refused too. The flag lets the first key through whatever it is, even an
    // empty one.
    if (m_hasKey && SQLite2Format::compareKeys(m_lastKey, key) >= 0) {
        VTError::assign(error, builderError(QStringLiteral("The entries of a b-tree must come in rising key order.")));
        return false;
    }
    m_lastKey = key.toByteArray();
    m_hasKey = true;
    Item item;
    return makeCell(key, data, &item, error) && add(0, std::move(item), error);
}

// Say A and B fill a page and C does not fit: A and B are held and C is pending. When D comes, A
// and B are written as page p, C goes up with p as its left child, and D starts the next page.
// While an entry is pending, the level's `cells` are empty and `used` is 0.
bool SQLite2BTreeBuilder::add(size_t level, Item item, VTError* error)
{
    if (level == m_levels.size())
        m_levels.emplace_back();
    if (m_levels[level].pending) {
        // The separator's successor has come: the held page is complete, and the
        // separator goes up with that page as its left child.
        Level& here = m_levels[level];
        const quint32 page = writePage(0, here.held, here.heldRightChild, error);
        if (!page)
            return false;
        Item up{std::move(here.pending->cell), page};
        here.pending.reset();
        here.held.clear();
        if (!add(level + 1, std::move(up), error))
            return false;
    }
    // Looked up again, since the recursive call can add a level and so move the ones in m_levels.
    Level& here = m_levels[level];
    const int size = int(item.cell.size());
    if (here.used + size <= SQLite2Format::UsableSpace) {
        here.used += size;
        here.cells.push_back(std::move(item));
        return true;
    }
    // The page is full: this entry separates it from the next one, whose entries lie
    // beyond the entry's own left child.
    here.held = std::move(here.cells);
    // The subtree left of this entry holds keys between the last held entry and this one, so it
    // hangs at the right end of the held page. On level 0 it is 0.
    here.heldRightChild = item.leftChild;
    here.cells.clear();
    here.used = 0;
    here.pending = std::move(item);
    return true;
}

// `rightChild` is the last page written on the level below, or 0 on level 0; it closes the right
// end of this level's last page. Returns the root's number, or 0 on failure.
quint32 SQLite2BTreeBuilder::finishLevel(size_t level, quint32 rightChild, VTError* error)
{
    if (level == m_levels.size())
        m_levels.emplace_back();
    if (m_levels[level].pending) {
        // No entry followed the last separator: it becomes the only entry of the level's
        // last page, and the held page's last entry separates the two instead.
        Level& here = m_levels[level];
        // With A and B held and C pending, B goes up instead and C opens the last page. B's old
        // left child lies between A and B, so it becomes the right child of A's page; the held
        // right child lies between B and C, so it becomes C's left child.
        Item separator = std::move(here.held.back());
        here.held.pop_back();
        Item last = std::move(*here.pending);
        last.leftChild = here.heldRightChild;
        here.pending.reset();
        const quint32 page = writePage(0, here.held, separator.leftChild, error);
        here.held.clear();
        if (!page)
            return 0;
        separator.leftChild = page;
        if (!add(level + 1, std::move(separator), error))
            return 0;
        Level& again = m_levels[level];
        again.used = int(last.cell.size());
        again.cells.push_back(std::move(last));
    }
    // Asked only now, because the add() above may have created the next level. Just the topmost
    // level is written to m_root.
    if (level + 1 < m_levels.size()) {
        const quint32 page = writePage(0, m_levels[level].cells, rightChild, error);
        return page ? finishLevel(level + 1, page, error) : 0;
    }
    return writePage(m_root, m_levels[level].cells, rightChild, error);
}

quint32 SQLite2BTreeBuilder::finish(VTError* error)
{
    // Without any entry, level 0 is created empty and written as an empty root page.
    return finishLevel(0, 0, error);
}

quint32 SQLite2BTreeBuilder::writePage(quint32 number, const std::vector<Item>& cells, quint32 rightChild,
                                       VTError* error)
{
    // Number 0 asks for a new page, and a returned 0 means that writing failed.
    if (number == 0)
        number = m_allocate();
    QByteArray page(SQLite2Format::PageSize, '\0');
    char* bytes = page.data();
    put32(bytes, rightChild);
    int offset = SQLite2Format::PageHeaderSize;
    put16(bytes + 4, cells.empty() ? 0 : quint32(offset));
    for (size_t i = 0; i < cells.size(); ++i) {
        const QByteArray& cell = cells[i].cell;
        std::memcpy(bytes + offset, cell.constData(), size_t(cell.size()));
        // Set after the copy, which would otherwise overwrite it with the zeros makeCell() left
        // there.
        put32(bytes + offset, cells[i].leftChild);
        const int next = offset + int(cell.size());
        // The cells form a chain by page offset: the header points to the first, each cell to the
        // one behind it, and 0 marks the last.
        put16(bytes + offset + 6, i + 1 < cells.size() ? quint32(next) : 0);
        offset = next;
    }
    // The rest of the page is one free block.
    if (offset < SQLite2Format::PageSize) {
        // The header points to the free block, whose own first two bytes give its size.
        put16(bytes + 6, quint32(offset));
        put16(bytes + offset, quint32(SQLite2Format::PageSize - offset));
    }
    return m_write(number, page, error) ? number : 0;
}
