/*
 * Keeps earlier states of a document's working copy as a chain of reverse deltas, so that a
 * version costs only the blocks changed after it. The store forwards to a Chain, whose Watch is
 * told by SQLiteFileLayer before the file changes; willChange() then saves the old blocks in the
 * newest entry. keep() freezes that entry by adding another, and materialize() copies the working
 * copy and lays the deltas over it, newest first. Until an anchor is set, keep() does nothing. One
 * mutex guards the chain, and a share of the free space limits it.
 */
#include "SQLiteVersionStore.h"

#include "SQLiteDatabaseFile.h"
#include "SQLiteFileLayer.h"
#include "SQLiteFileSaver.h"
#include "SQLiteWorkingFolder.h"
#include "VTFileBytes.h"
#include "VTFileCopier.h"
#include "VTFormat.h"

#include <QFile>
#include <QHash>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::atomic<qint64> reserveBytes{64 * 1024 * 1024};

// How often (in bytes kept) the share of free space is looked at again while blocks come.
constexpr qint64 BudgetRecheckBytes = 64 * 1024 * 1024;
// How much of each file a comparison reads at a time.
constexpr qint64 CompareChunkBytes = 1 << 20;

// What a version keeps: the blocks of the version that differ from the next newer state,
// in a private file of their own.
struct Delta
{
    struct Block
    {
        qint64 offset = 0; // in the delta's file
        qint64 length = 0;
    };
    QString path;
    // There is no destructor to close it. Copies of a Delta share the descriptor and the file, so
    // only one of them may be used further and get remove().
    int fd = -1;
    // By block number.
    QHash<qint64, Block> blocks;
    // The size of the version this delta leads to.
    qint64 size = 0;
    // The bytes of its file.
    qint64 bytes = 0;

    bool open()
    {
        path = SQLiteWorkingFolder::newFilePath(QStringLiteral("version"));
        if (path.isEmpty())
            return false;
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd >= 0;
    }
    void remove()
    {
        // Resetting the descriptor and the path makes a second call harmless.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
        path.clear();
        blocks.clear();
        bytes = 0;
    }
    bool append(qint64 block, const char* data, qint64 length)
    {
        // Blocks lie in the order they were captured, not by number: the first at offset 0, the
        // next where it ended. `bytes` moves on only after a full write, so a failed one is never
        // indexed.
        if (!VTFileBytes::writeAt(fd, data, length, bytes))
            return false;
        blocks.insert(block, Block{bytes, length});
        bytes += length;
        return true;
    }
    bool read(const Block& block, char* data) const
    {
        return VTFileBytes::readAt(fd, data, block.length, block.offset);
    }
};

struct Entry
{
    QDateTime date;
    bool asOpened = false;
    Delta delta;
};

qint64 fileSize(const QByteArray& path)
{
    struct stat about {};
    return ::stat(path.constData(), &about) == 0 ? qint64(about.st_size) : -1;
}

} // namespace

class SQLiteVersionStore::Chain : public std::enable_shared_from_this<SQLiteVersionStore::Chain>
{
public:
    ~Chain()
    {
        std::lock_guard lock(m_mutex);
        dropAll();
        if (!m_anchor.isEmpty())
            SQLiteFileLayer::forget(m_anchor);
    }

    // Begins anew on `path`: older versions go and the former file is no longer observed. Without
    // `opened` no entry exists, and changes are not captured until the first keep().
    void start(const QString& path, const std::optional<QDateTime>& opened)
    {
        std::lock_guard lock(m_mutex);
        dropAll();
        if (!m_anchor.isEmpty())
            SQLiteFileLayer::forget(m_anchor);
        watch(path);
        // Fixed here for the life of the chain. Block numbers in all deltas are multiples of this
        // unit, which is why rebase() leaves it alone.
        m_unit = pageSizeOf(m_anchorBytes);
        refreshBudget();
        if (opened)
            addEntry(*opened, true);
    }

    bool isStarted() const
    {
        std::lock_guard lock(m_mutex);
        return !m_anchor.isEmpty();
    }

    QString anchor() const
    {
        std::lock_guard lock(m_mutex);
        return m_anchor;
    }

