/*
 * Decides before a save whether the target file refuses writing, and words the refusal for the
 * user. One check goes by path: it reads the status of the resolved file, then asks for write
 * access. The other first looks at how SQLite holds the file open, then falls back to the path
 * check. Both build their error in one helper.
 */
#include "SQLiteSaveGuard.h"

#include "SQLiteDatabaseFile.h"
#include "SQLiteFileSaver.h"
#include "SQLiteResolvedPath.h"
#include "VTFormat.h"

#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name of the user `uid`, or its number where it has none.
QString userName(uid_t uid)
{
    // The strings in `entry` point into this buffer, so the name is copied into a QString before
    // returning. An entry too large for it fails the lookup, and the number is used.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// `about` is null when the status is unknown, which skips the owner's wording. EROFS comes first:
// a read-only disk stops the owner too.
VTError readOnlyError(const QString& target, const struct stat* about, int code)
{
    const QString document = QFileInfo(target).fileName();
    QString message;
    if (code == EROFS)
        message = vtFormat("The document “%@” could not be saved: the file is on a disk that is read-only. Your changes "
                           "are still in the document: save them elsewhere with File > Save As….",
                           document);
    else if (about && about->st_uid != ::geteuid())
        message = vtFormat("The document “%@” could not be saved: the file belongs to %@, and you may not write it. Your "
                           "changes are still in the document: save them elsewhere with File > Save As….",
                           document, userName(about->st_uid));
    else
        message = vtFormat("The document “%@” could not be saved: the file is read-only. Your changes are still in the "
                           "document: make the file writable and save again, or save them elsewhere with File > "
                           "Save As….",
                           document);
    return VTError(SQLiteFileSaver::ErrorDomain, SQLiteSaveGuard::ReadOnlyCode, message);
}

} // namespace

std::optional<VTError> SQLiteSaveGuard::refusalToWrite(const QString& target)
{
    const QByteArray resolved = SQLiteResolvedPath::of(target);
    struct stat about {};
    if (::stat(resolved.constData(), &about) != 0)
        return std::nullopt;
    // AT_EACCESS asks as an open would: with the effective ids, and the capabilities that
    // let root pass a file's mode (the kernel's faccessat2 weighs the effective set).
    if (::faccessat(AT_FDCWD, resolved.constData(), W_OK, AT_EACCESS) == 0)
        return std::nullopt;
    // Copied at once, since later calls may change errno. Codes other than the three below, such
    // as ENOENT for a file removed since the stat, are no refusal.
    const int code = errno;
    if (code != EACCES && code != EPERM && code != EROFS)
        return std::nullopt;
    spdlog::warn("Not saving {}: the file may not be written ({}).", target.toStdString(), code);
    return readOnlyError(target, &about, code);
}

std::optional<VTError> SQLiteSaveGuard::refusalToWrite(const QString& target, const SQLiteDatabaseFile& file)
{
    if (file.isOpenForReadingOnly()) {
        struct stat about {};
        const bool known = file.status(&about);
        spdlog::warn("Not saving {}: SQLite holds the file open for reading only.", target.toStdString());
        // With EACCES the disk wording is never chosen: another user's file names its owner, and
        // any other is called read-only.
        return readOnlyError(target, known ? &about : nullptr, EACCES);
    }
    return refusalToWrite(target);
}
