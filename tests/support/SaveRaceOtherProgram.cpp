/*
 * Runs a second process against the same database files and asks it, over a socket pair, to make
 * them, change them at a chosen moment, read them back and undo the changes. The test's side forks
 * and executes its own binary; a static initializer there sees an environment variable and enters
 * the serving loop before main. Messages are single lines of tab-separated fields, so both ends
 * must agree on order and count. A delayed act's reply must be read with finishAct before another
 * request is sent. The first failure is kept and stops later requests.
 */
#include "SaveRaceOtherProgram.h"

#include "PlainUserFileAccess.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace SaveRaceModel {

namespace {

// Its presence in the environment turns a start of this binary into the other program; its value
// is the descriptor to serve on. A plain constant array, it is ready before any dynamic
// initializer runs, as a start from a static initializer needs.
const char otherProgramVariable[] = "TABULO_SAVE_RACE_OTHER_PROGRAM";
constexpr int otherProgramFd = 3;
constexpr int answerTimeoutMs = 120000; // only a hang reaches it
const char schemaSql[] = "CREATE TABLE IF NOT EXISTS doc(id INTEGER PRIMARY KEY, v);"
                         "CREATE TABLE IF NOT EXISTS other(id INTEGER PRIMARY KEY, tag TEXT, v);";

// ---------------------------------------------------------------------------------------------
// The started process. It uses the C library and SQLite only: it runs before main, while the
// test program's own objects may not be made yet.

struct Serving
{
    int fd = -1;
    std::string pending;
    std::string scratch;  // a folder of its own for the copies it reads
    // Path and permission bits as they were before each change, in the order made. serveUndo walks
    // the list backwards and clears it, so a file changed twice ends with its first mode.
    std::vector<std::pair<std::string, mode_t>> chmodded;
    struct Owned
    {
        std::string path;
        uid_t uid;
        gid_t gid;
    };
    std::vector<Owned> chowned;
    bool asUser = false; // the document works as a user whom file modes bind
};

// The user another user's file belongs to.
constexpr uid_t otherUser = 4242;

// Whether the document's user may write `path` now.
bool userMayWrite(const Serving& s, const std::string& path)
{
    // For a root process access(2) answers yes even at mode 0444, so a chmod is then reported as
    // not blocking.
    if (!s.asUser)
        return ::access(path.c_str(), W_OK) == 0;
    // A named object, so it lives until the check is done. AT_EACCESS makes the kernel answer for
    // the effective ids, where access would use the real ones.
    PlainUserFileAccess user;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool changeMode(Serving& s, const std::string& path, mode_t mode)
{
    struct stat st{};
    // The old mode is read first and recorded only once chmod has worked, so undo has nothing to
    // put back for a change that did not take; errno is left for the caller's message.
    if (::stat(path.c_str(), &st) != 0 || ::chmod(path.c_str(), mode) != 0)
        return false;
    s.chmodded.emplace_back(path, st.st_mode & 07777);
    return true;
}

bool changeOwner(Serving& s, const std::string& path, uid_t uid)
{
    // The group gets the same number as the user, and the old pair is kept for serveUndo. Giving a
    // file away needs root's rights on Linux, so without them prepare answers with an error.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || ::chown(path.c_str(), uid, uid) != 0)
        return false;
    s.chowned.push_back({path, st.st_uid, st.st_gid});
    return true;
}

long long monotonicNs()
{
    // CLOCK_MONOTONIC is one clock for the whole system, so times taken in the two processes can
    // be compared directly, and setting the wall clock does not move it. 5 s and 20 ns give
    // 5000000020.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

void sleepUntilNs(long long when)
{
    const timespec at{time_t(when / 1000000000LL), long(when % 1000000000LL)};
    // With an absolute time, a sleep broken by a signal resumes towards the same instant instead
    // of starting its length again, and a time already past returns at once. The error number is
    // the return value here, not errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

std::vector<std::string> fieldsOf(const std::string& line)
{
    // Empty fields are kept, because the receiver goes by the count: two tabs in a row give an
    // empty field between them, and an empty line gives one empty field, so f[0] is there to read.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::string flat(std::string text)
{
    // Error texts pass through here before they join a line: a tab would shift the fields after it
    // and a newline would end the reply early.
    for (char& c : text)
        if (c == '\t' || c == '\n')
            c = ' ';
    return text;
}

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void answer(Serving& s, const std::string& line)
{
    const std::string out = line + "\n";
    size_t sent = 0;
    while (sent < out.size()) {
        // A stream socket may take part of the line, so the rest goes out in further rounds.
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and the process then
        // ends, having nobody left to serve.
        const ssize_t n = ::send(s.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            _exit(0);
        sent += size_t(n);
    }
}

bool readCommand(Serving& s, std::string& line)
{
    // One command may arrive in pieces and several in one read, so bytes gather in pending until a
    // newline is there, and what follows it waits for the next call. False means that the test's
    // side closed its end or the read failed, which ends the serving loop.
    for (;;) {
        const size_t end = s.pending.find('\n');
        if (end != std::string::npos) {
            line = s.pending.substr(0, end);
            s.pending.erase(0, end + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::read(s.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        s.pending.append(chunk, size_t(n));
    }
}

bool isBusy(int rc)
{
    // Extended codes carry the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff is 5, SQLITE_BUSY.
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// One statement stepped to its end, again while SQLite says busy until `deadline`.
int runRetrying(sqlite3* db, const std::string& sql, const std::string* text, int number, long long deadline)
{
    // The statement is prepared afresh in each round, since preparing may itself meet a lock while
    // it reads the schema. A deadline of 0 lies in the past, so one try is made. SQLITE_DONE is
    // turned into SQLITE_OK, and any other result is returned as it is.
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            if (text)
                sqlite3_bind_text(statement, 1, text->c_str(), -1, SQLITE_TRANSIENT);
            // Statements without parameters, such as the BEGIN of a hold, make this bind return an
            // error that is not looked at; they are stepped the same.
            sqlite3_bind_int(statement, 2, number);
            do
                rc = sqlite3_step(statement);
            while (rc == SQLITE_ROW);
        }
        sqlite3_finalize(statement);
        if (isBusy(rc) && monotonicNs() < deadline) {
            usleep(1000);
            continue;
        }
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
}

int execAll(sqlite3* db, const std::string& sql, std::string& why)
{
    char* message = nullptr;
    // sqlite3_exec stops at the first statement that fails. A script that fails inside its BEGIN
    // leaves the transaction open, and closing the connection rolls it back.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        why = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return rc;
}

// Commits one row of its own to the file at `path` (never creating it).
int commitRow(const std::string& path, const std::string& tag, int bytes, int busyMs, std::string& why, long long& doneNs)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = runRetrying(db, "INSERT INTO other(tag, v) VALUES(?1, randomblob(?2))", &tag, bytes,
                         monotonicNs() + (long long)busyMs * 1000000);
    // Outside a transaction the INSERT commits by itself, so the row is committed once the
    // statement is done. The time is taken before the close, which in WAL mode may fold the log in
    // and take longer.
    doneNs = monotonicNs();
    if (rc != SQLITE_OK)
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return rc;
}

const char* journalPragma(const std::string& mode)
{
    return mode == "wal" ? "PRAGMA journal_mode=WAL;" : "PRAGMA journal_mode=DELETE;";
}

// A database of its own at `path`: the two tables and one row (used where it recreates the file).
int makeDatabase(const std::string& path, const std::string& mode, const std::string& tag, int bytes, std::string& why)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = execAll(db, std::string(journalPragma(mode)) + schemaSql, why);
    if (rc == SQLITE_OK)
        rc = runRetrying(db, "INSERT INTO other(tag, v) VALUES(?1, randomblob(?2))", &tag, bytes, 0);
    // An open or an insert that fails leaves `why` empty, since only execAll fills it here, so the
    // connection's own message is taken instead.
    if (rc != SQLITE_OK && why.empty())
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return rc;
}

// `to` becomes `from` as it is, plus a row of its own.
int copyWithRow(const std::string& from, const std::string& to, const std::string& mode, const std::string& tag,
                int bytes, std::string& why)
{
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // The backup copies the pages as they stand, so the target has the same rows and page
        // size; the mode is then set and one row added. Closing the last connection to a WAL file
        // folds its log in, so the target can later be renamed as a single file.
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        // -1 asks for all pages in one step, which ends in SQLITE_DONE when it works. The finish
        // has to come before the connections are closed.
        rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(target);
        if (backup)
            sqlite3_backup_finish(backup);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    if (rc == SQLITE_OK)
        rc = execAll(target, std::string("PRAGMA synchronous=OFF;") + journalPragma(mode), why);
    if (rc == SQLITE_OK)
        rc = runRetrying(target, "INSERT INTO other(tag, v) VALUES(?1, randomblob(?2))", &tag, bytes, 0);
    if (rc != SQLITE_OK && why.empty())
        why = target ? sqlite3_errmsg(target) : sqlite3_errstr(rc);
    sqlite3_close(source);
    sqlite3_close(target);
    return rc;
}

// chattr +i / -i. 0: done; ENOTTY, EOPNOTSUPP, ...: the file system has no such flag.
int setImmutable(const std::string& path, bool on)
{
    // O_NOFOLLOW makes a symbolic link fail with ELOOP rather than reach its target, and
    // O_NONBLOCK keeps the open of a pipe from waiting. serveUndo passes every name in the folder
    // and ignores such results.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    int flags = 0;
    int result = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        result = errno;
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            result = errno;
    }
    ::close(fd);
    return result;
}

bool copyBytes(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    std::vector<char> chunk(1 << 20);
    // A read of 0 is the end of the file and success; a read error or a short write makes the
    // whole copy count as failed.
    while (ok) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::write(out, chunk.data(), size_t(n)) == n;
    }
    ::close(in);
    if (out >= 0)
        ::close(out);
    return ok;
}

bool exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// prepare dir mode pages link initialRows copyTag ownTag bytes name asUser fileMode
void servePrepare(Serving& s, const std::vector<std::string>& f)
{
    // f[0] is the command word, so the fields named above begin at f[1]. Each later step runs only
    // while rc is still SQLITE_OK, so the first failure keeps its text and a single answer goes
    // out at the end.
    const std::string& dir = f[1];
    const std::string& mode = f[2];
    const int pages = std::atoi(f[3].c_str());
    const int initialRows = std::atoi(f[5].c_str());
    const int bytes = std::atoi(f[8].c_str());
    const std::string& name = f[9];
    s.asUser = f[10] == "1";
    const std::string& fileMode = f[11];
    // Made under a short name: a rollback file's first commit needs its "-journal".
    const std::string file = dir + "/a.db";
    std::string why;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // The round's files need no flush to disk: nothing reads them before they are closed.
        const std::string sql = std::string("PRAGMA page_size=4096; PRAGMA synchronous=OFF;") + journalPragma(mode)
            + "BEGIN;" + schemaSql
            + "CREATE TABLE pad(b BLOB);"
            + "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(initialRows)
            + ") INSERT INTO doc SELECT i, 'before ' || i FROM c WHERE " + std::to_string(initialRows) + " > 0;"
            + "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(pages - 4)
            + ") INSERT INTO pad SELECT randomblob(3500) FROM c WHERE " + std::to_string(pages - 4) + " > 0;"
            + "COMMIT;";
        // A recursive list yields its first row before its own limit is looked at, so the outer `>
        // 0` is what makes a count of 0 or less insert nothing. With pages 10, pages - 4 is 6 and
        // pad gets six blobs of 3500 bytes; two do not fit in one 4096-byte page, so each takes a
        // page of its own. With pages 3 it is -1 and pad stays empty.
        rc = execAll(db, sql, why);
    }
    sqlite3_close(db);
    // Both copies are made before the rename and the changes of mode and owner below, while the
    // file is still called a.db. A "-" means that no copy is wanted.
    if (rc == SQLITE_OK && f[6] != "-")
        rc = copyWithRow(file, dir + "/a.db.copy", mode, f[6], bytes, why);
    if (rc == SQLITE_OK && f[7] != "-")
        rc = copyWithRow(file, dir + "/b.db", mode, f[7], bytes, why);
    if (rc == SQLITE_OK && name != "a.db" && ::rename(file.c_str(), (dir + "/" + name).c_str()) != 0) {
        rc = SQLITE_ERROR;
        why = errnoText("rename to the long name");
    }
    if (rc == SQLITE_OK && f[4] == "1" && ::symlink(name.c_str(), (dir + "/link.db").c_str()) != 0) {
        rc = SQLITE_ERROR;
        why = errnoText("symlink");
    }
    const std::string named = dir + "/" + name;
    // Going through changeMode and changeOwner records what was there, so the next undo makes the
    // file writable again. The 0644 given with another owner leaves the document's user able to
    // read it but not write it.
    if (rc == SQLITE_OK && fileMode == "readonly" && !changeMode(s, named, 0444)) {
        rc = SQLITE_ERROR;
        why = errnoText("chmod");
    }
    if (rc == SQLITE_OK && fileMode == "other" && !(changeOwner(s, named, otherUser) && changeMode(s, named, 0644))) {
        rc = SQLITE_ERROR;
        why = errnoText("chown");
    }
    answer(s, rc == SQLITE_OK ? std::string("ok") : "error\t" + flat(why));
}

// act atNs busyMs kind a1 a2 a3 thenPath thenTag bytes
void serveAct(Serving& s, const std::vector<std::string>& f)
{
    const long long atNs = std::atoll(f[1].c_str());
    const int busyMs = std::atoi(f[2].c_str());
    const std::string& kind = f[3];
    // The meaning of the three depends on the kind: path and tag for commit; from, to and tag for
    // rename; path, journal mode and tag for recreate; path and octal mode for chmod; path and
    // milliseconds for hold.
    const std::string &a1 = f[4], &a2 = f[5], &a3 = f[6];
    const int bytes = std::atoi(f[9].c_str());
    if (atNs > 0)
        sleepUntilNs(atNs);

    std::string status = "done";
    std::string detail;
    std::vector<std::pair<std::string, std::string>> commits; // tag, path
    bool blocks = false;
    sqlite3* held = nullptr;
    // Start and end enclose the act alone: the sleep before it and the commit that may follow it
    // are left out.
    const long long startNs = monotonicNs();
    long long endNs = 0;
    const auto failed = [&](const std::string& why) {
        status = "failed";
        detail = why;
    };

    if (kind == "commit") {
        const int rc = commitRow(a1, a2, bytes, busyMs, detail, endNs);
        if (rc == SQLITE_OK)
            commits.emplace_back(a2, a1);
        else
            status = isBusy(rc) ? "refused" : "failed";
    } else if (kind == "rename") {
        // The row is already in the copy; it counts as a commit from the moment the copy takes the
        // name, which rename does in one step.
        if (::rename(a1.c_str(), a2.c_str()) == 0)
            commits.emplace_back(a3, a2);
        else
            failed(errnoText("rename"));
    } else if (kind == "delete") {
        if (::unlink(a1.c_str()) != 0)
            failed(errnoText("unlink"));
    } else if (kind == "recreate") {
        if (::unlink(a1.c_str()) != 0) {
            failed(errnoText("unlink"));
        } else {
            std::string why;
            // The old file is gone whether or not a new one can be made, so the status stays
            // "done" and the trouble goes into detail; no row is reported then.
            if (makeDatabase(a1, a2, a3, bytes, why) == SQLITE_OK)
                commits.emplace_back(a3, a1);
            else
                detail = "made no database of its own: " + why;
        }
    } else if (kind == "retarget") {
        const std::string fresh = a1 + ".new";
        ::unlink(fresh.c_str());
        // A symbolic link cannot be changed in place, so a new one is made beside it and renamed
        // over it, and the name is not missing in between. A leftover is removed first, or symlink
        // would fail with EEXIST.
        if (::symlink(a2.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), a1.c_str()) != 0)
            failed(errnoText("retarget"));
    } else if (kind == "truncate") {
        if (::truncate(a1.c_str(), off_t(std::atoll(a2.c_str()))) != 0)
            failed(errnoText("truncate"));
    } else if (kind == "chmod") {
        struct stat st{};
        // The mode text is octal: "444" read in base 8 is 292, the value of 0444. `blocks` then
        // asks whether the user is really kept out, because a mode alone does not stop root.
        if (::stat(a1.c_str(), &st) == 0 && ::chmod(a1.c_str(), mode_t(std::strtol(a2.c_str(), nullptr, 8))) == 0) {
            s.chmodded.emplace_back(a1, st.st_mode & 07777);
            blocks = !userMayWrite(s, a1);
        } else {
            failed(errnoText("chmod"));
        }
    } else if (kind == "immutable") {
        const int rc = setImmutable(a1, true);
        // Codes that say the file system or the file has no such flag count as unsupported;
        // others, such as EPERM for a process without the right to set it, count as failed.
        if (rc == 0)
            blocks = !userMayWrite(s, a1);
        else if (rc == ENOTTY || rc == EOPNOTSUPP || rc == EINVAL)
            status = "unsupported";
        else
            failed(std::string("chattr +i: ") + std::strerror(rc));
    } else if (kind == "hold") {
        int rc = sqlite3_open_v2(a1.c_str(), &held, SQLITE_OPEN_READWRITE, nullptr);
        const long long deadline = monotonicNs() + (long long)busyMs * 1000000;
        // BEGIN alone takes no lock. The SELECT, stepped to its end, takes the read lock, and the
        // open transaction keeps it until the COMMIT after the reply.
        if (rc == SQLITE_OK)
            rc = runRetrying(held, "BEGIN", nullptr, 0, deadline);
        if (rc == SQLITE_OK)
            rc = runRetrying(held, "SELECT count(*) FROM other", nullptr, 0, deadline);
        // held goes back to null when the read could not start, so no "released" line follows;
        // finishAct waits for one only when the status is done.
        if (rc != SQLITE_OK) {
            status = isBusy(rc) ? "refused" : "failed";
            detail = held ? sqlite3_errmsg(held) : sqlite3_errstr(rc);
            sqlite3_close(held);
            held = nullptr;
        }
    } else if (kind == "hardlink") {
        ::unlink(a2.c_str());
        // Both names lead to one inode, but SQLite forms the journal and log names from the name
        // it opened, so a writer through the second name has its own beside it.
        if (::link(a1.c_str(), a2.c_str()) != 0)
            failed(errnoText("link"));
    } else if (kind != "none") {
        failed("unknown act " + kind);
    }
    // commitRow has already set the time of a commit; the other kinds end here.
    if (endNs == 0)
        endNs = monotonicNs();

    if (status == "done" && f[7] != "-") {
        std::string why;
        long long ignored = 0;
        // Runs only when the act took. It has at least 100 ms to get past a busy file: inside a
        // callback busyMs is 0 and max(0, 100) gives 100, while 2000 stays 2000. If it fails,
        // detail says so and the act's status stays "done".
        const int rc = commitRow(f[7], f[8], bytes, std::max(busyMs, 100), why, ignored);
        if (rc == SQLITE_OK)
            commits.emplace_back(f[8], f[7]);
        detail += (detail.empty() ? "" : "; ") + std::string(rc == SQLITE_OK ? "committed after it" : "its commit after it: " + why);
    }
    answer(s, "act\t" + status + "\t" + std::to_string(startNs) + "\t" + std::to_string(endNs) + "\t"
                  + (blocks ? "1" : "0") + "\t" + flat(detail));
    for (const auto& [tag, path] : commits)
        answer(s, "commit\t" + tag + "\t" + path);
    answer(s, "end");
    // The reply is already out, so a save waiting in its callback goes on while the read is held.
    // No other command is read until this sleep is over, and the "released" line is left for
    // finishAct to take.
    if (held) {
        sleepUntilNs(monotonicNs() + std::atoll(a2.c_str()) * 1000000LL);
        sqlite3_exec(held, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(held);
        answer(s, "released\t" + std::to_string(monotonicNs()));
    }
}

// Whether a rollback journal that is still to be played back lies beside `real`: it is there,
// not empty, and begins with the journal's magic (SQLite zeroes or removes it once committed).
bool hotJournalBeside(const std::string& real)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    // A journal that is missing, cannot be opened or is shorter than eight bytes counts as not
    // hot.
    const int fd = ::open((real + "-journal").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[8] = {};
    const bool hot = ::read(fd, head, sizeof head) == ssize_t(sizeof head) && std::memcmp(head, magic, sizeof magic) == 0;
    ::close(fd);
    return hot;
}

// inspect path firstId rows initialRows tags secondFirst secondRows
void serveInspect(Serving& s, const std::vector<std::string>& f)
{
    // Rows are counted by ranges of ids. The document's first rows run from firstId to firstId +
    // rows - 1, so 101 and 5 give 101 to 105; the rows from before are 1 to initialRows, as
    // servePrepare wrote them. The two ranges must not overlap, or a row would count in both.
    const int firstId = std::atoi(f[2].c_str());
    const int rows = std::atoi(f[3].c_str());
    const int initialRows = std::atoi(f[4].c_str());
    const int secondFirst = std::atoi(f[6].c_str());
    const int secondRows = std::atoi(f[7].c_str());
    char resolved[PATH_MAX];
    if (!::realpath(f[1].c_str(), resolved)) {
        // The same 15 fields as the full reply at the end, since the test's side checks the count
        // before it reads any of them.
        answer(s, "facts\t\t0\t0\t0\t0\t0\t\t" + flat(errnoText("realpath")) + "\t0\t-\t0\t0\t0\t0");
        return;
    }
    const std::string real = resolved;
    struct stat own{};
    ::stat(real.c_str(), &own);
    const bool hot = hotJournalBeside(real);
    const std::string copy = s.scratch + "/read.db";
    // SQLite would take a journal or log left from an earlier read as belonging to the new copy,
    // so all four names are cleared first.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((copy + suffix).c_str());
    // The file with what lies beside it by its name, as the next program to open it finds them.
    bool copied = copyBytes(real, copy);
    // The -shm index is left out because SQLite rebuilds it from the log. Playing back a journal
    // or reading a log then happens in the scratch folder, so the files under test are not changed
    // by being looked at.
    for (const char* suffix : {"-journal", "-wal"})
        if (copied && exists(real + suffix))
            copied = copyBytes(real + suffix, copy + suffix);

    bool readable = false, sound = false, initialOk = false;
    int added = 0, added2 = 0;
    std::string tags, note, pageSize = "0", journal = "-";
    sqlite3* db = nullptr;
    if (!copied) {
        note = errnoText("copy");
    } else if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
               && sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // Takes the first column of the first row, which is enough for a count and for
        // integrity_check, whose one row is "ok" when it finds nothing wrong. No row at all counts
        // as a failure, and note keeps the first failure's text.
        const auto single = [&](const std::string& sql, std::string& text) {
            sqlite3_stmt* statement = nullptr;
            int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
            if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
                const unsigned char* value = sqlite3_column_text(statement, 0);
                text = value ? reinterpret_cast<const char*>(value) : "";
                rc = SQLITE_OK;
            }
            sqlite3_finalize(statement);
            if (rc != SQLITE_OK && note.empty())
                note = sqlite3_errmsg(db);
            return rc == SQLITE_OK;
        };
        std::string integrity, addedText, initialText;
        const bool checked = single("PRAGMA integrity_check", integrity);
        readable = single("SELECT count(*) FROM doc WHERE id BETWEEN " + std::to_string(firstId) + " AND "
                              + std::to_string(firstId + rows - 1), addedText)
            && single("SELECT count(*) FROM doc WHERE id BETWEEN 1 AND " + std::to_string(initialRows), initialText);
        // A damaged file may still answer both counts; it is then readable but not sound, and its
        // counts are reported all the same. With initialRows 0 the range 1 to 0 is empty, 0 equals
        // 0, and initialOk is true.
        sound = readable && checked && integrity == "ok";
        if (checked && integrity != "ok" && note.empty())
            note = "integrity_check: " + integrity;
        added = std::atoi(addedText.c_str());
        initialOk = readable && std::atoi(initialText.c_str()) == initialRows;
        std::string secondText;
        if (readable && secondRows > 0
            && single("SELECT count(*) FROM doc WHERE id BETWEEN " + std::to_string(secondFirst) + " AND "
                          + std::to_string(secondFirst + secondRows - 1), secondText))
            added2 = std::atoi(secondText.c_str());
        single("PRAGMA page_size", pageSize);
        // Of the journal modes only WAL is kept in the file itself; for a file in any other mode
        // this gives the connection's own default.
        single("PRAGMA journal_mode", journal);
        // Commas at both ends make the search match whole tags: in ",ab1,ab2," the tag "ab" is
        // looked for as ",ab," and not found. A tag must therefore hold no comma.
        std::string wanted = "," + f[5] + ",";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT tag FROM other WHERE tag IS NOT NULL", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const std::string tag = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                if (wanted.find("," + tag + ",") != std::string::npos)
                    tags += (tags.empty() ? "" : ",") + tag;
            }
        } else {
            // Without the table `other` nothing can be said about the tags, so the file counts as
            // neither readable nor sound, even if doc was read.
            readable = sound = false;
            if (note.empty())
                note = sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
    } else {
        note = db ? sqlite3_errmsg(db) : "cannot open";
    }
    sqlite3_close(db);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((copy + suffix).c_str());
    // The mode goes out in decimal, 0644 as 420, and the test's side reads it with toInt; describe
    // prints it in octal again.
    answer(s, "facts\t" + real + "\t1\t" + (readable ? "1" : "0") + "\t" + (sound ? "1" : "0") + "\t"
                  + (initialOk ? "1" : "0") + "\t" + std::to_string(added) + "\t" + tags + "\t" + flat(note) + "\t"
                  + pageSize + "\t" + journal + "\t" + std::to_string(added2) + "\t"
                  + std::to_string(own.st_mode & 07777) + "\t" + std::to_string(own.st_uid) + "\t" + (hot ? "1" : "0"));
}

// probe path: the file read where it lies, as the user's next program (the sqlite3 shell, say)
// opens and reads it. Answers the SQLite result code (0: read) and its message.
void serveProbe(Serving& s, const std::vector<std::string>& f)
{
    int rc = SQLITE_OK;
    std::string message;
    // A reader of a WAL file the user cannot write leaves a log and an index behind that the
    // user cannot write either; those it made (none were there: nobody had the file open in
    // WAL mode) go again, so that the reader changes nothing for the document's next save.
    char resolved[PATH_MAX];
    const std::string real = ::realpath(f[1].c_str(), resolved) ? std::string(resolved) : f[1];
    const bool hadLog = exists(real + "-wal"), hadIndex = exists(real + "-shm");
    {
        // The guard has a block of its own: the connection is opened, used and closed under it,
        // and it ends before the log and index are removed below.
        const PlainUserFileAccess user(s.asUser);
        sqlite3* db = nullptr;
        // Where the user may not write the file, SQLite falls back to opening it read-only, so a
        // write-protected file is not in itself an error here.
        rc = sqlite3_open_v2(f[1].c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "PRAGMA busy_timeout=2000; SELECT count(*) FROM doc", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            // The extended code tells the kinds of one error apart, with the primary code in its
            // low byte: 264 & 0xff is 8, SQLITE_READONLY.
            rc = db ? sqlite3_extended_errcode(db) : rc;
            message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        }
        sqlite3_close(db);
    }
    if (!hadIndex && exists(real + "-shm")) {
        // A log that was there before stays, since it may hold commits not yet folded into the
        // file.
        if (!hadLog)
            ::unlink((real + "-wal").c_str());
        ::unlink((real + "-shm").c_str());
    }
    answer(s, "probe\t" + std::to_string(rc) + "\t" + flat(message));
}

// setmode dir path how: the file made read-only ("readonly") while the document has it open.
void serveSetMode(Serving& s, const std::vector<std::string>& f)
{
    const bool done = f[3] == "readonly" && changeMode(s, f[2], 0444);
    answer(s, done ? std::string("ok") : "error\t" + flat(errnoText("chmod")));
}

// commit path tag bytes: a row of its own committed through `path`; answers when it was done.
void serveCommit(Serving& s, const std::vector<std::string>& f)
{
    std::string why;
    long long doneNs = 0;
    const int rc = commitRow(f[1], f[2], std::atoi(f[3].c_str()), 2000, why, doneNs);
    answer(s, rc == SQLITE_OK ? "ok\t" + std::to_string(doneNs) : "error\t" + flat(why));
}

// undo dir: every immutable flag in the folder off, every permission it changed back.
void serveUndo(Serving& s, const std::vector<std::string>& f)
{
    const std::string& dir = f[1];
    // The flags go first, because on Linux an immutable file refuses chmod and chown even from
    // root. Results are ignored: most names do not carry the flag, and some file systems do not
    // know it.
    setImmutable(dir, false);
    if (DIR* folder = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                setImmutable(dir + "/" + name, false);
        }
        ::closedir(folder);
    }
    // Any SQLite reader of a WAL file gives the log and index it makes the file's mode (and, as
    // root, its owner): those are given back with the file, as a user makes a file writable
    // again with `chmod u+w a.db*`. A rollback journal keeps the mode it was made with.
    for (auto it = s.chmodded.rbegin(); it != s.chmodded.rend(); ++it) {
        ::chmod(it->first.c_str(), it->second);
        for (const char* beside : {"-wal", "-shm"})
            if (exists(it->first + beside))
                ::chmod((it->first + beside).c_str(), it->second);
    }
    s.chmodded.clear();
    for (auto it = s.chowned.rbegin(); it != s.chowned.rend(); ++it) {
        ::chown(it->path.c_str(), it->uid, it->gid);
        for (const char* beside : {"-wal", "-shm", "-journal"}) {
            struct stat st{};
            // Only what belongs to the other user now is given back, so a journal the document's
            // own user made keeps its owner.
            if (::lstat((it->path + beside).c_str(), &st) == 0 && st.st_uid == otherUser)
                ::chown((it->path + beside).c_str(), it->uid, it->gid);
        }
    }
    s.chowned.clear();
    answer(s, "ok");
}

