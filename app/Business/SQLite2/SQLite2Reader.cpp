/*
 * Reads an SQLite 2 database from a file or from bytes in memory, and can check it for damage. An
 * open fixes the byte order and page count from the header, and these govern later reads. Walks go
 * from readPage through loadTreePage, which validates a page's cells, to walkTree, which hands
 * entries in key order to a visitor; forEachRow decodes them as records and readMaster turns the
 * schema rows into entries. The consistency check walks all trees with one shared set of page
 * marks, then the free list, then compares indexes with their tables. A visitor returning NO ends
 * a walk early without making it a failure.
 */
#include "SQLite2Reader.h"
#include "SQLiteLexer.h"

#include "SQLite2SchemaRewriter.h"
#include "VTFormat.h"

#include <QFile>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

namespace {

// Four cells at least on every page: 2^32 pages are reached within 16 levels.
constexpr int MaxTreeDepth = 32;

const QString NotADatabase = QStringLiteral("file is encrypted or is not a database");
const QString Malformed = QStringLiteral("database disk image is malformed");

// The bytes are widened to quint32 before shifting, since a byte of 0x80 or more shifted by 24
// would not fit an int. The bytes 01 02 00 00 give 0x201, or 513, here and 0x01020000 in big32.
quint32 little32(const unsigned char* b)
{
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

quint32 big32(const unsigned char* b)
{
    return quint32(b[3]) | (quint32(b[2]) << 8) | (quint32(b[1]) << 16) | (quint32(b[0]) << 24);
}

} // namespace

// Remembers which pages were reached, so that a page linked twice, or a loop in the links, ends as
// an error instead of an endless walk. The scope is the caller's choice: forEachEntry takes fresh
// marks for one tree, while checkConsistency shares one set over all trees and the free list, so
// that a page claimed by two of them is noticed.
class SQLite2Reader::PageMarks
{
public:
    // One slot more than there are pages, because page numbers start at 1 and index the vector
    // directly.
    explicit PageMarks(quint32 pageCount)
        : m_seen(size_t(pageCount) + 1, false)
    {
    }
    // NO when the page was seen before.
    bool mark(quint32 page)
    {
        // A number past the end of the file gives NO as well, so callers get the upper range check
        // with this call. Page 0 has a slot and is not refused here; callers have to reject it
        // themselves.
        if (page >= m_seen.size() || m_seen[page])
            return false;
        m_seen[page] = true;
        return true;
    }
    [[nodiscard]] bool isMarked(quint32 page) const { return page < m_seen.size() && m_seen[page]; }

    // Set by checkConsistency, which also wants overflow chains to end exactly.
    QStringList* problems = nullptr;

private:
    std::vector<bool> m_seen;
};

bool SQLite2Reader::open(const QString& path, VTError* error)
{
    // Whatever was open before is given up first, even if the new file then turns out to be
    // unreadable.
    close();
    m_name = path;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        VTError::assign(error, VTError(ErrorDomain, ErrorCode, QStringLiteral("unable to open database file")));
        return false;
    }
    const qint64 size = file->size();
    QByteArray header(SQLite2Format::PageSize, '\0');
    // A file shorter than one page leaves the header empty, and readHeader then reports it as not
    // a database, not as an I/O error.
    if (file->read(header.data(), SQLite2Format::PageSize) != SQLite2Format::PageSize)
        header.clear();
    m_device = std::move(file);
    return readHeader(header, size, error);
}

// Keeps a bare pointer to the bytes and copies nothing, so the caller must keep the array alive
// and unchanged for as long as pages, or views into them, are read.
bool SQLite2Reader::openBytes(const QByteArray& bytes, VTError* error)
{
    close();
    m_name = QStringLiteral("(memory)");
    m_memory = bytes.constData();
    return readHeader(QByteArray::fromRawData(bytes.constData(), std::min<qsizetype>(bytes.size(), SQLite2Format::PageSize)),
                      bytes.size(), error);
}

