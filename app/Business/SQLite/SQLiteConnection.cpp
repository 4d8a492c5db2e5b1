/*
 * Runs SQL on one SQLite handle shared by several threads and decides whose turn it is. A
 * statement claims the execution flag, then takes m_gate shared, then prepares and runs; an
 * ExecutionClaim gives the flag back at the end. Opening, closing and replacing the handle take
 * m_gate exclusively. Work done inside a BackgroundWork queues in a line of its own and is
 * interrupted when foreground work is waiting for the handle. The holder, both lines and the
 * cursor and presence counts are guarded by m_turnMutex, and waiters are woken through
 * m_turnChanged. Failures the class finds itself are kept in m_ownError, which lastError() prefers
 * to the handle's message.
 */
#include "SQLiteConnection.h"

#include "SQLiteExecutionDelegate.h"
#include "SQLiteFileLayer.h"
#include "SQLiteResultCursor.h"
#include "SQLiteStatementDescription.h"
#include "csvfile.h"
#include "VTAssert.h"
#include "VTUndecodedText.h"

#include <QHash>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtDebug>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <mutex>

// Callers can compare codes through the class's own constants; a number that differed from
// SQLite's would stop the build here instead of misreading results at run time.
static_assert(SQLiteConnection::ResultOK == SQLITE_OK && SQLiteConnection::ResultBusy == SQLITE_BUSY
              && SQLiteConnection::ResultLocked == SQLITE_LOCKED
              && SQLiteConnection::ResultInterrupt == SQLITE_INTERRUPT
              && SQLiteConnection::ResultMisuse == SQLITE_MISUSE && SQLiteConnection::ResultNotADatabase == SQLITE_NOTADB
              && SQLiteConnection::ResultDone == SQLITE_DONE);

namespace {

// SQLite's own busy handler sleeps and retries until this much time has passed, then
// the statement fails with SQLITE_BUSY.
constexpr int BusyTimeoutMilliseconds = 2000;

// How often a statement waiting for background work to stop interrupts it again: an
// interrupt that lands before the background statement steps is forgotten by SQLite.
constexpr std::chrono::milliseconds PreemptInterval(1);
// How often a waiting background statement asks its `stop` without being woken.
constexpr std::chrono::milliseconds StopPollInterval(50);

// The background work of this thread, innermost first.
thread_local SQLiteConnection::BackgroundWork* t_backgroundWork = nullptr;

// One for the whole process: flag changes of all connections, and the delegate calls
// that announce them, happen one at a time.
QSemaphore& executionSemaphore()
{
    // The semaphore has one permit and is not recursive. A delegate callback runs while it is
    // held, so a callback that starts a statement on another connection would wait in takeFlag()
    // for its own thread.
    static QSemaphore semaphore(1);
    return semaphore;
}

// Lock order: the semaphore is acquired before m_turnMutex, as takeFlag() and
// setIsExecutingStatement() do. Code that already holds m_turnMutex has to let go of it before it
// makes one of these.
class SemaphoreHolder
{
public:
    SemaphoreHolder() { executionSemaphore().acquire(); }
    ~SemaphoreHolder() { executionSemaphore().release(); }
    SemaphoreHolder(const SemaphoreHolder&) = delete;
    SemaphoreHolder& operator=(const SemaphoreHolder&) = delete;
};

// Clears the flag on every way out of a statement that claimed it.
class ExecutionClaim
{
public:
    // Makes no claim itself: construct it only after claimExecution() returned true, or its
    // destructor would clear the flag of whoever holds it. Callers declare it before their
    // QReadLocker, so the gate is released first and the delegate's finishedExecution() runs
    // without it.
    explicit ExecutionClaim(SQLiteConnection& connection) : m_connection(connection) {}
    ~ExecutionClaim() { m_connection.setIsExecutingStatement(false); }
    ExecutionClaim(const ExecutionClaim&) = delete;
    ExecutionClaim& operator=(const ExecutionClaim&) = delete;

private:
    SQLiteConnection& m_connection;
};

// sqlite3_errcode() reports the result of the latest call, which after a successful step is
// SQLITE_ROW or SQLITE_DONE, so comparing with SQLITE_OK alone would take a good step for an
// error.
bool isSuccessCode(int code)
{
    return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE;
}

// A savepoint's name is part of the SQL and cannot be bound as a parameter, so it is quoted here:
// the name it's becomes 'it''s'.
QString quotedSavePointName(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

// Keeps background work away from a call that does not claim the flag, from the moment
// background work has stopped until the presence ends.
class SQLiteConnection::ForegroundPresence
{
public:
    // The count goes up before the wait, so no new background statement can start while the
    // running one is being stopped. The result of the wait is ignored: it is false when the
    // connection is closed, which is why users of a presence test m_db again under the gate.
    explicit ForegroundPresence(SQLiteConnection& connection) : m_connection(connection)
    {
        std::unique_lock lock(m_connection.m_turnMutex);
        ++m_connection.m_foregroundPresences;
        m_connection.waitForTurn(
            lock, [this] { return !m_connection.backgroundIsActive(); }, true, {}, nullptr);
    }
    ~ForegroundPresence()
    {
        {
            std::lock_guard lock(m_connection.m_turnMutex);
            --m_connection.m_foregroundPresences;
        }
        // Background claims wait for the presence count to reach zero, and they can sleep until
        // they are notified or their poll interval ends.
        m_connection.m_turnChanged.notify_all();
    }
    ForegroundPresence(const ForegroundPresence&) = delete;
    ForegroundPresence& operator=(const ForegroundPresence&) = delete;

private:
    SQLiteConnection& m_connection;
};

// Marks the current thread as doing background work on this connection for as long as the object
// lives. Objects form a stack through m_enclosing, so one thread may do such work on several
// connections at once; they have to end in reverse order and on the thread that made them.
SQLiteConnection::BackgroundWork::BackgroundWork(SQLiteConnection& connection, std::function<bool()> stop)
    : m_connection(connection)
    , m_stop(std::move(stop))
    , m_enclosing(t_backgroundWork)
{
    t_backgroundWork = this;
}

SQLiteConnection::BackgroundWork::~BackgroundWork()
{
    t_backgroundWork = m_enclosing;
}

SQLiteConnection::SQLiteConnection(QString path) : m_path(std::move(path)) {}

SQLiteConnection::~SQLiteConnection()
{
    close();
}

std::shared_ptr<SQLiteConnection> SQLiteConnection::databaseWithPath(const QString& path)
{
    return std::make_shared<SQLiteConnection>(path);
}

QString SQLiteConnection::databasePath() const
{
    QMutexLocker locker(&m_pathMutex);
    return m_path;
}

bool SQLiteConnection::open()
{
    return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

// Without SQLITE_OPEN_CREATE a missing file is an error here, and so it is in openExisting().
bool SQLiteConnection::openReadOnly()
{
    return openWithFlags(SQLITE_OPEN_READONLY);
}

bool SQLiteConnection::openExisting()
{
    return openWithFlags(SQLITE_OPEN_READWRITE);
}

// Opens like open(), but through the named file layer. If that layer has no name to give, this
// fails with SQLITE_CANTOPEN and does not fall back to the default one, since writes would then go
// unobserved.
bool SQLiteConnection::openObserved()
{
    const char* layer = SQLiteFileLayer::vfsName();
    if (!layer) {
        setOwnError(SQLITE_CANTOPEN, QStringLiteral("The file layer that observes writes is not available."));
        return false;
    }
    return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layer);
}

// An open connection is left as it is and counts as success whatever the flags say: openReadOnly()
// on a connection opened for writing returns true and it stays writable. A null vfs selects
// SQLite's default one.
bool SQLiteConnection::openWithFlags(int flags, const char* vfs)
{
    QWriteLocker gate(&m_gate);
    if (m_db)
        return true;
    clearOwnError();
    sqlite3* db = nullptr;
    const QByteArray path = databasePath().toUtf8();
    // SQLITE_OPEN_FULLMUTEX makes the handle usable from several threads, which this class relies
    // on: interrupts, cursors and statements may come from different ones.
    const int rc = sqlite3_open_v2(path.constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, vfs);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that carries the message and has to be
        // closed, so the text is copied out first. Without a handle the general text for the code
        // is used.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        setOwnError(rc, message);
        return false;
    }
    sqlite3_busy_timeout(db, BusyTimeoutMilliseconds);
    // Published last, once the busy timeout is set, so that a thread that sees the handle sees it
    // ready for use.
    m_db = db;
    return true;
}

// Registers a job of this thread so that close() waits for it. When the connection is closed or
// closing, m_open stays false, nothing is registered and the job has to do without the database.
// The test and the insert share one lock, so a job cannot slip in after waitForUses() has set its
// mark.
SQLiteConnection::Use::Use(SQLiteConnection& connection) : m_connection(connection)
{
    std::lock_guard lock(connection.m_useMutex);
    m_open = !connection.m_closing && !connection.m_closeDeferred && connection.isOpen();
    if (m_open)
        connection.m_users.insert(std::this_thread::get_id());
}

SQLiteConnection::Use::~Use()
{
    if (!m_open)
        return;
    bool closeNow = false;
    {
        std::lock_guard lock(m_connection.m_useMutex);
        // Erases one entry and not all of this thread's, because a thread may hold nested uses. It
        // also means a Use must end on the thread that created it, or its id would not be found.
        m_connection.m_users.erase(m_connection.m_users.find(std::this_thread::get_id()));
        if (m_connection.m_users.empty() && m_connection.m_closeDeferred) {
            m_connection.m_closeDeferred = false;
            // Only noted here and acted on below, because closeHandle() can wait for the gate and
            // must not do so while m_useMutex is held.
            closeNow = true;
        }
    }
    m_connection.m_usesChanged.notify_all();
    if (closeNow) {
        spdlog::info("A job that outlasted the closing of its connection ended: the connection closes now.");
        m_connection.closeHandle();
    }
}

int SQLiteConnection::usesOfOtherThreads() const
{
    std::lock_guard lock(m_useMutex);
    // m_users has one entry per use. With two uses of this thread and one each of two others the
    // result is 4 - 2 = 2.
    return int(m_users.size() - m_users.count(std::this_thread::get_id()));
}

// True means the caller may close the handle and must clear m_closing afterwards. False means a
// job outlasted the wait, and the last Use to end closes the handle instead. Uses of the calling
// thread are not waited for, since they could not end while it waits.
bool SQLiteConnection::waitForUses()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(m_useMutex);
    if (m_closeDeferred)
        return false;
    const auto othersGone = [&] { return m_users.size() == m_users.count(self); };
    // No job begins from here until the handle is closed (close() clears the mark).
    m_closing = true;
    if (othersGone())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CloseWaitMilliseconds);
    // An interrupt that lands between two statements of a job is forgotten by SQLite:
    // repeated until the jobs have let go.
    while (!othersGone() && std::chrono::steady_clock::now() < deadline) {
        // The mutex is released for the interrupt because interrupt() may wait for the gate, and a
        // job that ends needs m_useMutex to deregister.
        lock.unlock();
        interrupt();
        lock.lock();
        m_usesChanged.wait_for(lock, std::chrono::milliseconds(10), othersGone);
    }
    if (othersGone())
        return true;
    // Both marks change under one lock, so new uses stay refused throughout: first by m_closing,
    // from here on by m_closeDeferred.
    m_closing = false;
    spdlog::error("A job still uses the database after {} ms: it closes the connection when it ends.",
                  CloseWaitMilliseconds);
    m_closeDeferred = true;
    return false;
}

