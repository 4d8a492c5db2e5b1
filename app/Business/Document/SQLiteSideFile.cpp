/*
 * Names, creates and clears the temporary files that stand beside a user's file while its
 * replacement is written. create() and removeLeftovers() agree through two things: the name, made
 * of prefix() and six random characters, and an flock held on the file. A leftover goes only when
 * its name fits and its lock is free, so a change to the naming or locking in one method has to be
 * matched in the other.
 */
#include "SQLiteSideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <spdlog/spdlog.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype RandomLength = 6;
const QString JournalSuffix = QStringLiteral("-journal");

// Accepts exactly what randomName() can produce: "aB3xY9" passes, while "aB3xY" and accented
// letters do not.
bool isRandomPart(QStringView text)
{
    if (text.size() != RandomLength)
        return false;
    for (QChar c : text) {
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

// The regular file (never a link) at `path` open for reading, or -1.
int openRegularFile(const QByteArray& path)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO
    // without a writer. The type is then checked on the descriptor, so it is that of the file
    // actually opened.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat about {};
    if (fd >= 0 && (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString SQLiteSideFile::prefix(const QString& target, const QString& kind)
{
    const QString full = QLatin1Char('.') + QFileInfo(target).fileName() + QLatin1Char('.') + kind + QLatin1Char('-');
    // The limit counts encoded bytes, not characters, and leaves room for the random part and the
    // journal suffix. With the kind "upgrade" a file name of n bytes needs n + 10 + 6 + 8, so 231
    // bytes still fit and 232 take the short form.
    if (QFile::encodeName(full).size() + RandomLength + JournalSuffix.size() <= NameMax)
        return full;
    return shortPrefix(kind);
}

QString SQLiteSideFile::shortPrefix(const QString& kind)
{
    static const QString Own = QStringLiteral("tabulo-");
    return QLatin1Char('.') + (kind.startsWith(Own) ? kind : Own + kind) + QLatin1Char('-');
}

QByteArray SQLiteSideFile::randomName(const QString& prefix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(RandomLength, Qt::Uninitialized);
    // sizeof counts the closing null, so 63 - 1 = 62 is the exclusive bound and the index runs
    // from 0 to 61.
    for (char& letter : suffix)
        letter = letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return QFile::encodeName(prefix) + suffix;
}

int SQLiteSideFile::create(const QString& target, const QString& kind, QString* path, int* code)
{
    const QString folder = QFileInfo(target).absolutePath();
    const QString namePrefix = prefix(target, kind);
    // A new name is drawn when the last one was taken or was lost before its lock; after 100 tries
    // the answer is EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = QFile::encodeName(folder) + '/' + randomName(namePrefix);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *code = errno;
            return -1;
        }
        // This waits, because removeLeftovers() may hold the lock for a moment while it unlinks
        // the file; the comparison below then finds the name gone.
        if (::flock(fd, LOCK_EX) != 0) {
            *code = errno;
            ::unlink(name.constData());
            ::close(fd);
            return -1;
        }
        // Between the naming and the lock another program may have taken the file for a
        // leftover and removed it: the name must still be this file once it is locked.
        struct stat held {};
        struct stat named {};
        // When the two differ, the descriptor is closed without an unlink, since the name may by
        // now belong to another file.
        if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            *path = QFile::decodeName(name);
            return fd;
        }
        ::close(fd);
    }
    *code = EEXIST;
    return -1;
}

int SQLiteSideFile::removeLeftovers(const QString& target)
{
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    QStringList prefixes{prefix(target, SaveKind), prefix(target, UpgradeKind)};
    // For a long file name prefix() already gave the short form; adding it twice would list each
    // match twice.
    for (const QString& kind : {SaveKind, UpgradeKind})
        if (!prefixes.contains(shortPrefix(kind)))
            prefixes << shortPrefix(kind);
    QStringList files;
    QStringList journals;
    // The names start with a dot, so without QDir::Hidden none of them would be listed.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        for (const QString& start : prefixes) {
            if (!name.startsWith(start))
                continue;
            const QStringView rest = QStringView(name).mid(start.size());
            if (isRandomPart(rest))
                files << name;
            else if (rest.endsWith(JournalSuffix) && isRandomPart(rest.chopped(JournalSuffix.size())))
                journals << name;
        }
    }

    int removed = 0;
    QSet<QString> gone;
    for (const QString& name : std::as_const(files)) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        const int fd = openRegularFile(path);
        if (fd < 0)
            continue;
        // A writer that still runs holds the lock; one that was killed holds nothing. The
        // lock is kept while the name goes, so that no writer starts on it meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0) {
            spdlog::info("Removed {}, left by a program that did not finish writing it.", folder.filePath(name).toStdString());
            gone.insert(name);
            ++removed;
        }
        ::close(fd);
    }
    // A journal belongs to its file: it goes with it, or when the file is gone already.
    for (const QString& name : std::as_const(journals)) {
        const QString owner = name.chopped(JournalSuffix.size());
        struct stat about {};
        // A journal whose file is still there may belong to a running writer, and SQLite needs it
        // to roll back.
        if (!gone.contains(owner) && ::lstat(QFile::encodeName(folder.filePath(owner)).constData(), &about) == 0)
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        // Opened only to learn that it is a regular file; the lock that counts is the owner's.
        const int fd = openRegularFile(path);
        if (fd < 0)
            continue;
        ::close(fd);
        if (::unlink(path.constData()) == 0) {
            spdlog::info("Removed {}, left by a program that did not finish writing it.", folder.filePath(name).toStdString());
            ++removed;
        }
    }
    return removed;
}