// Accepts the header when the magic text matches and the byte order mark reads correctly in one of
// the two orders. Both failures close the reader again and give the same message. The size is that
// of the whole file or array, and the page count comes from it, not from a header field.
bool SQLite2Reader::readHeader(const QByteArray& header, qint64 size, VTError* error)
{
    if (size < SQLite2Format::PageSize || header.size() != SQLite2Format::PageSize
        || QByteArrayView(header).first(SQLite2Format::MagicSize) != SQLite2Format::magicText()) {
        close();
        VTError::assign(error, VTError(ErrorDomain, ErrorCode, NotADatabase));
        return false;
    }
    // The database may be written in either byte order, and the mark tells which. It has to be
    // settled before the fields below, because read32 goes by m_bigEndian.
    const auto* order = reinterpret_cast<const unsigned char*>(header.constData()) + SQLite2Format::ByteOrderOffset;
    if (little32(order) == SQLite2Format::ByteOrderMagic) {
        m_bigEndian = false;
    } else if (big32(order) == SQLite2Format::ByteOrderMagic) {
        m_bigEndian = true;
    } else {
        close();
        VTError::assign(error, VTError(ErrorDomain, ErrorCode, NotADatabase));
        return false;
    }
    // As the library's pager does, a partial page at the end is not part of the database.
    m_pageCount = quint32(std::min<qint64>(size / SQLite2Format::PageSize, 0xFFFFFFFF));
    m_freeListHead = read32(header.constData() + SQLite2Format::FreeListOffset);
    m_freePageCount = read32(header.constData() + SQLite2Format::FreeCountOffset);
    for (int i = 0; i < SQLite2Format::MetaCount; ++i)
        m_meta[size_t(i)] = read32(header.constData() + SQLite2Format::MetaOffset + 4 * i);
    return true;
}

quint32 SQLite2Reader::read32(const char* bytes) const
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return m_bigEndian ? big32(b) : little32(b);
}

// The bytes 01 02 give 258 in a big-endian file and 513 in a little-endian one. The bytes need no
// cast before the shift: they are promoted to int, where a shift by 8 fits.
quint16 SQLite2Reader::read16(const char* bytes) const
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    if (m_bigEndian)
        return quint16((b[0] << 8) | b[1]);
    return quint16(b[0] | (b[1] << 8));
}

// The user sees one general message; the exact place of the damage goes to the log and into the
// error's "detail" value, which checkConsistency takes out again for its list of problems.
VTError SQLite2Reader::malformed(const QString& detail) const
{
    spdlog::error("SQLite 2 file {}: {}", m_name.toStdString(), detail.toStdString());
    VTError error(ErrorDomain, ErrorCode, Malformed);
    error.setUserInfoValue(QStringLiteral("detail"), detail);
    return error;
}

// For a file the page is read into `storage` and `data` points there, so `data` holds until
// `storage` is next changed or destroyed. For bytes in memory `data` points into them and
// `storage` stays untouched.
bool SQLite2Reader::readPage(quint32 number, QByteArray* storage, const char** data, VTError* error)
{
    if (number < 1 || number > m_pageCount) {
        VTError::assign(error, malformed(vtFormat("page %lu is outside the file", qulonglong(number))));
        return false;
    }
    // Pages count from 1, so page 3 starts two page sizes into the file. The cast comes before the
    // product, which could exceed 32 bits in a large file.
    const qint64 offset = qint64(number - 1) * SQLite2Format::PageSize;
    if (m_memory) {
        *data = m_memory + offset;
        return true;
    }
    storage->resize(SQLite2Format::PageSize);
    if (!m_device || !m_device->seek(offset)
        || m_device->read(storage->data(), SQLite2Format::PageSize) != SQLite2Format::PageSize) {
        VTError::assign(error, VTError(ErrorDomain, ErrorCode, QStringLiteral("disk I/O error")));
        return false;
    }
    *data = storage->constData();
    return true;
}

