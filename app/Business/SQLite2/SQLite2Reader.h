#pragma once

#include "SQLite2Format.h"
#include "VTError.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Reads an SQLite 2.1 database file without the SQLite 2 library (see SQLite2Format).
//
// The file is outside input: every page number, offset, size and chain length is checked
// against the file before it is followed, and every walk marks the pages it has seen,
// so a damaged or hostile file ends a call with an error, never with a crash or a walk
// that does not end. Errors carry the library's own texts ("file is encrypted or is not
// a database", "database disk image is malformed") in the domain "sqlite2", code 200;
// what exactly was wrong is logged.
class SQLite2Reader
{
public:
    static inline const QString ErrorDomain = QStringLiteral("sqlite2");
    static constexpr int ErrorCode = 200;

    // One row of the schema table, in rowid order.
    struct MasterEntry
    {
        qint32 rowid = 0;
        QString type;
        QString name;
        QString tableName;
        qint64 rootPage = 0;
        std::optional<QString> sql;
    };

    // What a full walk of the file found (checkConsistency).
    struct PageUse
    {
        QList<quint32> treeRoots;
        qint64 treePages = 0;
        qint64 overflowPages = 0;
        qint64 freePages = 0;
    };

    SQLite2Reader() = default;
    SQLite2Reader(const SQLite2Reader&) = delete;
    SQLite2Reader& operator=(const SQLite2Reader&) = delete;

    // Opens the file read-only and checks page 1. NO when it cannot be read or is not an
    // SQLite 2.1 database.
    bool open(const QString& path, VTError* error);
    // Reads the file's bytes from memory (the fuzz test's way in; no copy is made, so the
    // bytes must outlive the reader or the next open).
    bool openBytes(const QByteArray& bytes, VTError* error);
    [[nodiscard]] bool isOpen() const { return m_device || m_memory; }
    void close()
    {
        m_device.reset();
        m_memory = nullptr;
    }

    [[nodiscard]] quint32 pageCount() const { return m_pageCount; }
    [[nodiscard]] bool isBigEndian() const { return m_bigEndian; }
    [[nodiscard]] quint32 freeListHead() const { return m_freeListHead; }
    [[nodiscard]] quint32 freePageCount() const { return m_freePageCount; }
    // Meta value 0 (the schema version) to 8.
    [[nodiscard]] quint32 meta(int index) const { return m_meta[size_t(index)]; }

    // The rows of the schema table.
    bool readMaster(QList<MasterEntry>* entries, VTError* error);

    // Every entry of the b-tree rooted at `root`, in key order; `visit` answers NO to stop
    // the walk (which then succeeds).
    using EntryVisitor = std::function<bool(QByteArrayView key, QByteArrayView data)>;
    bool forEachEntry(quint32 root, const EntryVisitor& visit, VTError* error);
    // Every row of the table rooted at `root`, in rowid order, with its fields decoded.
    // The bytes handed to a visitor are valid during that call only.
    using RowVisitor = std::function<bool(qint32 rowid, const SQLite2Format::Fields& fields)>;
    bool forEachRow(quint32 root, const RowVisitor& visit, VTError* error);

    // Walks the whole file as the library's own check does: every b-tree named in the
    // schema table (keys strictly rising, children within their parent's bounds, every
    // leaf at one depth, each page's cells and free blocks covering it exactly), every
    // overflow chain and the free list; every page after the first is used exactly once;
    // every index holds exactly the keys its table's rows give.
    // Problems are listed, one line each; YES when there are none.
    bool checkConsistency(QStringList* problems, PageUse* use = nullptr);

private:
    struct Cell
    {
        quint32 leftChild = 0;
        qint64 keySize = 0;
        qint64 dataSize = 0;
        int offset = 0;
    };
    struct Page
    {
        quint32 number = 0;
        // The page's bytes: in the file's bytes when they are in memory, else in storage.
        const char* data = nullptr;
        QByteArray storage;
        quint32 rightChild = 0;
        int cellCount = 0;
        std::array<Cell, SQLite2Format::MaxCellsPerPage> cells;
    };
    // Marks pages as seen; a page seen twice is a loop or a page shared by two owners.
    class PageMarks;

    bool readHeader(const QByteArray& header, qint64 size, VTError* error);
    bool readPage(quint32 number, QByteArray* storage, const char** data, VTError* error);
    bool loadTreePage(quint32 number, Page* page, VTError* error);
    // The payload of a cell: in its page when it fits there, else gathered in `buffer`.
    bool readPayload(const Page& page, const Cell& cell, PageMarks& marks, QByteArray& buffer, QByteArrayView* payload,
                     VTError* error);
    bool walkTree(quint32 root, PageMarks& marks, const EntryVisitor& visit, int* leafDepth, VTError* error);
    bool checkFreeList(PageMarks& marks, QStringList* problems, qint64* freePages);
    // Every index holds exactly the keys that the rows of its table give.
    void checkIndexes(const QList<MasterEntry>& master, QStringList* problems);
    [[nodiscard]] quint32 read32(const char* bytes) const;
    [[nodiscard]] quint16 read16(const char* bytes) const;
    VTError malformed(const QString& detail) const;

    std::unique_ptr<QIODevice> m_device;
    // The file's bytes when they are in memory (openBytes).
    const char* m_memory = nullptr;
    QString m_name;
    quint32 m_pageCount = 0;
    bool m_bigEndian = false;
    quint32 m_freeListHead = 0;
    quint32 m_freePageCount = 0;
    std::vector<quint32> m_meta = std::vector<quint32>(SQLite2Format::MetaCount, 0);
};
