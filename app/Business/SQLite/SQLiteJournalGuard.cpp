#include "SQLiteJournalGuard.h"

#include <QFile>
#include <QList>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SQLite's lock bytes (its unix file layer): the pending byte, the reserved byte after it,
// then the range readers share.
constexpr qint64 LockBytesStart = 0x40000000;
constexpr qint64 SharedLockFirst = LockBytesStart + 2;
constexpr qint64 SharedLockSize = 510;

// Whether any process holds a lock on the file numbered `number` that only a writer takes
// or one about to write (SQLite's reserved, pending or exclusive lock: a write lock on its
// lock bytes, or any lock on the pending byte). A program that rolls back a journal holds
// the exclusive lock from before it opens the journal until it has deleted it. Read from
// the system's table of locks, so that no descriptor of that file is opened here (closing
// one would drop this process's locks on it). The file is known by its number alone (the
// table names some file systems' devices apart from their files' status): a number of
// another file system may match too, which only errs on the careful side. YES when the
// table cannot be read.
bool writerLockOn(ino_t number)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return true;
    const QByteArray wanted = ':' + QByteArray::number(quint64(number));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        QList<QByteArray> fields = line.simplified().split(' ');
        // "1: POSIX ADVISORY WRITE 4242 fd:00:1234 1073741824 1073741824" (a waiter's line
        // has "->" after the number).
        if (fields.size() > 1 && fields.at(1) == "->")
            fields.removeAt(1);
        if (fields.size() < 8 || (fields.at(1) != "POSIX" && fields.at(1) != "OFDLCK")
            || !fields.at(5).endsWith(wanted))
            continue;
        bool ok = false;
        const qint64 start = fields.at(6).toLongLong(&ok);
        if (!ok)
            continue;
        const qint64 end = fields.at(7) == "EOF" ? std::numeric_limits<qint64>::max() : fields.at(7).toLongLong(&ok);
        if (!ok)
            continue;
        const bool onPending = start <= LockBytesStart && end >= LockBytesStart;
        const bool onLockBytes = start < SharedLockFirst + SharedLockSize && end >= LockBytesStart;
        if (onPending || (onLockBytes && fields.at(3) == "WRITE"))
            return true;
    }
    return false;
}

bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether nothing was written into the file between two looks at it.
bool sameState(const struct stat& a, const struct stat& b)
{
    return sameInode(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec
        && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

SQLiteJournalGuard::SQLiteJournalGuard(const QByteArray& database, const struct stat& databaseFile,
                                       const struct stat& journalFile)
    : m_databaseDevice(databaseFile.st_dev)
    , m_databaseNumber(databaseFile.st_ino)
    , m_journalDevice(journalFile.st_dev)
    , m_journalNumber(journalFile.st_ino)
{
    const qsizetype slash = database.lastIndexOf('/');
    m_name = database.mid(slash + 1);
    m_journalName = m_name + "-journal";
    const QByteArray folder = slash > 0 ? database.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    m_folder = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

SQLiteJournalGuard::~SQLiteJournalGuard()
{
    stopWatching();
    if (m_folder >= 0)
        ::close(m_folder);
}

bool SQLiteJournalGuard::start()
{
    if (m_folder < 0 || m_watcher.joinable())
        return false;
    const int notifier = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notifier < 0)
        return false;
    // The folder's own path: inotify watches what it names, wherever it moves later.
    const QByteArray folder = "/proc/self/fd/" + QByteArray::number(m_folder);
    if (::inotify_add_watch(notifier, folder.constData(),
                            IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR)
        < 0) {
        ::close(notifier);
        return false;
    }
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    if (m_stop < 0) {
        ::close(notifier);
        return false;
    }
    m_watcher = std::thread([this, notifier] {
        watch(notifier);
        ::close(notifier);
    });
    return true;
}

void SQLiteJournalGuard::watch(int notifier)
{
    alignas(struct inotify_event) char events[4096];
    pollfd waits[2] = {{notifier, POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents)
            return;
        bool concerned = false;
        for (;;) {
            const ssize_t got = ::read(notifier, events, sizeof events);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                // The database's name, the folder itself, or events lost: look.
                if ((event->len > 0 && std::strcmp(event->name, m_name.constData()) == 0)
                    || (event->mask & (IN_DELETE_SELF | IN_Q_OVERFLOW | IN_IGNORED)))
                    concerned = true;
                at += ssize_t(sizeof(struct inotify_event)) + event->len;
            }
        }
        if (concerned && !holds())
            return;
    }
}

void SQLiteJournalGuard::stopWatching()
{
    if (m_stop < 0)
        return;
    const quint64 one = 1;
    (void)::write(m_stop, &one, sizeof one);
    if (m_watcher.joinable())
        m_watcher.join();
    ::close(m_stop);
    m_stop = -1;
}

bool SQLiteJournalGuard::nameLeadsToDatabase() const
{
    struct stat about {};
    return m_folder >= 0 && ::fstatat(m_folder, m_name.constData(), &about, AT_SYMLINK_NOFOLLOW) == 0
        && about.st_dev == m_databaseDevice && about.st_ino == m_databaseNumber;
}

bool SQLiteJournalGuard::holds()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Holding)
            return false;
        if (m_removed)
            return true;
    }
    if (nameLeadsToDatabase())
        return true;
    withdraw();
    return false;
}