void SQLiteConnection::close()
{
    if (!waitForUses())
        return;
    closeHandle();
    // Cleared once the handle is gone: a Use made now is refused because the connection is not
    // open, and a later open() lets jobs in again.
    std::lock_guard lock(m_useMutex);
    m_closing = false;
}

// Closes without asking about registered uses; close() and the last Use do that first. Does
// nothing when the handle is already gone, so it may be called twice.
void SQLiteConnection::closeHandle()
{
    // An interrupt that lands before a statement starts stepping is forgotten by
    // SQLite, so keep interrupting until the running statement has let go.
    while (!m_gate.tryLockForWrite(10)) {
        if (sqlite3* db = m_db.load())
            sqlite3_interrupt(db);
    }
    const auto unlock = qScopeGuard([this] { m_gate.unlock(); });
    if (!m_db)
        return;
    // Cursors are finalized before the handle closes, and each is cut off from this connection, so
    // one that its owner still keeps cannot reach a dead handle.
    closeOpenResultSets();
    // close_v2 defers the real close while a statement that escaped us is still alive.
    sqlite3_close_v2(m_db);
    {
        // Statements waiting in waitForTurn() test m_db under this mutex. Changing it under the
        // same mutex means a waiter cannot read the old handle and then fall asleep after the
        // wake-up below has passed.
        std::lock_guard lock(m_turnMutex);
        m_db = nullptr;
    }
    // Statements waiting for their turn give up.
    m_turnChanged.notify_all();
}

void SQLiteConnection::interrupt()
{
    // A shared hold of the gate, like the running statement's own: the two coexist, and
    // close() cannot free the handle under the interrupt.
    QReadLocker gate(&m_gate);
    if (sqlite3* db = m_db.load())
        sqlite3_interrupt(db);
}

// An empty function removes the guard. The guard runs inside SQLite's commit with the handle's
// mutex held; when it returns false the hook returns 1, which makes SQLite turn the commit into a
// rollback.
void SQLiteConnection::setCommitGuard(std::function<bool()> allow)
{
    QMutexLocker locker(&m_commitGuardMutex);
    std::unique_ptr<std::function<bool()>> guard =
        allow ? std::make_unique<std::function<bool()>>(std::move(allow)) : nullptr;
    {
        // SQLite installs the hook under the handle's mutex, which a statement holds while
        // it steps: background work (a count of a large table can step for seconds) is
        // stopped first and kept away meanwhile, so that an edit never waits for it.
        const ForegroundPresence presence(*this);
        QReadLocker gate(&m_gate);
        if (sqlite3* db = m_db.load()) {
            // SQLite calls the hook under the handle's mutex, which this call takes too:
            // once it returns, the old guard is not running and is never called again.
            sqlite3_commit_hook(
                db, guard ? +[](void* argument) { return (*static_cast<std::function<bool()>*>(argument))() ? 0 : 1; }
                          : nullptr,
                guard.get());
        }
    }
    // The previous function is destroyed here and no earlier, because SQLite held a pointer to it
    // until the hook was replaced.
    m_commitGuard = std::move(guard);
}

// The lock is held so that the background statement cannot end and a foreground one begin between
// the test and the interrupt, which would then hit the wrong statement.
void SQLiteConnection::interruptBackgroundWork()
{
    {
        std::lock_guard lock(m_turnMutex);
        interruptBackgroundLocked();
    }
    m_turnChanged.notify_all();
}

// The caller holds m_turnMutex. The gate is only tried, not waited for: closeHandle() holds the
// gate while it takes m_turnMutex, so waiting here could block both threads for good.
void SQLiteConnection::interruptBackgroundLocked()
{
    // While background work is active no other statement is inside SQLite (they wait for
    // it to stop), so the interrupt, which SQLite applies to every statement of the
    // handle, stops the background statement alone. One that lands after the background
    // statement ended is forgotten when the next statement starts. A close that holds the
    // gate interrupts on its own.
    if (!backgroundIsActive() || !m_gate.tryLockForRead())
        return;
    if (sqlite3* db = m_db.load())
        sqlite3_interrupt(db);
    m_gate.unlock();
}

