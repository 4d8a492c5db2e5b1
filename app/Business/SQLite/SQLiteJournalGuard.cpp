#include "SQLiteJournalGuard.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SQLite's lock bytes (its unix file layer): the range readers share, after the pending and
// the reserved byte. A writer's exclusive lock is a write lock on all of it.
constexpr off_t SharedLockFirst = 0x40000000 + 2;
constexpr off_t SharedLockSize = 510;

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
    // Another file at the name: a reader's lock on it while the journal goes. A program
    // rolls a journal back only under its exclusive lock on the file, from before it opens
    // the journal until it has deleted it: with this lock granted, nobody is doing so now,
    // nobody can begin until the journal is gone, and one that did it before has deleted
    // the journal already. Not granted: someone holds that lock (it may be at it). The lock
    // goes with the descriptor, which no connection of this process shares (another file's).
    int other = -1;
    bool readerLock = false;
    if (hadFile && !heldBefore) {
        other = ::openat(m_folder, m_name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = SharedLockFirst;
        lock.l_len = SharedLockSize;
        readerLock = other >= 0 && ::fcntl(other, F_SETLK, &lock) == 0;
    }
    struct stat journal {};
    const bool ours = ::fstatat(m_folder, m_journalName.constData(), &journal, AT_SYMLINK_NOFOLLOW) == 0
        && journal.st_dev == m_journalDevice && journal.st_ino == m_journalNumber;
    const bool unlinked = ours && ::unlinkat(m_folder, m_journalName.constData(), 0) == 0;
    const int code = errno;
    struct stat after {};
    const bool hasFile = ::fstatat(m_folder, m_name.constData(), &after, AT_SYMLINK_NOFOLLOW) == 0;
    const bool heldAfter = hasFile && after.st_dev == m_databaseDevice && after.st_ino == m_databaseNumber;
    // The file locked is still the one at the name.
    struct stat locked {};
    const bool lockedThere = readerLock && ::fstat(other, &locked) == 0 && hasFile && locked.st_dev == after.st_dev
                             && locked.st_ino == after.st_ino;
    if (other >= 0)
        ::close(other);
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
    // No file at the name at either look: none it could have been rolled back into.
    const bool noFile = !hadFile && !hasFile;
    m_state = noFile || (unlinked && lockedThere) ? State::Withdrawn : State::JournalMayBeUsed;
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
