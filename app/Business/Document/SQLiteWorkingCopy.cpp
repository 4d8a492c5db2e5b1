#include "SQLiteWorkingCopy.h"

#include "SQLiteConnection.h"
#include "SQLiteResolvedPath.h"
#include "SQLiteResultCursor.h"
#include "SQLiteWorkingFolder.h"
#include "VTAssert.h"
#include "VTFileCopier.h"
#include "VTFileDescriptor.h"
#include "VTFormat.h"

#include <QFile>
#include <QFileInfo>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(VTError* error, qint64 code, const QString& message)
{
    VTError::assign(error, VTError(SQLiteWorkingCopy::ErrorDomain, code, message));
    return false;
}

// What SQLite's refusal of the copy of `source` means to the user: the file named, and
// what is wrong with it in words rather than SQLite's terse "file is not a database".
VTError unreadable(const QString& source, const VTError& sqliteError)
{
    const QString name = QFileInfo(source).fileName();
    if (sqliteError.code() == SQLiteConnection::ResultNotADatabase)
        return VTError(SQLiteWorkingCopy::ErrorDomain, 14,
                       vtFormat("The file “%@” is not an SQLite database: its contents are of another kind, or encrypted.",
                                name));
    QString reason = sqliteError.localizedDescription().trimmed();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    if (reason.isEmpty())
        reason = QStringLiteral("SQLite gave no reason");
    return VTError(SQLiteWorkingCopy::ErrorDomain, 14,
                   vtFormat("The file “%@” could not be opened as an SQLite database: %@.", name, reason));
}

// Copies `source` to `target` (replacing it) as a private file.
bool copyPrivately(const QString& source, const QString& target, VTError* error)
{
    VTError copyError;
    if (VTFileCopier::copyFile(source, target, 0600, &copyError))
        return true;
    const QString name = QFileInfo(source).fileName();
    const QString kind = copyError.userInfo().value(QStringLiteral("kind")).toString();
    if (!kind.isEmpty())
        return fail(error, 13, vtFormat("“%@” is not a regular file: it is %@.", name, kind));
    const QString reason = VTFileCopier::posixError(int(copyError.code()), QString()).localizedDescription();
    if (copyError.userInfo().value(QStringLiteral("path")).toString() == source)
        return fail(error, 10, vtFormat("The file “%@” could not be read: %@", name, reason));
    return fail(error, 10, vtFormat("The file “%@” could not be copied: %@", name, reason));
}

// Ends a claim on the connection's statement flag on every way out.
class ConnectionClaim
{
public:
    explicit ConnectionClaim(SQLiteConnection& connection) : m_connection(connection) {}
    ~ConnectionClaim() { m_connection.setIsExecutingStatement(false); }
    ConnectionClaim(const ConnectionClaim&) = delete;
    ConnectionClaim& operator=(const ConnectionClaim&) = delete;

private:
    SQLiteConnection& m_connection;
};

// Guards the copies prefetched at launch.
std::mutex& prefetchMutex()
{
    static std::mutex mutex;
    return mutex;
}

void logCopy(const QString& source, const QString& target)
{
    spdlog::info("Temp database is: {}", target.toStdString());
    spdlog::info("Want to copy from source: {} to dest: {}", source.toStdString(), target.toStdString());
}

const QString HotJournalSuffix = QStringLiteral("-journal");

const QString BusyMessage = QStringLiteral("The database is busy. Save again when the running statement has finished.");

} // namespace

SQLiteWorkingCopy::SQLiteWorkingCopy() : m_versions(std::make_shared<SQLiteVersionStore>()) {}

SQLiteWorkingCopy::~SQLiteWorkingCopy() = default;

bool SQLiteWorkingCopy::isRegularFile(const QString& path)
{
    struct stat about {};
    return ::stat(QFile::encodeName(path).constData(), &about) == 0 && S_ISREG(about.st_mode);
}