bool SQLiteConnection::setCheckpointsOnClose(bool checkpoints)
{
    QReadLocker gate(&m_gate);
    // SQLite's option is worded the other way round, as "no checkpoint on close", so true is
    // passed as 0 and false as 1.
    return m_db && sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoints ? 0 : 1, nullptr) == SQLITE_OK;
}

// Copies the write-ahead log into the database and cuts the log file to zero length. The null name
// covers all attached databases. If readers or writers keep it from finishing, SQLite answers with
// a busy code, which is reported as a failure. The flag is not claimed, so this can run beside a
// statement.
bool SQLiteConnection::checkpoint(VTError* error)
{
    QReadLocker gate(&m_gate);
    if (!m_db) {
        VTError::assign(error, notOpenError());
        return false;
    }
    int logFrames = -1;
    int checkpointed = -1;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed);
    if (rc != SQLITE_OK) {
        VTError::assign(error, VTError(ErrorDomain, rc, errorStringForCode(rc)));
        return false;
    }
    return true;
}

// Replaces the destination's content with this database in one transaction of the destination.
// Either callback can stop it: beforeWriting is asked with the locks held and no page written,
// beforeCommitting with all but the last page copied. A refusal sets *declined and reports
// SQLITE_ABORT, which tells it apart from a real failure. Both gates are held shared all the way,
// so neither handle can be closed meanwhile.
bool SQLiteConnection::backupInto(SQLiteConnection& destination,
                                  const std::function<bool(const QByteArray& header)>& beforeWriting, bool* declined,
                                  VTError* error, const std::function<bool()>& beforeCommitting)
{
    if (declined)
        *declined = false;
    QReadLocker gate(&m_gate);
    QReadLocker destinationGate(&destination.m_gate);
    sqlite3* target = destination.m_db.load();
    if (!m_db || !target) {
        VTError::assign(error, notOpenError());
        return false;
    }
    // Passing SQLITE_OK means "ask the destination". The backup calls leave their errors on the
    // destination handle; if that handle has no error of its own, its text would say all is well,
    // so the general text for the code is used.
    const auto failed = [error, target](int rc) {
        const int code = rc == SQLITE_OK ? sqlite3_errcode(target) : rc;
        QString message = QString::fromUtf8(sqlite3_errmsg(target));
        if (message.isEmpty() || sqlite3_errcode(target) == SQLITE_OK)
            message = errorStringForCode(code);
        VTError::assign(error, VTError(ErrorDomain, code, message));
        return false;
    };
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db, "main");
    if (!backup)
        return failed(SQLITE_OK);
    // A step of no pages only takes the locks: the source's for reading, the destination's
    // for writing (waiting as the destination's busy timeout allows).
    int rc = sqlite3_backup_step(backup, 0);
    if (rc == SQLITE_OK && beforeWriting) {
        // The first 100 bytes of a SQLite file are its header. They are read through SQLite's own
        // file object, because opening and closing the file separately in this process would drop
        // SQLite's locks on POSIX systems. An empty or shorter file gives a short read, and the
        // callback then gets an empty array.
        QByteArray header(100, '\0');
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(target, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
            || !file->pMethods || file->pMethods->xRead(file, header.data(), int(header.size()), 0) != SQLITE_OK)
            header.clear();
        if (!beforeWriting(header)) {
            // Finishing a backup that has not reached its end rolls back the destination's
            // transaction, so its old content stays.
            sqlite3_backup_finish(backup);
            if (declined)
                *declined = true;
            VTError::assign(error, VTError(ErrorDomain, SQLITE_ABORT, errorStringForCode(SQLITE_ABORT)));
            return false;
        }
    }
    // Every page but the last, then the question, then the last page and the commit (a
    // step that copies the last page commits in the same call).
    if (rc == SQLITE_OK && beforeCommitting) {
        // The page count is filled in by a step, so it can be read only after the step of zero
        // pages above. For 5 pages, 4 are copied here, the question is asked, and the step of -1
        // below copies the fifth and commits. With 1 page nothing is copied before the question.
        const int pages = sqlite3_backup_pagecount(backup);
        if (pages > 1)
            rc = sqlite3_backup_step(backup, pages - 1);
        if (rc == SQLITE_OK && !beforeCommitting()) {
            sqlite3_backup_finish(backup);
            if (declined)
                *declined = true;
            VTError::assign(error, VTError(ErrorDomain, SQLITE_ABORT, errorStringForCode(SQLITE_ABORT)));
            return false;
        }
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_backup_step(backup, -1);
    // Called on the failing paths too, as it frees the backup and ends its transaction. If the
    // lock step failed, say with SQLITE_BUSY, both questions and the copying were skipped and that
    // code is the one reported.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return failed(rc == SQLITE_OK ? finished : rc);
    if (finished != SQLITE_OK)
        return failed(finished);
    return true;
}

// The name as SQLite holds it, which can differ from the path given to the constructor. The bytes
// are copied because the pointer belongs to the handle, which may be closed once the gate is
// released.
QByteArray SQLiteConnection::mainFilePath() const
{
    QReadLocker gate(&m_gate);
    if (!m_db)
        return {};
    const char* name = sqlite3_db_filename(m_db, "main");
    return name ? QByteArray(name) : QByteArray();
}

QByteArray SQLiteConnection::journalPath() const
{
    QReadLocker gate(&m_gate);
    if (!m_db)
        return {};
    const char* name = sqlite3_db_filename(m_db, "main");
    if (!name || !*name)
        return {};
    // SQLite accepts only a pointer that came from sqlite3_db_filename() here, because it finds
    // the journal's name in memory next to it. A copy of the string would not do.
    const char* journal = sqlite3_filename_journal(name);
    return journal ? QByteArray(journal) : QByteArray();
}

// Runs as an ordinary query, so it waits for its turn and can fail; the answer is then an empty
// string.
QString SQLiteConnection::journalMode()
{
    auto cursor = executeQuery(QStringLiteral("PRAGMA journal_mode"));
    return cursor && cursor->next() ? cursor->value(0).toString().toLower() : QString();
}

int SQLiteConnection::libraryVersionNumber()
{
    return sqlite3_libversion_number();
}

void SQLiteConnection::releaseMemory()
{
    QReadLocker gate(&m_gate);
    if (sqlite3* db = m_db.load())
        sqlite3_db_release_memory(db);
}

bool SQLiteConnection::registerCSVFileModule(VTError* error)
{
    QReadLocker gate(&m_gate);
    if (!m_db) {
        VTError::assign(error, notOpenError());
        return false;
    }
    const int rc = csvfile_register(m_db);
    if (rc != SQLITE_OK) {
        VTError::assign(error, VTError(ErrorDomain, rc, errorStringForCode(rc)));
        return false;
    }
    return true;
}