// Ends with _exit, which skips exit handlers and static destructors: main has not run, and some of
// the program's objects may not be made yet.
[[noreturn]] void serve(int fd)
{
    Serving s;
    s.fd = fd;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/save-race-reader-XXXXXX";
    // mkdtemp writes the folder's real name over the X's, so it needs a buffer it may change.
    // Without a folder the process answers an error and stops, and the constructor reports it.
    if (::mkdtemp(pattern.data()))
        s.scratch = pattern;
    answer(s, s.scratch.empty() ? std::string("error\tno scratch folder") : std::string("ready"));
    std::string line;
    while (!s.scratch.empty() && readCommand(s, line)) {
        const std::vector<std::string> f = fieldsOf(line);
        // The sizes include the command word, so an act with nine arguments has 10 fields. A known
        // command with the wrong count falls through to the error answer, which is why the
        // handlers index f without checking.
        if (f[0] == "prepare" && f.size() == 12)
            servePrepare(s, f);
        else if (f[0] == "act" && f.size() == 10)
            serveAct(s, f);
        else if (f[0] == "inspect" && f.size() == 8)
            serveInspect(s, f);
        else if (f[0] == "probe" && f.size() == 2)
            serveProbe(s, f);
        else if (f[0] == "setmode" && f.size() == 4)
            serveSetMode(s, f);
        else if (f[0] == "commit" && f.size() == 4)
            serveCommit(s, f);
        else if (f[0] == "undo" && f.size() == 2)
            serveUndo(s, f);
        else if (f[0] == "quit")
            break;
        else
            answer(s, "error\tunknown command " + flat(line));
    }
    if (!s.scratch.empty())
        ::rmdir(s.scratch.c_str());
    _exit(0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The test's side.

const char* statusName(ActRecord::Status status)
{
    // Indexed by the enum's number, so the order must follow ActRecord::Status, and so must the
    // list of words in readRecord.
    static const char* const names[] = {"not yet", "done", "refused (busy)", "unsupported", "failed"};
    return names[int(status)];
}

QString FileFacts::describe() const
{
    if (!exists)
        return QStringLiteral("nothing there (%1)").arg(note);
    QString text = QStringLiteral("%1: %2, %3 of the document's rows, rows from before %4, tags [%5]")
                       .arg(resolved)
                       .arg(!readable ? QStringLiteral("unreadable") : sound ? QStringLiteral("sound") : QStringLiteral("unsound"))
                       .arg(added)
                       .arg(initialOk ? QStringLiteral("all there") : QStringLiteral("not all there"))
                       .arg(tags.join(QLatin1Char(',')));
    if (pageSize)
        text += QStringLiteral(", pages of %1 bytes, journal mode %2").arg(pageSize).arg(journalMode);
    if (added2)
        text += QStringLiteral(", %1 of the rows added after the first save").arg(added2);
    text += QStringLiteral(", mode %1 owner %2").arg(mode, 3, 8, QLatin1Char('0')).arg(owner);
    if (hotJournal)
        text += QStringLiteral(", a hot journal beside it");
    if (!note.isEmpty())
        text += QStringLiteral(" (%1)").arg(note);
    return text;
}

qint64 OtherProgram::nowNs()
{
    // The clock the started process uses too, so a time taken here can be given to act as atNs and
    // compared with a record's startNs and endNs.
    return monotonicNs();
}

bool OtherProgram::serveIfAsked()
{
    const char* value = std::getenv(otherProgramVariable);
    if (!value)
        return false;
    const int fd = std::atoi(value);
    ::unsetenv(otherProgramVariable);
    // Does not return, which is why no value follows. The variable is taken out of the environment
    // first, so a process started from here would not inherit it.
    serve(fd);
}

OtherProgram::OtherProgram()
{
    int fds[2];
    // SOCK_CLOEXEC keeps both ends out of programs started later. A stray copy of the test's end
    // would also keep the child from noticing that the test has gone.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        fail(QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // Everything the child needs is made before the fork: between fork and exec it may only
    // make async-signal-safe calls.
    std::vector<std::string> variables;
    const std::string prefix = std::string(otherProgramVariable) + "=";
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, prefix.c_str(), prefix.size()) != 0)
            variables.emplace_back(*variable);
    variables.push_back(prefix + std::to_string(otherProgramFd));
    // The pointers lead into the strings of `variables`, so that list must not change from here
    // until the exec.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char name[] = "save-race-other-program";
    char* argv[] = {name, nullptr};

    // SQLite's file locks on Linux normally belong to a process, so a rival has to be another
    // process to meet them as a stranger would. The exec gives it a fresh start, as SQLite
    // connections may not be carried across a fork.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // dup2 makes a copy without close-on-exec, but does nothing when the descriptor already
        // has the wanted number; the flag is then cleared by hand, or exec would close the socket.
        if (fds[1] == otherProgramFd)
            ::fcntl(fds[1], F_SETFD, 0);
        else if (::dup2(fds[1], otherProgramFd) < 0)
            _exit(127);
        ::execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        fail(QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    child = pid;
    socketFd = fds[0];
    std::lock_guard guard(lock);
    const QByteArray hello = readLine();
    if (failure.isEmpty() && hello != "ready")
        fail(QStringLiteral("the other program did not start: %1").arg(QString::fromUtf8(hello)));
}

OtherProgram::~OtherProgram()
{
    if (socketFd >= 0) {
        // Closing the socket ends the serving loop even where "quit" could not be sent, so the
        // wait below comes to an end. It may last as long as an act still asleep or a read still
        // held.
        sendLine("quit");
        ::close(socketFd);
    }
    if (child > 0)
        ::waitpid(child, nullptr, 0);
}

QString OtherProgram::error() const
{
    std::lock_guard guard(lock);
    return failure;
}

void OtherProgram::fail(const QString& what)
{
    // The first text is kept, as later ones usually follow from it. It is final: sendLine then
    // refuses, and readLine returns an empty line.
    if (failure.isEmpty())
        failure = what;
}

bool OtherProgram::sendLine(const QByteArray& line)
{
    if (!failure.isEmpty())
        return false;
    const QByteArray out = line + '\n';
    qsizetype sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(socketFd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(QStringLiteral("the other program is gone"));
            return false;
        }
        sent += n;
    }
    return true;
}

