/*
 * Finds pages, cells and links by offset arithmetic on the bytes of a whole file held in memory.
 * One b-tree page is decoded at a time, a tree is gathered from its root through the child links,
 * and the big-endian copy walks the same structures to swap their integers. Links are followed as
 * they stand, so the bytes must be a complete, intact file.
 */
#pragma once
// For the SQLite 2 tests: where things sit in a well-formed little-endian SQLite 2 file,
// so that a test can change exactly one of them.

#include "SQLite2Format.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace SQLite2FileLayout {

inline quint32 read32(const QByteArray& bytes, qsizetype offset)
{
    // The cast to quint8 comes first because char may be signed: a byte of 0xFF would widen to -1
    // and set all higher bits.
    return quint32(quint8(bytes[offset])) | (quint32(quint8(bytes[offset + 1])) << 8)
        | (quint32(quint8(bytes[offset + 2])) << 16) | (quint32(quint8(bytes[offset + 3])) << 24);
}

inline quint16 read16(const QByteArray& bytes, qsizetype offset)
{
    return quint16(quint8(bytes[offset]) | (quint8(bytes[offset + 1]) << 8));
}

inline void write32(QByteArray& bytes, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (8 * i));
}

inline qsizetype pageStart(quint32 page)
{
    // Pages count from 1, so page 3 starts at twice the page size. A link of 0 means no page and
    // must not come here.
    return qsizetype(page - 1) * SQLite2Format::PageSize;
}

struct Cell
{
    qsizetype offset = 0; // in the file
    quint32 leftChild = 0;
    qint64 payload = 0;
    quint32 firstOverflow = 0;
};

struct TreePage
{
    quint32 number = 0;
    quint32 rightChild = 0;
    QList<Cell> cells;
};

inline TreePage treePage(const QByteArray& bytes, quint32 number)
{
    TreePage page;
    page.number = number;
    const qsizetype base = pageStart(number);
    page.rightChild = read32(bytes, base);
    // Cell offsets count from the start of the page; each cell holds the next one's offset at byte
    // 6, and 0 ends the chain.
    for (int idx = read16(bytes, base + 4); idx != 0; idx = read16(bytes, base + idx + 6)) {
        Cell cell;
        cell.offset = base + idx;
        cell.leftChild = read32(bytes, cell.offset);
        // Adds two lengths of 24 bits each, whose third bytes sit side by side at 8 and 9. A low
        // part of 5 with a third byte of 1 makes 65541.
        cell.payload = read16(bytes, cell.offset + 4) + (qint64(quint8(bytes[cell.offset + 8])) << 16)
            + read16(bytes, cell.offset + 10) + (qint64(quint8(bytes[cell.offset + 9])) << 16);
        // The link lies behind the 12-byte cell header and the local payload; a payload of exactly
        // MaxLocalPayload has none.
        if (cell.payload > SQLite2Format::MaxLocalPayload)
            cell.firstOverflow = read32(bytes, cell.offset + 12 + SQLite2Format::MaxLocalPayload);
        page.cells.append(cell);
    }
    return page;
}

// The overflow pages of a cell, in chain order.
inline QList<quint32> overflowChain(const QByteArray& bytes, const Cell& cell)
{
    QList<quint32> chain;
    for (quint32 page = cell.firstOverflow; page != 0 && chain.size() < SQLite2Format::overflowPageCount(cell.payload);
         page = read32(bytes, pageStart(page)))
        chain.append(page);
    return chain;
}

// Every page of the b-tree rooted at `root`, parents before children.
inline QList<TreePage> treePages(const QByteArray& bytes, quint32 root)
{
    QList<TreePage> pages{treePage(bytes, root)};
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // A copy, because appending below may move the list's elements and leave a reference
        // dangling.
        const TreePage page = pages[i];
        for (const Cell& cell : page.cells) {
            if (cell.leftChild)
                pages.append(treePage(bytes, cell.leftChild));
        }
        if (page.rightChild)
            pages.append(treePage(bytes, page.rightChild));
    }
    return pages;
}

// The same database as a big-endian machine writes it: every b-tree integer (page 1's,
// each b-tree page's header, cells and free blocks, each overflow page's link and the
// free list's) in the other byte order. `roots` are the file's b-trees.
inline QByteArray bigEndianCopy(const QByteArray& little, const QList<quint32>& roots)
{
    // Links and lengths are read from the unchanged original, so swaps cannot disturb the walk.
    // Each root must be given once, as a second swap would undo the first.
    QByteArray big = little;
    const auto swap = [&](qsizetype offset, int size) { std::reverse(big.begin() + offset, big.begin() + offset + size); };
    for (qsizetype offset = SQLite2Format::ByteOrderOffset; offset < SQLite2Format::MetaOffset + 4 * SQLite2Format::MetaCount;
         offset += 4)
        swap(offset, 4);
    for (quint32 trunk = read32(little, SQLite2Format::FreeListOffset); trunk != 0;) {
        const qsizetype base = pageStart(trunk);
        const quint32 leaves = read32(little, base + 4);
        // The next trunk and the leaf count come before the leaf numbers, so 3 leaves make 5
        // integers to swap.
        for (quint32 i = 0; i < leaves + 2; ++i)
            swap(base + 4 * i, 4);
        trunk = read32(little, base);
    }
    for (const quint32 root : roots) {
        for (const TreePage& page : treePages(little, root)) {
            const qsizetype base = pageStart(page.number);
            const int firstFree = read16(little, base + 6);
            swap(base, 4);
            swap(base + 4, 2);
            swap(base + 6, 2);
            for (const Cell& cell : page.cells) {
                swap(cell.offset, 4);
                swap(cell.offset + 4, 2);
                swap(cell.offset + 6, 2);
                // Bytes 8 and 9 are single bytes of the two lengths and have no order to change.
                swap(cell.offset + 10, 2);
                if (cell.payload > SQLite2Format::MaxLocalPayload) {
                    swap(cell.offset + 12 + SQLite2Format::MaxLocalPayload, 4);
                    // Only the link at the start of an overflow page is swapped; the payload
                    // behind it keeps its bytes.
                    for (quint32 overflow = cell.firstOverflow; overflow != 0;) {
                        const quint32 next = read32(little, pageStart(overflow));
                        swap(pageStart(overflow), 4);
                        overflow = next;
                    }
                }
            }
            for (int block = firstFree; block != 0;) {
                const int next = read16(little, base + block + 2);
                swap(base + block, 2);
                swap(base + block + 2, 2);
                block = next;
            }
        }
    }
    return big;
}

} // namespace SQLite2FileLayout
