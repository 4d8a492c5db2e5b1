#include "SQLiteFileSaver.h"

#include "SQLiteConnection.h"
#include "SQLitePageWriter.h"
#include "SQLiteSideFile.h"
#include "SQLiteWorkingCopy.h"
#include "VTFileCopier.h"
#include "VTFormat.h"

#include <QFile>
#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString savingError(const QString& target, int code)
{
    return vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(),
                    VTFileCopier::posixError(code, QString()).localizedDescription());
}

bool failSave(VTError* error, qint64 code, const QString& message)
{
    VTError::assign(error, VTError(SQLiteWorkingCopy::ErrorDomain, code, message));
    return false;
}

// A descriptor closed on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The new file beside the target: unnamed while it is written where the file system
// allows it, else named and locked from the start.
struct NewFile
{
    Descriptor fd;
    QByteArray name; // empty while unnamed
};

bool makeNewFile(int folder, const QString& prefix, NewFile* file, int* code)
{
    // 0666 so that the umask shapes the mode a new file of the user gets; read below,
    // then narrowed until the bytes are in.
    file->fd.reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    for (int attempt = 0; !file->fd.isValid() && attempt < 100; ++attempt) {
        const QByteArray name = SQLiteSideFile::randomName(prefix);
        file->fd.reset(::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file->fd.isValid())
            file->name = name;
        else if (errno != EEXIST)
            break;
    }
    if (file->fd.isValid() && ::flock(file->fd.get(), LOCK_EX) == 0)
        return true;
    *code = errno;
    if (!file->name.isEmpty())
        ::unlinkat(folder, file->name.constData(), 0);
    return false;
}

// Gives the unnamed file a name of the saver's naming in `folder`.
bool nameNewFile(int folder, const QString& prefix, NewFile* file, int* code)
{
    if (!file->name.isEmpty())
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file->fd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = SQLiteSideFile::randomName(prefix);
        int linked = ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) // no /proc: the direct way needs more rights, but try it
            linked = ::linkat(file->fd.get(), "", folder, name.constData(), AT_EMPTY_PATH);
        if (linked == 0) {
            file->name = name;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    *code = errno;
    return false;
}

VTError changedError(const QString& target)
{
    return VTError(SQLiteWorkingCopy::ErrorDomain, 28,
                   vtFormat("The document “%@” was not saved: the file was changed by another program since the "
                            "document last read it.",
                            QFileInfo(target).fileName()));
}

// The file a path names, through links (SQLite puts its journal beside that one), in the
// file system's own bytes: a link's target need not be text.
QByteArray resolvedPath(const QString& target)
{
    const QByteArray encoded = QFile::encodeName(QFileInfo(target).absoluteFilePath());
    if (char* real = ::realpath(encoded.constData(), nullptr)) {
        const QByteArray resolved(real);
        std::free(real);
        return resolved;
    }
    // A file still to be made: its folder resolved, its own name as given.
    const qsizetype slash = encoded.lastIndexOf('/');
    if (char* folder = ::realpath(slash > 0 ? encoded.left(slash).constData() : "/", nullptr)) {
        const QByteArray resolved = QByteArray(folder) + encoded.mid(slash);
        std::free(folder);
        return resolved;
    }
    return encoded;
}

QByteArray fileNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// A file in WAL mode has the save in its log while another program holds it open, and
// that program folds the log into the file when it closes last: the next save would take
// that for a change of its own. Folded (and the log emptied) now, the file stays as the
// save left it. Nobody is waited for: a reader in the middle of a read keeps the log.
void foldLog(SQLiteConnection& destination, const QString& target)
{
    if (destination.journalMode() != QLatin1String("wal"))
        return;
    destination.executeUpdate(QStringLiteral("PRAGMA busy_timeout = 0"));
    VTError error;
    if (!destination.checkpoint(&error))
        spdlog::info("The log of {} stays until its readers finish: {}", target.toStdString(),
                     error.localizedDescription().toStdString());
}

} // namespace

bool SQLiteFileSaver::canWriteThroughSQLite(const QString& target)
{
    const QByteArray resolved = resolvedPath(target);
    // The journal's name must fit the file system's limit too.
    if (fileNameOf(resolved).size() + qsizetype(sizeof "-journal") - 1 > SQLiteSideFile::NameMax)
        return false;
    const int fd = ::open(resolved.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat about {};
    char header[16] = {};
    const bool sqlite3File = ::fstat(fd, &about) == 0 && S_ISREG(about.st_mode)
        && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header)
        && std::memcmp(header, "SQLite format 3", sizeof header) == 0;
    ::close(fd);
    return sqlite3File;
}