QByteArray OtherProgram::readLine()
{
    // The caller holds the lock. Bytes after the newline stay in buffer, since the lines of an
    // act's reply may arrive together. An empty result can mean a failure, so callers look at
    // `failure` or count the fields.
    while (failure.isEmpty()) {
        const qsizetype end = buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            return line;
        }
        pollfd wait{socketFd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, answerTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            fail(QStringLiteral("the other program did not answer in %1 s").arg(answerTimeoutMs / 1000));
            break;
        }
        char chunk[4096];
        const ssize_t n = ::recv(socketFd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(QStringLiteral("the other program ended"));
            break;
        }
        buffer.append(chunk, n);
    }
    return {};
}

OtherProgram::Files OtherProgram::prepare(const Plan& plan, const QString& dir, bool plainUser)
{
    Files files;
    files.dir = dir;
    files.file = dir + QStringLiteral("/a.db");
    files.link = dir + QStringLiteral("/link.db");
    files.copy = dir + QStringLiteral("/a.db.copy");
    files.own = dir + QStringLiteral("/b.db");
    files.hard = dir + QStringLiteral("/hard.db");
    files.file = dir + QLatin1Char('/') + plan.fileName();
    files.name = plan.viaLink ? files.link : files.file;
    // With a link, b.db has a row of the other program from the beginning, so its tag and path are
    // listed here although no act committed it.
    if (plan.viaLink)
        files.standing.append({plan.tag("own"), files.own});
    const QString copyTag = plan.act == Act::RenameOver ? plan.tag("copy") : QStringLiteral("-");
    const QString ownTag = plan.viaLink ? plan.tag("own") : QStringLiteral("-");
    // In the order servePrepare reads them, with "-" for none. The paths go in as they are, so the
    // folder's name must hold no tab or newline.
    const QStringList fields{QStringLiteral("prepare"), dir,
                             plan.mode == JournalMode::Wal ? QStringLiteral("wal") : QStringLiteral("delete"),
                             QString::number(plan.pages), plan.viaLink ? QStringLiteral("1") : QStringLiteral("0"),
                             QString::number(plan.initialRows), copyTag, ownTag, QString::number(plan.commitBytes),
                             plan.fileName(), plainUser ? QStringLiteral("1") : QStringLiteral("0"),
                             plan.fileMode == FileMode::ReadOnly ? QStringLiteral("readonly")
                                 : plan.fileMode == FileMode::OtherOwner ? QStringLiteral("other")
                                                                         : QStringLiteral("-")};
    std::lock_guard guard(lock);
    if (sendLine(fields.join(QLatin1Char('\t')).toUtf8())) {
        const QByteArray reply = readLine();
        if (failure.isEmpty() && reply != "ok")
            fail(QStringLiteral("the round's files could not be made: %1").arg(QString::fromUtf8(reply)));
    }
    return files;
}

