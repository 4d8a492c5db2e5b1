#pragma once

#include "SQLite2BTreeBuilder.h"
#include "VTError.h"

#include <QByteArrayView>
#include <QIODevice>

#include <memory>

// Writes an SQLite 2.1 database file as the SQLite 2.8 library lays one out (see
// SQLite2Format): little-endian, every page used, no free list. The b-trees are written
// one after the other, each from its entries in rising key order; the schema table (root
// page 2) may come at any point, and page 1 comes last.
class SQLite2Writer
{
public:
    // `device` is open for writing and seekable; it must outlive the writer.
    explicit SQLite2Writer(QIODevice* device);
    SQLite2Writer(const SQLite2Writer&) = delete;
    SQLite2Writer& operator=(const SQLite2Writer&) = delete;

    // Starts the next b-tree; `root` 0 for a new page, or SQLite2Format::MasterRootPage.
    void beginTree(quint32 root = 0);
    bool append(QByteArrayView key, QByteArrayView data, VTError* error);
    // The tree's root page; 0 on failure.
    quint32 endTree(VTError* error);

    // Writes page 1 with the schema version and the library's schema format. The schema
    // table must have been written.
    bool finish(quint32 schemaVersion, VTError* error);

    [[nodiscard]] quint32 pageCount() const { return m_nextPage - 1; }

private:
    bool writePage(quint32 number, const QByteArray& bytes, VTError* error);

    QIODevice* m_device;
    // Page 2 belongs to the schema table from the start.
    quint32 m_nextPage = 3;
    std::unique_ptr<SQLite2BTreeBuilder> m_tree;
};