    // The new entry starts with no blocks, so it equals the working copy as it stands: call this
    // while the file holds the state to be kept. The entry before it stops growing and from then
    // on leads from the new version to its own.
    void keep(const QDateTime& date)
    {
        std::lock_guard lock(m_mutex);
        if (m_anchor.isEmpty())
            return;
        refreshBudget();
        addEntry(date, false);
        thin();
    }

    // Moves the chain to another working copy. Only the newest delta is relative to the file, so
    // it alone is computed again; the older ones build on versions whose content stays the same.
    // With no versions there is nothing to carry and the answer is true.
    bool rebase(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        const QByteArray earlier = m_anchorBytes;
        const QString earlierPath = m_anchor;
        bool carried = true;
        if (!m_entries.empty()) {
            Delta moved;
            // The new file is observed only from watch() on, so neither file may change between
            // this comparison and that call.
            carried = compare(earlier, QFile::encodeName(path), m_entries.back().delta, &moved);
            m_entries.back().delta.remove();
            if (carried) {
                m_entries.back().delta = moved;
            } else {
                moved.remove();
                spdlog::error("The versions of the document are dropped: they could not be carried over to {}.",
                              path.toStdString());
                dropAll();
            }
        }
        if (!earlierPath.isEmpty())
            SQLiteFileLayer::forget(earlierPath);
        watch(path);
        refreshBudget();
        thin();
        return carried;
    }

    // The positions in this list are the indexes materialize() takes. They shift when an older
    // version is dropped or merged.
    QList<Version> versions() const
    {
        std::lock_guard lock(m_mutex);
        QList<Version> listed;
        for (const Entry& entry : m_entries)
            listed << Version{entry.date, entry.delta.size, entry.asOpened};
        return listed;
    }

    bool materialize(qsizetype index, const QString& target, VTError* error) const
    {
        std::lock_guard lock(m_mutex);
        // Each failure removes `target`, even one found before the copy, so the path must not name
        // a file the caller still needs.
        const auto fail = [&](const QString& reason) {
            ::unlink(QFile::encodeName(target).constData());
            VTError::assign(error, VTError(SQLiteFileSaver::ErrorDomain, 27,
                                           vtFormat("The version could not be read: %@", reason)));
            return false;
        };
        if (index < 0 || index >= qsizetype(m_entries.size()))
            return fail(QStringLiteral("it is no longer kept"));
        VTError copyError;
        if (!VTFileCopier::copyFile(m_anchor, target, 0600, &copyError))
            return fail(copyError.localizedDescription());
        const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC);
        // The reason is built before fail() unlinks, so errno is still the one open() set.
        if (fd < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        std::vector<char> block(static_cast<size_t>(m_unit));
        bool written = true;
        // From the working copy back to the version, one delta at a time.
        for (qsizetype at = qsizetype(m_entries.size()) - 1; written && at >= index; --at) {
            const Delta& delta = m_entries[size_t(at)].delta;
            // The size comes first: growth adds zeros that the kept blocks then fill, and a cut
            // removes what the version did not have.
            written = ::ftruncate(fd, delta.size) == 0;
            for (auto it = delta.blocks.constBegin(); written && it != delta.blocks.constEnd(); ++it)
                written = delta.read(it.value(), block.data())
                    && VTFileBytes::writeAt(fd, block.data(), it.value().length, it.key() * m_unit);
        }
        ::close(fd);
        return written || fail(QStringLiteral("a kept block could not be read"));
    }

    qint64 bytes() const
    {
        std::lock_guard lock(m_mutex);
        return totalBytes();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        dropAll();
        if (!m_anchor.isEmpty())
            SQLiteFileLayer::forget(m_anchor);
        m_anchor.clear();
        m_anchorBytes.clear();
        // A callback already past its weak pointer now carries an old number and is ignored.
        ++m_generation;
    }