void OtherProgram::act(const Plan& plan, const Files& files, qint64 atNs, int triggeredAt)
{
    QString kind, a1 = QStringLiteral("-"), a2 = QStringLiteral("-"), a3 = QStringLiteral("-");
    switch (plan.act) {
    case Act::None: kind = QStringLiteral("none"); break;
    case Act::Commit: kind = QStringLiteral("commit"); a1 = files.file; a2 = plan.tag("commit"); break;
    case Act::RenameOver: kind = QStringLiteral("rename"); a1 = files.copy; a2 = files.file; a3 = plan.tag("copy"); break;
    case Act::Delete: kind = QStringLiteral("delete"); a1 = files.file; break;
    case Act::Recreate:
        kind = QStringLiteral("recreate");
        a1 = files.file;
        a2 = plan.mode == JournalMode::Wal ? QStringLiteral("wal") : QStringLiteral("delete");
        a3 = plan.tag("recreated");
        break;
    case Act::Retarget: kind = QStringLiteral("retarget"); a1 = files.link; a2 = QStringLiteral("b.db"); break;
    case Act::Truncate:
        kind = QStringLiteral("truncate");
        a1 = files.file;
        // 4096 is the page size servePrepare sets, so the cut falls between pages: 3 pages are
        // 12288 bytes.
        a2 = QString::number(qint64(plan.truncatePages) * 4096);
        break;
    case Act::ChmodFile: kind = QStringLiteral("chmod"); a1 = files.file; a2 = QStringLiteral("444"); break;
    case Act::ChmodFolder: kind = QStringLiteral("chmod"); a1 = files.dir; a2 = QStringLiteral("555"); break;
    case Act::ImmutableFile: kind = QStringLiteral("immutable"); a1 = files.file; break;
    case Act::ImmutableFolder: kind = QStringLiteral("immutable"); a1 = files.dir; break;
    case Act::HoldRead: kind = QStringLiteral("hold"); a1 = files.file; a2 = QString::number(plan.holdMs); break;
    case Act::HardLink: kind = QStringLiteral("hardlink"); a1 = files.file; a2 = files.hard; break;
    }
    // Without a time the act happens now, and this call returns with its record read. With one it
    // returns once the request is sent, and finishAct collects the record.
    const bool waits = atNs == 0;
    // Inside a callback the save waits for the act: SQLite's busy answer is taken at once there.
    const int busyMs = waits && triggeredAt >= 0 ? 0 : plan.act == Act::HoldRead ? 50 : 2000;
    QString thenPath = QStringLiteral("-"), thenTag = QStringLiteral("-");
    if (plan.commitAfter) {
        // After a retarget the commit goes to b.db, the link's new target, and after a hard link
        // through the second name; otherwise it goes to whatever then lies at the file's own name.
        thenPath = plan.act == Act::Retarget ? files.own : plan.act == Act::HardLink ? files.hard : files.file;
        thenTag = plan.tag("after");
    }
    const QStringList fields{QStringLiteral("act"), QString::number(atNs), QString::number(busyMs), kind, a1, a2, a3,
                             thenPath, thenTag, QString::number(plan.commitBytes)};
    std::lock_guard guard(lock);
    record = ActRecord{};
    record.inCallback = waits && triggeredAt >= 0;
    record.triggeredAt = triggeredAt;
    holding = plan.act == Act::HoldRead;
    recordRead = false;
    actSent = sendLine(fields.join(QLatin1Char('\t')).toUtf8());
    if (actSent && waits)
        readRecord();
}