// Loads a b-tree page and parses its chain of cells, checking each offset, size and child number
// before it is relied on. After YES, the header of every listed cell and its local bytes lie
// inside the page and its child number is 0 or a page from 2 to the page count. After NO the page
// may be half filled and must not be used.
bool SQLite2Reader::loadTreePage(quint32 number, Page* page, VTError* error)
{
    // Callers may reuse a Page, so the old cells and right child are cleared before the first
    // return.
    page->number = number;
    page->cellCount = 0;
    page->rightChild = 0;
    if (number == SQLite2Format::MasterRootPage && m_pageCount < number) {
        // A file of page 1 alone: the library reads the missing schema page as empty.
        static const char emptyPage[SQLite2Format::PageSize] = {};
        page->data = emptyPage;
        return true;
    }
    // Page 1 holds the file header and 0 means "no child", so neither can be a tree page.
    if (number < 2) {
        VTError::assign(error, malformed(vtFormat("a b-tree refers to page %lu", qulonglong(number))));
        return false;
    }
    if (!readPage(number, &page->storage, &page->data, error))
        return false;
    const char* bytes = page->data;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    page->rightChild = read32(bytes);
    if (page->rightChild == 1 || page->rightChild > m_pageCount) {
        VTError::assign(error, malformed(vtFormat("page %lu: right child %lu", qulonglong(number),
                                                  qulonglong(page->rightChild))));
        return false;
    }
    // The page header holds the right child at 0, the first cell's offset at 4 and the first free
    // block's offset at 6. Cells form a linked list that ends with offset 0.
    int offset = read16(bytes + 4);
    int used = 0;
    while (offset != 0) {
        // The offset is checked before the cell's header is read, which keeps those reads inside
        // the page. The limit on the number of cells also stops a chain that loops back on itself.
        if (page->cellCount >= SQLite2Format::MaxCellsPerPage || offset < SQLite2Format::PageHeaderSize
            || offset > SQLite2Format::PageSize - SQLite2Format::MinCellSize || offset % 4 != 0) {
            VTError::assign(error, malformed(vtFormat("page %lu: cell at %d", qulonglong(number), offset)));
            return false;
        }
        Cell& cell = page->cells[size_t(page->cellCount)];
        cell.offset = offset;
        cell.leftChild = read32(bytes + offset);
        // Key and data sizes have 24 bits: the low 16 in one field and the high 8 in a byte of
        // their own. A low part of 4 with a high byte of 1 means 65540 bytes.
        cell.keySize = qint64(read16(bytes + offset + 4)) | (qint64(b[offset + 8]) << 16);
        cell.dataSize = qint64(read16(bytes + offset + 10)) | (qint64(b[offset + 9]) << 16);
        const int size = SQLite2Format::cellSize(cell.keySize + cell.dataSize);
        // The running sum catches cells that fit the page one by one but together claim more than
        // it can hold, as overlapping cells may.
        used += size;
        if (offset + size > SQLite2Format::PageSize || used > SQLite2Format::UsableSpace || cell.leftChild == 1
            || cell.leftChild > m_pageCount) {
            VTError::assign(error, malformed(vtFormat("page %lu: cell at %d does not fit", qulonglong(number), offset)));
            return false;
        }
        ++page->cellCount;
        offset = read16(bytes + offset + 6);
    }
    return true;
}

