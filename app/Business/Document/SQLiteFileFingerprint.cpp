/*
 * Records how a database file and its write-ahead log look at one moment, so that two moments can
 * be compared to tell whether the file was changed or replaced. A fingerprint is filled from stat
 * data and the change counter in the file's header; equality compares all of these, while two
 * looser comparisons serve a failed save and a log that has gone. A separate digest reads the
 * pages themselves through a function the caller supplies. A file that cannot be examined gives a
 * fingerprint without file data, not an error.
 */
#include "SQLiteFileFingerprint.h"

#include "SQLiteResolvedPath.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ChangeCounterOffset = 24;

qint64 nanosecondsOf(const struct timespec& time)
{
    // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

std::optional<quint32> changeCounter(const QByteArray& header)
{
    // The counter takes bytes 24 to 27, so a header shorter than 28 bytes has none.
    if (header.size() < ChangeCounterOffset + 4)
        return std::nullopt;
    // The file format stores the number with its highest byte first: 00 00 01 02 is 258. Going
    // through quint8 keeps a byte above 127 from being extended as a negative number.
    const auto byte = [&header](int index) { return quint32(quint8(header.at(ChangeCounterOffset + index))); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// The change counter in the header of the file open at `fd`, if the file holds one.
std::optional<quint32> changeCounterAt(int fd)
{
    QByteArray header(ChangeCounterOffset + 4, '\0');
    // pread leaves the descriptor's own position where it was. A file shorter than 28 bytes gives
    // a short read and therefore no counter.
    if (::pread(fd, header.data(), size_t(header.size()), 0) != ssize_t(header.size()))
        return std::nullopt;
    return changeCounter(header);
}

} // namespace

void SQLiteFileFingerprint::takeFile(const struct stat& about)
{
    m_exists = true;
    m_size = qint64(about.st_size);
    m_modifiedNs = nanosecondsOf(about.st_mtim);
    // Device and file number together tell a file put in place of another under the same path from
    // one changed where it is.
    m_device = quint64(about.st_dev);
    m_fileNumber = quint64(about.st_ino);
}

bool SQLiteFileFingerprint::operator==(const SQLiteFileFingerprint& other) const
{
    return m_exists == other.m_exists && m_size == other.m_size && m_modifiedNs == other.m_modifiedNs
        && m_device == other.m_device && m_fileNumber == other.m_fileNumber && m_changeCounter == other.m_changeCounter
        && m_walExists == other.m_walExists && m_walSize == other.m_walSize && m_walModifiedNs == other.m_walModifiedNs;
}

bool SQLiteFileFingerprint::admits(const SQLiteFileFingerprint& now, bool underLock) const
{
    if (!m_leftByFailedSave)
        return now == *this;
    // After a failed save the modification time is not compared at all. It must be the same file,
    // with no log then or now; size and change counter have to match only when the caller compares
    // under a lock.
    return m_exists && now.m_exists && now.m_device == m_device && now.m_fileNumber == m_fileNumber
        && !m_walExists && !now.m_walExists && (!underLock || (now.m_size == m_size && now.m_changeCounter == m_changeCounter));
}

bool SQLiteFileFingerprint::differsOnlyByFoldedLog(const SQLiteFileFingerprint& now) const
{
    // The log was there and is gone, and the file is still the same one. Size, time and counter
    // are left out because folding a log into the file can change them, so a yes does not prove
    // that the content is the same.
    return !m_savedContent.isEmpty() && m_walExists && m_exists && now.m_exists && !now.m_walExists
        && now.m_device == m_device && now.m_fileNumber == m_fileNumber;
}

QByteArray SQLiteFileFingerprint::contentDigest(const std::function<bool(char* data, qint64 length, qint64 offset)>& read)
{
    QByteArray header(100, '\0');
    // The caller's function must fill the whole length from the given offset; a false from it here
    // or below gives an empty digest.
    if (!read(header.data(), header.size(), 0))
        return {};
    const auto byte = [&header](int index) { return quint32(quint8(header.at(index))); };
    // The page size is two bytes, highest first: 10 00 is 4096. As 65536 does not fit in them, the
    // format writes it as 1.
    const int stated = int((byte(16) << 8) | byte(17));
    const qint64 pageSize = stated == 1 ? 65536 : stated;
    const qint64 pages = qint64((byte(28) << 24) | (byte(29) << 16) | (byte(30) << 8) | byte(31));
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 1000 & 999 is
    // 992 and is refused. A page count of zero would leave nothing to hash.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 || pages == 0)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Only the pages the header counts are hashed; bytes after them do not affect the digest.
    const qint64 total = pages * pageSize;
    constexpr qint64 BlockBytes = 1 << 20;
    QByteArray block;
    for (qint64 offset = 0; offset < total; offset += BlockBytes) {
        // 300 pages of 4096 bytes are 1228800 bytes, read as one block of 1048576 and a last one
        // of 180224.
        const qint64 length = std::min(BlockBytes, total - offset);
        block.resize(length);
        if (!read(block.data(), length, offset))
            return {};
        // The blanked fields end at byte 100 and the smallest page has 512, so they all lie within
        // the first block.
        if (offset == 0) {
            // Set anew by every save: the modes (18, 19), the change counter (24), the
            // schema cookie (40) and the version fields (92).
            for (const auto& [start, count] : {std::pair{18, 2}, std::pair{24, 4}, std::pair{40, 4}, std::pair{92, 8}})
                std::fill_n(block.data() + start, count, '\0');
        }
        hash.addData(block);
    }
    return hash.result();
}

bool SQLiteFileFingerprint::isOf(const struct stat& about) const
{
    // Size and times are left out, so a file that was written to in place is still the same file.
    return m_exists && m_device == quint64(about.st_dev) && m_fileNumber == quint64(about.st_ino);
}

SQLiteFileFingerprint SQLiteFileFingerprint::stat(const QByteArray& resolved, bool* found)
{
    SQLiteFileFingerprint print;
    struct stat about {};
    *found = ::stat(resolved.constData(), &about) == 0;
    if (*found)
        print.takeFile(about);
    // An empty log is no change: a program that only reads a database in write-ahead-log
    // mode makes one, and so does the document's own connection while it writes.
    struct stat log {};
    // Looked for even when the database file itself was not found.
    if (::stat((resolved + "-wal").constData(), &log) == 0 && log.st_size > 0) {
        print.m_walExists = true;
        print.m_walSize = qint64(log.st_size);
        print.m_walModifiedNs = nanosecondsOf(log.st_mtim);
    }
    return print;
}

SQLiteFileFingerprint SQLiteFileFingerprint::of(const QString& path)
{
    const QByteArray resolved = SQLiteResolvedPath::of(path);
    bool found = false;
    SQLiteFileFingerprint print = stat(resolved, &found);
    if (!found)
        return print;
    // O_NONBLOCK keeps the open from waiting if the path names a pipe, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. If the open fails, the fingerprint keeps its
    // stat data and has no counter.
    const int fd = ::open(resolved.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        print.m_changeCounter = changeCounterAt(fd);
        ::close(fd);
    }
    return print;
}

SQLiteFileFingerprint SQLiteFileFingerprint::of(const QString& path, const QByteArray& header)
{
    // Opens nothing: the counter comes from bytes the caller has already read. That matters while
    // this process holds POSIX locks on the file, since closing any descriptor of it drops them.
    return ofResolved(SQLiteResolvedPath::of(path), header);
}

SQLiteFileFingerprint SQLiteFileFingerprint::ofResolved(const QByteArray& resolved, const QByteArray& header)
{
    bool found = false;
    SQLiteFileFingerprint print = stat(resolved, &found);
    if (found)
        print.m_changeCounter = changeCounter(header);
    return print;
}

SQLiteFileFingerprint SQLiteFileFingerprint::ofNewFile(int fd)
{
    // Works from the descriptor alone, so no path is resolved and the log fields keep their
    // initial values.
    SQLiteFileFingerprint print;
    struct stat about {};
    if (::fstat(fd, &about) != 0)
        return print;
    print.takeFile(about);
    print.m_changeCounter = changeCounterAt(fd);
    return print;
}

QString SQLiteFileFingerprint::differencesFrom(const SQLiteFileFingerprint& earlier) const
{
    // Looks at the same members as operator==, so the text is empty exactly when the two
    // fingerprints are equal.
    QStringList differences;
    if (m_exists != earlier.m_exists)
        differences << (m_exists ? QStringLiteral("the file appeared") : QStringLiteral("the file is gone"));
    if (m_device != earlier.m_device || m_fileNumber != earlier.m_fileNumber)
        differences << QStringLiteral("file number");
    if (m_size != earlier.m_size)
        differences << QStringLiteral("size");
    if (m_modifiedNs != earlier.m_modifiedNs)
        differences << QStringLiteral("modification time");
    if (m_changeCounter != earlier.m_changeCounter)
        differences << QStringLiteral("change counter");
    if (m_walExists != earlier.m_walExists || m_walSize != earlier.m_walSize || m_walModifiedNs != earlier.m_walModifiedNs)
        differences << QStringLiteral("write-ahead log");
    return differences.join(QStringLiteral(", "));
}