void OtherProgram::readRecord()
{
    const QList<QByteArray> head = readLine().split('\t');
    if (head.size() != 6 || head[0] != "act") {
        fail(QStringLiteral("the other program answered an act with: %1").arg(QString::fromUtf8(head.join('\t'))));
        return;
    }
    static const QList<QByteArray> statuses{"not yet", "done", "refused", "unsupported", "failed"};
    // The words map by position onto the enum, so "refused" at index 2 becomes the value 2. A word
    // not in the list gives -1, which max turns into 0, "not yet".
    record.status = ActRecord::Status(std::max<qsizetype>(0, statuses.indexOf(head[1])));
    record.startNs = head[2].toLongLong();
    record.endNs = head[3].toLongLong();
    record.blocksWrites = head[4] == "1";
    record.detail = QString::fromUtf8(head[5]);
    // The failure check ends the loop when the other side is gone: readLine then gives empty lines
    // and no "end" would come.
    for (QByteArray line = readLine(); failure.isEmpty() && line != "end"; line = readLine()) {
        const QList<QByteArray> commit = line.split('\t');
        if (commit.size() == 3 && commit[0] == "commit")
            record.commits.append({QString::fromUtf8(commit[1]), QString::fromUtf8(commit[2])});
    }
    recordRead = true;
}

