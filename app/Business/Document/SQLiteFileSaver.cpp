#include "SQLiteFileSaver.h"

#include "SQLiteConnection.h"
#include "SQLiteDatabaseFile.h"
#include "SQLitePageWriter.h"
#include "SQLiteResolvedPath.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSaveGuard.h"
#include "SQLiteSideFile.h"
#include "VTFileBytes.h"
#include "VTFileCopier.h"
#include "VTFileDescriptor.h"
#include "VTFormat.h"

#include <QFile>
#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SQLite's usual wait for a lock, and the end of all waiting (QDeadlineTimer's deadline in
// nanoseconds; none while it is the largest value).
constexpr int UsualBusyWaitMs = 2000;
// SQLite's result code of a write refused by a database it opened for reading only.
constexpr qint64 ResultReadOnly = 8;
std::atomic<qint64> busyDeadlineNs{std::numeric_limits<qint64>::max()};

// Has `connection` wait for locks as long as busyWaitMs() allows; each wait of it asks again.
void limitBusyWait(SQLiteConnection& connection, int longest = UsualBusyWaitMs)
{
    connection.executeUpdate(
        QStringLiteral("PRAGMA busy_timeout = %1").arg(std::min(longest, SQLiteFileSaver::busyWaitMs())));
}

QString savingError(const QString& target, int code)
{
    return vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(),
                    VTFileCopier::posixError(code, QString()).localizedDescription());
}

bool failSave(VTError* error, qint64 code, const QString& message)
{
    VTError::assign(error, VTError(SQLiteFileSaver::ErrorDomain, code, message));
    return false;
}

// The new file beside the target: unnamed while it is written where the file system
// allows it, else named and locked from the start.
struct NewFile
{
    VTFileDescriptor fd;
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
    return VTError(SQLiteFileSaver::ErrorDomain, 28,
                   vtFormat("The document “%@” was not saved: the file was changed by another program since the "
                            "document last read it.",
                            QFileInfo(target).fileName()));
}

// A file in WAL mode has the save in its log while another program holds it open, and
// that program folds the log into the file when it closes last: the next save would take
// that for a change of its own. Folded (and the log emptied) now, the file stays as the
// save left it. Nobody is waited for: a reader in the middle of a read keeps the log.
// YES when the file has no log left to fold. A fold that failed for another reason than a
// reader (the disk failed to write or flush the file) sets `failure`: the save lies in the
// log then, not known to last in the file.
bool foldLog(SQLiteConnection& destination, const QString& target, VTError* failure)
{
    if (destination.journalMode() != QLatin1String("wal"))
        return true;
    destination.executeUpdate(QStringLiteral("PRAGMA busy_timeout = 0"));
    VTError error;
    if (destination.checkpoint(&error))
        return true;
    if (SQLiteConnection::isBusyError(error)) {
        spdlog::info("The log of {} stays until its readers finish: {}", target.toStdString(),
                     error.localizedDescription().toStdString());
    } else {
        spdlog::error("The log of {} could not be folded in: {}", target.toStdString(),
                      error.localizedDescription().toStdString());
        VTError::assign(failure, error);
    }
    return false;
}