// Returns false when the table or column is not found or the connection is closed. An empty schema
// is passed as null, which makes SQLite search all attached databases. Without a metadata object
// the call just tests that the column exists.
bool SQLiteConnection::columnMetadata(const QString& schema, const QString& table, const QString& column,
                                      ColumnMetadata* metadata) const
{
    QReadLocker gate(&m_gate);
    if (!m_db)
        return false;
    const QByteArray schemaName = schema.toUtf8();
    const QByteArray tableName = table.toUtf8();
    const QByteArray columnName = column.toUtf8();
    const char* declaredType = nullptr;
    const char* collation = nullptr;
    int notNull = 0;
    int primaryKey = 0;
    int autoIncrement = 0;
    if (sqlite3_table_column_metadata(m_db, schema.isEmpty() ? nullptr : schemaName.constData(), tableName.constData(),
                                      columnName.constData(), &declaredType, &collation, &notNull, &primaryKey,
                                      &autoIncrement)
        != SQLITE_OK)
        return false;
    if (metadata) {
        // SQLite gives a null type for a column declared without one. The strings belong to
        // SQLite, so they are copied while the gate is held.
        metadata->declaredType = QString::fromUtf8(declaredType ? declaredType : "");
        metadata->collation = QString::fromUtf8(collation ? collation : "");
        metadata->notNull = notNull != 0;
        metadata->primaryKey = primaryKey != 0;
        metadata->autoIncrement = autoIncrement != 0;
    }
    return true;
}

// Looks at tokens and not at grammar: "SELECT 1" is incomplete for want of a semicolon, while
// "foo;" counts as complete.
bool SQLiteConnection::isCompleteStatement(const QString& sql)
{
    return sqlite3_complete(sql.toUtf8().constData()) != 0;
}

// Lets SQLite judge by creating a table with this default in a private in-memory database. "(1 +
// 2)" passes, while "(a)" is rejected because it names a column and so is not constant.
bool SQLiteConnection::isConstantDefaultInParentheses(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('(')) || !trimmed.endsWith(QLatin1Char(')')))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const QByteArray sql = QStringLiteral("CREATE TABLE t (a DEFAULT %1)").arg(trimmed).toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // The tail must be empty because the text could end the statement early: "(1)); SELECT (2)"
    // begins and ends with a parenthesis, yet leaves a second statement behind.
    bool constant = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, &tail) == SQLITE_OK
                    && statement && QByteArray(tail).trimmed().isEmpty();
    if (constant)
        constant = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return constant;
}

// Follows SQLite's CAST rules and so does not reject bad text: "1.5abc" gives 1.5 and "abc" gives
// 0. An empty result means that the converter could not be set up or its step failed.
std::optional<double> SQLiteConnection::realFromText(const QString& text)
{
    // One private in-memory database for the whole process, asked under a lock. CAST
    // converts text with the same routine the parser uses for numeric literals.
    struct Converter
    {
        std::mutex mutex;
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        Converter()
        {
            if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK)
                sqlite3_prepare_v2(db, "SELECT CAST(?1 AS REAL)", -1, &statement, nullptr);
        }
        ~Converter()
        {
            sqlite3_finalize(statement);
            sqlite3_close(db);
        }
    };
    static Converter converter;
    std::lock_guard<std::mutex> lock(converter.mutex);
    if (!converter.statement)
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_STATIC spares a copy. It holds because utf8 lives until the bindings are cleared
    // below, and no later call can meet the old pointer.
    sqlite3_bind_text(converter.statement, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    std::optional<double> value;
    if (sqlite3_step(converter.statement) == SQLITE_ROW)
        value = sqlite3_column_double(converter.statement, 0);
    sqlite3_reset(converter.statement);
    sqlite3_clear_bindings(converter.statement);
    return value;
}

QString SQLiteConnection::errorStringForCode(int code)
{
    return QString::fromUtf8(sqlite3_errstr(code));
}

VTError SQLiteConnection::interruptedError()
{
    return VTError(ErrorDomain, SQLITE_INTERRUPT, errorStringForCode(SQLITE_INTERRUPT));
}

bool SQLiteConnection::isInterruptedError(const VTError& error)
{
    return error.domain() == ErrorDomain && error.code() == SQLITE_INTERRUPT;
}