ActRecord OtherProgram::finishAct()
{
    std::lock_guard guard(lock);
    // A delayed act is waited for here. A hold sends one more line when it lets go, and left
    // unread it would be taken for the reply to the next request. A second call finds actSent
    // false and returns the same record without waiting.
    if (actSent && !recordRead)
        readRecord();
    if (actSent && holding && record.status == ActRecord::Status::Done && record.releasedNs == 0) {
        const QList<QByteArray> released = readLine().split('\t');
        if (released.size() == 2 && released[0] == "released")
            record.releasedNs = released[1].toLongLong();
        else
            fail(QStringLiteral("the other program did not end its read"));
    }
    actSent = false;
    return record;
}

FileFacts OtherProgram::inspect(const QString& path, const Plan& plan, const QStringList& tags)
{
    // The rows of the second edit follow the first ones directly: firstId 101 and rows 5 make them
    // begin at 106. If the exchange fails, the facts come back with their defaults, so error() has
    // to be looked at too.
    const QStringList fields{QStringLiteral("inspect"), path, QString::number(plan.firstId), QString::number(plan.rows),
                             QString::number(plan.initialRows), tags.join(QLatin1Char(',')),
                             QString::number(plan.firstId + plan.rows), QString::number(plan.moreRows)};
    FileFacts facts;
    std::lock_guard guard(lock);
    if (!sendLine(fields.join(QLatin1Char('\t')).toUtf8()))
        return facts;
    const QList<QByteArray> f = readLine().split('\t');
    if (f.size() != 15 || f[0] != "facts") {
        fail(QStringLiteral("the other program could not read %1").arg(path));
        return facts;
    }
    facts.resolved = QString::fromUtf8(f[1]);
    facts.exists = f[2] == "1";
    facts.readable = f[3] == "1";
    facts.sound = f[4] == "1";
    facts.initialOk = f[5] == "1";
    facts.added = f[6].toInt();
    // Splitting an empty text would give a list with one empty tag instead of an empty list.
    if (!f[7].isEmpty())
        facts.tags = QString::fromUtf8(f[7]).split(QLatin1Char(','));
    facts.note = QString::fromUtf8(f[8]);
    facts.pageSize = f[9].toInt();
    facts.journalMode = QString::fromUtf8(f[10]);
    facts.added2 = f[11].toInt();
    facts.mode = f[12].toInt();
    facts.owner = f[13].toUInt();
    facts.hotJournal = f[14] == "1";
    return facts;
}

