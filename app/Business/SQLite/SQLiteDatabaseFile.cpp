#include "SQLiteDatabaseFile.h"

#include "SQLiteConnection.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

bool fileFailed(VTError* error, int rc)
{
    VTError::assign(error, VTError(SQLiteConnection::ErrorDomain, rc, SQLiteConnection::errorStringForCode(rc)));
    return false;
}

// SQLite's file methods move at most a page at a time (its unix files take less than
// 128 KiB a call and write nothing of a larger block): larger blocks go in parts.
constexpr qint64 FilePartBytes = 64 * 1024;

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
    SQLiteDatabaseFile databaseFile(file);
    return work(databaseFile);
}