    // The working copy is about to change: the bytes it replaces in the newest version are
    // kept first. A failure drops the versions, never the write.
    void willChange(quint64 generation, qint64 from, qint64 to, const SQLiteFileLayer::Observer::Reader& original)
    {
        std::lock_guard lock(m_mutex);
        // The generation tells a Watch of an earlier anchor from the present one; its offsets
        // would describe another file.
        if (generation != m_generation || m_entries.empty() || to <= from)
            return;
        Delta& live = m_entries.back().delta;
        // With a unit of 4096, a write over 5000 to 9000 touches blocks 1 and 2, since 3 * 4096 is
        // past its end. Bytes beyond `live.size` were not part of the version and are not kept;
        // for a size of 10000, block 2 is 1808 bytes long.
        for (qint64 number = from / m_unit; number * m_unit < std::min(to, live.size); ++number) {
            // The first capture holds the version's bytes; what a later write replaces is already
            // newer.
            if (live.blocks.contains(number))
                continue;
            const qint64 start = number * m_unit;
            const qint64 length = std::min(m_unit, live.size - start);
            m_block.resize(size_t(m_unit));
            // Whatever the newest version holds beyond the working copy's end was kept when
            // the copy was cut: a block that cannot be read whole means the copy was not
            // observed.
            if (!original(m_block.data(), length, start) || !live.append(number, m_block.data(), length)) {
                spdlog::error("The versions of the document are dropped: the bytes about to change could not be kept.");
                dropAll();
                return;
            }
            m_captured += length;
        }
        // Asking the file system at every page would be costly, so the budget may lag by the bytes
        // captured since the last look: 16384 blocks of 4096.
        if (m_captured >= BudgetRecheckBytes) {
            m_captured = 0;
            refreshBudget();
        }
        if (totalBytes() > m_budget)
            shed();
    }

private:
    // Holds the chain weakly, so that being registered with the file layer does not keep it alive.
    // Both callbacks answer true whether or not the blocks could be kept.
    class Watch : public SQLiteFileLayer::Observer
    {
    public:
        Watch(std::shared_ptr<Chain> chain, quint64 generation) : m_chain(std::move(chain)), m_generation(generation) {}
        bool willWrite(qint64 offset, qint64 length, const Reader& original) override
        {
            if (const auto chain = m_chain.lock())
                chain->willChange(m_generation, offset, offset + length, original);
            return true;
        }
        bool willTruncate(qint64 newSize, qint64 size, const Reader& original) override
        {
            // A cut loses the bytes from the new end to the old one, so that range is captured
            // like a write; growth replaces nothing.
            if (const auto chain = m_chain.lock(); chain && newSize < size)
                chain->willChange(m_generation, newSize, size, original);
            return true;
        }

    private:
        std::weak_ptr<Chain> m_chain;
        quint64 m_generation;
    };

    void watch(const QString& path)
    {
        m_anchor = path;
        m_anchorBytes = QFile::encodeName(path);
        ++m_generation;
        SQLiteFileLayer::observe(path, std::make_shared<Watch>(shared_from_this(), m_generation));
    }

    // A block a page of the file's own page size (SQLite writes whole pages), 4096 when
    // the header cannot be read.
    static qint64 pageSizeOf(const QByteArray& path)
    {
        // In SQLite's file format the page size stands at offsets 16 and 17, so 18 bytes are
        // enough.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QByteArray header(18, '\0');
        const bool read = fd >= 0 && VTFileBytes::readAt(fd, header.data(), header.size(), 0);
        if (fd >= 0)
            ::close(fd);
        const qint64 size = read ? SQLiteDatabaseFile::pageSizeOf(header) : 0;
        return size != 0 ? size : 4096;
    }

    void addEntry(const QDateTime& date, bool asOpened)
    {
        Entry entry{date, asOpened, {}};
        // Taken now, since later writes may lengthen or cut the file while the version keeps this
        // size.
        entry.delta.size = std::max<qint64>(0, fileSize(m_anchorBytes));
        if (!entry.delta.open()) {
            spdlog::error("A version of the document could not be kept: no file for it.");
            entry.delta.remove();
            // A failure here gives up the earlier versions as well, not just the new one.
            dropAll();
            return;
        }
        m_entries.push_back(std::move(entry));
    }

    qint64 totalBytes() const
    {
        qint64 total = 0;
        for (const Entry& entry : m_entries)
            total += entry.delta.bytes;
        return total;
    }

    void refreshBudget()
    {
        struct statvfs about {};
        const QString folder = SQLiteWorkingFolder::path();
        if (folder.isEmpty() || ::statvfs(QFile::encodeName(folder).constData(), &about) != 0) {
            // When the free space cannot be learned, the versions have no limit.
            m_budget = std::numeric_limits<qint64>::max();
            return;
        }
        const qint64 available = qint64(about.f_bavail) * qint64(about.f_frsize);
        // The versions' own bytes count as free, or the share would shrink as they grow. With 1000
        // MiB available, 64 MiB of versions and a reserve of 64 MiB, the budget is 100 MiB. Below
        // the reserve it is 0.
        m_budget = std::max<qint64>(0, available + totalBytes() - reserveBytes.load()) / 10;
    }