int OtherProgram::probe(const QString& path, QString& message)
{
    std::lock_guard guard(lock);
    // 0 is also returned when the exchange itself fails, so it means a good read only while
    // error() is empty.
    if (!sendLine(QByteArray("probe\t") + path.toUtf8()))
        return 0;
    const QList<QByteArray> f = readLine().split('\t');
    if (f.size() != 3 || f[0] != "probe") {
        fail(QStringLiteral("the other program could not read %1 in place").arg(path));
        return 0;
    }
    message = QString::fromUtf8(f[2]);
    return f[1].toInt();
}

void OtherProgram::makeReadOnly(const Files& files)
{
    std::lock_guard guard(lock);
    if (sendLine(QByteArray("setmode\t") + files.dir.toUtf8() + '\t' + files.file.toUtf8() + "\treadonly")) {
        const QByteArray reply = readLine();
        if (failure.isEmpty() && reply != "ok")
            fail(QStringLiteral("the file could not be made read-only: %1").arg(QString::fromUtf8(reply)));
    }
}

bool OtherProgram::commitThrough(const QString& path, const QString& tag, int bytes, QString& why)
{
    std::lock_guard guard(lock);
    if (!sendLine(QByteArray("commit\t") + path.toUtf8() + '\t' + tag.toUtf8() + '\t' + QByteArray::number(bytes)))
        return false;
    const QList<QByteArray> f = readLine().split('\t');
    // A commit that SQLite refuses is a proper answer: its reason goes into `why` and error()
    // stays empty. value() gives an empty text for a field that is not there.
    if (f.value(0) == "ok")
        return true;
    why = QString::fromUtf8(f.value(1));
    return false;
}

void OtherProgram::undo(const Files& files)
{
    std::lock_guard guard(lock);
    if (sendLine(QByteArray("undo\t") + files.dir.toUtf8()) && readLine() != "ok")
        fail(QStringLiteral("the other program could not undo its act"));
}

namespace {
// The started process never reaches main: it serves from here, while the program's objects are made.
[[maybe_unused]] const bool saveRaceOtherProgramServed = OtherProgram::serveIfAsked();
} // namespace

} // namespace SaveRaceModel
