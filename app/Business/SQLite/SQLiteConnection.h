#pragma once

#include "VTError.h"

#include <QByteArrayView>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;
class SQLiteExecutionDelegate;
class SQLiteResultCursor;
struct SQLiteStatementDescription;

// A thin wrapper around one SQLite database handle.
//
// A connection is shared by the document, its query tabs and background work, so every
// statement first claims the connection's statement-in-progress flag: for as long as it
// is prepared and bound, and an update for as long as it runs. A cursor is then stepped
// without the flag. Claims take turns:
//
// - A statement started while another one holds the flag waits its turn, first come first
//   served. Only a statement started on a thread that holds the flag already is refused
//   at once (with a warning and a failure result): that is a mistake inside one job, which
//   would otherwise wait for itself.
// - Work that runs under a BackgroundWork (row counts, key look-ups) yields to every other
//   statement. It starts a statement only while no other statement holds or awaits the
//   flag and no other cursor is open, and any other statement that comes while it runs
//   interrupts it and waits until it has stopped. The background statement then ends with
//   interruptedError(); its owner does it again later. So no other statement ever runs
//   beside a background statement inside SQLite (where a DROP TABLE would fail while a
//   count reads), and none waits for one longer than SQLite takes to stop.
//
// The flag changes of all connections, and the delegate calls that announce them, are
// serialised by one process-wide semaphore.
//
// Values bind from QVariant: an invalid variant is NULL, integers and booleans are
// integers, doubles are reals, QString is text (an empty string is never NULL),
// QByteArray is a blob (an empty one a zero-length blob), a VTUndecodedText is text of
// exactly its bytes.
class SQLiteConnection
{
public:
    explicit SQLiteConnection(QString path);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // A connection for `path`, not yet opened.
    [[nodiscard]] static std::shared_ptr<SQLiteConnection> databaseWithPath(const QString& path);

    // The file the connection is open on; it changes only through replaceHandle().
    [[nodiscard]] QString databasePath() const;

    // Opens read-write, creating a missing file; NO when SQLite cannot open it (the
    // reason is then the last error).
    bool open();
    // Opens for reading only, never creating or changing the file; NO when SQLite cannot
    // open it. SQLite reads the file's header only at the first statement: a file that
    // is no database fails there, not here.
    bool openReadOnly();
    // Opens read-write a file that must exist already (nothing is created); NO when SQLite
    // cannot open it.
    bool openExisting();
    // Opens read-write, creating a missing file, through SQLiteFileLayer: the observer
    // registered for the file hears of every write this connection makes into it.
    bool openObserved();
    // Interrupts a running statement, waits until no call is inside SQLite, then
    // finalises the open cursors and closes the handle; closing a closed connection does
    // nothing. Statements waiting for their turn fail, and so does every later statement,
    // with "The database is not open." Jobs of other threads that use the connection
    // (Use) are waited for first, their statements interrupted meanwhile: no statement is
    // finalised under another thread's step. One still running after
    // CloseWaitMilliseconds closes the connection itself as it ends.
    void close();

    // A job off the main thread that uses the connection, for as long as it lives: close()
    // stops its statements and waits for it before it closes anything. A use that begins
    // while the connection closes, or once it is closed, is refused (isOpen() answers NO)
    // and the job leaves the connection alone.
    class Use
    {
    public:
        explicit Use(SQLiteConnection& connection);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        [[nodiscard]] bool isOpen() const { return m_open; }

    private:
        SQLiteConnection& m_connection;
        bool m_open;
    };
    // How long close() waits for the jobs that use the connection.
    static constexpr int CloseWaitMilliseconds = 10000;
    // Jobs of threads other than the caller's that use the connection now.
    [[nodiscard]] int usesOfOtherThreads() const;
    [[nodiscard]] bool isOpen() const { return m_db != nullptr; }
    // Ends every cursor still open on this connection: they report no further rows.
    void closeOpenResultSets();
    // Whether a cursor of this connection is open: its owner may still step it, without
    // the statement-in-progress flag.
    [[nodiscard]] bool hasOpenResultSets();
    // Puts the open handle of `fresh` (a connection private to the caller) in the place of
    // this connection's handle and path within one exclusive hold of the gate, so that
    // everyone who holds this connection goes on with the new database and no call ever
    // meets a closed handle. The caller holds this connection's statement claim and has
    // seen no cursor open, so nothing can be stepping; `fresh` ends closed either way.
    // NO when this connection was closed meanwhile (it stays closed) or `fresh` is not open.
    bool replaceHandle(SQLiteConnection& fresh);
    // Whether the connection can still run a statement.
    [[nodiscard]] bool goodConnection();
    // Asks the statement running on this connection, if any, to stop at its next step;
    // it then fails with interruptedError(). Safe from any thread. An interrupt that
    // lands before a statement starts stepping is forgotten by SQLite.
    void interrupt();