void SQLiteJournalGuard::withdraw()
{
    std::lock_guard lock(m_mutex);
    if (m_state == State::Holding && !m_removed)
        takeJournal(false);
}

bool SQLiteJournalGuard::takeJournal(bool committing)
{
    struct stat before {};
    const bool hadFile = ::fstatat(m_folder, m_name.constData(), &before, AT_SYMLINK_NOFOLLOW) == 0;
    const bool heldBefore = hadFile && before.st_dev == m_databaseDevice && before.st_ino == m_databaseNumber;
    // The name leads back to the database: nothing to take back yet.
    if (heldBefore && !committing)
        return true;
    // Taken back first, every look that only tells what happened after: another program
    // that opens the file at the name meanwhile must find no journal.
    struct stat journal {};
    const bool ours = ::fstatat(m_folder, m_journalName.constData(), &journal, AT_SYMLINK_NOFOLLOW) == 0
        && journal.st_dev == m_journalDevice && journal.st_ino == m_journalNumber;
    const bool unlinked = ours && ::unlinkat(m_folder, m_journalName.constData(), 0) == 0;
    const int code = errno;
    struct stat after {};
    const bool hasFile = ::fstatat(m_folder, m_name.constData(), &after, AT_SYMLINK_NOFOLLOW) == 0;
    const bool heldAfter = hasFile && after.st_dev == m_databaseDevice && after.st_ino == m_databaseNumber;
    if (heldBefore && heldAfter) {
        // The name led to the database all along: this was the commit. While the writer
        // holds its exclusive lock nobody else can have used the journal; one that is gone
        // was deleted, and the transaction is committed all the same.
        if (ours && !unlinked) {
            errno = code;
            return false;
        }
        return true;
    }
    // Whether another program may have used the journal: one that rolls a journal back
    // holds its writer's lock on its file from before it opens the journal until it has
    // deleted it, and writes into the file meanwhile. The journal was still there, no
    // writer's lock is on the file now, and nothing was written into it around the
    // removal: nobody had it open to roll it back. (No file at the name at either look:
    // none it could have been rolled back into.)
    const bool locked = hasFile && !heldAfter && writerLockOn(after.st_ino);
    const bool untouched = hadFile == hasFile && (!hadFile || sameState(before, after));
    const bool noFile = !hadFile && !hasFile;
    m_state = noFile || (unlinked && !locked && untouched) ? State::Withdrawn : State::JournalMayBeUsed;
    spdlog::warn("The name of {} no longer leads to the database being written: its journal {}.",
                 m_name.toStdString(),
                 m_state == State::Withdrawn ? "was taken back before another program could use it"
                                             : "may have been rolled back by another program into the file there now");
    return true;
}

bool SQLiteJournalGuard::remove()
{
    stopWatching();
    std::lock_guard lock(m_mutex);
    if (m_removed || m_state != State::Holding)
        return true; // taken back already: that was its removal
    if (!takeJournal(true))
        return false;
    m_removed = true;
    return true;
}

SQLiteJournalGuard::State SQLiteJournalGuard::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}