    // Within the share again, while blocks come: the oldest versions go first, and the
    // newest only when its own blocks are too many.
    void shed()
    {
        // The front entry can go alone, because rebuilding a newer version never reads an older
        // delta.
        while (totalBytes() > m_budget && m_entries.size() > 1) {
            spdlog::warn("The oldest version of the document is dropped: the versions outgrew their share of the "
                         "free space.");
            m_entries.front().delta.remove();
            m_entries.erase(m_entries.begin());
        }
        if (totalBytes() > m_budget) {
            spdlog::warn("No version of the document is kept: its changes outgrew the versions' share of the free "
                         "space.");
            dropAll();
        }
    }

    // Within the share again once a version is kept: the oldest saves are merged into the
    // version before them (the file as opened stays while it can), then the oldest go.
    void thin()
    {
        // With the opened file and saves A, B and C, A is merged into the opened file's delta,
        // then B, until the total fits or two entries are left. If the first entry is not the
        // opened file nothing is merged, and shed() drops from the front.
        while (totalBytes() > m_budget && m_entries.size() > 2) {
            const size_t merged = m_entries.front().asOpened ? 1 : 0;
            if (merged == 0 || merged + 1 >= m_entries.size() || !mergeIntoOlder(merged))
                break;
        }
        shed();
    }

    // Version `index` goes: the delta before it then leads straight from the version after it.
    bool mergeIntoOlder(size_t index)
    {
        Delta& newer = m_entries[index].delta;
        Delta& older = m_entries[index - 1].delta;
        Delta merged;
        if (!merged.open())
            return false;
        merged.size = older.size;
        std::vector<char> block(static_cast<size_t>(m_unit));
        bool ok = true;
        // The older delta's blocks are copied first because they win: they hold the older
        // version's own bytes where the two versions differ.
        for (auto it = older.blocks.constBegin(); ok && it != older.blocks.constEnd(); ++it)
            ok = older.read(it.value(), block.data()) && merged.append(it.key(), block.data(), it.value().length);
        for (auto it = newer.blocks.constBegin(); ok && it != newer.blocks.constEnd(); ++it) {
            const qint64 start = it.key() * m_unit;
            // A block found only in the newer delta did not change between the two versions, so it
            // serves the older one too. Blocks past the older version's end are left out, and one
            // that crosses it is shortened.
            if (older.blocks.contains(it.key()) || start >= merged.size)
                continue;
            ok = newer.read(it.value(), block.data())
                && merged.append(it.key(), block.data(), std::min(it.value().length, merged.size - start));
        }
        if (!ok) {
            merged.remove();
            return false;
        }
        spdlog::info("The version of {} is merged into the one before it: the versions outgrew their share.",
                     m_entries[index].date.toString(Qt::ISODate).toStdString());
        // Both sources go only after the merged file is complete, so a failure above leaves the
        // chain as it was. Assigning `merged` hands its descriptor to the older entry.
        older.remove();
        newer.remove();
        older = merged;
        m_entries.erase(m_entries.begin() + qsizetype(index));
        return true;
    }