    // Before every commit of this connection (a COMMIT, the release of the outermost
    // savepoint, a statement outside any transaction) asks `allow`, on the committing
    // thread: NO turns the commit into a rollback and the statement fails. None removes
    // the guard. For work that can be cancelled: once its guard answers NO, nothing of it
    // can be kept, whichever step it is at. Safe from any thread; once it returns, the
    // previous guard is no longer called. A handle put in place by replaceHandle() starts
    // without a guard.
    void setCommitGuard(std::function<bool()> allow);

    // Marks the statements that this thread starts on `connection` while it lives as
    // background work, which yields to every other statement (see the class comment). A
    // statement of it that waits for its turn fails with interruptedError() once `stop`
    // answers YES (asked whenever the waiting statement wakes; interruptBackgroundWork()
    // wakes it). The work must end its cursor before it starts its next statement.
    class BackgroundWork
    {
    public:
        explicit BackgroundWork(SQLiteConnection& connection, std::function<bool()> stop = {});
        ~BackgroundWork();
        BackgroundWork(const BackgroundWork&) = delete;
        BackgroundWork& operator=(const BackgroundWork&) = delete;

        // Why the last statement of this work could not start (not ready, stopped,
        // interrupted, closed, or SQLite's error while preparing). Kept for this work
        // alone: the connection's last error may meanwhile tell of another thread's call.
        [[nodiscard]] const VTError& lastError() const { return m_lastError; }

    private:
        friend class SQLiteConnection;
        [[nodiscard]] bool stopRequested() const { return m_stop && m_stop(); }

        SQLiteConnection& m_connection;
        std::function<bool()> m_stop;
        BackgroundWork* m_enclosing;
        VTError m_lastError;
    };
    // Interrupts the background work running on this connection, if any, and wakes its
    // statements waiting for their turn so that they ask their `stop` again. Never touches
    // a statement that is not background work. Safe from any thread.
    void interruptBackgroundWork();

    // Whether the last connection to a database in write-ahead-log mode, closing, folds
    // the log into the file and removes the log and its index (SQLite's default). A
    // connection that only reads another program's file turns it off, so that its closing
    // changes nothing there. NO when the connection is closed.
    bool setCheckpointsOnClose(bool checkpoints);
    // Moves every frame of the write-ahead log into the database file and empties the log
    // (a TRUNCATE checkpoint), so that the main file alone is the whole database. Does not
    // claim the statement-in-progress flag: callers that must not interleave claim it
    // first. On failure `error` carries SQLite's result code and its text.
    bool checkpoint(VTError* error = nullptr);
    // Copies this connection's main database into `destination`'s through SQLite's online
    // backup, as one write transaction of the destination under SQLite's own locks: its
    // other readers and writers see an ordinary transaction, and its journal or log stays
    // SQLite's business. Once the destination is locked for writing and before any page is
    // written, `beforeWriting` gets the destination file's first 100 bytes, read through
    // SQLite's own descriptor; when it answers NO nothing is written, `*declined` is set
    // and the answer is NO. Once every page but the last is copied, the destination's
    // transaction still open and uncommitted, `beforeCommitting` is asked too (the last
    // page and the commit follow it in one step of SQLite's): NO rolls the transaction
    // back, sets `*declined` and answers NO. Runs under the caller's claim of this
    // connection; `destination` is the caller's alone. On failure `error` carries SQLite's
    // result code and text.
    bool backupInto(SQLiteConnection& destination, const std::function<bool(const QByteArray& header)>& beforeWriting,
                    bool* declined, VTError* error, const std::function<bool()>& beforeCommitting = {});
    // The main database's path as SQLite named it (links followed as SQLite follows them),
    // in the file system's bytes; empty when closed.
    [[nodiscard]] QByteArray mainFilePath() const;
    // The name of the rollback journal SQLite keeps beside the main database (links
    // followed as SQLite follows them), in the file system's bytes; empty when closed.
    [[nodiscard]] QByteArray journalPath() const;
    // The journal mode of the main database, as "PRAGMA journal_mode" answers it, in lower
    // case ("delete", "wal", ...); empty when it cannot be read.
    [[nodiscard]] QString journalMode();
    // The number of the SQLite library in use, as it stamps it into the files it writes
    // (3040001 for 3.40.1).
    [[nodiscard]] static int libraryVersionNumber();