// Gives the key and data of a cell as one run of bytes. A short payload is a view into the page
// itself; a longer one is put together in `buffer`. The view is therefore good until the page goes
// away or the buffer is used for the next cell.
bool SQLite2Reader::readPayload(const Page& page, const Cell& cell, PageMarks& marks, QByteArray& buffer,
                                QByteArrayView* payload, VTError* error)
{
    const qint64 total = cell.keySize + cell.dataSize;
    const char* local = page.data + cell.offset + SQLite2Format::CellHeaderSize;
    if (total <= SQLite2Format::MaxLocalPayload) {
        *payload = QByteArrayView(local, total);
        return true;
    }
    // Checked before the buffer is sized: a payload that needs more overflow pages than the file
    // has cannot be real, and its claimed size should not lead to an allocation.
    const qint64 chainLength = SQLite2Format::overflowPageCount(total);
    if (chainLength > m_pageCount) {
        VTError::assign(error, malformed(vtFormat("page %lu: a payload of %lld bytes is longer than the file",
                                                  qulonglong(page.number), total)));
        return false;
    }
    buffer.resize(total);
    std::memcpy(buffer.data(), local, SQLite2Format::MaxLocalPayload);
    qint64 filled = SQLite2Format::MaxLocalPayload;
    // When the payload spills over, the four bytes after its local part hold the number of the
    // first overflow page.
    quint32 next = read32(local + SQLite2Format::MaxLocalPayload);
    QByteArray storage;
    for (qint64 i = 0; i < chainLength; ++i) {
        const char* overflow = nullptr;
        // Marking overflow pages along with tree pages stops a chain that loops, enters another
        // chain or runs into a page of the tree already visited.
        if (next < 2 || next > m_pageCount || !marks.mark(next)) {
            VTError::assign(error, malformed(vtFormat("page %lu: overflow chain reaches page %lu",
                                                      qulonglong(page.number), qulonglong(next))));
            return false;
        }
        if (!readPage(next, &storage, &overflow, error))
            return false;
        // An overflow page starts with the number of the next one, then carries payload. If 10
        // bytes remain after the first overflow page, the second copies just those 10, and the
        // rest of that page is ignored.
        const qint64 part = std::min<qint64>(SQLite2Format::OverflowPayload, total - filled);
        std::memcpy(buffer.data() + filled, overflow + 4, size_t(part));
        filled += part;
        next = read32(overflow);
    }
    if (next != 0 && marks.problems)
        marks.problems->append(vtFormat("page %lu: an overflow chain goes on past its payload", qulonglong(page.number)));
    *payload = QByteArrayView(buffer.constData(), total);
    return true;
}

// Visits the entries in key order with a stack of its own instead of recursion; cells of inner
// pages carry entries too. The views handed to the visitor are valid during that call only. The
// result is YES when the visitor stops the walk, so a visitor that stops because of an error has
// to record that itself, as forEachRow does.
bool SQLite2Reader::walkTree(quint32 root, PageMarks& marks, const EntryVisitor& visit, int* leafDepth,
                             VTError* error)
{
    struct Frame
    {
        Page page;
        // Even positions descend into the child before cell position / 2 (the right child
        // after the last cell); odd positions hand out cell position / 2.
        int position = 0;
    };
    std::vector<Frame> stack;
    stack.reserve(8);
    // Puts a page on the stack after checking depth, repeated visits and content. It may move the
    // frames already there, so a reference to one must not be used after a call.
    const auto push = [&](quint32 number) {
        if (stack.size() >= MaxTreeDepth) {
            VTError::assign(error, malformed(vtFormat("b-tree %lu is too deep", qulonglong(root))));
            return false;
        }
        // The schema page of a file of one page is exempt: it lies past the end, so mark would
        // refuse it, yet loadTreePage supplies it as empty.
        if (!(number == SQLite2Format::MasterRootPage && m_pageCount < number) && !marks.mark(number)) {
            VTError::assign(error, malformed(vtFormat("page %lu is reached twice", qulonglong(number))));
            return false;
        }
        stack.emplace_back();
        Page& page = stack.back().page;
        if (!loadTreePage(number, &page, error))
            return false;
        bool hasChild = page.rightChild != 0;
        for (int i = 0; i < page.cellCount; ++i)
            hasChild = hasChild || page.cells[size_t(i)].leftChild != 0;
        const int depth = int(stack.size());
        // The first leaf reached sets the depth that later leaves are compared with, which is why
        // the caller starts with -1. A page counts as a leaf when neither its cells nor its right
        // child lead further down.
        if (leafDepth && !hasChild) {
            if (*leafDepth < 0)
                *leafDepth = depth;
            else if (*leafDepth != depth && marks.problems)
                marks.problems->append(vtFormat("page %lu: a leaf at depth %d, others at %d", qulonglong(number), depth,
                                                *leafDepth));
        }
        return true;
    };
    if (!push(root))
        return false;
    QByteArray buffer;
    QByteArrayView payload;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const int cellCount = frame.page.cellCount;
        // With two cells the positions are 0 (child before cell 0), 1 (cell 0), 2 (child before
        // cell 1), 3 (cell 1) and 4 (right child). At 5 the page is done and its parent goes on.
        if (frame.position > 2 * cellCount) {
            stack.pop_back();
            continue;
        }
        // Advanced before any descent, so that the walk resumes behind the child once its frame is
        // popped.
        const int position = frame.position++;
        if (position % 2 == 0) {
            const quint32 child =
                position / 2 < cellCount ? frame.page.cells[size_t(position / 2)].leftChild : frame.page.rightChild;
            if (child != 0 && !push(child))
                return false;
            continue;
        }
        const Cell& cell = frame.page.cells[size_t(position / 2)];
        if (!readPayload(frame.page, cell, marks, buffer, &payload, error))
            return false;
        if (!visit(payload.first(cell.keySize), payload.sliced(cell.keySize)))
            return true;
    }
    return true;
}