bool SQLiteWorkingCopy::checkIsRegularFile(const QString& path, VTError* error)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QString name = QFileInfo(path).fileName();
    struct stat about {};
    if (::stat(encoded.constData(), &about) != 0) {
        const int code = errno;
        struct stat link {};
        if (code == ENOENT && ::lstat(encoded.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return fail(error, 12, vtFormat("The file “%@” could not be found: it is a link to “%@”, which does not exist.",
                                            name, QFileInfo(path).symLinkTarget()));
        if (code == ENOENT || code == ENOTDIR)
            return fail(error, 12, vtFormat("The file “%@” could not be found.", name));
        return fail(error, 12, vtFormat("The file “%@” could not be opened: %@", name,
                                        VTFileCopier::posixError(code, QString()).localizedDescription()));
    }
    if (S_ISDIR(about.st_mode))
        return fail(error, 13, vtFormat("“%@” is a folder, not a database file.", name));
    if (!S_ISREG(about.st_mode))
        return fail(error, 13, vtFormat("“%@” is not a regular file: it is %@.", name, VTFileCopier::kindOfFile(about.st_mode)));
    return true;
}

void SQLiteWorkingCopy::removeFiles(const QString& path)
{
    QFile::remove(path);
    for (const QString& suffix : SQLiteResolvedPath::companionSuffixes())
        QFile::remove(path + suffix);
    QFile::remove(path + HotJournalSuffix);
}

void SQLiteWorkingCopy::prepareConnection(SQLiteConnection& connection)
{
    VTError error;
    // A working copy outlives no crash of the system (the next start removes the folder of a
    // program that has ended), so its writes need not wait for the disk. Waiting would cost
    // most at the first commit after opening: the whole copy, just written, goes to disk.
    if (connection.isOpen() && !connection.executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")))
        spdlog::warn("The working copy writes synchronously: {}", connection.lastError().localizedDescription().toStdString());
    if (connection.isOpen() && !connection.registerCSVFileModule(&error))
        spdlog::error("The CSVFILE module could not be registered: {}", error.localizedDescription().toStdString());
}

bool SQLiteWorkingCopy::needsWritableFolder(const QString& path)
{
    // SQLite keeps its log beside the file a link leads to.
    const QByteArray resolved = SQLiteResolvedPath::of(path);
    const QFileInfo folder(QFile::decodeName(SQLiteResolvedPath::folder(resolved)));
    spdlog::info("requiresAccessToParentFolder - checking access for {}", folder.absoluteFilePath().toStdString());
    if (folder.isReadable() && folder.isWritable()) {
        spdlog::info("requiresAccessToParentFolder - We have access to {}", folder.absoluteFilePath().toStdString());
        return false;
    }
    struct stat log {};
    if (::stat((resolved + "-wal").constData(), &log) == 0 && S_ISREG(log.st_mode))
        return true;
    auto probe = SQLiteConnection::databaseWithPath(path);
    if (!probe->open())
        return false;
    auto cursor = probe->executeQuery(QStringLiteral("PRAGMA journal_mode"));
    if (!cursor) {
        spdlog::info("Unable to request journal mode. Going to request additional access.");
        return true;
    }
    while (cursor->next()) {
        if (cursor->value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
            spdlog::info("Journal mode is wal. Requesting access to parent folder.");
            return true;
        }
    }
    return false;
}

bool SQLiteWorkingCopy::looksLikeAccess(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(32);
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

SQLiteWorkingCopy::Copy SQLiteWorkingCopy::create(VTError* error)
{
    auto database = SQLiteConnection::databaseWithPath(SQLiteWorkingFolder::newDatabasePath());
    if (!database->openObserved()) {
        VTError::assign(error, database->lastError());
        return {};
    }
    QFile::setPermissions(database->databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    prepareConnection(*database);
    return Copy{database, database->databasePath(), {}, false};
}

SQLiteWorkingCopy::Copy SQLiteWorkingCopy::open(const QString& source, VTError* error)
{
    // The main file must copy; a working copy that is not the user's data must never be
    // opened in its place (a later save would overwrite the file with it). The copy itself
    // refuses a file that turned into something else meanwhile.
    if (!checkIsRegularFile(source, error))
        return {};
    const QString target = SQLiteWorkingFolder::newDatabasePath();
    logCopy(source, target);
    SQLiteFileFingerprint fingerprint;
    if (!copyFiles(source, target, error, &fingerprint))
        return {};
    Copy copy = openCopy(source, target, error);
    copy.fingerprint = fingerprint;
    copy.fromUserFile = true;
    return copy;
}

bool SQLiteWorkingCopy::startOpening(const QString& source, Pending* pending, VTError* error)
{
    VT_ASSERT(pending && !pending->isActive(), "A pending copy is started once.");
    if (!checkIsRegularFile(source, error))
        return false;
    {
        std::lock_guard lock(prefetchMutex());
        std::vector<std::unique_ptr<Pending>>& prefetched = prefetchedCopies();
        const auto found = std::find_if(prefetched.begin(), prefetched.end(),
                                        [&source](const auto& copy) { return copy->m_source == source; });
        if (found != prefetched.end()) {
            pending->takeOver(**found);
            prefetched.erase(found);
            spdlog::info("Temp database is: {}, copied from {} since the launch", pending->m_target.toStdString(),
                         source.toStdString());
            return true;
        }
    }
    startCopy(source, pending);
    logCopy(source, pending->m_target);
    return true;
}

void SQLiteWorkingCopy::prefetch(const QString& source)
{
    // Looked at through one descriptor that cannot wait: a path that turns into a named
    // pipe meanwhile is passed over, never read.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat about {};
    char header[16] = {};
    const bool sqlite3File = ::fstat(fd, &about) == 0 && S_ISREG(about.st_mode)
        && ::read(fd, header, sizeof header) == ssize_t(sizeof header)
        && std::memcmp(header, "SQLite format 3", sizeof header) == 0;
    ::close(fd);
    if (!sqlite3File)
        return;
    auto pending = std::make_unique<Pending>();
    startCopy(source, pending.get());
    std::lock_guard lock(prefetchMutex());
    prefetchedCopies().push_back(std::move(pending));
}

void SQLiteWorkingCopy::discardPrefetched()
{
    std::vector<std::unique_ptr<Pending>> discarded;
    {
        std::lock_guard lock(prefetchMutex());
        discarded.swap(prefetchedCopies());
    }
}

std::vector<std::unique_ptr<SQLiteWorkingCopy::Pending>>& SQLiteWorkingCopy::prefetchedCopies()
{
    // The working folder is made first, so that it goes last at exit: the copies still
    // here are waited for before it is removed.
    static const QString folder = SQLiteWorkingFolder::path();
    static std::vector<std::unique_ptr<Pending>> copies;
    return copies;
}

void SQLiteWorkingCopy::startCopy(const QString& source, Pending* pending)
{
    pending->m_source = source;
    pending->m_target = SQLiteWorkingFolder::newDatabasePath();
    const auto copy = [source, target = pending->m_target] {
        Pending::Opened opened;
        SQLiteFileFingerprint fingerprint;
        if (copyFiles(source, target, &opened.failure, &fingerprint))
            opened.copy = openCopy(source, target, &opened.failure);
        opened.copy.fingerprint = fingerprint;
        opened.copy.fromUserFile = true;
        return opened;
    };
    try {
        pending->m_copied = std::async(std::launch::async, copy);
    } catch (const std::system_error& failure) {
        spdlog::info("Copying here, when finished: no thread: {}", failure.what());
        pending->m_copied = std::async(std::launch::deferred, copy);
    }
}

void SQLiteWorkingCopy::Pending::takeOver(Pending& other)
{
    m_source = std::move(other.m_source);
    m_target = std::move(other.m_target);
    m_copied = std::move(other.m_copied);
}

SQLiteWorkingCopy::Pending::~Pending()
{
    if (!isActive())
        return;
    // A copy that failed left no file; one that opened is closed and goes.
    const Opened opened = m_copied.get();
    if (opened.failure.isSet())
        return;
    if (opened.copy.database)
        opened.copy.database->close();
    removeFiles(m_target);
}

SQLiteWorkingCopy::Copy SQLiteWorkingCopy::Pending::finish(VTError* error)
{
    VT_ASSERT(isActive(), "Only a started copy can be finished.");
    Opened opened = m_copied.get();
    if (opened.failure.isSet()) {
        VTError::assign(error, opened.failure);
        return {};
    }
    return std::move(opened.copy);
}

namespace {

// How long opening waits for a writer in the middle of its commit.
constexpr int OpeningBusyTimeoutMs = 10000;

enum class LockedCopy
{
    Copied,
    Failed,
    // The file was replaced between the look and the lock: look again.
    Again,
    // SQLite could not lock the file: the bytes are copied as they lie.
    NotLockable,
};

VTError busyError(const QString& source)
{
    return VTError(SQLiteWorkingCopy::ErrorDomain, 15,
                   vtFormat("The file “%@” could not be read: another program has been writing it for too long. "
                            "Try again once it is done.",
                            QFileInfo(source).fileName()));
}

bool sameFile(int fd, const QByteArray& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

QByteArray headerOf(int fd)
{
    QByteArray header(100, '\0');
    return ::pread(fd, header.data(), size_t(header.size()), 0) == ssize_t(header.size()) ? header : QByteArray();
}

// A connection on the user's file that waits for a writer's commit as long as opening does.
// Its closing leaves a log and its index as they are: the state copied is the state the
// fingerprint holds, and the file is another program's.
std::shared_ptr<SQLiteConnection> connectionOn(const QString& source)
{
    auto database = SQLiteConnection::databaseWithPath(QFileInfo(source).absoluteFilePath());
    if (!database->openExisting() && !database->openReadOnly())
        return nullptr;
    database->setCheckpointsOnClose(false);
    database->executeUpdate(QStringLiteral("PRAGMA busy_timeout = %1").arg(OpeningBusyTimeoutMs));
    return database;
}

// Starts a read transaction (SQLite's SHARED lock in rollback-journal mode, a snapshot in
// write-ahead-log mode); a journal a killed writer left is rolled back first.
bool beginRead(SQLiteConnection& database)
{
    if (!database.executeUpdate(QStringLiteral("BEGIN")))
        return false;
    auto cursor = database.executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const bool read = cursor && cursor->next();
    cursor.reset();
    if (!read)
        database.executeUpdate(QStringLiteral("ROLLBACK"));
    return read;
}

// The file's bytes under SQLite's read lock, which keeps every writer from committing
// while they are copied.
LockedCopy copyInRollbackMode(const QString& source, const QByteArray& resolved, int fd, const QString& target,
                              VTError* error, SQLiteFileFingerprint* fingerprint)
{
    const auto database = connectionOn(source);
    if (!database)
        return LockedCopy::NotLockable;
    if (!beginRead(*database)) {
        const VTError refusal = database->lastError();
        database->close();
        if (SQLiteConnection::isBusyError(refusal)) {
            VTError::assign(error, busyError(source));
            return LockedCopy::Failed;
        }
        spdlog::info("{} is copied as it lies: SQLite could not lock it ({}).", source.toStdString(),
                     refusal.localizedDescription().toStdString());
        return LockedCopy::NotLockable;
    }
    const auto end = [&database] {
        database->executeUpdate(QStringLiteral("ROLLBACK"));
        database->close();
    };
    if (!sameFile(fd, resolved)) {
        end();
        return LockedCopy::Again;
    }
    *fingerprint = SQLiteFileFingerprint::ofResolved(resolved, headerOf(fd));
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    VTError copyError;
    const bool copied = out >= 0 && VTFileCopier::copy(fd, out, &copyError);
    const int code = out < 0 ? errno : int(copyError.code());
    if (out >= 0)
        ::close(out);
    end();
    if (copied)
        return LockedCopy::Copied;
    SQLiteWorkingCopy::removeFiles(target);
    VTError::assign(error, VTError(SQLiteWorkingCopy::ErrorDomain, 10,
                                   vtFormat("The file “%@” could not be copied: %@", QFileInfo(source).fileName(),
                                            VTFileCopier::posixError(code, QString()).localizedDescription())));
    return LockedCopy::Failed;
}

// The database through SQLite's online backup, from one snapshot, while a second
// connection holds SQLite's write lock so that no writer commits meanwhile (the state
// copied is then the state looked at). Where the file cannot be locked for writing, the
// file's state before and after the backup must be the same.
LockedCopy copyInWalMode(const QString& source, const QByteArray& resolved, int fd, const QString& target,
                         VTError* error, SQLiteFileFingerprint* fingerprint)
{
    const auto reader = connectionOn(source);
    if (!reader)
        return LockedCopy::NotLockable;
    const auto guard = connectionOn(source);
    const bool locked = guard && guard->executeUpdate(QStringLiteral("BEGIN IMMEDIATE"));
    if (!locked && guard && SQLiteConnection::isBusyError(guard->lastError())) {
        guard->close();
        reader->close();
        VTError::assign(error, busyError(source));
        return LockedCopy::Failed;
    }
    const auto end = [&] {
        if (guard) {
            if (locked)
                guard->executeUpdate(QStringLiteral("ROLLBACK"));
            guard->close();
        }
        reader->close();
    };
    if (!sameFile(fd, resolved)) {
        end();
        return LockedCopy::Again;
    }
    const SQLiteFileFingerprint before = SQLiteFileFingerprint::ofResolved(resolved, headerOf(fd));
    // Made private before SQLite writes a byte into it.
    const int made = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (made >= 0)
        ::close(made);
    auto copy = SQLiteConnection::databaseWithPath(target);
    bool declined = false;
    VTError backupError;
    const bool copied = made >= 0 && copy->open() && reader->backupInto(*copy, {}, &declined, &backupError);
    copy->close();
    const bool unchanged = locked || SQLiteFileFingerprint::ofResolved(resolved, headerOf(fd)) == before;
    end();
    if (copied && unchanged) {
        *fingerprint = before;
        return LockedCopy::Copied;
    }
    SQLiteWorkingCopy::removeFiles(target);
    if (copied)
        return LockedCopy::Again;
    if (SQLiteConnection::isBusyError(backupError)) {
        VTError::assign(error, busyError(source));
        return LockedCopy::Failed;
    }
    spdlog::info("{} is copied as it lies: SQLite's backup could not read it ({}).", source.toStdString(),
                 backupError.localizedDescription().toStdString());
    return LockedCopy::NotLockable;
}

} // namespace

bool SQLiteWorkingCopy::copyFiles(const QString& source, const QString& target, VTError* error,
                                  SQLiteFileFingerprint* fingerprint)
{
    SQLiteFileSaver::removeLeftovers(source);
    const QByteArray resolved = SQLiteResolvedPath::of(source);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Opened (without waiting: a named pipe put there meanwhile is not read) before
        // SQLite locks the file, and closed only after SQLite let go of it.
        const VTFileDescriptor fd(::open(resolved.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat about {};
        const QByteArray header = fd.get() >= 0 && ::fstat(fd.get(), &about) == 0 && S_ISREG(about.st_mode)
            ? headerOf(fd.get())
            : QByteArray();
        if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
            break;
        const bool writeAheadLog = header.at(18) == 2 && header.at(19) == 2;
        SQLiteFileFingerprint copied;
        const auto copy = writeAheadLog ? copyInWalMode : copyInRollbackMode;
        const LockedCopy outcome = copy(source, resolved, fd.get(), target, error, &copied);
        if (outcome == LockedCopy::Copied) {
            if (fingerprint)
                *fingerprint = copied;
            return true;
        }
        if (outcome == LockedCopy::Failed)
            return false;
        if (outcome == LockedCopy::NotLockable)
            break;
        // Replaced (or written, where it could not be locked) again and again while it was
        // copied: no state of it could be taken whole.
        if (attempt == 4) {
            VTError::assign(error, busyError(source));
            return false;
        }
    }
    // No database SQLite can lock (or no regular file at all, which the copy refuses with
    // the reason): its bytes as they lie. A rollback journal left by a writer that was
    // killed (a "hot" journal) comes along: SQLite rolls the copy back with it when it
    // opens the copy, as it would the file.
    if (fingerprint)
        *fingerprint = SQLiteFileFingerprint::of(source);
    if (!copyPrivately(source, target, error))
        return false;
    const QString companions = QFile::decodeName(resolved);
    for (const QString& suffix : SQLiteResolvedPath::companionSuffixes() + QStringList{HotJournalSuffix}) {
        if (isRegularFile(companions + suffix) && !copyPrivately(companions + suffix, target + suffix, error)) {
            removeFiles(target);
            return false;
        }
    }
    return true;
}

SQLiteWorkingCopy::Copy SQLiteWorkingCopy::openCopy(const QString& source, const QString& target, VTError* error)
{
    auto database = SQLiteConnection::databaseWithPath(target);
    if (!database->openObserved()) {
        VTError::assign(error, unreadable(source, database->lastError()));
        removeFiles(target);
        return {};
    }
    // Reading the schema is the first real use of the file: a file that is no database
    // fails here rather than later in a view.
    auto probe = database->executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const bool readable = probe && probe->next();
    probe.reset();
    if (!readable) {
        VTError::assign(error, unreadable(source, database->lastError()));
        database->close();
        removeFiles(target);
        return {};
    }
    spdlog::info("Temp database path is: {}", target.toStdString());
    return Copy{database, target, {}, false};
}

QString SQLiteWorkingCopy::reopen(SQLiteConnection& database, const QString& source,
                                  const std::function<void(SQLiteConnection&)>& prepare, VTError* error,
                                  SQLiteFileFingerprint* fingerprint,
                                  const std::shared_ptr<SQLiteVersionStore>& versions)
{
    const Copy copy = open(source, error);
    if (!copy.database)
        return {};
    if (fingerprint)
        *fingerprint = copy.fingerprint;
    if (prepare)
        prepare(*copy.database);
    const auto discard = [&copy, error] {
        copy.database->close();
        removeFiles(copy.path);
        fail(error, 26, QStringLiteral("The database was closed while it was being reloaded."));
        return QString();
    };

    // A cursor is stepped without the statement flag, so the flag alone does not say
    // that nobody is inside the handle: the claim waits until no cursor is open either
    // (letting the cursors' owners run the statements they need to finish meanwhile).
    if (!database.claimExecutionWithNoCursorOpen())
        return discard();
    ConnectionClaim claim(database);
    const QString previous = database.databasePath();
    if (!database.replaceHandle(*copy.database))
        return discard();
    // Nothing writes either copy while the claim lasts: the versions move over first.
    if (versions && versions->isStarted())
        versions->rebase(copy.path);
    removeFiles(previous);
    return copy.path;
}

bool SQLiteWorkingCopy::checkpoint(VTError* error)
{
    if (!m_copy.database || !m_copy.database->isOpen())
        return fail(error, 20, QStringLiteral("The database is not open."));
    VTError failure;
    const bool folded = m_copy.database->checkpoint(&failure);
    spdlog::info("{}", vtFormat("Checkpoint is: %d", folded ? 0 : int(failure.code())).toStdString());
    if (!folded)
        return fail(error, 25, vtFormat("The database could not be saved because its changes could not be gathered: %@",
                                        failure.localizedDescription()));
    return true;
}

QByteArray SQLiteWorkingCopy::data(VTError* error)
{
    if (!m_copy.database || !m_copy.database->tryClaimExecution()) {
        fail(error, 22, BusyMessage);
        return {};
    }
    ConnectionClaim claim(*m_copy.database);
    if (!checkpoint(error))
        return {};
    QFile file(m_copy.path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, 23, vtFormat("The file “%@” could not be read: %@", QFileInfo(m_copy.path).fileName(), file.errorString()));
        return {};
    }
    return file.readAll();
}

void SQLiteWorkingCopy::install(const Copy& copy)
{
    m_copy = copy;
    m_fingerprint = copy.fingerprint;
    if (copy.path.isEmpty())
        return;
    // The first copy starts the versions (the file as opened, when it is the user's); a
    // later one (a revert, a restored version) takes them over from the copy before it.
    if (!m_versions->isStarted())
        m_versions->start(copy.path, copy.fromUserFile ? std::optional(QDateTime::currentDateTimeUtc()) : std::nullopt);
    else if (m_versions->workingCopyPath() != copy.path)
        m_versions->rebase(copy.path);
}

SQLiteWorkingCopy::Written SQLiteWorkingCopy::write(const std::shared_ptr<SQLiteConnection>& database,
                                                    const QString& target,
                                                    const std::optional<SQLiteFileFingerprint>& expected, bool inPlace,
                                                    const std::shared_ptr<SQLiteVersionStore>& versions)
{
    Written written;
    if (!database || !database->isOpen()) {
        fail(&written.error, 20, QStringLiteral("The database is not open."));
        return written;
    }
    // No statement may change the copy while it is written out.
    if (!database->tryClaimExecution()) {
        written.outcome = Written::Busy;
        fail(&written.error, 22, BusyMessage);
        return written;
    }
    ConnectionClaim claim(*database);
    // Half a transaction is no state of the database: it is not written.
    if (database->inTransaction()) {
        written.outcome = Written::Busy;
        fail(&written.error, 22,
             QStringLiteral("The database has a transaction in progress. Save again once it has been committed or "
                            "rolled back."));
        return written;
    }
    VTError checkpointError;
    const bool folded = database->checkpoint(&checkpointError);
    spdlog::info("{}", vtFormat("Checkpoint is: %d", folded ? 0 : int(checkpointError.code())).toStdString());
    if (!folded) {
        // A cursor still reading holds the log: a later try may fold it.
        written.outcome = Written::Busy;
        fail(&written.error, 25,
             vtFormat("The database could not be saved because its changes could not be gathered: %@",
                      checkpointError.localizedDescription()));
        return written;
    }
    switch (SQLiteFileSaver::write(*database, target, expected, inPlace, &written.fingerprint, &written.error)) {
    case SQLiteFileSaver::Outcome::Written:
        written.outcome = Written::Saved;
        break;
    case SQLiteFileSaver::Outcome::Changed:
        written.outcome = Written::Changed;
        return written;
    case SQLiteFileSaver::Outcome::Busy:
        written.outcome = Written::FileBusy;
        return written;
    case SQLiteFileSaver::Outcome::Failed:
        written.outcome = Written::Failed;
        return written;
    }
    // What was written is kept so that it can be restored later; the copy is as saved and
    // nothing writes it while the claim lasts.
    if (versions)
        versions->keep(QDateTime::currentDateTimeUtc());
    return written;
}

void SQLiteWorkingCopy::wrote(const Written& written)
{
    // A failed save gives the state the file was left in when it is known to hold what
    // it held (only its time moved).
    if (written.outcome == Written::Saved || (written.outcome == Written::Failed && written.fingerprint.exists()))
        m_fingerprint = written.fingerprint;
}

bool SQLiteWorkingCopy::saveTo(const QString& target, VTError* error, bool inPlace, bool force,
                               Written::Outcome* outcome, bool keepVersion)
{
    if (m_copy.path.isEmpty())
        return fail(error, 20, QStringLiteral("The database is not open."));
    const std::optional<SQLiteFileFingerprint> expected =
        inPlace && !force ? std::optional<SQLiteFileFingerprint>(m_fingerprint) : std::nullopt;
    const Written written = write(m_copy.database, target, expected, inPlace, keepVersion ? m_versions : nullptr);
    if (outcome)
        *outcome = written.outcome;
    wrote(written);
    if (written.outcome != Written::Saved) {
        VTError::assign(error, written.error);
        return false;
    }
    return true;
}

bool SQLiteWorkingCopy::wantsAutomaticVersion() const
{
    const QList<Version> kept = m_versions->versions();
    return kept.isEmpty() || kept.constLast().asOpened
        || kept.constLast().date.msecsTo(QDateTime::currentDateTimeUtc()) >= AutomaticVersionInterval;
}

QList<SQLiteWorkingCopy::Version> SQLiteWorkingCopy::versions() const
{
    return m_versions->versions();
}

bool SQLiteWorkingCopy::copyVersion(qsizetype index, const QString& target, VTError* error) const
{
    return m_versions->materialize(index, target, error);
}

bool SQLiteWorkingCopy::restoreVersion(qsizetype index, const QString& target, VTError* error)
{
    const QList<Version> listed = versions();
    if (index < 0 || index >= listed.size())
        return fail(error, 27, QStringLiteral("The version could not be found."));
    if (target.isEmpty())
        return fail(error, 20, QStringLiteral("The document has no file yet."));
    // The version is put together in a private file, then written as a save is, from a
    // connection of its own on that file.
    const QString assembled = SQLiteWorkingFolder::newDatabasePath();
    if (!m_versions->materialize(index, assembled, error))
        return false;
    auto version = SQLiteConnection::databaseWithPath(assembled);
    if (!version->openExisting()) {
        removeFiles(assembled);
        return fail(error, 27, vtFormat("The version could not be read: %@", version->lastError().localizedDescription()));
    }
    const Written written = write(version, target, m_fingerprint, true);
    version->close();
    removeFiles(assembled);
    wrote(written);
    if (written.outcome != Written::Saved) {
        VTError::assign(error, written.error);
        return false;
    }
    return true;
}

void SQLiteWorkingCopy::removeVersions()
{
    m_versions->clear();
}