    // Lets go of the page cache's unused pages (SQLite keeps up to its cache size of
    // pages read); the parsed schema stays.
    void releaseMemory();

    // Registers the CSVFILE virtual-table module on this connection.
    bool registerCSVFileModule(VTError* error = nullptr);

    // What SQLite knows of one column of a table: its declared type, collating sequence,
    // and whether it is NOT NULL, part of the primary key or AUTOINCREMENT. NO when the
    // table or column does not exist (or the connection is closed).
    struct ColumnMetadata
    {
        QString declaredType;
        QString collation;
        bool notNull = false;
        bool primaryKey = false;
        bool autoIncrement = false;
    };
    bool columnMetadata(const QString& schema, const QString& table, const QString& column,
                        ColumnMetadata* metadata) const;

    // Whether `sql` ends with a complete statement (a semicolon outside any string,
    // comment, quoted name or trigger body), as SQLite's own shell decides it.
    [[nodiscard]] static bool isCompleteStatement(const QString& sql);
    // Whether `text` is an expression in parentheses that SQLite takes as a column's
    // default: it must be constant ("(none)" is not) and the parentheses must hold the
    // whole of it ("(1) + (2)" is no default). Asked of a private in-memory database, one
    // statement only.
    [[nodiscard]] static bool isConstantDefaultInParentheses(const QString& text);
    // The REAL that SQLite makes of `text` read as a number, as it reads a numeric
    // literal in a statement; none when SQLite cannot be asked. SQLite's own conversion
    // is not correctly rounded in every version, so a text that names a double exactly
    // may still come back as its neighbour.
    [[nodiscard]] static std::optional<double> realFromText(const QString& text);
    // SQLite's text for a result code.
    [[nodiscard]] static QString errorStringForCode(int code);
    // The error of a statement stopped by interrupt().
    [[nodiscard]] static VTError interruptedError();
    [[nodiscard]] static bool isInterruptedError(const VTError& error);
    // Whether SQLite refused because another connection keeps the database locked
    // (SQLITE_BUSY or SQLITE_LOCKED, extended codes included).
    [[nodiscard]] static bool isBusyError(const VTError& error);
    // The error of a call on a closed connection.
    [[nodiscard]] static VTError notOpenError();

    // SQLite's result codes that callers of the wrapper tell apart.
    static constexpr int ResultOK = 0;
    static constexpr int ResultBusy = 5;
    static constexpr int ResultLocked = 6;
    static constexpr int ResultInterrupt = 9;
    static constexpr int ResultCorrupt = 11;
    static constexpr int ResultMismatch = 20;
    static constexpr int ResultMisuse = 21;
    static constexpr int ResultNotADatabase = 26;
    static constexpr int ResultDone = 101;

    // A cursor positioned before the first row, or none when the statement cannot be
    // started (connection busy or closed, preparation or binding failed). Named
    // parameters are looked up without their prefix (":id", "@id" and "$id" all take
    // the value under "id"); every parameter of the statement needs a value.
    [[nodiscard]] std::unique_ptr<SQLiteResultCursor> executeQuery(const QString& sql,
                                                                   const QVariantList& arguments = {});
    [[nodiscard]] std::unique_ptr<SQLiteResultCursor> executeQuery(const QString& sql,
                                                                   const QVariantMap& parameters);

    // Runs one statement to its end; YES when it finished without error.
    bool executeUpdate(const QString& sql, const QVariantList& arguments = {});
    bool executeUpdate(const QString& sql, const QVariantMap& parameters);