bool SQLiteFileSaver::write(SQLiteConnection& source, const QString& target,
                            const std::optional<SQLiteFileFingerprint>& expected, bool inPlace,
                            SQLiteFileFingerprint* after, bool* changed, VTError* error)
{
    *changed = false;
    removeLeftovers(QFile::decodeName(resolvedPath(target)));
    // No descriptor of this process is open on the target while SQLite is not on it:
    // this look reads the header with one of its own.
    if (expected && SQLiteFileFingerprint::of(target) != *expected) {
        spdlog::warn("Not saving {}: it changed since it was last read ({}).", target.toStdString(),
                     SQLiteFileFingerprint::of(target).differencesFrom(*expected).toStdString());
        *changed = true;
        VTError::assign(error, changedError(target));
        return false;
    }
    if (inPlace && canWriteThroughSQLite(target)) {
        // SQLite follows a link itself and keeps its journal beside the file linked to.
        auto destination = SQLiteConnection::databaseWithPath(QFileInfo(target).absoluteFilePath());
        if (!destination->openExisting())
            return failSave(error, 24, vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(),
                                                destination->lastError().localizedDescription()));
        bool declined = false;
        VTError backupError;
        // Under SQLite's write lock nobody else can write: the state seen now is the one
        // written over. The header comes through SQLite's descriptor (closing one of ours
        // would drop SQLite's locks).
        const auto unchanged = [&](const QByteArray& header) {
            return !expected || SQLiteFileFingerprint::of(target, header) == *expected;
        };
        // Only the pages that differ where the two files allow it; else every page, through
        // SQLite's online backup.
        bool written = false;
        switch (SQLitePageWriter::write(source, *destination, unchanged, &backupError)) {
        case SQLitePageWriter::Outcome::Written:
            written = true;
            break;
        case SQLitePageWriter::Outcome::Declined:
            declined = true;
            break;
        case SQLitePageWriter::Outcome::Failed:
            break;
        case SQLitePageWriter::Outcome::NotApplicable:
            written = source.backupInto(*destination, unchanged, &declined, &backupError);
            break;
        }
        if (written)
            foldLog(*destination, target);
        destination->close();
        if (declined) {
            *changed = true;
            VTError::assign(error, changedError(target));
            return false;
        }
        if (!written)
            return failSave(error, 24, vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(),
                                                backupError.localizedDescription()));
        if (after)
            *after = SQLiteFileFingerprint::of(target);
        return true;
    }
    const bool replacedFile = replace(source.databasePath(), target, error, nullptr, nullptr, [&] {
        if (!expected || SQLiteFileFingerprint::of(target) == *expected)
            return true;
        *changed = true;
        return false;
    });
    if (*changed) {
        VTError::assign(error, changedError(target));
        return false;
    }
    // The companions beside the target belonged to the file that was just replaced.
    if (!replacedFile || !removeCompanions(target, error))
        return false;
    if (after)
        *after = SQLiteFileFingerprint::of(target);
    return true;
}

QString SQLiteFileSaver::leftoverPrefix(const QString& target)
{
    return SQLiteSideFile::prefix(target, SQLiteSideFile::SaveKind);
}

int SQLiteFileSaver::removeLeftovers(const QString& target)
{
    return SQLiteSideFile::removeLeftovers(target) + (removeUnusedJournal(target) ? 1 : 0);
}

namespace {

// Whether the journal at `path` exists and holds nothing SQLite would roll back: a journal
// whose first byte is zero (or that is empty) is not "hot" for SQLite.
bool isUnusedJournal(const QByteArray& path)
{
    Descriptor journal(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!journal.isValid())
        return false;
    struct stat about {};
    if (::fstat(journal.get(), &about) != 0 || !S_ISREG(about.st_mode))
        return false;
    char first = 0;
    const ssize_t got = ::pread(journal.get(), &first, 1, 0);
    return got == 0 || (got == 1 && first == 0);
}

} // namespace

bool SQLiteFileSaver::removeUnusedJournal(const QString& target)
{
    // SQLite keeps the journal beside the file a link names.
    const QByteArray file = resolvedPath(target);
    const QByteArray journal = file + "-journal";
    if (!isUnusedJournal(journal))
        return false;
    SQLiteConnection database(QFile::decodeName(file));
    if (!database.openExisting())
        return false;
    bool removed = false;
    // Nobody else may hold the write lock for it to go: no waiting for one who does.
    if (database.executeUpdate(QStringLiteral("PRAGMA busy_timeout = 0"))
        && database.executeUpdate(QStringLiteral("BEGIN IMMEDIATE"))) {
        if (isUnusedJournal(journal) && ::unlink(journal.constData()) == 0) {
            spdlog::info("Removed {}, an empty journal left by a program that did not finish writing.",
                         QFile::decodeName(journal).toStdString());
            removed = true;
        }
        database.executeUpdate(QStringLiteral("ROLLBACK"));
    }
    database.close();
    return removed;
}

