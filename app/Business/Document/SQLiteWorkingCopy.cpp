#include "SQLiteWorkingCopy.h"

#include "SQLiteConnection.h"
#include "SQLiteFileSaver.h"
#include "SQLiteResultCursor.h"
#include "SQLiteWorkingFolder.h"
#include "VTAssert.h"
#include "VTCoreTasks.h"
#include "VTFileCopier.h"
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
#include <sys/statvfs.h>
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
// The private copy of the file as opened: apart from the working copies by its name.
const QString OpenedStateExtension = QStringLiteral("opened");

const QString BusyMessage = QStringLiteral("The database is busy. Save again when the running statement has finished.");

} // namespace

SQLiteWorkingCopy::SQLiteWorkingCopy() = default;

SQLiteWorkingCopy::~SQLiteWorkingCopy() = default;

const QStringList& SQLiteWorkingCopy::companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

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
    for (const QString& suffix : companionSuffixes())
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
    const QFileInfo folder(QFileInfo(path).absolutePath());
    spdlog::info("requiresAccessToParentFolder - checking access for {}", folder.absoluteFilePath().toStdString());
    if (folder.isReadable() && folder.isWritable()) {
        spdlog::info("requiresAccessToParentFolder - We have access to {}", folder.absoluteFilePath().toStdString());
        return false;
    }
    if (SQLiteWorkingCopy::isRegularFile(path + QStringLiteral("-wal")))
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
    if (!database->open()) {
        VTError::assign(error, database->lastError());
        return {};
    }
    QFile::setPermissions(database->databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    prepareConnection(*database);
    return {database, database->databasePath()};
}