    // The newest version (the working copy at `from` with `live`'s blocks) as blocks that
    // differ from the file at `to`, in `moved`.
    bool compare(const QByteArray& from, const QByteArray& to, const Delta& live, Delta* moved) const
    {
        if (!moved->open())
            return false;
        moved->size = live.size;
        const int fromFd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        const int toFd = ::open(to.constData(), O_RDONLY | O_CLOEXEC);
        const qint64 toSize = toFd >= 0 ? fileSize(to) : -1;
        const qint64 fromSize = fromFd >= 0 ? fileSize(from) : -1;
        bool ok = fromFd >= 0 && toFd >= 0 && toSize >= 0 && fromSize >= 0;
        // Whole blocks per read: 256 for a unit of 4096, 16 for 65536.
        const qint64 chunkBlocks = std::max<qint64>(1, CompareChunkBytes / m_unit);
        std::vector<char> version(size_t(chunkBlocks * m_unit));
        std::vector<char> now(version.size());
        for (qint64 first = 0; ok && first * m_unit < live.size; first += chunkBlocks) {
            const qint64 start = first * m_unit;
            const qint64 length = std::min(chunkBlocks * m_unit, live.size - start);
            // The working copy's bytes where no block was kept (it held them unchanged).
            const qint64 fromLength = std::max<qint64>(0, std::min(length, fromSize - start));
            // The version may be longer than the present file. The missing tail is cleared of the
            // previous chunk's bytes, and kept blocks are laid over it below.
            std::fill(version.begin() + fromLength, version.end(), '\0');
            ok = fromLength == 0 || VTFileBytes::readAt(fromFd, version.data(), fromLength, start);
            for (qint64 i = 0; ok && i * m_unit < length; ++i) {
                const auto kept = live.blocks.constFind(first + i);
                if (kept != live.blocks.constEnd())
                    ok = live.read(kept.value(), version.data() + i * m_unit);
            }
            const qint64 toLength = std::max<qint64>(0, std::min(length, toSize - start));
            ok = ok && (toLength == 0 || VTFileBytes::readAt(toFd, now.data(), toLength, start));
            for (qint64 i = 0; ok && i * m_unit < length; ++i) {
                const qint64 blockStart = i * m_unit;
                const qint64 blockLength = std::min(m_unit, length - blockStart);
                // A block that reaches past the end of the new file always counts as different, as
                // `now` holds no fresh bytes there. If the new file is longer than the version,
                // the size in `moved` makes materialize() cut it.
                const bool same = blockStart + blockLength <= toLength
                    && std::memcmp(version.data() + blockStart, now.data() + blockStart, size_t(blockLength)) == 0;
                if (!same)
                    ok = moved->append(first + i, version.data() + blockStart, blockLength);
            }
        }
        if (fromFd >= 0)
            ::close(fromFd);
        if (toFd >= 0)
            ::close(toFd);
        return ok;
    }

    void dropAll()
    {
        // Clearing the vector alone would leave the descriptors open and the files on disk.
        for (Entry& entry : m_entries)
            entry.delta.remove();
        m_entries.clear();
    }

    // Public methods and willChange() take it, while the private helpers expect it held. It is not
    // recursive, so a helper that called a public method would deadlock.
    mutable std::mutex m_mutex;
    QString m_anchor;
    QByteArray m_anchorBytes;
    quint64 m_generation = 0;
    qint64 m_unit = 4096;
    // Oldest first; the newest version's delta is the one that grows.
    std::vector<Entry> m_entries;
    qint64 m_budget = std::numeric_limits<qint64>::max();
    qint64 m_captured = 0;
    // The block being kept (reused: a write passes here at every page).
    std::vector<char> m_block;
};

// Chain has to be owned by a shared_ptr, since watch() calls shared_from_this().
SQLiteVersionStore::SQLiteVersionStore() : m_chain(std::make_shared<Chain>()) {}

SQLiteVersionStore::~SQLiteVersionStore()
{
    // Cleared by hand because a callback in progress may hold the chain a little longer than this
    // object does.
    m_chain->clear();
}

void SQLiteVersionStore::start(const QString& path, const std::optional<QDateTime>& opened)
{
    m_chain->start(path, opened);
}

bool SQLiteVersionStore::isStarted() const
{
    return m_chain->isStarted();
}

QString SQLiteVersionStore::workingCopyPath() const
{
    return m_chain->anchor();
}

void SQLiteVersionStore::keep(const QDateTime& date)
{
    m_chain->keep(date);
}

bool SQLiteVersionStore::rebase(const QString& path)
{
    return m_chain->rebase(path);
}

QList<SQLiteVersionStore::Version> SQLiteVersionStore::versions() const
{
    return m_chain->versions();
}

bool SQLiteVersionStore::materialize(qsizetype index, const QString& target, VTError* error) const
{
    return m_chain->materialize(index, target, error);
}

qint64 SQLiteVersionStore::bytes() const
{
    return m_chain->bytes();
}

void SQLiteVersionStore::clear()
{
    m_chain->clear();
}

void SQLiteVersionStore::setSpaceReserve(qint64 bytes)
{
    // Shared by all stores of the process; a chain takes the new value into account at its next
    // refreshBudget().
    reserveBytes = bytes;
}

qint64 SQLiteVersionStore::spaceReserve()
{
    return reserveBytes.load();
}