bool SQLiteFileSaver::replace(const QString& source, const QString& target, VTError* error, int* written,
                              int* replaced, const std::function<bool()>& beforeReplacing)
{
    if (written)
        *written = -1;
    if (replaced)
        *replaced = -1;
    // A link is followed: its file is the one replaced, the link stays.
    const QByteArray resolvedBytes = resolvedPath(target);
    const QString resolved = QFile::decodeName(resolvedBytes);
    const QByteArray folderPath = resolvedBytes.left(std::max<qsizetype>(1, resolvedBytes.lastIndexOf('/')));
    const QByteArray targetName = fileNameOf(resolvedBytes);

    struct stat existing {};
    const bool replacing = ::stat(resolvedBytes.constData(), &existing) == 0;
    if (replacing && ::access(resolvedBytes.constData(), W_OK) != 0)
        return failSave(error, 24, savingError(target, errno));

    removeLeftovers(resolved);
    const QString prefix = leftoverPrefix(resolved);
    Descriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.isValid())
        return failSave(error, 23, vtFormat("The file “%@” could not be read: %@", QFileInfo(source).fileName(),
                                        VTFileCopier::posixError(errno, QString()).localizedDescription()));
    Descriptor folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return failSave(error, 24, savingError(target, errno));

    int code = 0;
    NewFile file;
    if (!makeNewFile(folder.get(), prefix, &file, &code))
        return failSave(error, 24, savingError(target, code));
    const auto discard = [&] {
        if (!file.name.isEmpty())
            ::unlinkat(folder.get(), file.name.constData(), 0);
        file.fd.reset();
    };
    struct stat made {};
    const mode_t newFileMode = ::fstat(file.fd.get(), &made) == 0 ? (made.st_mode & 0777) : 0644;
    // Only the user reads the bytes until the file has its final mode and owner.
    ::fchmod(file.fd.get(), 0600);

    VTError copyError;
    if (!VTFileCopier::copy(in.get(), file.fd.get(), &copyError)) {
        discard();
        return failSave(error, 24, savingError(target, int(copyError.code())));
    }
    mode_t mode = newFileMode;
    if (replacing) {
        mode = existing.st_mode & 07777;
        // Ownership first: a change of owner clears the set-id bits that the mode then restores.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(file.fd.get(), existing.st_uid, existing.st_gid) != 0
            && ::fchown(file.fd.get(), uid_t(-1), existing.st_gid) != 0)
            spdlog::info("The saved file {} gets the owner and group of the program: {}", target.toStdString(), errno);
    }
    // Held open across the rename: the replaced file's blocks are freed when its last
    // descriptor closes, which for a large file takes a good part of the copy's time.
    Descriptor held(replacing ? ::open(resolvedBytes.constData(),
                                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)
                              : -1);
    if (::fchmod(file.fd.get(), mode) != 0 || ::fsync(file.fd.get()) != 0) {
        code = errno;
        discard();
        return failSave(error, 24, savingError(target, code));
    }
    if (beforeReplacing && !beforeReplacing()) {
        discard();
        return failSave(error, 28, vtFormat("The document “%@” was not saved: the file was changed by another program.",
                                            QFileInfo(target).fileName()));
    }
    if (!nameNewFile(folder.get(), prefix, &file, &code)
        || ::renameat(folder.get(), file.name.constData(), folder.get(), targetName.constData()) != 0) {
        code = code ? code : errno;
        discard();
        return failSave(error, 24, savingError(target, code));
    }
    // The rename lasts only once the folder is on disk. The file is already replaced: a
    // failure here is no reason to report the save as failed.
    if (::fsync(folder.get()) != 0)
        spdlog::warn("The folder of {} could not be flushed: {}", target.toStdString(), errno);
    // The saved file is no leftover any more: its lock goes, and the caller may read it.
    ::flock(file.fd.get(), LOCK_UN);
    if (written)
        *written = ::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, 0);
    file.fd.reset();
    if (replaced && held.isValid())
        *replaced = ::fcntl(held.get(), F_DUPFD_CLOEXEC, 0);
    return true;
}

bool SQLiteFileSaver::removeCompanions(const QString& path, VTError* error)
{
    for (const QString& suffix : SQLiteWorkingCopy::companionSuffixes()) {
        const QString companion = path + suffix;
        if (QFileInfo::exists(companion) && !QFile::remove(companion))
            return failSave(error, 26, vtFormat("The old file “%@” could not be removed.", QFileInfo(companion).fileName()));
    }
    return true;
}