SQLiteWorkingCopy::Copy SQLiteWorkingCopy::open(const QString& source, VTError* error, bool keepOpenedState)
{
    // The main file must copy; a working copy that is not the user's data must never be
    // opened in its place (a later save would overwrite the file with it). The copy itself
    // refuses a file that turned into something else meanwhile.
    if (!checkIsRegularFile(source, error))
        return {};
    const QString target = SQLiteWorkingFolder::newDatabasePath();
    logCopy(source, target);
    SQLiteFileFingerprint fingerprint;
    const QString openedState = keepOpenedState ? SQLiteWorkingFolder::newFilePath(OpenedStateExtension) : QString();
    if (!copyFiles(source, target, error, &fingerprint, openedState))
        return {};
    Copy copy = openCopy(source, target, error);
    copy.fingerprint = fingerprint;
    if (copy.database)
        copy.openedState = openedState;
    else if (!openedState.isEmpty())
        removeFiles(openedState);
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
    startCopy(source, pending, true);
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
    startCopy(source, pending.get(), true);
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

void SQLiteWorkingCopy::startCopy(const QString& source, Pending* pending, bool keepOpenedState)
{
    pending->m_source = source;
    pending->m_target = SQLiteWorkingFolder::newDatabasePath();
    const QString openedState = keepOpenedState ? SQLiteWorkingFolder::newFilePath(OpenedStateExtension) : QString();
    const auto copy = [source, target = pending->m_target, openedState] {
        Pending::Opened opened;
        SQLiteFileFingerprint fingerprint;
        if (copyFiles(source, target, &opened.failure, &fingerprint, openedState))
            opened.copy = openCopy(source, target, &opened.failure);
        opened.copy.fingerprint = fingerprint;
        if (opened.copy.database)
            opened.copy.openedState = openedState;
        else if (!openedState.isEmpty())
            removeFiles(openedState);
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
    if (!opened.copy.openedState.isEmpty())
        removeFiles(opened.copy.openedState);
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

bool SQLiteWorkingCopy::copyFiles(const QString& source, const QString& target, VTError* error,
                                  SQLiteFileFingerprint* fingerprint, const QString& openedState)
{
    SQLiteFileSaver::removeLeftovers(source);
    // Taken first: a change made while the copy runs is then a difference at the next
    // write, never one taken for the document's own state.
    SQLiteFileFingerprint before = SQLiteFileFingerprint::of(source);
    if (fingerprint)
        *fingerprint = before;
    // A rollback journal left by a writer that was killed (a "hot" journal) comes along:
    // SQLite rolls the copy back with it when it opens the copy, as it would the file.
    const QStringList suffixes = companionSuffixes() + QStringList{HotJournalSuffix};
    const auto copyWithCompanions = [&source, &suffixes](const QString& to, VTError* failure) {
        if (!copyPrivately(source, to, failure))
            return false;
        for (const QString& suffix : suffixes) {
            if (isRegularFile(source + suffix) && !copyPrivately(source + suffix, to + suffix, failure)) {
                removeFiles(to);
                return false;
            }
        }
        return true;
    };
    // The file as opened, kept aside from the private copy (which the document changes),
    // is copied beside it at the same time rather than after it: the opening waits for
    // one copy, not two.
    bool copied = false;
    bool kept = false;
    VTError keepError;
    VTCoreTasks::run(openedState.isEmpty() ? 1 : 2, [&](size_t task) {
        if (task == 0)
            copied = copyWithCompanions(target, error);
        else
            kept = copyWithCompanions(openedState, &keepError);
    });
    if (openedState.isEmpty())
        return copied;
    if (!copied) {
        removeFiles(openedState);
        return false;
    }
    // Both copies are of one state only when nobody changed the file meanwhile.
    if (kept && SQLiteFileFingerprint::of(source) != before) {
        kept = false;
        keepError = VTError(ErrorDomain, 23, QStringLiteral("the file changed while it was copied"));
    }
    if (!kept) {
        spdlog::error("The file as opened could not be kept: {}", keepError.localizedDescription().toStdString());
        removeFiles(openedState);
    }
    return true;
}

SQLiteWorkingCopy::Copy SQLiteWorkingCopy::openCopy(const QString& source, const QString& target, VTError* error)
{
    auto database = SQLiteConnection::databaseWithPath(target);
    if (!database->open()) {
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
    return {database, target};
}

QString SQLiteWorkingCopy::reopen(SQLiteConnection& database, const QString& source,
                                  const std::function<void(SQLiteConnection&)>& prepare, VTError* error,
                                  SQLiteFileFingerprint* fingerprint)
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
    if (copy.openedState.isEmpty())
        return;
    if (m_openedVersion || !isRegularFile(copy.openedState))
        removeFiles(copy.openedState);
    else
        m_openedVersion = Version{QDateTime::currentDateTimeUtc(), copy.openedState, true};
    m_copy.openedState.clear();
}

SQLiteWorkingCopy::Written SQLiteWorkingCopy::write(const std::shared_ptr<SQLiteConnection>& database,
                                                    const QString& target,
                                                    const std::optional<SQLiteFileFingerprint>& expected, bool inPlace,
                                                    bool keepVersion)
{
    Written written;
    if (!database || !database->isOpen()) {
        fail(&written.error, 20, QStringLiteral("The database is not open."));
        return written;
    }
    {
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
        bool changed = false;
        if (!SQLiteFileSaver::write(*database, target, expected, inPlace, &written.fingerprint, &changed,
                                    &written.error)) {
            written.outcome = changed ? Written::Changed : Written::Failed;
            return written;
        }
        written.outcome = Written::Saved;
        if (!keepVersion)
            return written;
        // What was written is kept privately so that it can be restored later; losing it
        // does not undo the save.
        const qint64 bytes = QFileInfo(database->databasePath()).size();
        if (!hasRoomForVersion(bytes)) {
            spdlog::warn("Not keeping a version of {}: the working folder has too little free space for another "
                         "{} bytes.",
                         target.toStdString(), bytes);
            return written;
        }
        const QString snapshot = SQLiteWorkingFolder::newDatabasePath();
        VTError keepError;
        if (copyPrivately(database->databasePath(), snapshot, &keepError))
            written.version = Version{QDateTime::currentDateTimeUtc(), snapshot};
        else
            spdlog::error("Keeping a version failed: {}", keepError.localizedDescription().toStdString());
    }
    return written;
}

void SQLiteWorkingCopy::wrote(const Written& written)
{
    if (written.outcome != Written::Saved)
        return;
    m_fingerprint = written.fingerprint;
    if (!written.version.path.isEmpty())
        m_versions.append(written.version);
}

bool SQLiteWorkingCopy::saveTo(const QString& target, VTError* error, bool inPlace, bool force,
                               Written::Outcome* outcome, bool keepVersion)
{
    if (m_copy.path.isEmpty())
        return fail(error, 20, QStringLiteral("The database is not open."));
    const std::optional<SQLiteFileFingerprint> expected =
        inPlace && !force ? std::optional<SQLiteFileFingerprint>(m_fingerprint) : std::nullopt;
    const Written written = write(m_copy.database, target, expected, inPlace, keepVersion);
    if (outcome)
        *outcome = written.outcome;
    if (written.outcome != Written::Saved) {
        VTError::assign(error, written.error);
        return false;
    }
    wrote(written);
    return true;
}

bool SQLiteWorkingCopy::wantsAutomaticVersion() const
{
    return m_versions.isEmpty()
        || m_versions.constLast().date.msecsTo(QDateTime::currentDateTimeUtc()) >= AutomaticVersionInterval;
}

namespace {

std::atomic<qint64> versionSpaceReserve{64 * 1024 * 1024};

} // namespace

bool SQLiteWorkingCopy::hasRoomForVersion(qint64 bytes)
{
    const QString folder = SQLiteWorkingFolder::path();
    if (folder.isEmpty())
        return false;
    struct statvfs about {};
    if (::statvfs(QFile::encodeName(folder).constData(), &about) != 0)
        return true; // nothing known: the copy itself will tell
    const qint64 available = qint64(about.f_bavail) * qint64(about.f_frsize);
    return available >= 2 * std::max<qint64>(bytes, 0) + versionSpaceReserve.load();
}

void SQLiteWorkingCopy::setVersionSpaceReserve(qint64 bytes)
{
    versionSpaceReserve = bytes;
}

QList<SQLiteWorkingCopy::Version> SQLiteWorkingCopy::versions() const
{
    QList<Version> listed;
    if (m_openedVersion)
        listed << *m_openedVersion;
    listed << m_versions;
    return listed;
}

bool SQLiteWorkingCopy::restoreVersion(qsizetype index, const QString& target, VTError* error)
{
    const QList<Version> listed = versions();
    if (index < 0 || index >= listed.size())
        return fail(error, 27, QStringLiteral("The version could not be found."));
    if (target.isEmpty())
        return fail(error, 20, QStringLiteral("The document has no file yet."));
    // The version is written as a save is, from a connection of its own on the version.
    auto version = SQLiteConnection::databaseWithPath(listed.at(index).path);
    if (!version->openExisting())
        return fail(error, 27, vtFormat("The version could not be read: %@", version->lastError().localizedDescription()));
    const Written written = write(version, target, m_fingerprint, true);
    version->close();
    if (written.outcome != Written::Saved) {
        VTError::assign(error, written.error);
        return false;
    }
    m_fingerprint = written.fingerprint;
    // The copy kept of this write is the version itself.
    if (!written.version.path.isEmpty())
        removeFiles(written.version.path);
    return true;
}

void SQLiteWorkingCopy::removeVersions()
{
    for (const Version& kept : std::as_const(m_versions))
        removeFiles(kept.path);
    m_versions.clear();
    if (m_openedVersion)
        removeFiles(m_openedVersion->path);
    m_openedVersion.reset();
}