// Takes new marks for each call, so the same tree can be walked again. No list of problems is set
// here: an overflow chain that goes on too long or leaves at unequal depths do not fail this walk.
bool SQLite2Reader::forEachEntry(quint32 root, const EntryVisitor& visit, VTError* error)
{
    if (!isOpen()) {
        VTError::assign(error, VTError(ErrorDomain, ErrorCode, QStringLiteral("library routine called out of sequence")));
        return false;
    }
    PageMarks marks(m_pageCount);
    return walkTree(root, marks, visit, nullptr, error);
}

// Decodes each entry as a row: a key of four bytes for the rowid, and a record as data. The same
// `fields` object is filled again for the next row, so a visitor must copy what it wants to keep.
bool SQLite2Reader::forEachRow(quint32 root, const RowVisitor& visit, VTError* error)
{
    bool failed = false;
    SQLite2Format::Fields fields;
    const bool walked = forEachEntry(
        root,
        [&](QByteArrayView key, QByteArrayView data) {
            if (key.size() != 4 || !SQLite2Format::decodeRecord(data, &fields)) {
                VTError::assign(error, malformed(vtFormat("table %lu: a row that is not a record", qulonglong(root))));
                // Returning NO below ends the walk as if the visitor had had enough, and walkTree
                // then reports success; this flag turns that into a failure.
                failed = true;
                return false;
            }
            return visit(SQLite2Format::rowidFromKey(key), fields);
        },
        error);
    return walked && !failed;
}

// Reads the schema table in rowid order. A NULL or absent field becomes an empty text, except that
// `sql` stays unset, by which checkIndexes tells automatic indexes from those created by a
// statement. If reading fails midway, the list keeps the entries found so far.
bool SQLite2Reader::readMaster(QList<MasterEntry>* entries, VTError* error)
{
    entries->clear();
    return forEachRow(
        SQLite2Format::MasterRootPage,
        [&](qint32 rowid, const SQLite2Format::Fields& fields) {
            const auto text = [&](int index) {
                return size_t(index) < fields.size() && fields[size_t(index)] ? SQLite2Format::textFromBytes(*fields[size_t(index)]) : QString();
            };
            MasterEntry entry;
            entry.rowid = rowid;
            entry.type = text(SQLite2Format::MasterType);
            entry.name = text(SQLite2Format::MasterName);
            entry.tableName = text(SQLite2Format::MasterTableName);
            bool isNumber = false;
            // The root page is stored as text. Anything that is not a number becomes 0, which
            // checkConsistency takes as "has no tree".
            entry.rootPage = text(SQLite2Format::MasterRootPageField).toLongLong(&isNumber);
            if (!isNumber)
                entry.rootPage = 0;
            if (size_t(SQLite2Format::MasterSQL) < fields.size() && fields[SQLite2Format::MasterSQL])
                entry.sql = SQLite2Format::textFromBytes(*fields[SQLite2Format::MasterSQL]);
            entries->append(entry);
            return true;
        },
        error);
}