    // Prepares the first statement of `sql` without running it or binding anything and
    // describes it (column origins, number of SELECTs, reads through views). NO when it
    // cannot be prepared: connection busy or closed, or SQL that SQLite rejects.
    bool describeStatement(const QString& sql, SQLiteStatementDescription* description, VTError* error = nullptr);

    // How a double-quoted text that names no column is read: as a string, SQLite's old
    // leniency that statements typed by users keep, or only as a name, which is how
    // SQLite's own ALTER TABLE reads the schema when it checks an edit.
    enum class QuotedText
    {
        MayBeString,
        OnlyName,
    };
    // Whether `sql` prepares (it is never run or bound) with double-quoted text read as
    // `quoted` says; NO with SQLite's error in `error` when it does not, or when the
    // connection is busy or closed. The way double quotes are read is the connection's
    // again before the claim ends, so no other statement ever sees it changed.
    bool prepares(const QString& sql, QuotedText quoted, VTError* error = nullptr);
    // The same, noting in `touches` the tables and views the statement reads or writes
    // (its touchedTables and touchedBy; nothing else of it is filled).
    bool prepares(const QString& sql, QuotedText quoted, SQLiteStatementDescription* touches, VTError* error);

    // One prepared statement run again and again with values bound one at a time, handed
    // out by executeBulkUpdate for the length of that call. Bulk work binds text straight
    // from the UTF-8 bytes it holds, so a million rows build no QVariant and no copy of
    // their own. Values bind as the connection binds them.
    class BatchStatement
    {
    public:
        BatchStatement(const BatchStatement&) = delete;
        BatchStatement& operator=(const BatchStatement&) = delete;

        [[nodiscard]] int parameterCount() const { return m_parameterCount; }

        // Parameters count from 1. A failed bind answers NO with the reason in the
        // connection's last error, and the next run() fails without running.
        bool bindNull(int index);
        // The bytes are not copied: they must stay as they are until run() returns. An
        // empty text binds an empty text, never NULL.
        bool bindText(int index, QByteArrayView utf8);
        bool bindValue(int index, const QVariant& value);

        // Runs the statement to its end with what is bound, then lets go of the
        // bindings. NO when it fails; from then on every call answers NO at once.
        bool run();
        [[nodiscard]] bool hasFailed() const { return m_failed; }

    private:
        friend class SQLiteConnection;
        BatchStatement(SQLiteConnection& connection, sqlite3_stmt* statement);

        bool bound(int rc);

        SQLiteConnection& m_connection;
        sqlite3_stmt* m_statement;
        int m_parameterCount;
        bool m_failed = false;
    };

    // Prepares `sql` once and hands `produce` a function that runs it with one row of
    // arguments (bound as executeUpdate binds them, one value per parameter). That function
    // answers NO when the run fails; every later call then answers NO at once, and
    // `produce` should stop. YES when the statement prepared, every run succeeded and
    // `produce` answered YES; the reason of a failure is the last error.
    using UpdateRunner = std::function<bool(const QVariantList& arguments)>;
    bool executeUpdateBatch(const QString& sql, const std::function<bool(const UpdateRunner& run)>& produce);
    // The same for bulk work that binds each value itself (text straight from its UTF-8
    // bytes): `produce` binds and runs the statement as often as it likes while the
    // connection is claimed; the statement lives for this call only.
    bool executeBulkUpdate(const QString& sql, const std::function<bool(BatchStatement& statement)>& produce);

    // Runs a whole script; the first failing statement ends it, earlier ones stay
    // applied. On failure the error's domain is SQLite's message and its code SQLite's
    // result code. Does not claim the statement-in-progress flag, but background work
    // yields to it as to a statement.
    bool executeBatch(const QString& sql, VTError* error);
    // Runs each text as one update, in order, stopping at the first failure; nothing
    // already done is undone. An empty list succeeds.
    bool executeUpdates(const QStringList& statements);

    // Loads a run-time extension with its default entry point. Loading is switched on for
    // the C interface only and only for this call, so SQL can never call load_extension().
    // Waits its turn as a statement does; on failure `error` carries SQLite's message.
    bool loadExtension(const QString& path, VTError* error);