// The digest of the pages of the file at `resolved` (SQLiteFileFingerprint::contentDigest),
// read through a descriptor of its own (no SQLite lock of this process is on it).
QByteArray fileDigest(const QByteArray& resolved)
{
    VTFileDescriptor fd(::open(resolved.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.isValid())
        return {};
    return SQLiteFileFingerprint::contentDigest([&](char* data, qint64 length, qint64 offset) {
        return VTFileBytes::readAt(fd.get(), data, length, offset);
    });
}

// The digest of the pages of `connection`'s main database, read through SQLite's file.
QByteArray databaseDigest(SQLiteConnection& connection)
{
    QByteArray digest;
    VTError error;
    SQLiteDatabaseFile::with(connection, [&](SQLiteDatabaseFile& file) {
        digest = SQLiteFileFingerprint::contentDigest([&](char* data, qint64 length, qint64 offset) {
            return file.read(data, length, offset, &error);
        });
        return true;
    }, &error);
    return digest;
}

// Whether the database of `connection` is in rollback-journal mode, as its header states.
bool keepsRollbackJournal(SQLiteConnection& connection)
{
    QByteArray header(20, '\0');
    VTError error;
    const bool read = SQLiteDatabaseFile::with(connection, [&](SQLiteDatabaseFile& file) {
        return file.read(header.data(), header.size(), 0, &error);
    }, &error);
    return read && header.at(18) == 1 && header.at(19) == 1;
}

// What the user is told of a file in write-ahead-log mode that has more than one name.
VTError severalNamesError(const QString& target)
{
    return VTError(SQLiteFileSaver::ErrorDomain, 29,
                   vtFormat("The document “%@” was not saved: the file has more than one name (a hard link) and uses "
                            "a write-ahead log. Programs that open it under another name keep a log of their own, "
                            "which this document cannot see, so saving into it could lose their changes or yours. "
                            "Save the document under a new name with File > Save As….",
                            QFileInfo(target).fileName()));
}

// The same, for a name given to the file while the save held it.
VTError namedDuringSaveError(const QString& target)
{
    return VTError(SQLiteFileSaver::ErrorDomain, SQLiteFileSaver::NotReachedCode,
                   vtFormat("The document “%@” may not stay saved: another name (a hard link) was given to the file "
                            "while it was being saved, and it uses a write-ahead log. Programs that open it under "
                            "that name keep a log of their own, which can write over these changes. Save the "
                            "document under a new name with File > Save As….",
                            QFileInfo(target).fileName()));
}

// Whether a database header states write-ahead-log mode.
bool statesLog(const QByteArray& header)
{
    return header.size() >= 20 && header.at(18) == 2 && header.at(19) == 2;
}

// SQLite's count of the commits other connections made to the file, as this connection
// last saw it (PRAGMA data_version); none when it cannot be read.
std::optional<qint64> dataVersion(SQLiteConnection& connection)
{
    auto cursor = connection.executeQuery(QStringLiteral("PRAGMA data_version"));
    if (!cursor || !cursor->next())
        return std::nullopt;
    return cursor->value(0).toLongLong();
}

// The moments of every save, for tests (SQLiteFileSaver::setMomentObserver).
std::mutex momentMutex;
std::shared_ptr<const std::function<void(SQLiteFileSaver::Moment)>> momentObserver;

void passing(SQLiteFileSaver::Moment moment)
{
    std::shared_ptr<const std::function<void(SQLiteFileSaver::Moment)>> observer;
    {
        std::lock_guard lock(momentMutex);
        observer = momentObserver;
    }
    if (observer)
        (*observer)(moment);
}

// What became of the file a save writes into, the file SQLite holds open: whether the
// name the user gave leads to it, looked at again (links resolved again).
enum class Fate
{
    Same,
    // The name leads to no file.
    Removed,
    // The name leads to another file (one renamed over it, or made anew).
    Replaced,
    // The user's link leads to another file; the file SQLite holds keeps its own name.
    Relinked,
};

// `sqlitePath` is the file's name as SQLite resolved it when it opened it, `held` the
// status of the file SQLite holds open (none where its descriptor is not known: the names
// are compared then).
Fate fateOf(const QString& target, const QByteArray& sqlitePath, const struct stat* held)
{
    const QByteArray named = SQLiteResolvedPath::of(target);
    struct stat now {};
    const bool exists = ::stat(named.constData(), &now) == 0;
    if (!held)
        return !exists ? Fate::Removed : named == sqlitePath ? Fate::Same : Fate::Relinked;
    if (exists && now.st_dev == held->st_dev && now.st_ino == held->st_ino)
        return Fate::Same;
    struct stat own {};
    if (named != sqlitePath && ::stat(sqlitePath.constData(), &own) == 0 && own.st_dev == held->st_dev
        && own.st_ino == held->st_ino)
        return Fate::Relinked;
    return exists ? Fate::Replaced : Fate::Removed;
}

Fate fateOf(const QString& target, const QByteArray& sqlitePath, const SQLiteDatabaseFile& file)
{
    struct stat open {};
    return fateOf(target, sqlitePath, file.status(&open) ? &open : nullptr);
}

// How far a save had come when its file's fate was found.
enum class Stage
{
    // Nothing was written.
    Before,
    // What was written was taken back: rolled back, or left in a file no name reaches, its
    // journal withdrawn before another program could use it.
    During,
    // As During, but another program may have rolled the save's journal back into the file
    // the name leads to now (rollback-journal mode), or taken in part of the save from the
    // log that both files share by name (write-ahead-log mode).
    DuringOtherFileAtRisk,
    // As During, through SQLite's backup, with no journal of SQLite's beside the name: what
    // was written is rolled back into the file SQLite holds, and the file at the name was
    // not looked at (nothing is said of it).
    DuringNotLookedAt,
    // Committed into the file SQLite holds.
    After,
    // Committed, and found so under the lock; the name changed right after that.
    RightAfter,
};

// What the user is told of a save whose file met `fate` at `stage`.
VTError fateError(const QString& target, Fate fate, const QByteArray& sqlitePath, Stage stage)
{
    const QString document = QFileInfo(target).fileName();
    QString message;
    switch (fate) {
    case Fate::Same:
        break;
    case Fate::Removed:
        message = stage == Stage::RightAfter
                      ? vtFormat("The document “%@” was not saved: another program removed the file right after the "
                                 "changes were written into it.",
                                 document)
                  : stage == Stage::Before
                      ? vtFormat("The document “%@” was not saved: another program removed the file before the "
                                 "changes were written.",
                                 document)
                      : vtFormat("The document “%@” was not saved: another program removed the file while it was "
                                 "being saved, so the changes did not reach it.",
                                 document);
        break;
    case Fate::Replaced:
        switch (stage) {
        case Stage::Before:
            message = vtFormat("The document “%@” was not saved: another program replaced the file before the "
                               "changes were written. The file it put there was left as it was.",
                               document);
            break;
        case Stage::During:
        case Stage::After:
            message = vtFormat("The document “%@” was not saved: another program replaced the file while it was "
                               "being saved, so the changes did not reach it. The file it put there was left as it "
                               "was.",
                               document);
            break;
        case Stage::DuringNotLookedAt:
            message = vtFormat("The document “%@” was not saved: another program replaced the file while it was "
                               "being saved, so the changes did not reach it.",
                               document);
            break;
        case Stage::RightAfter:
            message = vtFormat("The document “%@” was not saved: another program replaced the file right after the "
                               "changes were written into it; the file it put there does not hold them.",
                               document);
            break;
        case Stage::DuringOtherFileAtRisk:
            message = vtFormat("The document “%@” was not saved: another program replaced the file while it was "
                               "being saved, so the changes did not reach it. The file that program put there may "
                               "have been rolled back to what the file held before the save, or may hold part of the "
                               "save: check it in that program.",
                               document);
            break;
        }
        break;
    case Fate::Relinked: {
        const QString link = QFileInfo(target).fileName();
        const QString file = QFile::decodeName(SQLiteResolvedPath::fileName(sqlitePath));
        message = stage == Stage::After || stage == Stage::RightAfter
                      ? vtFormat("The document “%@” was not saved: the link “%@” was pointed at another file while "
                                 "it was being saved, so the changes went into “%@”, which the link no longer leads "
                                 "to.",
                                 document, link, file)
                      : vtFormat("The document “%@” was not saved: the link “%@” was pointed at another file while "
                                 "it was being saved, so the changes did not reach the file it leads to now. “%@”, "
                                 "which it led to before, was left as it was.",
                                 document, link, file);
        break;
    }
    }
    return VTError(SQLiteFileSaver::ErrorDomain, SQLiteFileSaver::NotReachedCode, message);
}

// What the user is told of a file another program cut short during a save.
VTError cutShortError(const QString& target, bool afterCommit)
{
    return VTError(SQLiteFileSaver::ErrorDomain, SQLiteFileSaver::NotReachedCode,
                   afterCommit
                       ? vtFormat("The document “%@” was not saved: another program cut the file short right after "
                                  "the changes were written. The file may be damaged.",
                                  QFileInfo(target).fileName())
                       : vtFormat("The document “%@” was not saved: another program cut the file short while it was "
                                  "being saved. The file may be damaged.",
                                  QFileInfo(target).fileName()));
}

// The size of a database file whose first 100 bytes are `header`, as its page count and
// page size state it; 0 when the header states none (SQLite trusts the page count only
// where the version-valid-for number matches the change counter).
qint64 statedSize(const QByteArray& header)
{
    if (header.size() < 96 || header.mid(24, 4) != header.mid(92, 4))
        return 0;
    const auto byte = [&header](int index) { return qint64(quint8(header.at(index))); };
    return SQLiteDatabaseFile::pageSizeOf(header) * ((byte(28) << 24) | (byte(29) << 16) | (byte(30) << 8) | byte(31));
}

// Whether a file of `size` bytes with `holes` bytes of holes, whose header is `header`, is
// as long as the header states, with no more holes than `holesBefore` had (one page more
// where it reaches past SQLite's lock page, which is never written): a file cut short and
// then written beyond its new end has zeros where it was cut.
bool wholeFile(const QByteArray& header, qint64 size, qint64 holes, qint64 holesBefore)
{
    const qint64 pageSize = SQLiteDatabaseFile::pageSizeOf(header);
    const qint64 lockPageEnd = 0x40000000 + pageSize;
    return size >= statedSize(header)
        && (holesBefore < 0 || holes < 0 || holes <= holesBefore + (size >= lockPageEnd ? pageSize : 0));
}

// wholeFile() of the database file at `resolved`, looked at through a descriptor of its own
// (no SQLite lock of this process is on the file).
bool isWhole(const QByteArray& resolved, qint64 holesBefore)
{
    VTFileDescriptor fd(::open(resolved.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat about {};
    QByteArray header(100, '\0');
    qint64 holes = -1;
    if (!fd.isValid() || ::fstat(fd.get(), &about) != 0
        || !VTFileBytes::readAt(fd.get(), header.data(), header.size(), 0))
        return false;
    if (!SQLiteDatabaseFile::holeBytes(fd.get(), &holes))
        holes = -1;
    return wholeFile(header, qint64(about.st_size), holes, holesBefore);
}

// Whether the file holds what a save wrote into it: `written`'s size and first 100 bytes,
// and no more holes than `holesBefore` (one page more where the file grew across SQLite's
// lock page, which is never written) had: a file cut short and then written beyond its
// new end has zeros where it was cut.
bool holdsWritten(const SQLiteDatabaseFile& file, const QByteArray& written, qint64 holesBefore)
{
    qint64 size = 0;
    VTError error;
    QByteArray header(100, '\0');
    if (!file.size(&size, &error) || size != statedSize(written) || !file.read(header.data(), header.size(), 0, &error)
        || header != written.left(100))
        return false;
    qint64 holes = -1;
    if (!file.holeBytes(&holes))
        holes = -1;
    return wholeFile(written, size, holes, holesBefore);
}

// The file's state under SQLite's write lock, taken again once a write has let it go:
// once SQLite's backup has committed, or once a save that began to write failed and was
// rolled back (a full disk). Only when no other connection committed since
// `versionBefore` (read before the write locked the file) and, with `headerBefore` (the
// file's first bytes before the write), the file's change counter is that one (a rollback
// leaves it as it was; in rollback-journal mode that alone tells that nobody committed):
// then the file holds exactly what was written, or what was there. Otherwise another
// program's commit may be in it, and the answer is a state no file is ever in: the next
// save is refused, never made over that commit. `fate` (when given) receives what became
// of the file SQLite holds, looked at whatever the versions say: a file renamed over it,
// or its removal, leaves what SQLite wrote in no file the user has (the state is then
// none). `written` (when given) receives whether the file, folded in (`folded`), holds the
// size its header states.
//
// SQLite's own count moves with more than other programs' commits: the backup's change of
// the page size, and the file's turn into or out of write-ahead-log mode, move it too.
// With `writtenDigest` (the digest of the pages written, contentDigest()), a file folded in,
// with no log beside it, whose pages are still exactly those is taken as the save left it
// whatever the count says: a commit of another program's in between would show in its
// pages (or lie in a log).
SQLiteFileFingerprint stateUnderLock(SQLiteConnection& destination, const QString& target,
                                     const QByteArray& sqlitePath, const std::optional<qint64>& versionBefore,
                                     Fate* fate, const std::optional<QByteArray>& headerBefore = std::nullopt,
                                     bool folded = false, bool* whole = nullptr, qint64 holesBefore = -1,
                                     const QByteArray& writtenDigest = {}, int* links = nullptr)
{
    limitBusyWait(destination);
    const bool locked = versionBefore && destination.executeUpdate(QStringLiteral("BEGIN IMMEDIATE"));
    if (!locked)
        spdlog::info("The state of {} after the save is unknown: it could not be locked again.", target.toStdString());
    SQLiteFileFingerprint state;
    const std::optional<qint64> versionNow = locked ? dataVersion(destination) : std::nullopt;
    // A rollback of the connection's own (a hot journal it played back) moves its count
    // too; in rollback-journal mode every commit moves the change counter, which then tells.
    const bool rollbackMode =
        headerBefore && headerBefore->size() >= 28 && headerBefore->at(18) == 1 && headerBefore->at(19) == 1;
    bool nobodyCommitted = locked && (versionNow == versionBefore || (rollbackMode && versionNow));
    QByteArray header(100, '\0');
    VTError readError;
    SQLiteDatabaseFile::with(destination, [&](SQLiteDatabaseFile& file) {
        const Fate found = fateOf(target, sqlitePath, file);
        if (fate)
            *fate = found;
        if (found != Fate::Same || !file.read(header.data(), header.size(), 0, &readError))
            return false;
        struct stat held {};
        if (links && file.status(&held))
            *links = int(held.st_nlink);
        // (Only with no log beside: a commit in a log leaves the file's own pages as they
        // were.)
        struct stat log {};
        const bool noLog = ::stat((sqlitePath + "-wal").constData(), &log) != 0 || log.st_size == 0;
        if (locked && !nobodyCommitted && folded && noLog && !writtenDigest.isEmpty()) {
            nobodyCommitted = SQLiteFileFingerprint::contentDigest([&](char* data, qint64 length, qint64 offset) {
                                  return file.read(data, length, offset, &readError);
                              }) == writtenDigest;
            if (nobodyCommitted)
                spdlog::info("{} holds exactly the pages saved: SQLite's count moved with the save's own change.",
                             target.toStdString());
        }
        if (locked && !nobodyCommitted)
            spdlog::warn("Another program wrote into {} right after the save: the next save asks first.",
                         target.toStdString());
        qint64 size = 0;
        qint64 holes = -1;
        if (!file.holeBytes(&holes))
            holes = -1;
        if (whole && folded && file.size(&size, &readError))
            *whole = wholeFile(header, size, holes, holesBefore);
        if (nobodyCommitted && (!headerBefore || header.mid(24, 4) == headerBefore->mid(24, 4)))
            state = SQLiteFileFingerprint::of(target, header);
        return true;
    }, &readError);
    if (locked)
        destination.executeUpdate(QStringLiteral("ROLLBACK"));
    return state;
}

} // namespace

void SQLiteFileSaver::setBusyDeadline(QDeadlineTimer deadline)
{
    busyDeadlineNs = deadline.isForever() ? std::numeric_limits<qint64>::max() : deadline.deadlineNSecs();
}

QDeadlineTimer SQLiteFileSaver::busyDeadline()
{
    const qint64 deadline = busyDeadlineNs;
    if (deadline == std::numeric_limits<qint64>::max())
        return QDeadlineTimer(QDeadlineTimer::Forever);
    QDeadlineTimer timer(Qt::PreciseTimer);
    timer.setPreciseDeadline(deadline / 1000000000, deadline % 1000000000, Qt::PreciseTimer);
    return timer;
}

int SQLiteFileSaver::busyWaitMs()
{
    const qint64 deadline = busyDeadlineNs;
    if (deadline == std::numeric_limits<qint64>::max())
        return UsualBusyWaitMs;
    const qint64 left = (deadline - QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs()) / 1000000;
    return int(std::clamp<qint64>(left, 0, UsualBusyWaitMs));
}

bool SQLiteFileSaver::canWriteThroughSQLite(const QString& target)
{
    const QByteArray resolved = SQLiteResolvedPath::of(target);
    const int fd = ::open(resolved.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat about {};
    char header[20] = {};
    const bool sqlite3File = ::fstat(fd, &about) == 0 && S_ISREG(about.st_mode)
        && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header)
        && std::memcmp(header, "SQLite format 3", 16) == 0;
    ::close(fd);
    if (!sqlite3File)
        return false;
    // The names SQLite makes beside the file must fit the file system's limit: a file in
    // write-ahead-log mode needs its "-wal" and "-shm", no "-journal" (such a file is
    // never replaced while another program may hold it open and write into it).
    const bool writeAheadLog = header[18] == 2 && header[19] == 2;
    const qsizetype suffix = writeAheadLog ? qsizetype(sizeof "-wal") - 1 : qsizetype(sizeof "-journal") - 1;
    return SQLiteResolvedPath::fileName(resolved).size() + suffix <= SQLiteSideFile::NameMax;
}

bool SQLiteFileSaver::isOwnLogFoldedIn(const QString& target, const SQLiteFileFingerprint& expected,
                                       const SQLiteFileFingerprint& now)
{
    return expected.differsOnlyByFoldedLog(now) && fileDigest(SQLiteResolvedPath::of(target)) == expected.savedContent();
}

int SQLiteFileSaver::nameCount(const QString& target)
{
    struct stat about {};
    return ::stat(SQLiteResolvedPath::of(target).constData(), &about) == 0 ? int(about.st_nlink) : 0;
}

bool SQLiteFileSaver::isInWriteAheadLogMode(const QString& target)
{
    VTFileDescriptor fd(::open(SQLiteResolvedPath::of(target).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    char header[20] = {};
    return fd.isValid() && ::pread(fd.get(), header, sizeof header, 0) == ssize_t(sizeof header)
        && std::memcmp(header, "SQLite format 3", 16) == 0 && header[18] == 2 && header[19] == 2;
}

void SQLiteFileSaver::setMomentObserver(std::function<void(Moment)> observer)
{
    std::lock_guard lock(momentMutex);
    momentObserver = observer ? std::make_shared<const std::function<void(Moment)>>(std::move(observer)) : nullptr;
}

SQLiteFileSaver::Outcome SQLiteFileSaver::write(SQLiteConnection& source, const QString& target,
                                                const std::optional<SQLiteFileFingerprint>& expected, bool inPlace,
                                                SQLiteFileFingerprint* after, VTError* error)
{
    Landing landing;
    SQLiteFileFingerprint written;
    const Outcome outcome = writeOnce(source, target, expected, inPlace, &written, error, &landing);
    passing(Moment::Finished);
    // A last look, as the save ends and before anyone is told: a file put at the name since
    // the look under the lock does not hold the save.
    if (outcome == Outcome::Written && landing.known) {
        const QByteArray named = SQLiteResolvedPath::of(target);
        struct stat now {};
        const bool exists = ::stat(named.constData(), &now) == 0;
        if (!exists || quint64(now.st_dev) != landing.device || quint64(now.st_ino) != landing.number) {
            struct stat own {};
            const bool relinked = named != landing.sqlitePath && ::stat(landing.sqlitePath.constData(), &own) == 0
                                  && quint64(own.st_dev) == landing.device && quint64(own.st_ino) == landing.number;
            const Fate fate = relinked ? Fate::Relinked : exists ? Fate::Replaced : Fate::Removed;
            spdlog::warn("The name of {} no longer leads to the file just saved.", target.toStdString());
            VTError::assign(error, fateError(target, fate, landing.sqlitePath,
                                             landing.logLeft && !relinked ? Stage::DuringOtherFileAtRisk
                                                                          : Stage::RightAfter));
            return Outcome::Changed;
        }
        // Still the file written, but cut short since (its size below what its header states):
        // it no longer holds the save. (A log a reader kept beside it may still hold pages.)
        if (!landing.logLeft && !isWhole(named, landing.holesBefore)) {
            spdlog::warn("{} was cut short right after it was saved.", target.toStdString());
            VTError::assign(error, cutShortError(target, true));
            return Outcome::Changed;
        }
    }
    if (after && (outcome == Outcome::Written || (outcome == Outcome::Failed && written.exists())))
        *after = written;
    return outcome;
}

SQLiteFileSaver::Outcome SQLiteFileSaver::writeOnce(SQLiteConnection& source, const QString& target,
                                                    const std::optional<SQLiteFileFingerprint>& expected, bool inPlace,
                                                    SQLiteFileFingerprint* after, VTError* error, Landing* landing)
{
    const QByteArray resolved = SQLiteResolvedPath::of(target);
    // A file of several names in write-ahead-log mode has a log beside each name that a
    // program opens it by: commits in another name's log are beyond what this save can
    // see, and that log, folded in later, would write over what this save wrote.
    if (inPlace && expected && nameCount(target) > 1 && isInWriteAheadLogMode(target)) {
        spdlog::warn("Not saving {} in place: it has {} names and is in write-ahead-log mode.", target.toStdString(),
                     nameCount(target));
        VTError::assign(error, severalNamesError(target));
        return Outcome::Failed;
    }
    removeLeftovers(QFile::decodeName(resolved));
    // No descriptor of this process is open on the target while SQLite is not on it:
    // this look reads the header with one of its own.
    std::optional<SQLiteFileFingerprint> expectedNow = expected;
    if (expected) {
        const SQLiteFileFingerprint now = SQLiteFileFingerprint::of(target);
        if (!expected->admits(now, false)) {
            // The log of the last save, folded in by the program whose read kept it, is no
            // change of another program's: the pages are the save's own.
            if (isOwnLogFoldedIn(target, *expected, now)) {
                spdlog::info("The log of {} was folded in since the last save; the pages are the save's own.",
                             target.toStdString());
                expectedNow = now;
            } else {
                spdlog::warn("Not saving {}: it changed since it was last read ({}).", target.toStdString(),
                             now.differencesFrom(*expected).toStdString());
                VTError::assign(error, changedError(target));
                return Outcome::Changed;
            }
        }
    }
    // Every road writes something beside the file or into it before its first page (a
    // journal, a log, a new file): a file this process may not write is refused first.
    if (const std::optional<VTError> refusal = SQLiteSaveGuard::refusalToWrite(target)) {
        VTError::assign(error, *refusal);
        return Outcome::Failed;
    }
    passing(Moment::Started);
    SQLiteFileFingerprint written;
    if (inPlace && canWriteThroughSQLite(target)) {
        bool unsound = false;
        const Outcome outcome = writeThroughSQLite(source, target, expectedNow, &written, error, &unsound, landing);
        // A file the user chose to replace with the document that SQLite cannot write
        // into (malformed, cut short) is replaced whole.
        if (!(outcome == Outcome::Failed && unsound && !expectedNow)) {
            if ((outcome == Outcome::Written || (outcome == Outcome::Failed && written.exists())) && after)
                *after = written;
            return outcome;
        }
        spdlog::warn("{} is replaced with a copy: SQLite cannot write into it ({}).", target.toStdString(),
                     error ? error->localizedDescription().toStdString() : std::string());
    }
    bool changed = false;
    const bool replacedFile = replace(source.databasePath(), target, error, nullptr, nullptr, [&](int newFile) {
        passing(Moment::PagesWritten);
        if (expectedNow && !expectedNow->admits(SQLiteFileFingerprint::of(target), false)) {
            changed = true;
            return false;
        }
        // What is about to be renamed over the target, before anyone else can open it.
        written = SQLiteFileFingerprint::ofNewFile(newFile);
        struct stat made {};
        if (::fstat(newFile, &made) == 0)
            *landing = Landing{true, quint64(made.st_dev), quint64(made.st_ino), resolved, false, -1};
        return true;
    });
    if (changed) {
        VTError::assign(error, changedError(target));
        return Outcome::Changed;
    }
    if (!replacedFile) {
        // Another program's file met at the rename is a change, like one met before it.
        const bool met = error && error->isSet() && error->domain() == ErrorDomain
                         && (error->code() == NotReachedCode || error->code() == 28);
        return met ? Outcome::Changed : Outcome::Failed;
    }
    passing(Moment::Committed);
    if (after)
        *after = written;
    return Outcome::Written;
}

SQLiteFileSaver::Outcome SQLiteFileSaver::writeThroughSQLite(SQLiteConnection& source, const QString& target,
                                                             const std::optional<SQLiteFileFingerprint>& expected,
                                                             SQLiteFileFingerprint* after, VTError* error,
                                                             bool* unsound, Landing* landing)
{
    // SQLite follows a link itself and keeps its journal beside the file linked to.
    auto destination = SQLiteConnection::databaseWithPath(QFileInfo(target).absoluteFilePath());
    if (!destination->openExisting()) {
        const qint64 primary = destination->lastError().code() & 0xff;
        *unsound = primary == SQLiteConnection::ResultCorrupt || primary == SQLiteConnection::ResultNotADatabase;
        if (expected && !expected->admits(SQLiteFileFingerprint::of(target), false)) {
            VTError::assign(error, changedError(target));
            return Outcome::Changed;
        }
        failSave(error, 24, vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(),
                                     destination->lastError().localizedDescription()));
        return Outcome::Failed;
    }
    // The file as SQLite named it when it opened it: the one its journal and log lie beside.
    const QByteArray sqlitePath = destination->mainFilePath();
    limitBusyWait(*destination);
    // Moves on whenever another connection commits (this one's own commits do not move it).
    const std::optional<qint64> versionBefore = dataVersion(*destination);
    // A file another program keeps from being read is busy now: one wait for it per try.
    if (!versionBefore && SQLiteConnection::isBusyError(destination->lastError())) {
        const VTError refusal = destination->lastError();
        destination->close();
        failSave(error, FileBusyCode,
                 vtFormat("The document “%@” was not saved yet: another program is using the file. %@",
                          QFileInfo(target).fileName(), refusal.localizedDescription()));
        return Outcome::Busy;
    }
    bool declined = false;
    bool busy = false;
    VTError writeError;
    // Why a check refused the write: what the user is told.
    std::optional<VTError> refusal;
    // What the file held when it was locked for the write, to know it again after a failure.
    std::optional<QByteArray> headerBefore;
    qint64 holesBefore = -1;
    bool lockedOnce = false;
    // The file SQLite holds open, as found under the lock.
    struct stat held {};
    bool heldKnown = false;
    // Under SQLite's write lock nobody else can write: the state seen now is the one written
    // over. It must be the file the name leads to, and the state the document expects. The
    // header comes through SQLite's descriptor (closing one of ours would drop SQLite's
    // locks).
    // A file that turned read-only since it was looked at (or that SQLite could open for
    // reading only) is refused before anything of the save is written beside it.
    // So is a file in write-ahead-log mode that was given another name since it was looked
    // at: that name's log is beyond what this save can see.
    std::optional<VTError> refusedToWrite;
    const auto beforeWriting = [&](const QByteArray& header, const SQLiteDatabaseFile& file) {
        if (!std::exchange(lockedOnce, true))
            passing(Moment::Locked);
        if ((refusedToWrite = SQLiteSaveGuard::refusalToWrite(target, file)))
            return false;
        heldKnown = file.status(&held);
        if (expected && heldKnown && held.st_nlink > 1 && statesLog(header)) {
            refusedToWrite = severalNamesError(target);
            return false;
        }
        const Fate fate = fateOf(target, sqlitePath, heldKnown ? &held : nullptr);
        if (fate != Fate::Same) {
            refusal = fateError(target, fate, sqlitePath, Stage::Before);
            return false;
        }
        if (expected && !expected->admits(SQLiteFileFingerprint::of(target, header), true)) {
            refusal = changedError(target);
            return false;
        }
        headerBefore = header;
        if (!file.holeBytes(&holesBefore))
            holesBefore = -1;
        return true;
    };
    // Every page written, nothing committed: the name must still lead to the file, and the
    // file hold what was written (another program may have cut it short meanwhile).
    const auto beforeCommitting = [&](const QByteArray& header, const SQLiteDatabaseFile& file) {
        passing(Moment::PagesWritten);
        const Fate fate = fateOf(target, sqlitePath, file);
        if (fate != Fate::Same) {
            refusal = fateError(target, fate, sqlitePath, Stage::During);
            return false;
        }
        if (!holdsWritten(file, header, holesBefore)) {
            refusal = cutShortError(target, false);
            return false;
        }
        return true;
    };
    // Committed, the lock still held: the same once more.
    std::optional<VTError> notReached;
    const auto afterWriting = [&](const QByteArray& header, const SQLiteDatabaseFile& file) {
        passing(Moment::Committed);
        const Fate fate = fateOf(target, sqlitePath, file);
        if (fate != Fate::Same)
            notReached = fateError(target, fate, sqlitePath, Stage::After);
        else if (!holdsWritten(file, header, holesBefore))
            notReached = cutShortError(target, true);
        else
            *after = SQLiteFileFingerprint::of(target, header);
    };
    // Only the pages that differ where the two files allow it; else every page, through
    // SQLite's online backup.
    bool written = false;
    bool backedUp = false;
    // A log the save left beside the name, not folded in yet.
    bool logLeft = false;
    SQLitePageWriter::Checks checks;
    checks.beforeWriting = beforeWriting;
    checks.journalCounts = [] { passing(Moment::JournalCounts); };
    checks.beforeCommitting = beforeCommitting;
    checks.afterWriting = afterWriting;
    const SQLitePageWriter::Outcome pageOutcome = SQLitePageWriter::write(source, *destination, checks, &writeError);
    switch (pageOutcome) {
    case SQLitePageWriter::Outcome::Written:
        written = true;
        break;
    case SQLitePageWriter::Outcome::Declined:
        declined = true;
        break;
    case SQLitePageWriter::Outcome::Busy:
        busy = true;
        break;
    case SQLitePageWriter::Outcome::Failed:
        break;
    case SQLitePageWriter::Outcome::Replaced:
    case SQLitePageWriter::Outcome::ReplacedJournalMayBeUsed: {
        // The name led elsewhere while the journal counted: what was written went into a
        // file no name reaches, and the journal is gone from beside the name (SQLite must
        // not look at that name again from here).
        const bool atRisk = pageOutcome == SQLitePageWriter::Outcome::ReplacedJournalMayBeUsed;
        Fate fate = Fate::Replaced;
        VTError fileError;
        SQLiteDatabaseFile::with(*destination, [&](SQLiteDatabaseFile& file) {
            fate = fateOf(target, sqlitePath, file);
            return true;
        }, &fileError);
        if (fate == Fate::Same || fate == Fate::Relinked || atRisk)
            fate = Fate::Replaced;
        destination->close();
        spdlog::warn("The save of {} went into a file that another program replaced or removed meanwhile.",
                     target.toStdString());
        *after = {};
        VTError::assign(error, fateError(target, fate, sqlitePath, atRisk ? Stage::DuringOtherFileAtRisk : Stage::During));
        return Outcome::Changed;
    }
    case SQLitePageWriter::Outcome::NotApplicable:
        backedUp = true;
        written = source.backupInto(
            *destination,
            [&](const QByteArray& header) {
                bool accepted = false;
                VTError fileError;
                SQLiteDatabaseFile::with(*destination, [&](SQLiteDatabaseFile& file) {
                    accepted = beforeWriting(header, file);
                    return true;
                }, &fileError);
                return accepted;
            },
            &declined, &writeError,
            [&] {
                // Every page but the last is in the transaction, which no other program sees
                // yet: a file that took the name meanwhile is left as it was.
                passing(Moment::PagesWritten);
                bool holds = false;
                VTError fileError;
                SQLiteDatabaseFile::with(*destination, [&](SQLiteDatabaseFile& file) {
                    const Fate fate = fateOf(target, sqlitePath, file);
                    holds = fate == Fate::Same;
                    // SQLite's own journal is not guarded: where one lies beside the name,
                    // the file put there may be rolled back with it.
                    struct stat journal {};
                    const bool journalBeside = ::lstat((sqlitePath + "-journal").constData(), &journal) == 0;
                    if (!holds)
                        refusal = fateError(target, fate, sqlitePath,
                                            journalBeside ? Stage::DuringOtherFileAtRisk : Stage::DuringNotLookedAt);
                    return true;
                }, &fileError);
                return holds;
            });
        busy = !written && !declined && SQLiteConnection::isBusyError(writeError);
        break;
    }
    // The disk's failure while a log was folded in.
    VTError foldFailure;
    if (written && backedUp) {
        // SQLite's backup committed and let its lock go. A log is folded in at once: until
        // then it lies beside the name, which another program may give to another file.
        passing(Moment::Committed);
        bool folded = foldLog(*destination, target, &foldFailure);
        // SQLite's backup keeps a file in write-ahead-log mode in it: one the user turned
        // back to a rollback journal in the document goes back to one now.
        if (folded && keepsRollbackJournal(source) && destination->journalMode() == QLatin1String("wal")) {
            if (!destination->executeUpdate(QStringLiteral("PRAGMA journal_mode = DELETE")))
                spdlog::info("{} stays in write-ahead-log mode: {}", target.toStdString(),
                             destination->lastError().localizedDescription().toStdString());
            folded = foldLog(*destination, target, &foldFailure);
        }
        // The disk failed while the log was folded in: the save is committed in the log
        // (flushed with its commit), where every reader finds it. The log stays as it is,
        // and the state kept is the file's with it: this connection's closing must not try
        // the fold again behind that state, which would leave the next save a file changed
        // since (or a file half folded in).
        if (foldFailure.isSet())
            destination->setCheckpointsOnClose(false);
        logLeft = !folded;
        Fate fate = Fate::Same;
        bool whole = true;
        int links = 1;
        const bool logMode = destination->journalMode() == QLatin1String("wal");
        *after = stateUnderLock(*destination, target, sqlitePath, versionBefore, &fate, std::nullopt, folded, &whole,
                                holesBefore, folded ? databaseDigest(source) : QByteArray(), &links);
        if (fate == Fate::Same && expected && logMode && links > 1) {
            // A name given to the file while the save held it: its log is another's.
            notReached = namedDuringSaveError(target);
        } else if (fate != Fate::Same) {
            // The log and its index lie beside the name: they are the other file's now, and
            // this connection's closing must neither fold them in nor remove them.
            if (fate != Fate::Relinked)
                destination->setCheckpointsOnClose(false);
            notReached = fateError(target, fate, sqlitePath,
                                   fate == Fate::Relinked ? Stage::After : Stage::DuringOtherFileAtRisk);
        } else if (!whole) {
            notReached = cutShortError(target, true);
        } else if (!folded && after->exists()) {
            // The log stays until another program's read ends, which folds it in: the pages
            // written tell that fold from a commit of that program's.
            after->setSavedContent(databaseDigest(source));
        }
    }
    // A save that began to write and failed (a full disk, a file or folder made unwritable)
    // was rolled back: the file holds what it held, but its time moved. That is the state
    // the next save expects, when nobody else wrote meanwhile. Where it cannot be rolled
    // back and looked at now, its journal is left hot, and the state before the save is
    // what the next save expects once SQLite has rolled it back under its lock.
    if (!written && !declined && !busy && expected && headerBefore) {
        Fate fate = Fate::Same;
        const SQLiteFileFingerprint left =
            stateUnderLock(*destination, target, sqlitePath, versionBefore, &fate, headerBefore);
        const bool rollbackMode = headerBefore->size() >= 20 && headerBefore->at(18) == 1 && headerBefore->at(19) == 1;
        if (left.exists() && fate == Fate::Same) {
            *after = left;
        } else if (fate == Fate::Same && rollbackMode) {
            *after = *expected;
            after->setLeftByFailedSave(true);
        }
    }
    destination->close();
    // SQLite refuses a file it opened for reading only as soon as it would lock it for
    // writing: the user is told what the file is, rather than SQLite's words.
    if (!written && !refusedToWrite && (writeError.code() & 0xff) == ResultReadOnly)
        refusedToWrite = SQLiteSaveGuard::refusalToWrite(target);
    if (refusedToWrite) {
        VTError::assign(error, *refusedToWrite);
        return Outcome::Failed;
    }
    if (declined) {
        VTError::assign(error, refusal ? *refusal : changedError(target));
        return Outcome::Changed;
    }
    // Nothing was written, and the file is not as the document left it: another program
    // changed it (one that cut it short leaves what SQLite calls a malformed file). That
    // is what the user is told, rather than SQLite's complaint about what it found.
    const qint64 primary = writeError.code() & 0xff;
    const bool malformed = primary == SQLiteConnection::ResultCorrupt || primary == SQLiteConnection::ResultNotADatabase;
    if (!written && !busy && !headerBefore) {
        *unsound = malformed;
        if (expected && !expected->admits(SQLiteFileFingerprint::of(target), false)) {
            spdlog::warn("Not saving {}: it changed since it was last read ({}).", target.toStdString(),
                         writeError.localizedDescription().toStdString());
            VTError::assign(error, changedError(target));
            return Outcome::Changed;
        }
    }
    if (written && notReached) {
        spdlog::warn("The save of {} did not reach the file its name leads to: {}", target.toStdString(),
                     notReached->localizedDescription().toStdString());
        *after = {};
        VTError::assign(error, *notReached);
        return Outcome::Changed;
    }
    if (written) {
        if (heldKnown)
            *landing = Landing{true, quint64(held.st_dev), quint64(held.st_ino), sqlitePath, logLeft, holesBefore};
        return Outcome::Written;
    }
    failSave(error, busy ? FileBusyCode : 24,
             vtFormat(busy ? "The document “%@” was not saved yet: another program is using the file. %@"
                           : "The document “%@” could not be saved: %@",
                      QFileInfo(target).fileName(), writeError.localizedDescription()));
    return busy ? Outcome::Busy : Outcome::Failed;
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
    VTFileDescriptor journal(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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
    const QByteArray file = SQLiteResolvedPath::of(target);
    const QByteArray journal = file + "-journal";
    if (!isUnusedJournal(journal))
        return false;
    // Opened by the name given: SQLite follows the link itself, and a name that is no text
    // reaches it only through its alias.
    SQLiteConnection database(QFileInfo(target).absoluteFilePath());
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
                              int* replaced, const std::function<bool(int newFile)>& beforeReplacing)
{
    if (written)
        *written = -1;
    if (replaced)
        *replaced = -1;
    // A link is followed: its file is the one replaced, the link stays.
    const QByteArray resolvedBytes = SQLiteResolvedPath::of(target);
    const QString resolved = QFile::decodeName(resolvedBytes);
    const QByteArray folderPath = SQLiteResolvedPath::folder(resolvedBytes);
    const QByteArray targetName = SQLiteResolvedPath::fileName(resolvedBytes);

    struct stat existing {};
    const bool replacing = ::stat(resolvedBytes.constData(), &existing) == 0;
    if (replacing) {
        if (const std::optional<VTError> refusal = SQLiteSaveGuard::refusalToWrite(target)) {
            VTError::assign(error, *refusal);
            return false;
        }
    }

    const QString prefix = leftoverPrefix(resolved);
    VTFileDescriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.isValid())
        return failSave(error, 23, vtFormat("The file “%@” could not be read: %@", QFileInfo(source).fileName(),
                                        VTFileCopier::posixError(errno, QString()).localizedDescription()));
    VTFileDescriptor folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    VTFileDescriptor held(replacing ? ::open(resolvedBytes.constData(),
                                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)
                              : -1);
    if (::fchmod(file.fd.get(), mode) != 0 || ::fsync(file.fd.get()) != 0) {
        code = errno;
        discard();
        return failSave(error, 24, savingError(target, code));
    }
    if (beforeReplacing && !beforeReplacing(file.fd.get())) {
        discard();
        return failSave(error, 28, vtFormat("The document “%@” was not saved: the file was changed by another program.",
                                            QFileInfo(target).fileName()));
    }
    if (!nameNewFile(folder.get(), prefix, &file, &code)) {
        discard();
        return failSave(error, 24, savingError(target, code));
    }
    // The file looked at last is the one replaced, or none: the new file is exchanged with
    // what the name holds, and what came out is looked at. Another program's file, put
    // there since, goes back in its place.
    bool exchanged = false;
    struct stat before {};
    const bool heldKnown = held.isValid() && ::fstat(held.get(), &before) == 0;
    int renamed = ::renameat2(folder.get(), file.name.constData(), folder.get(), targetName.constData(),
                              heldKnown ? RENAME_EXCHANGE : replacing ? 0U : RENAME_NOREPLACE);
    if (renamed == 0) {
        exchanged = heldKnown;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system that knows neither: the plain rename.
        renamed = ::renameat(folder.get(), file.name.constData(), folder.get(), targetName.constData());
    } else if (errno == EEXIST || (heldKnown && errno == ENOENT)) {
        // A file came to the name where none was, or the file went: nothing is replaced.
        discard();
        return failSave(error, 28, vtFormat("The document “%@” was not saved: the file was changed by another program "
                                            "while it was being saved.",
                                            QFileInfo(target).fileName()));
    }
    if (renamed != 0) {
        code = errno;
        discard();
        return failSave(error, 24, savingError(target, code));
    }
    if (exchanged) {
        struct stat out {};
        const bool ours = ::fstatat(folder.get(), file.name.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0
                          && out.st_dev == before.st_dev && out.st_ino == before.st_ino;
        if (!ours) {
            spdlog::warn("Another program put a file at {} just before the save's rename.", target.toStdString());
            if (::renameat2(folder.get(), file.name.constData(), folder.get(), targetName.constData(),
                            RENAME_EXCHANGE)
                == 0) {
                discard();
                return failSave(error, SQLiteFileSaver::NotReachedCode,
                                vtFormat("The document “%@” was not saved: another program put a file in its place "
                                         "just as it was being saved. That file was put back where it was.",
                                         QFileInfo(target).fileName()));
            }
            code = errno;
            // The other program's file stays beside, under a name no clean-up of leftovers
            // takes, and the user is told which.
            QByteArray kept = file.name;
            for (int attempt = 0; attempt < 100; ++attempt) {
                const QByteArray name = SQLiteSideFile::randomName(QStringLiteral(".tabulo-kept-"));
                if (::renameat2(folder.get(), file.name.constData(), folder.get(), name.constData(), RENAME_NOREPLACE)
                    == 0) {
                    kept = name;
                    break;
                }
                if (errno != EEXIST)
                    break;
            }
            ::flock(file.fd.get(), LOCK_UN);
            file.fd.reset();
            return failSave(error, SQLiteFileSaver::NotReachedCode,
                            vtFormat("The document “%@” was saved over a file another program put in its place "
                                     "just as it was being saved. That file could not be put back (%@): it is "
                                     "now named “%@” in the same folder.",
                                     QFileInfo(target).fileName(),
                                     VTFileCopier::posixError(code, QString()).localizedDescription(),
                                     QFile::decodeName(kept)));
        }
        // The file replaced lies under the save's name now: it goes (its blocks with `held`).
        if (::unlinkat(folder.get(), file.name.constData(), 0) != 0)
            spdlog::warn("The replaced file of {} could not be removed: {}", target.toStdString(), errno);
    }
    // The companions beside the target belonged to the file just replaced: they go at
    // once, before another program that opens the new file could take them for its own
    // (SQLite would read a log left there into it).
    VTError companionsError;
    const bool companionsRemoved = removeCompanions(target, &companionsError);
    // The rename lasts only once the folder is on disk. The file is already replaced: a
    // failure here is no reason to report the save as failed.
    if (::fsync(folder.get()) != 0)
        spdlog::warn("The folder of {} could not be flushed: {}", target.toStdString(), errno);
    // The saved file is no leftover any more: its lock goes, and the caller may read it.
    ::flock(file.fd.get(), LOCK_UN);
    if (!companionsRemoved) {
        VTError::assign(error, companionsError);
        return false;
    }
    if (written)
        *written = ::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, 0);
    file.fd.reset();
    if (replaced && held.isValid())
        *replaced = ::fcntl(held.get(), F_DUPFD_CLOEXEC, 0);
    return true;
}

bool SQLiteFileSaver::removeCompanions(const QString& path, VTError* error)
{
    const QByteArray resolved = SQLiteResolvedPath::of(path);
    for (const QString& suffix : SQLiteResolvedPath::companionSuffixes()) {
        const QByteArray companion = resolved + QFile::encodeName(suffix);
        // A name too long for a companion has none.
        if (::unlink(companion.constData()) != 0 && errno != ENOENT && errno != ENAMETOOLONG)
            return failSave(error, 26, vtFormat("The old file “%@” could not be removed.",
                                                QFile::decodeName(SQLiteResolvedPath::fileName(companion))));
    }
    return true;
}
