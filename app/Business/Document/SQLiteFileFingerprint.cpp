#include "SQLiteFileFingerprint.h"

#include "SQLiteResolvedPath.h"

#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ChangeCounterOffset = 24;

qint64 nanosecondsOf(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

std::optional<quint32> changeCounter(const QByteArray& header)
{
    if (header.size() < ChangeCounterOffset + 4)
        return std::nullopt;
    const auto byte = [&header](int index) { return quint32(quint8(header.at(ChangeCounterOffset + index))); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// The change counter in the header of the file open at `fd`, if the file holds one.
std::optional<quint32> changeCounterAt(int fd)
{
    QByteArray header(ChangeCounterOffset + 4, '\0');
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
    m_device = quint64(about.st_dev);
    m_fileNumber = quint64(about.st_ino);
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
    const int fd = ::open(resolved.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        print.m_changeCounter = changeCounterAt(fd);
        ::close(fd);
    }
    return print;
}

SQLiteFileFingerprint SQLiteFileFingerprint::of(const QString& path, const QByteArray& header)
{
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