// Follows the chain of trunk pages, each of which lists further free pages. It has to run after
// the trees were walked with the same marks, since a page that is both free and in use shows up as
// already marked. Findings go into `problems`, not into an error.
bool SQLite2Reader::checkFreeList(PageMarks& marks, QStringList* problems, qint64* freePages)
{
    quint32 trunk = m_freeListHead;
    qint64 count = 0;
    QByteArray storage;
    while (trunk != 0) {
        const char* bytes = nullptr;
        if (trunk < 2 || trunk > m_pageCount || !marks.mark(trunk)) {
            problems->append(vtFormat("free list: trunk page %lu", qulonglong(trunk)));
            break;
        }
        VTError error;
        if (!readPage(trunk, &storage, &bytes, &error)) {
            problems->append(error.localizedDescription());
            break;
        }
        ++count;
        // A trunk page holds the next trunk's number at 0, the count of listed pages at 4 and
        // their numbers from 8 on. The count is checked first, so that the loop below stays within
        // the page.
        const quint32 leaves = read32(bytes + 4);
        if (leaves > quint32(SQLite2Format::MaxFreeLeavesPerTrunk)) {
            problems->append(vtFormat("free list: trunk page %lu lists %lu pages", qulonglong(trunk), qulonglong(leaves)));
            break;
        }
        for (quint32 i = 0; i < leaves; ++i) {
            const quint32 leaf = read32(bytes + 8 + 4 * i);
            if (leaf < 2 || leaf > m_pageCount || !marks.mark(leaf))
                problems->append(vtFormat("free list: page %lu", qulonglong(leaf)));
            ++count;
        }
        trunk = read32(bytes);
    }
    // Trunks count as free pages too: one trunk listing three pages makes four.
    if (count != m_freePageCount)
        problems->append(vtFormat("free list: %lld pages, the header says %lu", count, qulonglong(m_freePageCount)));
    *freePages = count;
    return true;
}

