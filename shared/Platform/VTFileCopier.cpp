/*
 * Copies a file through a chain of ways, moving on to the next only while no byte has reached the
 * target. copyFile() opens and checks the source, replaces the target and hands both descriptors
 * to copy(), which runs the copyBy functions in order. Unsupported leads to the next way; Failed
 * ends the chain with errno in `code`. Because a way is given up only while the target is empty,
 * none has to undo another's work.
 */
#include "VTFileCopier.h"

#include "VTFileBytes.h"

#include "VTFormat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Errors that say "this way is not offered for these files" rather than "the copy failed":
// the next way is tried, from the first byte.
bool isUnsupported(int code)
{
    // These codes count as a refusal only before the first byte; the callers check `in == 0` as
    // well, because the next way starts over.
    return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP
        || code == ENOTTY || code == EBADF || code == ETXTBSY || code == EPERM;
}

// The kernel copies at most this much per call; smaller steps would only add calls.
constexpr size_t KernelStep = size_t(1) << 30;

enum class Outcome { Copied, Unsupported, Failed };

Outcome copyByReflink(int sourceFd, int targetFd, int* code)
{
    // The clone is asked of the target, with the source as the argument.
    if (::ioctl(targetFd, FICLONE, sourceFd) == 0)
        return Outcome::Copied;
    *code = errno;
    // A clone is all or nothing: whatever refused it, the target is still empty.
    return Outcome::Unsupported;
}

Outcome copyByCopyFileRange(int sourceFd, int targetFd, off_t size, int* code)
{
    // Explicit offsets make the copy start at byte 0 whatever the source's position, and leave
    // both descriptors' positions alone for a later way.
    loff_t in = 0;
    loff_t out = 0;
    for (;;) {
        // A file of 2.5 GiB takes at least three calls, of at most 1 GiB each; the one after them
        // returns 0 with `in` at 2.5 GiB, which means Copied.
        const ssize_t copied = ::copy_file_range(sourceFd, &in, targetFd, &out, KernelStep, 0);
        if (copied > 0)
            continue;
        if (copied == 0) {
            // Some file systems (proc, sysfs) answer "end of file" for files that have bytes.
            return in == 0 && size > 0 ? Outcome::Unsupported : Outcome::Copied;
        }
        if (errno == EINTR)
            continue;
        *code = errno;
        // Once bytes have moved, even a code from the list above is a failure: falling back would
        // write over a half-filled target.
        return in == 0 && isUnsupported(errno) ? Outcome::Unsupported : Outcome::Failed;
    }
}

Outcome copyBySendFile(int sourceFd, int targetFd, off_t size, int* code)
{
    // sendfile writes at the target's position; the target is empty, so start it at 0.
    if (::lseek(targetFd, 0, SEEK_SET) != 0) {
        *code = errno;
        return Outcome::Unsupported;
    }
    // With an offset pointer sendfile reads from `in` and advances it, not the source's own
    // position.
    off_t in = 0;
    for (;;) {
        const ssize_t copied = ::sendfile(targetFd, sourceFd, &in, KernelStep);
        if (copied > 0)
            continue;
        if (copied == 0)
            return in == 0 && size > 0 ? Outcome::Unsupported : Outcome::Copied;
        if (errno == EINTR)
            continue;
        *code = errno;
        return in == 0 && isUnsupported(errno) ? Outcome::Unsupported : Outcome::Failed;
    }
}

Outcome copyByReadWrite(int sourceFd, int targetFd, int* code)
{
    std::vector<char> buffer(size_t(1) << 20);
    off_t offset = 0;
    for (;;) {
        // Reads until the end of the file rather than up to a size taken earlier. For 2.5 MiB the
        // offsets are 0, 1 MiB and 2 MiB, the last read gives 512 KiB, and the next gives 0.
        const ssize_t got = ::pread(sourceFd, buffer.data(), buffer.size(), offset);
        if (got == 0)
            return Outcome::Copied;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *code = errno;
            return Outcome::Failed;
        }
        // Writes `got` bytes, not the whole buffer: a short read leaves older bytes behind them.
        // The absolute offset makes the target's position irrelevant.
        if (!VTFileBytes::writeAt(targetFd, buffer.data(), got, offset)) {
            *code = errno;
            return Outcome::Failed;
        }
        offset += got;
    }
}

} // namespace

VTError VTFileCopier::posixError(int code, const QString& path)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    // With an empty path, as copy() passes because it knows only descriptors, the message is the
    // bare reason.
    return VTError(ErrorDomain, code,
                   path.isEmpty() ? reason : vtFormat("%@: %@", QFileInfo(path).fileName(), reason),
                   {{QStringLiteral("path"), path}});
}

