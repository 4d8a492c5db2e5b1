#pragma once

#include "VTError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>
#include <vector>

// Builds one b-tree of an SQLite 2 file bottom-up from entries given in rising key order,
// writing each page as soon as it is complete: the leaves are filled in turn, and the
// entry that no longer fits on a page goes up a level as the separator between that page
// and the next (in these b-trees every page holds whole entries, interior ones too). Every
// leaf ends at the same depth, every page holds at least one entry, and a payload longer
// than a page can hold goes to a chain of overflow pages. Only one page per level is kept
// in memory (two while a separator waits for the entry after it).
class SQLite2BTreeBuilder
{
public:
    // A new page number, and the writing of a whole page.
    using Allocate = std::function<quint32()>;
    using Write = std::function<bool(quint32 page, const QByteArray& bytes, VTError* error)>;

    // `root` is the page the root must take (the schema table's is page 2); 0 gives the
    // root a new page once the tree is complete.
    SQLite2BTreeBuilder(Allocate allocate, Write write, quint32 root = 0);

    // NO when the key does not follow the previous one, a part is too large for the
    // format, or a page cannot be written.
    bool append(QByteArrayView key, QByteArrayView data, VTError* error);
    // Writes what is left; the root page, or 0 on failure.
    quint32 finish(VTError* error);

private:
    struct Item
    {
        QByteArray cell; // the whole cell, its child pointer and next-cell offset still zero
        quint32 leftChild = 0;
    };
    struct Level
    {
        std::vector<Item> cells;
        int used = 0;
        // A complete page waiting for its separator's successor, and that separator.
        std::vector<Item> held;
        quint32 heldRightChild = 0;
        std::optional<Item> pending;
    };

    bool makeCell(QByteArrayView key, QByteArrayView data, Item* item, VTError* error);
    bool add(size_t level, Item item, VTError* error);
    quint32 finishLevel(size_t level, quint32 rightChild, VTError* error);
    // Lays the cells out on a page with a free block after them; 0 on failure.
    quint32 writePage(quint32 number, const std::vector<Item>& cells, quint32 rightChild, VTError* error);

    Allocate m_allocate;
    Write m_write;
    quint32 m_root;
    std::vector<Level> m_levels;
    QByteArray m_lastKey;
    bool m_hasKey = false;
};