// Collects as many problems as it can and returns YES if there were none. An unreadable schema or
// a tree that cannot be walked to its end stops the check at once, and `use` is then left
// unchanged.
bool SQLite2Reader::checkConsistency(QStringList* problems, PageUse* use)
{
    problems->clear();
    PageUse found;
    QList<MasterEntry> master;
    VTError error;
    if (!readMaster(&master, &error)) {
        problems->append(error.localizedDescription());
        return false;
    }
    PageMarks marks(m_pageCount);
    marks.problems = problems;
    // Page 1 belongs to no tree and no free list, so it is marked up front; a link to it then
    // counts as a second use.
    marks.mark(1);
    // `roots` and `tables` run in parallel: the flag at a position says whether that tree must
    // hold rows. The schema table leads both, as it has no entry for itself.
    QList<quint32> roots{SQLite2Format::MasterRootPage};
    QList<bool> tables{true};
    for (const MasterEntry& entry : std::as_const(master)) {
        if (entry.rootPage != 0) {
            // The number comes from a text in the file and may be out of range. A value of -5
            // becomes 0, which no tree page can have, instead of wrapping round to some large page
            // number.
            roots.append(quint32(std::clamp<qint64>(entry.rootPage, 0, 0xFFFFFFFF)));
            tables.append(entry.type.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0);
        }
    }
    SQLite2Format::Fields fields;
    for (qsizetype i = 0; i < roots.size(); ++i) {
        const quint32 root = roots[i];
        QByteArray previous;
        bool first = true;
        int leafDepth = -1;
        const bool walked = walkTree(
            root, marks,
            [&](QByteArrayView key, QByteArrayView data) {
                // Equal keys are reported as well: within a tree the keys must rise strictly.
                if (!first && SQLite2Format::compareKeys(previous, key) >= 0)
                    problems->append(vtFormat("b-tree %lu: keys out of order", qulonglong(root)));
                if (tables[i] && (key.size() != 4 || !SQLite2Format::decodeRecord(data, &fields)))
                    problems->append(vtFormat("table %lu: a row that is not a record", qulonglong(root)));
                // A copy is needed, because the key points into a page or buffer that the walk
                // reuses or drops before the next comparison.
                previous = key.toByteArray();
                first = false;
                return true;
            },
            &leafDepth, &error);
        if (!walked) {
            problems->append(vtFormat("b-tree %lu: %@", qulonglong(root),
                                      error.userInfo().value(QStringLiteral("detail"), error.localizedDescription())));
            // What follows would only list the pages this walk did not reach.
            return false;
        }
        found.treeRoots.append(root);
    }
    checkFreeList(marks, problems, &found.freePages);
    for (quint32 number = 2; number <= m_pageCount; ++number) {
        if (!marks.isMarked(number))
            problems->append(vtFormat("page %lu is never used", qulonglong(number)));
    }
    // A second pass over the trees, now known to be walkable, counts their pages and checks how
    // the space in each page is used. It needs marks of its own, as the shared ones already
    // contain these pages.
    for (const quint32 root : std::as_const(roots)) {
        PageMarks treeMarks(m_pageCount);
        std::vector<quint32> pending{root};
        Page page;
        while (!pending.empty()) {
            const quint32 number = pending.back();
            pending.pop_back();
            // The absent schema page of a one-page file is refused by mark and so is not counted.
            if (!treeMarks.mark(number) || !loadTreePage(number, &page, &error))
                continue;
            ++found.treePages;
            // The cells and the ascending free blocks must cover the page exactly, as the
            // library checks whenever it loads a page.
            int covered = 0;
            for (int c = 0; c < page.cellCount; ++c) {
                const Cell& cell = page.cells[size_t(c)];
                covered += SQLite2Format::cellSize(cell.keySize + cell.dataSize);
                found.overflowPages += SQLite2Format::overflowPageCount(cell.keySize + cell.dataSize);
                if (cell.leftChild)
                    pending.push_back(cell.leftChild);
            }
            if (page.rightChild)
                pending.push_back(page.rightChild);
            // A free block starts with its size and the offset of the next block, two bytes each.
            // The range check keeps both reads inside the page, and demanding rising offsets rules
            // out loops.
            int block = read16(page.data + 6);
            for (int blocks = 0; block != 0 && blocks < SQLite2Format::PageSize / 4; ++blocks) {
                if (block < SQLite2Format::PageHeaderSize || block > SQLite2Format::PageSize - 4) {
                    problems->append(vtFormat("page %lu: free block at %d", qulonglong(number), block));
                    break;
                }
                covered += read16(page.data + block);
                const int next = read16(page.data + block + 2);
                if (next != 0 && next <= block) {
                    problems->append(vtFormat("page %lu: free blocks out of order", qulonglong(number)));
                    break;
                }
                block = next;
            }
            // A page without cells and free blocks, such as one filled with zeros, is accepted as
            // an empty page.
            if (covered != SQLite2Format::UsableSpace && !(page.cellCount == 0 && covered == 0))
                problems->append(vtFormat("page %lu: cells and free blocks cover %d bytes", qulonglong(number), covered));
        }
    }
    checkIndexes(master, problems);
    if (use)
        *use = found;
    return problems->isEmpty();
}

