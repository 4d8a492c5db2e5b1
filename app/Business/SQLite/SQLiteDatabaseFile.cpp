#include "SQLiteDatabaseFile.h"

#include "SQLiteConnection.h"
#include "SQLiteFileLayer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fileFailed(VTError* error, int rc)
{
    VTError::assign(error, VTError(SQLiteConnection::ErrorDomain, rc, SQLiteConnection::errorStringForCode(rc)));
    return false;
}

// SQLite's file methods move at most a page at a time (its unix files take less than
// 128 KiB a call and write nothing of a larger block): larger blocks go in parts.
constexpr qint64 FilePartBytes = 64 * 1024;

// How every file of SQLite's unix file layer begins (its methods, its layer, the shared
// state of the file's inode, then the descriptor), a layout it has kept for many years.
struct UnixFileStart
{
    const sqlite3_io_methods* methods;
    sqlite3_vfs* vfs;
    void* inode;
    int descriptor;
};

// SQLite's descriptor of `file`, the main database of `db`, when SQLite's unix layer opened
// it (the connection's layer is one of its kinds, or the file layer in front of one); else -1.
int systemDescriptor(sqlite3* db, sqlite3_file* file)
{
    sqlite3_vfs* layer = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &layer) != SQLITE_OK || !layer || !layer->zName)
        return -1;
    file = SQLiteFileLayer::systemFile(file, &layer);
    if (!file || !layer || !layer->zName
        || (std::strcmp(layer->zName, "unix") != 0 && std::strncmp(layer->zName, "unix-", 5) != 0))
        return -1;
    const auto* start = reinterpret_cast<const UnixFileStart*>(file);
    return start->vfs == layer ? start->descriptor : -1;
}

// The same descriptor, when it is open on the very file the connection names; else -1.
int namedDescriptor(sqlite3* db, int descriptor)
{
    const char* path = sqlite3_db_filename(db, "main");
    if (descriptor < 0 || !path || !*path)
        return -1;
    struct stat open {};
    struct stat named {};
    if (::fstat(descriptor, &open) != 0 || ::stat(path, &named) != 0 || !S_ISREG(open.st_mode)
        || open.st_dev != named.st_dev || open.st_ino != named.st_ino)
        return -1;
    return descriptor;
}

} // namespace

bool SQLiteDatabaseFile::read(void* data, qint64 length, qint64 offset, VTError* error) const
{
    for (qint64 done = 0; done < length;) {
        const int part = int(std::min(length - done, FilePartBytes));
        const int rc = m_file->pMethods->xRead(m_file, static_cast<char*>(data) + done, part, offset + done);
        if (rc != SQLITE_OK)
            return fileFailed(error, rc);
        done += part;
    }
    return true;
}

bool SQLiteDatabaseFile::write(const void* data, qint64 length, qint64 offset, VTError* error)
{
    for (qint64 done = 0; done < length;) {
        const int part = int(std::min(length - done, FilePartBytes));
        const int rc = m_file->pMethods->xWrite(m_file, static_cast<const char*>(data) + done, part, offset + done);
        if (rc != SQLITE_OK)
            return fileFailed(error, rc);
        done += part;
    }
    return true;
}

bool SQLiteDatabaseFile::truncate(qint64 size, VTError* error)
{
    const int rc = m_file->pMethods->xTruncate(m_file, size);
    return rc == SQLITE_OK || fileFailed(error, rc);
}

bool SQLiteDatabaseFile::sync(VTError* error)
{
    const int rc = m_file->pMethods->xSync(m_file, SQLITE_SYNC_NORMAL);
    return rc == SQLITE_OK || fileFailed(error, rc);
}

void SQLiteDatabaseFile::startWritingOut(qint64 offset, qint64 length) const
{
    if (m_descriptor >= 0)
        (void)::sync_file_range(m_descriptor, offset, length, SYNC_FILE_RANGE_WRITE);
}

qint64 SQLiteDatabaseFile::pageSizeOf(const QByteArray& header)
{
    if (header.size() < 18)
        return 0;
    const int stated = (int(uchar(header[16])) << 8) | int(uchar(header[17]));
    const qint64 size = stated == 1 ? 65536 : stated;
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0 ? size : 0;
}

bool SQLiteDatabaseFile::status(struct stat* about) const
{
    return m_openDescriptor >= 0 && ::fstat(m_openDescriptor, about) == 0;
}

bool SQLiteDatabaseFile::isOpenForReadingOnly() const
{
    const int flags = m_openDescriptor >= 0 ? ::fcntl(m_openDescriptor, F_GETFL) : -1;
    return flags != -1 && (flags & O_ACCMODE) == O_RDONLY;
}

bool SQLiteDatabaseFile::holeBytes(qint64* bytes) const
{
    // SQLite reads and writes at offsets it names each time, on the same thread as this
    // look: the descriptor's position, moved here, is nobody's.
    return m_openDescriptor >= 0 && holeBytes(m_openDescriptor, bytes);
}

bool SQLiteDatabaseFile::holeBytes(int descriptor, qint64* bytes)
{
    struct stat about {};
    if (::fstat(descriptor, &about) != 0)
        return false;
    qint64 holes = 0;
    for (off_t at = 0; at < about.st_size;) {
        const off_t hole = ::lseek(descriptor, at, SEEK_HOLE);
        if (hole < 0 || hole >= about.st_size)
            break;
        const off_t data = ::lseek(descriptor, hole, SEEK_DATA);
        const off_t end = data < 0 ? about.st_size : data;
        holes += end - hole;
        at = end;
    }
    *bytes = holes;
    return true;
}

bool SQLiteDatabaseFile::size(qint64* size, VTError* error) const
{
    sqlite3_int64 bytes = 0;
    const int rc = m_file->pMethods->xFileSize(m_file, &bytes);
    if (rc != SQLITE_OK)
        return fileFailed(error, rc);
    *size = bytes;
    return true;
}

bool SQLiteDatabaseFile::with(SQLiteConnection& connection, const std::function<bool(SQLiteDatabaseFile& file)>& work,
                              VTError* error)
{
    QReadLocker gate(&connection.m_gate);
    sqlite3* db = connection.m_db.load();
    if (!db) {
        VTError::assign(error, SQLiteConnection::notOpenError());
        return false;
    }
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return fileFailed(error, SQLITE_CANTOPEN);
    const int descriptor = systemDescriptor(db, file);
    SQLiteDatabaseFile databaseFile(file, namedDescriptor(db, descriptor), descriptor);
    return work(databaseFile);
}