bool SQLiteConnection::isBusyError(const VTError& error)
{
    // SQLite keeps the primary code in the low byte of an extended one. SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xff is 5, which is SQLITE_BUSY.
    const int primary = int(error.code() & 0xff);
    return error.domain() == ErrorDomain && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

VTError SQLiteConnection::notOpenError()
{
    return VTError(ErrorDomain, SQLITE_MISUSE, QStringLiteral("The database is not open."));
}

// Callers hold the gate exclusively. m_cursorMutex is taken before m_turnMutex, which
// countCursor() locks; forgetCursor() and runQuery() keep the same order.
void SQLiteConnection::closeOpenResultSets()
{
    {
        QMutexLocker locker(&m_cursorMutex);
        for (SQLiteResultCursor* cursor : m_openCursors) {
            cursor->finalizeStatement();
            // The cursor may outlive this connection: it must not call back into it.
            cursor->m_connection.store(nullptr);
            countCursor(*cursor, -1);
        }
        m_openCursors.clear();
    }
    m_turnChanged.notify_all();
}

// Adds 1 when a cursor is listed and -1 when it is dropped. The two counts drive the turns: open
// background cursors hold back foreground statements until they are gone, and open foreground
// cursors hold back background work.
void SQLiteConnection::countCursor(const SQLiteResultCursor& cursor, int delta)
{
    std::lock_guard lock(m_turnMutex);
    (cursor.m_background ? m_backgroundCursors : m_foregroundCursors) += delta;
}

bool SQLiteConnection::hasOpenResultSets()
{
    QMutexLocker locker(&m_cursorMutex);
    return !m_openCursors.empty();
}

// Takes over the handle and path of another connection, which is left closed. If this connection
// is closed or the other has no handle, it returns false and keeps its own state, but the other
// one's handle is closed all the same. Cursors of both connections are finalized.
bool SQLiteConnection::replaceHandle(SQLiteConnection& fresh)
{
    VT_ASSERT(&fresh != this, "A connection cannot take its own handle.");
    QWriteLocker gate(&m_gate);
    QWriteLocker freshGate(&fresh.m_gate);
    fresh.closeOpenResultSets();
    sqlite3* handle = fresh.m_db.exchange(nullptr);
    if (!m_db || !handle) {
        sqlite3_close_v2(handle);
        return false;
    }
    closeOpenResultSets();
    // The new handle goes in with one exchange and the old one is closed afterwards. Waiting
    // statements therefore do not see a null handle, which they would take for a closed
    // connection.
    sqlite3_close_v2(m_db.exchange(handle));
    {
        QMutexLocker locker(&m_pathMutex);
        m_path = fresh.databasePath();
    }
    clearOwnError();
    return true;
}

void SQLiteConnection::forgetCursor(SQLiteResultCursor* cursor)
{
    {
        QMutexLocker locker(&m_cursorMutex);
        // Nothing is erased when closeOpenResultSets() got to this cursor first. It has then been
        // finalized and counted already, and doing either again would be wrong.
        if (m_openCursors.erase(cursor) == 0)
            return;
        cursor->finalizeStatement();
        countCursor(*cursor, -1);
    }
    m_turnChanged.notify_all();
}

// Preparing the query is enough, no row is read: to prepare it SQLite has to load the schema,
// which fails if the file is not a database.
bool SQLiteConnection::goodConnection()
{
    if (!m_db)
        return false;
    return executeQuery(QStringLiteral("select name from sqlite_master where type='table'")) != nullptr;
}

std::unique_ptr<SQLiteResultCursor> SQLiteConnection::executeQuery(const QString& sql, const QVariantList& arguments)
{
    return runQuery(sql, &arguments, nullptr);
}

std::unique_ptr<SQLiteResultCursor> SQLiteConnection::executeQuery(const QString& sql, const QVariantMap& parameters)
{
    return runQuery(sql, nullptr, &parameters);
}

bool SQLiteConnection::executeUpdate(const QString& sql, const QVariantList& arguments)
{
    return runUpdate(sql, &arguments, nullptr);
}

bool SQLiteConnection::executeUpdate(const QString& sql, const QVariantMap& parameters)
{
    return runUpdate(sql, nullptr, &parameters);
}

// Just one of arguments and parameters is given. A null result means failure, with the reason in
// lastError(); a query without rows still returns a cursor.
std::unique_ptr<SQLiteResultCursor> SQLiteConnection::runQuery(const QString& sql, const QVariantList* arguments,
                                                               const QVariantMap* parameters)
{
    if (!claimExecution())
        return nullptr;
    // Only preparing and binding are covered: walking the rows is the caller's. The
    // cursor is listed (and counted in the turns) before the claim ends, so that whoever
    // sees the claim free and no cursor listed knows that no statement of this connection
    // is alive, and background work never meets another statement.
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    sqlite3_stmt* statement = prepareStatement(sql, arguments, parameters);
    if (!statement)
        return nullptr;
    // The cursor notes whether it belongs to background work, since countCursor() picks the count
    // by that mark both now and when the cursor goes.
    std::unique_ptr<SQLiteResultCursor> cursor(new SQLiteResultCursor(this, statement, backgroundWork() != nullptr));
    QMutexLocker locker(&m_cursorMutex);
    m_openCursors.insert(cursor.get());
    countCursor(*cursor, 1);
    return cursor;
}

// Runs one statement to its end and discards its rows. Success means that SQLITE_DONE was reached;
// any other code from the last step is a failure.
bool SQLiteConnection::runUpdate(const QString& sql, const QVariantList* arguments, const QVariantMap* parameters)
{
    if (!claimExecution())
        return false;
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    sqlite3_stmt* statement = prepareStatement(sql, arguments, parameters);
    if (!statement)
        return false;
    int rc = sqlite3_step(statement);
    // A statement that returns rows (a PRAGMA, say) is run to its end all the same.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement);
    // finalize reports the step's error again and keeps its message for lastError.
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

// Prepares the statement once and runs it for each list of values that produce hands over. No
// transaction is begun here, so begin one before the call: inside produce the flag is taken and
// another statement is refused. Without one, rows that ran before a failure stay.
bool SQLiteConnection::executeUpdateBatch(const QString& sql,
                                          const std::function<bool(const UpdateRunner& run)>& produce)
{
    return executeBulkUpdate(sql, [&](BatchStatement& statement) {
        const int count = statement.parameterCount();
        const UpdateRunner run = [&](const QVariantList& arguments) {
            // A failure sticks: later calls return false without touching SQLite, so the first
            // error stays the one reported even if produce carries on.
            if (statement.hasFailed())
                return false;
            // With 3 parameters and 2 values nothing is bound and the whole batch fails. Running
            // anyway would leave the third parameter NULL.
            if (arguments.size() != count) {
                setOwnError(SQLITE_RANGE, QStringLiteral("The statement has %1 parameters but %2 values were given.")
                                              .arg(count)
                                              .arg(arguments.size()));
                statement.m_failed = true;
                return false;
            }
            for (int index = 1; index <= count; ++index) {
                // Parameters are numbered from 1 and list entries from 0.
                if (!statement.bindValue(index, arguments.at(index - 1)))
                    return false;
            }
            return statement.run();
        };
        return produce(run);
    });
}

// produce runs on this thread with the flag and a shared hold of the gate. Other threads'
// statements on this connection wait until it returns, and a statement it starts itself on this
// connection is refused as busy.
bool SQLiteConnection::executeBulkUpdate(const QString& sql,
                                         const std::function<bool(BatchStatement& statement)>& produce)
{
    if (!claimExecution())
        return false;
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    // Parameters are not bound or counted here. One that produce leaves unbound is NULL when the
    // statement runs.
    sqlite3_stmt* prepared = prepareStatement(sql, nullptr, nullptr, false);
    if (!prepared)
        return false;
    BatchStatement statement(*this, prepared);
    const bool produced = produce(statement);
    // finalize reports a failed step's error again and keeps its message for lastError.
    sqlite3_finalize(prepared);
    return produced && !statement.hasFailed();
}

SQLiteConnection::BatchStatement::BatchStatement(SQLiteConnection& connection, sqlite3_stmt* statement)
    : m_connection(connection)
    , m_statement(statement)
    , m_parameterCount(sqlite3_bind_parameter_count(statement))
{
}

// Turns the result of a binding into success or a lasting failure of the batch. The message is
// copied at once, since a later call on the handle could replace it.
bool SQLiteConnection::BatchStatement::bound(int rc)
{
    if (rc == SQLITE_OK)
        return true;
    m_connection.setOwnError(rc, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
    m_failed = true;
    return false;
}

bool SQLiteConnection::BatchStatement::bindNull(int index)
{
    return !m_failed && bound(sqlite3_bind_null(m_statement, index));
}

bool SQLiteConnection::BatchStatement::bindText(int index, QByteArrayView utf8)
{
    if (m_failed)
        return false;
    // A null pointer would bind NULL.
    const char* bytes = utf8.isEmpty() ? "" : utf8.data();
    // Static: the caller keeps the bytes until run() has stepped and cleared the bindings,
    // which spares SQLite a copy of every value.
    return bound(sqlite3_bind_text64(m_statement, index, bytes, sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8));
}

bool SQLiteConnection::BatchStatement::bindValue(int index, const QVariant& value)
{
    if (m_failed)
        return false;
    if (!m_connection.bindValue(m_statement, index, value))
        m_failed = true;
    return !m_failed;
}

// Runs the statement with the current bindings and makes it ready for the next row. Bindings are
// cleared each time, so a value that stays the same across rows has to be bound again for each.
bool SQLiteConnection::BatchStatement::run()
{
    if (m_failed)
        return false;
    int rc = sqlite3_step(m_statement);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(m_statement);
    sqlite3_reset(m_statement);
    // No binding may point at the caller's bytes once this returns.
    sqlite3_clear_bindings(m_statement);
    m_failed = rc != SQLITE_DONE;
    return !m_failed;
}

// Callers hold the flag and the gate. Returns a statement the caller must finalize, or null with
// the reason stored. SQLite compiles just the first statement of the text and the rest is ignored;
// texts with several statements go through executeBatch().
sqlite3_stmt* SQLiteConnection::prepareStatement(const QString& sql, const QVariantList* arguments,
                                                 const QVariantMap* parameters, bool bind)
{
    // lastError() prefers the stored error, so one left from an earlier statement would hide what
    // SQLite says about this one.
    clearOwnError();
    if (!m_db) {
        setOwnError(SQLITE_MISUSE, QStringLiteral("The database is not open."));
        return nullptr;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        // Read under the claim: no other statement can have replaced SQLite's message.
        noteBackgroundFailure(VTError(ErrorDomain, rc, QString::fromUtf8(sqlite3_errmsg(m_db))));
        sqlite3_finalize(statement);
        return nullptr;
    }
    if (!statement) {
        // Only white space or comments: there is nothing to run.
        setOwnError(SQLITE_MISUSE, QStringLiteral("The statement is empty."));
        noteBackgroundFailure(lastError());
        return nullptr;
    }

    if (!bind)
        return statement;
    const int count = sqlite3_bind_parameter_count(statement);
    bool bound = true;
    if (parameters) {
        for (int index = 1; index <= count && bound; ++index) {
            const char* rawName = sqlite3_bind_parameter_name(statement, index);
            // SQLite's name includes the prefix character, the map's keys do not: ":id" is looked
            // up as "id". A bare "?" has no name, and neither has a skipped number: with ?1 and ?3
            // the count is 3 and index 2 is refused. Extra entries in the map are ignored.
            const QString name = rawName ? QString::fromUtf8(rawName + 1) : QString();
            const auto found = parameters->constFind(name);
            if (!rawName || found == parameters->constEnd()) {
                setOwnError(SQLITE_RANGE, QStringLiteral("No value was given for the parameter %1.")
                                              .arg(rawName ? QString::fromUtf8(rawName) : QString::number(index)));
                bound = false;
                break;
            }
            bound = bindValue(statement, index, found.value());
        }
    } else {
        // A list must match exactly. A null list counts as 0 values, so it passes only for a
        // statement without parameters, and the loop below then does not touch the null pointer.
        const qsizetype given = arguments ? arguments->size() : 0;
        if (given != count) {
            setOwnError(SQLITE_RANGE, QStringLiteral("The statement has %1 parameters but %2 values were given.")
                                          .arg(count)
                                          .arg(given));
            bound = false;
        }
        for (int index = 1; index <= count && bound; ++index)
            bound = bindValue(statement, index, arguments->at(index - 1));
    }
    if (!bound) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

// Chooses SQLite's storage class from the variant's type. An invalid or nullptr variant becomes
// NULL, booleans become integers, and types not listed are stored as their text.
bool SQLiteConnection::bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        rc = sqlite3_bind_null(statement, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            // SQLite's integers are signed with 64 bits. A value up to 9223372036854775807 is kept
            // exactly; a larger one would turn negative, so it is stored as a double and may lose
            // its last digits, as 18446744073709551615 becomes about 1.8446744073709552e19.
            const quint64 unsignedValue = value.toULongLong();
            rc = unsignedValue > quint64(std::numeric_limits<qint64>::max())
                ? sqlite3_bind_double(statement, index, double(unsignedValue))
                : sqlite3_bind_int64(statement, index, qint64(unsignedValue));
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // A null data pointer would bind NULL: an empty blob must stay a blob.
            rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                 : sqlite3_bind_blob64(statement, index, bytes.constData(),
                                                       sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // A text that is no UTF-8 goes back as the very bytes it was read as.
            const QByteArray utf8 = VTUndecodedText::isUndecodedText(value) ? value.value<VTUndecodedText>().bytes()
                                                                             : value.toString().toUtf8();
            // SQLite copies the bytes because utf8 ends with this block, before the statement is
            // stepped.
            rc = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        setOwnError(rc, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    return true;
}

namespace {

// Told by SQLite of every access while a statement is prepared; it only takes notes
// and allows everything.
int noteAccess(void* notes, int action, const char* table, const char*, const char*, const char* triggerOrView)
{
    auto* description = static_cast<SQLiteStatementDescription*>(notes);
    // SQLite reports each SELECT separately, subqueries included, so a count above 1 reveals a
    // nested or compound query.
    if (action == SQLITE_SELECT)
        ++description->selectCount;
    else if (action == SQLITE_READ && triggerOrView)
        description->readsThroughNamedSource = true;
    if ((action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)
        && table) {
        // Folds just A to Z, as SQLite does when it compares names: "Items" and "ITEMS" become one
        // entry, while letters outside ASCII keep their case.
        const auto folded = [](const char* text) {
            QString name = text ? QString::fromUtf8(text) : QString();
            for (QChar& c : name) {
                if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                    c = QChar(c.unicode() + ('a' - 'A'));
            }
            return name;
        };
        const QString name = folded(table);
        description->touchedTables.insert(name);
        // Groups tables by the trigger or view that caused the access. For an access made by the
        // statement itself SQLite passes a null name, and the table goes under the null string's
        // entry.
        description->touchedBy[folded(triggerOrView)].insert(name);
    }
    return SQLITE_OK;
}

QString columnText(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// A foreground claim fails for two reasons: the connection is closed, or this thread is already
// running a statement on it. Background work may also have been told to stop, so its own recorded
// error is used.
bool SQLiteConnection::claimExecutionOrSayWhy(VTError* error)
{
    if (claimExecution())
        return true;
    // Said here rather than read back: another thread may change the last error.
    const BackgroundWork* work = backgroundWork();
    VTError::assign(error, work ? work->lastError()
                           : isOpen() ? VTError(ErrorDomain, SQLITE_BUSY,
                                                QStringLiteral("The database connection is in use by another statement."))
                                      : notOpenError());
    return false;
}

// Compiles the statement without stepping it, so nothing is read or changed on its behalf. It
// collects the tables it would touch and where each result column comes from. *description is
// reset first; after a failure it may hold part of the notes.
bool SQLiteConnection::describeStatement(const QString& sql, SQLiteStatementDescription* description, VTError* error)
{
    VT_ASSERT(description, "Description cannot be nil.");
    *description = SQLiteStatementDescription();
    if (!claimExecutionOrSayWhy(error))
        return false;
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    clearOwnError();
    if (!m_db) {
        setOwnError(SQLITE_MISUSE, QStringLiteral("The database is not open."));
        VTError::assign(error, lastError());
        return false;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    // The claim keeps other statements of this connection from being prepared while
    // the notes are taken. A cursor re-preparing itself meanwhile can only add notes,
    // which makes the description more cautious, never less.
    sqlite3_set_authorizer(m_db, noteAccess, description);
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr);
    // Read before the authorizer is removed, since a further call on the handle may replace the
    // error.
    const VTError prepareError = lastError();
    // The callback writes through the caller's pointer, so it must not stay installed once this
    // call is over.
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        VTError::assign(error, prepareError);
        return false;
    }
    if (!statement) {
        setOwnError(SQLITE_MISUSE, QStringLiteral("The statement is empty."));
        VTError::assign(error, lastError());
        return false;
    }
    const int count = sqlite3_column_count(statement);
    for (int index = 0; index < count; ++index) {
        // SQLite gives null for the origin of a column that is an expression, which becomes an
        // empty string. The names are copied because they vanish with the statement.
        description->columns.append({columnText(sqlite3_column_name(statement, index)),
                                     columnText(sqlite3_column_database_name(statement, index)),
                                     columnText(sqlite3_column_table_name(statement, index)),
                                     columnText(sqlite3_column_origin_name(statement, index))});
    }
    sqlite3_finalize(statement);
    // Asked under the same claim, so that no other statement comes between.
    QHash<QString, bool> shadowed;
    for (SQLiteStatementDescription::Column& column : description->columns) {
        // An unqualified name finds a temporary table before one in main. A column read from
        // main.items is therefore marked when temp has a table or view called items too.
        // Expressions and other databases are skipped.
        if (column.tableName.isEmpty() || column.databaseName != QLatin1String("main"))
            continue;
        auto found = shadowed.constFind(column.tableName);
        if (found == shadowed.constEnd())
            found = shadowed.insert(column.tableName, hasTemporaryNamed(column.tableName));
        column.shadowedByTemporary = found.value();
    }
    return true;
}

bool SQLiteConnection::prepares(const QString& sql, QuotedText quoted, VTError* error)
{
    return prepares(sql, quoted, nullptr, error);
}

// Tests whether SQLite can compile the text and discards the result. Text with nothing to run also
// passes, unlike in describeStatement(). touches is not reset, so notes of several calls add up in
// one description.
bool SQLiteConnection::prepares(const QString& sql, QuotedText quoted, SQLiteStatementDescription* touches,
                                VTError* error)
{
    if (!claimExecutionOrSayWhy(error))
        return false;
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    clearOwnError();
    if (!m_db) {
        setOwnError(SQLITE_MISUSE, QStringLiteral("The database is not open."));
        VTError::assign(error, lastError());
        return false;
    }
    const bool strict = quoted == QuotedText::OnlyName;
    int dml = 1;
    int ddl = 1;
    if (strict) {
        // The value -1 asks for the current setting without changing it. Both settings are then
        // turned off because SQLite may otherwise take an unknown name in double quotes for a
        // string: SELECT "nmae" would compile despite the typing error.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, -1, &dml);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, -1, &ddl);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (touches)
        sqlite3_set_authorizer(m_db, noteAccess, touches);
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr);
    const VTError prepareError = lastError();
    if (touches)
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
    sqlite3_finalize(statement);
    // The settings belong to the handle and would affect later statements, so they are put back on
    // success and failure alike.
    if (strict) {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, dml, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, ddl, nullptr);
    }
    if (rc != SQLITE_OK) {
        noteBackgroundFailure(prepareError);
        VTError::assign(error, prepareError);
        return false;
    }
    return true;
}

// Prepares its query directly because the caller already holds the flag: executeQuery() would be
// refused as a nested claim. If the query gives no row, the answer is true as well.
bool SQLiteConnection::hasTemporaryNamed(const QString& name)
{
    static const QByteArray query = "SELECT count(*) FROM temp.sqlite_master WHERE type IN ('table', 'view') "
                                    "AND name = ?1 COLLATE NOCASE";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, query.constData(), int(query.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return true; // cannot tell: the cautious answer
    }
    const QByteArray text = name.toUtf8();
    sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_int64(statement, 0) != 0;
    sqlite3_finalize(statement);
    return found;
}

// Runs all statements of the text until one fails; those before it stay done unless the text
// opened a transaction. It does not claim the flag, so it waits for background work but not for
// another foreground statement. A failure goes to *error and is not stored as an own error.
bool SQLiteConnection::executeBatch(const QString& sql, VTError* error)
{
    VT_ASSERT(error, "Error cannot be nil.");
    char* message = nullptr;
    const QByteArray text = sql.toUtf8();
    // Comes before the gate: a thread that held the gate while waiting for background work would
    // keep close() from getting it, and closing is one of the things that end the wait.
    ForegroundPresence presence(*this);
    QReadLocker gate(&m_gate);
    if (!m_db) {
        *error = VTError(QStringLiteral("The database is not open."), SQLITE_MISUSE, QStringLiteral("The database is not open."));
        return false;
    }
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK && !message)
        return true;
    // A closed handle fails without a message; it is still a failure.
    const QString text16 = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
    // SQLite allocated the message, so it must be freed with its own function, after the text was
    // copied. Null is accepted.
    sqlite3_free(message);
    *error = VTError(text16, rc, text16);
    return false;
}

// Stops at the first failure and undoes nothing. Callers who need all or none begin a transaction
// first.
bool SQLiteConnection::executeUpdates(const QStringList& statements)
{
    for (const QString& statement : statements) {
        if (!executeUpdate(statement))
            return false;
    }
    return true;
}

// Takes the write lock at once, so a busy database shows here and not halfway through the changes.
// The flag is held just for this one statement: until commit() or rollback(), statements of other
// threads on this connection run inside the same transaction.
bool SQLiteConnection::beginTransaction()
{
    return executeUpdate(QStringLiteral("begin exclusive transaction"));
}

bool SQLiteConnection::commit()
{
    return executeUpdate(QStringLiteral("commit transaction"));
}

bool SQLiteConnection::rollback()
{
    return executeUpdate(QStringLiteral("rollback transaction"));
}

// Autocommit is also off after a savepoint was started outside a transaction, so this is true then
// too.
bool SQLiteConnection::inTransaction() const
{
    QReadLocker gate(&m_gate);
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

bool SQLiteConnection::startSavePoint(const QString& name, VTError* error)
{
    const bool ok = executeUpdate(QStringLiteral("savepoint %1;").arg(quotedSavePointName(name)));
    if (!ok)
        VTError::assign(error, lastError());
    return ok;
}

// Releasing the outermost savepoint commits when no transaction was begun around it, so this can
// fail for the same reasons as commit().
bool SQLiteConnection::releaseSavePoint(const QString& name, VTError* error)
{
    const bool ok = executeUpdate(QStringLiteral("release savepoint %1;").arg(quotedSavePointName(name)));
    if (!ok)
        VTError::assign(error, lastError());
    return ok;
}

// Undoes the changes but leaves the savepoint itself in place; it still has to be released to end
// it.
bool SQLiteConnection::rollbackToSavePoint(const QString& name, VTError* error)
{
    const bool ok =
        executeUpdate(QStringLiteral("rollback transaction to savepoint %1;").arg(quotedSavePointName(name)));
    if (!ok)
        VTError::assign(error, lastError());
    return ok;
}

// The first test spares a closed connection the failed claim and the error it would store. The
// second is needed because the connection may have closed between the claim and the gate. The
// value belongs to the handle, so an insert by another thread in between changes the answer.
qint64 SQLiteConnection::lastInsertRowId()
{
    if (!m_db || !claimExecution())
        return 0;
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SQLiteConnection::changes()
{
    if (!m_db || !claimExecution())
        return 0;
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    return m_db ? sqlite3_changes(m_db) : 0;
}

int SQLiteConnection::totalChanges()
{
    if (!m_db || !claimExecution())
        return 0;
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    return m_db ? sqlite3_total_changes(m_db) : 0;
}

// An own error comes first because SQLite knows nothing of it: after a wrong number of values, the
// handle still reports its last call. It stays until the next prepare, open or replaced handle
// clears it. A closed connection without an own error reports SQLITE_OK.
VTError SQLiteConnection::lastError() const
{
    {
        QMutexLocker locker(&m_errorMutex);
        if (m_ownError)
            return *m_ownError;
    }
    QReadLocker gate(&m_gate);
    if (!m_db)
        return VTError(ErrorDomain, SQLITE_OK, QString::fromUtf8(sqlite3_errstr(SQLITE_OK)));
    return VTError(ErrorDomain, sqlite3_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
}

int SQLiteConnection::lastErrorCode() const
{
    return int(lastError().code());
}

QString SQLiteConnection::lastErrorMessage() const
{
    return lastError().localizedDescription();
}

bool SQLiteConnection::hadError() const
{
    return !isSuccessCode(lastErrorCode());
}

// True waits for background work to stop, but not for another foreground statement. False gives
// the flag back whoever holds it, and this is how an ExecutionClaim ends.
void SQLiteConnection::setIsExecutingStatement(bool executing)
{
    if (executing) {
        std::unique_lock lock(m_turnMutex);
        // On a closed connection the flag is only stored.
        if (!claimOutOfLine(lock, [this] { return !backgroundIsActive(); }))
            takeFlag(Holder::Statement);
        return;
    }
    {
        SemaphoreHolder holder;
        {
            std::lock_guard lock(m_turnMutex);
            m_holder = Holder::Nobody;
            m_holderThread = {};
            m_executing.store(false);
        }
        if (SQLiteExecutionDelegate* target = m_delegate.load())
            target->finishedExecution();
    }
    m_turnChanged.notify_all();
}

// Records the holder and tells the delegate. The caller must have released m_turnMutex, since the
// semaphore may be held by a thread that is about to lock it. m_executing shows foreground
// statements only, whereas the delegate hears of background ones as well.
void SQLiteConnection::takeFlag(Holder holder)
{
    // Taken under the semaphore as well, so that the announcements of two claims that
    // follow each other come in the order of the claims.
    SemaphoreHolder semaphore;
    {
        std::lock_guard lock(m_turnMutex);
        m_holder = holder;
        m_holderThread = std::this_thread::get_id();
        m_executing.store(holder == Holder::Statement);
    }
    if (SQLiteExecutionDelegate* target = m_delegate.load())
        target->beganExecution();
}

// Searches the whole stack of this thread, because the innermost entry may belong to another
// connection. Null means that the thread counts as foreground here.
SQLiteConnection::BackgroundWork* SQLiteConnection::backgroundWork() const
{
    for (BackgroundWork* work = t_backgroundWork; work; work = work->m_enclosing) {
        if (&work->m_connection == this)
            return work;
    }
    return nullptr;
}

void SQLiteConnection::noteBackgroundFailure(const VTError& error) const
{
    if (BackgroundWork* work = backgroundWork())
        work->m_lastError = error;
}

// Call with m_turnMutex held. While this is true no background statement starts. An open
// foreground cursor counts as well, so background work waits until its rows have been read or it
// is dropped.
bool SQLiteConnection::foregroundWantsTurn() const
{
    return m_holder == Holder::Statement || !m_statementLine.empty() || m_foregroundPresences > 0
           || m_foregroundCursors > 0;
}

bool SQLiteConnection::backgroundIsActive() const
{
    return m_holder == Holder::Background || m_backgroundCursors > 0;
}

// For long background work to ask between steps, so that it can stop of its own accord before it
// is interrupted.
bool SQLiteConnection::backgroundShouldYield()
{
    std::lock_guard lock(m_turnMutex);
    return foregroundWantsTurn();
}

// Sleeps until ready() holds. The closed handle is tested first and giveUp second, so a stop wins
// over a turn that is free at the same moment. The caller holds the lock, and ready and giveUp run
// under it, so neither may call anything that locks m_turnMutex. With preempt set, background work
// is interrupted about once a millisecond until it lets go.
bool SQLiteConnection::waitForTurn(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready, bool preempt,
                                   const std::function<bool()>& giveUp, VTError* failure)
{
    for (;;) {
        if (!m_db.load()) {
            VTError::assign(failure, notOpenError());
            return false;
        }
        if (giveUp && giveUp()) {
            VTError::assign(failure, interruptedError());
            return false;
        }
        if (ready())
            return true;
        if (preempt && backgroundIsActive()) {
            interruptBackgroundLocked();
            m_turnChanged.wait_for(lock, PreemptInterval);
        } else if (giveUp) {
            m_turnChanged.wait_for(lock, StopPollInterval);
        } else {
            m_turnChanged.wait(lock);
        }
    }
}

// Waiting would never end here, because the statement to wait for belongs to this very thread.
bool SQLiteConnection::refuseNestedClaim()
{
    qWarning("SQLiteConnection: %s is in use by another statement; the new statement was refused.",
             qPrintable(databasePath()));
    setOwnError(SQLITE_BUSY, QStringLiteral("The database connection is in use by another statement."));
    noteBackgroundFailure(lastError());
    return false;
}

// Waits in line for the flag. Suppose a background count holds it and a foreground statement draws
// ticket 7: its place in the line bars new background work, the count is interrupted and ends, and
// ticket 7 is granted. A background ticket 8 then waits until no foreground statement, presence or
// cursor is left. Background work must drop its own cursor before its next statement, or it waits
// for itself until told to stop.
bool SQLiteConnection::claimExecution()
{
    BackgroundWork* work = backgroundWork();
    std::unique_lock lock(m_turnMutex);
    if (m_holder != Holder::Nobody && m_holderThread == std::this_thread::get_id()) {
        lock.unlock();
        return refuseNestedClaim();
    }
    const quint64 ticket = m_nextTicket++;
    std::deque<quint64>& line = work ? m_backgroundLine : m_statementLine;
    line.push_back(ticket);
    VTError failure;
    const bool granted = work
        ? waitForTurn(
              lock,
              [&] {
                  return m_backgroundLine.front() == ticket && m_holder == Holder::Nobody && !foregroundWantsTurn()
                         && !backgroundIsActive();
              },
              false, [work] { return work->stopRequested(); }, &failure)
        : waitForTurn(
              lock,
              [&] {
                  return m_statementLine.front() == ticket && m_holder == Holder::Nobody && !backgroundIsActive();
              },
              true, {}, &failure);
    // Done whether granted or not, since a ticket left behind would block everyone after it. One
    // that gives up may stand anywhere in the line, hence the search.
    line.erase(std::find(line.begin(), line.end(), ticket));
    if (!granted) {
        lock.unlock();
        // The next ticket may now be at the front. After a grant no wake-up is needed here: the
        // flag is taken, and giving it back wakes the others.
        m_turnChanged.notify_all();
        setOwnError(int(failure.code()), failure.localizedDescription());
        noteBackgroundFailure(failure);
        return false;
    }
    // Taken while the turn is still held: nobody else can take the flag in between.
    const Holder holder = work ? Holder::Background : Holder::Statement;
    m_holder = holder;
    m_holderThread = std::this_thread::get_id();
    // Released before takeFlag() because that waits for the semaphore, whose holder may need
    // m_turnMutex to go on.
    lock.unlock();
    takeFlag(holder);
    return true;
}

// Claims without a ticket, so it may go ahead of statements that are waiting. Being counted as a
// presence keeps background work out during the wait; after that m_holder does, and both change
// under one lock. The lock is released on return, and a refusal stores no own error.
bool SQLiteConnection::claimOutOfLine(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                                      const std::function<bool()>& giveUp)
{
    ++m_foregroundPresences;
    const bool granted = waitForTurn(lock, ready, true, giveUp, nullptr);
    --m_foregroundPresences;
    if (granted) {
        m_holder = Holder::Statement;
        m_holderThread = std::this_thread::get_id();
    }
    lock.unlock();
    m_turnChanged.notify_all();
    if (granted)
        takeFlag(Holder::Statement);
    return granted;
}

// Returns false at once if a foreground statement runs or waits, and also gives up if one joins
// the line while background work is being stopped. After true the caller has to end the claim with
// setIsExecutingStatement(false).
bool SQLiteConnection::tryClaimExecution()
{
    std::unique_lock lock(m_turnMutex);
    const auto statementWantsTurn = [this] { return m_holder == Holder::Statement || !m_statementLine.empty(); };
    if (statementWantsTurn()) {
        lock.unlock();
        return false;
    }
    return claimOutOfLine(
        lock, [this] { return m_holder == Holder::Nobody && !backgroundIsActive(); }, statementWantsTurn);
}

// Also waits until all foreground cursors are gone. A thread that still keeps one of its own would
// wait for itself, so it has to drop that first.
bool SQLiteConnection::claimExecutionWithNoCursorOpen()
{
    std::unique_lock lock(m_turnMutex);
    return claimOutOfLine(
        lock, [this] { return m_holder == Holder::Nobody && !backgroundIsActive() && m_foregroundCursors == 0; });
}

bool SQLiteConnection::loadExtension(const QString& path, VTError* error)
{
    if (!claimExecution()) {
        VTError::assign(error, lastError());
        return false;
    }
    ExecutionClaim claim(*this);
    QReadLocker gate(&m_gate);
    if (!m_db) {
        VTError::assign(error, VTError(ErrorDomain, SQLITE_MISUSE, QStringLiteral("The database is not open.")));
        return false;
    }
    // The switch is per connection: it is on only while this one load runs.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char* message = nullptr;
    // The null entry point lets SQLite work out the name of the start function itself, partly from
    // the file's name.
    const int rc = sqlite3_load_extension(m_db, path.toUtf8().constData(), nullptr, &message);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        VTError::assign(error, VTError(ErrorDomain, rc, text));
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

void SQLiteConnection::setDelegate(SQLiteExecutionDelegate* delegate)
{
    // Delegate calls are made under the semaphore, so once this returns the previous delegate is
    // not being called and its owner may destroy it. For the same reason this must not be called
    // from a delegate's callback.
    SemaphoreHolder holder;
    m_delegate.store(delegate);
}

void SQLiteConnection::setOwnError(int code, const QString& message)
{
    QMutexLocker locker(&m_errorMutex);
    m_ownError = VTError(ErrorDomain, code, message);
}

void SQLiteConnection::clearOwnError()
{
    QMutexLocker locker(&m_errorMutex);
    m_ownError.reset();
}