    // Claims the statement-in-progress flag as every statement does, waiting its turn (see
    // the class comment), for work that must not interleave with statements. NO when the
    // connection is closed meanwhile (with notOpenError()), when background work is told
    // to stop while it waits (with interruptedError()), or when this thread holds the flag
    // already (with a warning and the connection's own error). The claim ends with
    // setIsExecutingStatement(false).
    bool claimExecution();
    // claimExecution(), and where it fails the reason in `error`: the work running in the
    // background's error, the connection busy, or not open.
    bool claimExecutionOrSayWhy(VTError* error);
    // Claims the flag at once for work that must not interleave with statements (a
    // checkpoint and the read of the file after it); NO while another statement that is
    // not background work holds or awaits it. Background work is interrupted and waited
    // for: it is never the reason for a NO.
    bool tryClaimExecution();
    // Claims the flag once no statement holds it and no cursor of the connection is open
    // (background work is interrupted), so that nobody is inside the handle. Other
    // statements may go first while cursors are open: their owners may need one to finish
    // walking. NO when the connection is closed meanwhile.
    bool claimExecutionWithNoCursorOpen();

    bool beginTransaction();
    bool commit();
    bool rollback();
    [[nodiscard]] bool inTransaction() const;

    bool startSavePoint(const QString& name, VTError* error = nullptr);
    bool releaseSavePoint(const QString& name, VTError* error = nullptr);
    bool rollbackToSavePoint(const QString& name, VTError* error = nullptr);

    // Each of these claims the flag for the read and answers 0 while a statement runs.
    [[nodiscard]] qint64 lastInsertRowId();
    [[nodiscard]] int changes();
    [[nodiscard]] int totalChanges();

    // The outcome of the last call: SQLite's result code and message, or the
    // wrapper's own reason when it refused or could not start a statement.
    [[nodiscard]] VTError lastError() const;
    [[nodiscard]] int lastErrorCode() const;
    [[nodiscard]] QString lastErrorMessage() const;
    [[nodiscard]] bool hadError() const;

    // Whether a statement holds the flag. Background work, which gives way to any
    // statement, does not count.
    [[nodiscard]] bool isExecutingStatement() const { return m_executing.load(); }
    [[nodiscard]] bool isBusy() const { return isExecutingStatement(); }
    // Stores the flag and announces it (beganExecution for YES, finishedExecution for
    // NO, on every call) under the process-wide semaphore. YES takes the flag for this
    // thread without waiting for a turn (once background work has stopped), even from
    // another holder; NO ends any claim.
    void setIsExecutingStatement(bool executing);

    [[nodiscard]] SQLiteExecutionDelegate* delegate() const { return m_delegate.load(); }
    // Not owned: the owner clears it before it goes away. Once setDelegate returns,
    // no call to the previous delegate is running or will run.
    void setDelegate(SQLiteExecutionDelegate* delegate);

    // The domain of the errors this wrapper reports.
    static inline const QString ErrorDomain = QStringLiteral("SQLite");

private:
    friend class SQLiteResultCursor;
    // Reaches the handle's main database file (the page writer's raw page access).
    friend class SQLiteDatabaseFile;
    // Adds its SQL function to the handle.
    friend class SQLiteUTF8Check;
    // Tests reach the raw handle to install authorizers and hooks of their own.
    friend struct SQLiteConnectionTestAccess;

    [[nodiscard]] sqlite3* sqliteHandle() const { return m_db; }