QString VTFileCopier::kindOfFile(unsigned st_mode)
{
    // The mask drops the permission bits: 0100644 becomes S_IFREG and gives the empty string.
    switch (st_mode & S_IFMT) {
    case S_IFREG:
        return {};
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFIFO:
        return QStringLiteral("a named pipe");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("a device");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFLNK:
        return QStringLiteral("a link");
    default:
        return QStringLiteral("no regular file");
    }
}

bool VTFileCopier::copy(int sourceFd, int targetFd, VTError* error, Method* used, Method first)
{
    struct stat source {};
    if (::fstat(sourceFd, &source) != 0) {
        VTError::assign(error, posixError(errno, QString()));
        return false;
    }
    int code = 0;
    for (Method method : {Method::Reflink, Method::CopyFileRange, Method::SendFile, Method::ReadWrite}) {
        // Relies on the order in which Method declares its values: with `first` at SendFile,
        // Reflink and CopyFileRange are skipped.
        if (method < first)
            continue;
        Outcome outcome = Outcome::Unsupported;
        switch (method) {
        case Method::Reflink:
            outcome = copyByReflink(sourceFd, targetFd, &code);
            break;
        case Method::CopyFileRange:
            outcome = copyByCopyFileRange(sourceFd, targetFd, source.st_size, &code);
            break;
        case Method::SendFile:
            outcome = copyBySendFile(sourceFd, targetFd, source.st_size, &code);
            break;
        case Method::ReadWrite:
            outcome = copyByReadWrite(sourceFd, targetFd, &code);
            break;
        }
        if (outcome == Outcome::Copied) {
            if (used)
                *used = method;
            return true;
        }
        if (outcome == Outcome::Failed)
            break;
    }
    // Reached only after a Failed outcome, since ReadWrite, the last way, never answers
    // Unsupported; `code` is therefore set.
    VTError::assign(error, posixError(code, QString()));
    return false;
}

bool VTFileCopier::copyFile(const QString& source, const QString& target, unsigned mode, VTError* error,
                            Method* used, Method first)
{
    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray targetPath = QFile::encodeName(target);
    // Without blocking: opening a named pipe would otherwise wait for a writer.
    const int in = ::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
        VTError::assign(error, posixError(errno, source));
        return false;
    }
    struct stat about {};
    if (::fstat(in, &about) != 0) {
        VTError::assign(error, posixError(errno, source));
        ::close(in);
        return false;
    }
    if (!S_ISREG(about.st_mode)) {
        const QString kind = kindOfFile(about.st_mode);
        VTError::assign(error, VTError(ErrorDomain, S_ISDIR(about.st_mode) ? EISDIR : EINVAL,
                                       vtFormat("%@ is %@, not a regular file", QFileInfo(source).fileName(), kind),
                                       {{QStringLiteral("path"), source}, {QStringLiteral("kind"), kind}}));
        ::close(in);
        return false;
    }
    // A regular file never blocks; the flag is dropped so that no way of copying meets it.
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    // Unlinking first gives the copy a new inode, so other hard links to the old file keep their
    // content and a symbolic link at `target` is itself replaced, not followed. ENOENT only means
    // there was nothing to replace.
    if (::unlink(targetPath.constData()) != 0 && errno != ENOENT) {
        VTError::assign(error, posixError(errno, target));
        ::close(in);
        return false;
    }
    // O_EXCL makes the open fail if something has appeared at the path since the unlink. The mask
    // removes the file type, so a full st_mode may be passed: 0100644 becomes 0644.
    const int out = ::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        VTError::assign(error, posixError(errno, target));
        ::close(in);
        return false;
    }
    // The mode is set again because open() applies the umask to it.
    VTError failure;
    bool copied = false;
    // With a umask of 022 a mode of 0666 is created as 0644; this makes it 0666 again.
    if (::fchmod(out, mode & 07777) != 0)
        failure = posixError(errno, target);
    else
        copied = copy(in, out, &failure, used, first);
    // close() can report a write error that was held back, so the copy counts as done only after
    // it. An earlier failure keeps its own reason.
    if (::close(out) != 0 && copied) {
        copied = false;
        failure = posixError(errno, target);
    }
    ::close(in);
    if (!copied) {
        ::unlink(targetPath.constData());
        VTError::assign(error, failure.userInfo().contains(QStringLiteral("path"))
                                   ? failure
                                   : posixError(int(failure.code()), target));
    }
    return copied;
}
