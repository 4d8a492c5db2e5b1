#pragma once

#include "VTError.h"

#include <functional>

struct sqlite3_file;
struct stat;
class SQLiteConnection;

// SQLite's own open file of a connection's main database, for work that reads and writes
// pages beside SQLite's pager (SQLitePageWriter). Reads and writes go through SQLite's file
// methods, so no descriptor of the caller is ever opened and closed on the file (closing
// any descriptor of a file drops the process's locks on it, SQLite's too). Whoever writes
// holds the lock that makes writing safe. On failure `error` carries SQLite's result code
// and its text.
class SQLiteDatabaseFile
{
public:
    // Runs `work` with the main database's file of `connection`, the handle held open
    // meanwhile; answers what `work` answers. NO when the connection is closed or its file
    // is not open.
    static bool with(SQLiteConnection& connection, const std::function<bool(SQLiteDatabaseFile& file)>& work,
                     VTError* error);

    // Exactly `length` bytes at `offset`; a read that meets the end fails.
    bool read(void* data, qint64 length, qint64 offset, VTError* error) const;
    bool write(const void* data, qint64 length, qint64 offset, VTError* error);
    bool truncate(qint64 size, VTError* error);
    // Flushes what was written to the disk.
    bool sync(VTError* error);
    bool size(qint64* size, VTError* error) const;
    // Has the system start writing `length` bytes at `offset`, written before, to the disk
    // now rather than at the flush, which then has less left to wait for. Only a hint:
    // where the system's descriptor of the file is not known for sure, nothing happens.
    void startWritingOut(qint64 offset, qint64 length) const;

    // The status of the file SQLite holds open, from its own descriptor, whatever name
    // leads to it now (another file renamed over it, or its removal, leaves SQLite's
    // descriptor on a file no name reaches). NO where the descriptor is not known.
    bool status(struct stat* about) const;
    // How many bytes of the file hold no data (the holes of a sparse file: what a file cut
    // short and then written beyond its new end has), from SQLite's own descriptor. NO
    // where the descriptor is not known; a file system that keeps no holes has none.
    bool holeBytes(qint64* bytes) const;
    // Whether SQLite holds the file open for reading only, which is how it opens a file
    // the process may not write (it asks for writing, and falls back). NO where its
    // descriptor is not known.
    [[nodiscard]] bool isOpenForReadingOnly() const;
    // The same for the file open at `descriptor` (its position moves).
    static bool holeBytes(int descriptor, qint64* bytes);

    // The page size a database header (its first 18 bytes at least) states; 0 when it
    // states none that SQLite allows.
    static qint64 pageSizeOf(const QByteArray& header);

private:
    SQLiteDatabaseFile(sqlite3_file* file, int descriptor, int openDescriptor)
        : m_file(file), m_descriptor(descriptor), m_openDescriptor(openDescriptor)
    {
    }
    sqlite3_file* m_file;
    // SQLite's own descriptor of the file, never closed nor read or written here, when it
    // is open on the file the connection names; -1 unknown.
    int m_descriptor;
    // The same descriptor whatever file it is open on; -1 unknown.
    int m_openDescriptor;
};