// Works out from the rows of each table which keys its indexes should contain, sorts them as the
// tree does and compares the two sequences. The keys of all indexes of a table are held in memory
// at once, so the need grows with rows times indexes.
void SQLite2Reader::checkIndexes(const QList<MasterEntry>& master, QStringList* problems)
{
    for (const MasterEntry& table : master) {
        if (table.type.compare(QLatin1String("table"), Qt::CaseInsensitive) != 0 || !table.sql || table.rootPage < 2)
            continue;
        SQLite2SchemaRewriter::Table definition;
        QString problem;
        if (!SQLite2SchemaRewriter::rewriteTable(*table.sql, table.name, &definition, &problem)) {
            problems->append(vtFormat("table %@: its indexes cannot be checked: %@", table.name, problem));
            continue;
        }
        // The indexes of the table: their roots, and the position and kind of each column.
        struct Expected
        {
            QString name;
            quint32 root;
            QList<int> columns;
            QList<bool> text;
            std::vector<QByteArray> keys;
        };
        std::vector<Expected> indexes;
        // Automatic indexes have no CREATE text and are known by name. For a table t, "(t
        // autoindex 1)" leaves "1" once the prefix and the bracket are cut off, which picks the
        // first list in automaticIndexes. A tail that is not a number gives 0, hence position -1
        // and an empty list, reported below.
        const QString autoindexPrefix = vtFormat("(%@ autoindex ", definition.name);
        for (const MasterEntry& entry : master) {
            if (entry.type.compare(QLatin1String("index"), Qt::CaseInsensitive) != 0
                || !SQLiteLexer::sameText(entry.tableName, table.name))
                continue;
            QStringList columnNames;
            if (!entry.sql && entry.name.startsWith(autoindexPrefix) && entry.name.endsWith(QLatin1Char(')'))) {
                const int number = entry.name.mid(autoindexPrefix.size()).chopped(1).toInt();
                columnNames = definition.automaticIndexes.value(number - 1);
            } else if (entry.sql) {
                SQLite2SchemaRewriter::Index index;
                if (SQLite2SchemaRewriter::rewriteIndex(*entry.sql, entry.name, &index, &problem))
                    columnNames = index.columns;
            }
            Expected expected{entry.name, quint32(std::clamp<qint64>(entry.rootPage, 0, 0xFFFFFFFF)), {}, {}, {}};
            for (const QString& name : std::as_const(columnNames)) {
                const int column = definition.columnIndex(name);
                expected.columns.append(column);
                expected.text.append(column >= 0 && SQLite2Format::isTextType(definition.types.value(column)));
            }
            // An empty list also stands for an index whose text could not be parsed. Such an index
            // is reported and left out, while the table's others are still compared.
            if (columnNames.isEmpty() || expected.columns.contains(-1)) {
                problems->append(vtFormat("index %@: its columns are not those of %@", entry.name, table.name));
                continue;
            }
            indexes.push_back(std::move(expected));
        }
        if (indexes.empty())
            continue;
        VTError error;
        // One pass over the table builds the keys for all its indexes.
        const bool walked = forEachRow(
            quint32(std::clamp<qint64>(table.rootPage, 0, 0xFFFFFFFF)),
            [&](qint32 rowid, const SQLite2Format::Fields& row) {
                for (Expected& index : indexes)
                    index.keys.push_back(
                        SQLite2Format::indexKey(row, rowid, index.columns, index.text, definition.rowidColumn));
                return true;
            },
            &error);
        if (!walked)
            continue;
        for (Expected& index : indexes) {
            std::sort(index.keys.begin(), index.keys.end(),
                      [](const QByteArray& a, const QByteArray& b) { return SQLite2Format::compareKeys(a, b) < 0; });
            size_t at = 0;
            bool matches = true;
            // Both sides are in key order, so one step forward in each is enough. A surplus or
            // different entry clears `matches` and stops the walk; entries missing at the end
            // leave `at` short of the expected count. That is why all three conditions are tested
            // afterwards.
            const bool read = forEachEntry(
                index.root,
                [&](QByteArrayView key, QByteArrayView data) {
                    matches = at < index.keys.size() && data.isEmpty() && key == QByteArrayView(index.keys[at]);
                    ++at;
                    return matches;
                },
                &error);
            if (!read || !matches || at != index.keys.size())
                problems->append(vtFormat("index %@: its entries are not those of the rows of %@", index.name, table.name));
        }
    }
}