    // Who holds the statement-in-progress flag.
    enum class Holder
    {
        Nobody,
        Statement,
        Background,
    };
    // Takes the flag for this thread and announces it.
    void takeFlag(Holder holder);
    // Waits, outside the line of statements but keeping background work away, until
    // `ready` answers YES, then takes the flag for a statement. NO, without the flag, when
    // the connection closes or `giveUp` answers YES first. Called with m_turnMutex held by
    // `lock`; returns without it.
    bool claimOutOfLine(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                        const std::function<bool()>& giveUp = {});
    // Refuses a claim of a thread that holds the flag already.
    bool refuseNestedClaim();
    // Whether some statement that is not background work holds, awaits or walks the
    // connection. Under m_turnMutex.
    [[nodiscard]] bool foregroundWantsTurn() const;
    // Whether a background statement holds the flag or walks a cursor. Under m_turnMutex.
    [[nodiscard]] bool backgroundIsActive() const;
    // Interrupts the background statement, if one is active. Under m_turnMutex.
    void interruptBackgroundLocked();
    // Waits on m_turnChanged until `ready` answers YES, interrupting background work
    // meanwhile if `preempt`; NO (with the reason in `failure`) when the connection closes
    // or `giveUp` answers YES first.
    bool waitForTurn(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready, bool preempt,
                     const std::function<bool()>& giveUp, VTError* failure);
    // The background work this thread does on this connection, if any.
    [[nodiscard]] BackgroundWork* backgroundWork() const;
    // Keeps `error` for this thread's background work, if any.
    void noteBackgroundFailure(const VTError& error) const;
    // Counts an open cursor in (delta 1) or out (-1) of the turns. Under m_cursorMutex.
    void countCursor(const SQLiteResultCursor& cursor, int delta);
    // A cursor of background work should stop rather than step: someone else wants a turn.
    [[nodiscard]] bool backgroundShouldYield();

    // Presence of a call that does not claim the flag but that background work yields
    // to (a script) for as long as it lives.
    class ForegroundPresence;

    // Waits for the uses of other threads to end (see close()); NO when some are still
    // running after CloseWaitMilliseconds, and the last of them is to close.
    bool waitForUses();
    // close() once no other thread uses the connection.
    void closeHandle();

    bool openWithFlags(int flags, const char* vfs = nullptr);
    // Whether the temporary schema has a table or view of that name (or cannot say).
    // Runs under the caller's claim.
    bool hasTemporaryNamed(const QString& name);
    // Binds the arguments or the named parameters; with neither, binds nothing.
    sqlite3_stmt* prepareStatement(const QString& sql, const QVariantList* arguments,
                                   const QVariantMap* parameters, bool bind = true);
    bool bindValue(sqlite3_stmt* statement, int index, const QVariant& value);
    std::unique_ptr<SQLiteResultCursor> runQuery(const QString& sql, const QVariantList* arguments,
                                                 const QVariantMap* parameters);
    bool runUpdate(const QString& sql, const QVariantList* arguments, const QVariantMap* parameters);
    void setOwnError(int code, const QString& message);
    void clearOwnError();
    void forgetCursor(SQLiteResultCursor* cursor);

    mutable QMutex m_pathMutex;
    QString m_path;
    std::atomic<sqlite3*> m_db{nullptr};
    // Held shared by every call into the handle and exclusively by close(), so that no
    // statement can reach a handle that is being closed.
    mutable QReadWriteLock m_gate{QReadWriteLock::Recursive};
    std::atomic<bool> m_executing{false};

    // The turns: who holds the flag, the statements waiting for it in arrival order
    // (background work in its own line, served only when the first is empty), the calls
    // that want background work out of the way without the flag, and the open cursors
    // of each kind. Guarded by m_turnMutex; every change is announced on m_turnChanged.
    std::mutex m_turnMutex;
    std::condition_variable m_turnChanged;
    Holder m_holder = Holder::Nobody;
    std::thread::id m_holderThread;
    quint64 m_nextTicket = 0;
    std::deque<quint64> m_statementLine;
    std::deque<quint64> m_backgroundLine;
    int m_foregroundPresences = 0;
    int m_foregroundCursors = 0;
    int m_backgroundCursors = 0;
    std::atomic<SQLiteExecutionDelegate*> m_delegate{nullptr};

    mutable QMutex m_errorMutex;
    std::optional<VTError> m_ownError;

    QMutex m_cursorMutex;
    std::set<SQLiteResultCursor*> m_openCursors;

    // The threads of the jobs that use the connection (one entry a use), whether a close
    // waits for them, and whether the last of them is to close the connection. Guarded
    // by m_useMutex; every change is announced on m_usesChanged.
    mutable std::mutex m_useMutex;
    std::condition_variable m_usesChanged;
    std::multiset<std::thread::id> m_users;
    bool m_closing = false;
    bool m_closeDeferred = false;

    // The guard setCommitGuard installed, handed to SQLite's commit hook.
    QMutex m_commitGuardMutex;
    std::unique_ptr<std::function<bool()>> m_commitGuard;
};
