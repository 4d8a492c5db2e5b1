// How long a save in place keeps a hot rollback journal beside the user's file, against
// the sqlite3 shell making the same change to the same file: the time from the moment a
// journal counts (a kill then leaves a journal that the next reader rolls back) until it
// is removed, which commits. A program that opens the file in that window, after another
// program renamed its own copy over it, would roll the journal back into that copy.
// - the save: from its journal's header coming to count (the saver's JournalCounts moment)
//   until the journal's removal (inotify);
// - the shell: from its journal's creation until its removal (inotify), for one UPDATE run
//   by `sqlite3` (its header counts only once it is flushed, a little after its creation:
//   this is the shell's window at its widest).
// The save's journal's life from creation to removal is printed too (it is made before the
// comparison, with a header that does not count yet), the same measure as the shell's.
// The change: 1,300 rows of about 900 bytes rewritten, 325 leaf pages of a 1,000-page
// table (the printed count is the pages that differ afterwards). Each round starts from a
// fresh copy of the same file; the two alternate which goes first.
//
// Usage: bench_HotJournalBenchmark [rounds]   (default 15)
// Run from a Release tree (TABULO_BUILD_TYPE=Release, build dir build-rel).

#include "BenchmarkSupport.h"
#include "SQLiteFileSaver.h"
#include "SQLiteWorkingCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

namespace {

qint64 monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// When a file named `name` was last made and removed in `folder`, as inotify tells it.
class JournalWatch
{
public:
    JournalWatch(const QString& folder, QByteArray name) : m_name(std::move(name))
    {
        m_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (::pipe(m_stop) != 0)
            m_stop[0] = m_stop[1] = -1;
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_DELETE);
        m_thread = std::thread([this] { run(); });
    }
    ~JournalWatch()
    {
        [[maybe_unused]] const ssize_t told = ::write(m_stop[1], "x", 1);
        m_thread.join();
        ::close(m_fd);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    std::atomic<qint64> created{0};
    std::atomic<qint64> removed{0};

private:
    void run()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
            const qint64 now = monotonicNs();
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len && m_name == event->name)
                    (event->mask & IN_CREATE ? created : removed) = now;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    QByteArray m_name;
    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

const QString Change = QStringLiteral("UPDATE t SET b = randomblob(900) WHERE id <= 1300");

// The pages of `a` and `b` (both of `pageSize`) that differ.
int differingPages(const QString& a, const QString& b, int pageSize)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return -1;
    int pages = 0;
    for (;;) {
        const QByteArray x = first.read(pageSize);
        const QByteArray y = second.read(pageSize);
        if (x.isEmpty() && y.isEmpty())
            return pages;
        pages += x != y ? 1 : 0;
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkSupport::prepareApplicationSettings();
    QCoreApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.db"));
    {
        auto db = SQLiteConnection::databaseWithPath(base);
        if (!db->open()
            || !db->executeUpdate(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)"))
            || !db->executeUpdate(QStringLiteral("INSERT INTO t(b) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT "
                                                 "x + 1 FROM c WHERE x < 4000) SELECT randomblob(900) FROM c"))) {
            std::fprintf(stderr, "The file could not be made.\n");
            return 1;
        }
        db->close();
    }
    std::vector<double> saves;
    std::vector<double> shells;
    // From the journal's creation to its removal, the same measure as the shell's.
    std::vector<double> saveLives;
    int savedPages = 0;
    int shellPages = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool saverTurn = (turn == 0) == (round % 2 == 0);
            const QString file = dir.filePath(saverTurn ? QStringLiteral("saved.db") : QStringLiteral("shell.db"));
            QFile::remove(file);
            QFile::copy(base, file);
            JournalWatch watch(dir.path(), QFile::encodeName(QFileInfo(file).fileName()) + "-journal");
            if (saverTurn) {
                SQLiteWorkingCopy copy;
                VTError error;
                copy.install(SQLiteWorkingCopy::open(file, &error));
                if (!copy.database() || !copy.database()->executeUpdate(Change)) {
                    std::fprintf(stderr, "The document could not be changed.\n");
                    return 1;
                }
                std::atomic<qint64> counts{0};
                SQLiteFileSaver::setMomentObserver([&](SQLiteFileSaver::Moment moment) {
                    if (moment == SQLiteFileSaver::Moment::JournalCounts)
                        counts = monotonicNs();
                });
                const bool saved = copy.saveTo(file, &error, true, false, nullptr, false);
                SQLiteFileSaver::setMomentObserver({});
                copy.database()->close();
                SQLiteWorkingCopy::removeFiles(copy.path());
                // The removal is heard by the watching thread a moment later.
                for (int wait = 0; wait < 1000 && watch.removed.load() == 0; ++wait)
                    ::usleep(1000);
                if (!saved || counts == 0 || watch.removed == 0) {
                    std::fprintf(stderr, "The save failed: %s\n", error.localizedDescription().toUtf8().constData());
                    return 1;
                }
                saves.push_back(double(watch.removed - counts) / 1e6);
                saveLives.push_back(double(watch.removed - watch.created) / 1e6);
                savedPages = differingPages(base, file, 4096);
            } else {
                if (QProcess::execute(QStringLiteral("sqlite3"), {file, Change}) != 0) {
                    std::fprintf(stderr, "The sqlite3 shell failed.\n");
                    return 1;
                }
                for (int wait = 0; wait < 1000 && watch.removed.load() == 0; ++wait)
                    ::usleep(1000);
                if (watch.created == 0 || watch.removed == 0) {
                    std::fprintf(stderr, "The shell's journal was not seen.\n");
                    return 1;
                }
                shells.push_back(double(watch.removed - watch.created) / 1e6);
                shellPages = differingPages(base, file, 4096);
            }
        }
    }
    const double save = median(saves);
    const double shell = median(shells);
    const double saveLife = median(saveLives);
    std::printf("hot journal, %d rounds: the save %.1f ms from counting to removal (%d pages differ), the sqlite3 "
                "shell %.1f ms from creation to removal (%d pages differ); ratio %.2fx (min %.1f / %.1f ms)\n",
                rounds, save, savedPages, shell, shellPages, shell > 0 ? save / shell : 0.0,
                *std::min_element(saves.begin(), saves.end()), *std::min_element(shells.begin(), shells.end()));
    std::printf("journal's life, creation to removal, both: the save %.1f ms, the shell %.1f ms; ratio %.2fx\n",
                saveLife, shell, shell > 0 ? saveLife / shell : 0.0);
    return 0;
}
