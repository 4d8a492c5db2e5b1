#include "SQLitePageWriter.h"

#include "SQLiteConnection.h"
#include "SQLiteDatabaseFile.h"
#include "SQLiteJournalGuard.h"
#include "SQLiteResultCursor.h"
#include "VTCoreTasks.h"
#include "VTDispatch.h"
#include "VTFileBytes.h"
#include "VTFileCopier.h"
#include "VTFormat.h"

#include <QFile>
#include <QRandomGenerator>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The start of every header of a rollback journal.
constexpr unsigned char JournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// The header's size: the sector size it states, the one SQLite states on a file system
// that overwrites safely (records start after it).
constexpr quint32 JournalSectorBytes = 512;
// SQLite's lock bytes start here; the page holding them is never used nor journaled.
constexpr qint64 PendingByte = 0x40000000;
// How much of the source is copied at a time.
constexpr qint64 PageBlockBytes = 4 << 20;
// How much of the source is read before the journal counts, at most.
constexpr qint64 PrefetchBytes = 64 << 20;
// How much of the journal each comparing thread gathers before writing it.
constexpr qint64 JournalBlockBytes = 256 << 10;

// How many pages each side of a comparison reads at a time: both blocks stay in a core's
// cache while they are compared.
constexpr qint64 compareBlockPages(qint64 pageSize)
{
    return std::max<qint64>(1, (256 << 10) / pageSize);
}
constexpr int DatabaseHeaderBytes = 100;

quint32 readBigEndian32(const char* bytes)
{
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

void writeBigEndian32(char* bytes, quint32 value)
{
    bytes[0] = char(value >> 24);
    bytes[1] = char(value >> 16);
    bytes[2] = char(value >> 8);
    bytes[3] = char(value);
}

// SQLite's journal checksum of one page: the nonce plus every 200th byte from the end.
quint32 pageChecksum(quint32 nonce, const char* page, qint64 pageSize)
{
    quint32 sum = nonce;
    for (qint64 i = pageSize - 200; i > 0; i -= 200)
        sum += uchar(page[i]);
    return sum;
}

// The journal beside the destination, made by this writer: removed when it never came to
// count, kept when it did (SQLite rolls it back). Only this writer's own journal is ever
// removed (by its file number), and while it counts its name is guarded.
class RollbackJournal
{
public:
    RollbackJournal(QByteArray path, VTError* error) : m_path(std::move(path)), m_error(error) {}
    ~RollbackJournal()
    {
        m_guard.reset();
        if (m_fd >= 0) {
            if (m_made && !m_counts && isOurs())
                ::unlink(m_path.constData());
            ::close(m_fd);
        }
    }
    RollbackJournal(const RollbackJournal&) = delete;
    RollbackJournal& operator=(const RollbackJournal&) = delete;

    // Creates the journal, with the mode and, where the process may, the owner of the
    // database beside it, as SQLite makes its own. EEXIST: one is there already.
    bool create(const struct stat& database, int* code)
    {
        m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            *code = errno;
            return false;
        }
        m_made = true;
        ::fstat(m_fd, &m_status);
        if (::geteuid() == 0)
            (void)::fchown(m_fd, database.st_uid, database.st_gid);
        (void)::fchmod(m_fd, database.st_mode & 0777);
        return true;
    }

    // Starts guarding the journal's name, the database being the file SQLite holds with
    // the status `database`; answers whether the name leads to it now.
    bool guard(const struct stat& database)
    {
        m_guard = std::make_unique<SQLiteJournalGuard>(m_path.chopped(int(sizeof "-journal") - 1), database,
                                                       m_status);
        if (!m_guard->start())
            spdlog::info("The name of {} is looked at only between the writes: it cannot be watched.",
                         m_path.toStdString());
        return m_guard->holds();
    }
    // Whether the database's name still leads to the database (else the journal has been
    // taken back): looked at now.
    bool holds() { return !m_guard || m_guard->holds(); }
    // Whether the guard found the name leading elsewhere already (no look of its own).
    [[nodiscard]] bool taken() const { return m_guard && m_guard->state() != SQLiteJournalGuard::State::Holding; }
    // How the guard left it.
    [[nodiscard]] SQLiteJournalGuard::State state() const
    {
        return m_guard ? m_guard->state() : SQLiteJournalGuard::State::Holding;
    }

    // Writes the header, whose first bytes stay zero until the records are on disk; the
    // records follow it.
    bool writeHeader(const char* header)
    {
        if (!VTFileBytes::writeAt(m_fd, header, JournalSectorBytes, 0))
            return fail("written", m_error);
        return true;
    }

    // Writes `length` bytes of whole records at the journal's end, from any thread (the
    // order of the records does not matter to SQLite), and has the system start writing
    // them to the disk at once, so that little is left for the flush.
    bool appendRecords(const char* data, qint64 length, VTError* error)
    {
        const qint64 offset = m_end.fetch_add(length);
        if (!VTFileBytes::writeAt(m_fd, data, length, offset))
            return fail("written", error);
        (void)::sync_file_range(m_fd, offset, length, SYNC_FILE_RANGE_WRITE);
        return true;
    }

    // Flushes the records, with the folder that now names the journal; then the header's
    // record count, which makes the journal count, and flushes again.
    bool commitRecords(quint32 records)
    {
        if (::fsync(m_fd) != 0 || !syncFolder())
            return fail("flushed", m_error);
        char start[12];
        std::memcpy(start, JournalMagic, sizeof JournalMagic);
        writeBigEndian32(start + 8, records);
        // From here on a kill leaves a journal that SQLite rolls back.
        m_counts = true;
        if (!VTFileBytes::writeAt(m_fd, start, sizeof start, 0) || ::fdatasync(m_fd) != 0)
            return fail("flushed", m_error);
        return true;
    }

    // Deletes the journal: the transaction is committed once that is on disk. The name goes
    // at once; the blocks of a large journal are freed by the last close of its descriptor,
    // which takes a good part of a write's time, so that close is left to a pool thread.
    // Where the database's name leads elsewhere by now, the journal is taken back instead
    // (state()).
    bool remove()
    {
        const bool removed = m_guard ? m_guard->remove() : ::unlink(m_path.constData()) == 0;
        if (!removed) {
            const int code = errno;
            ::close(m_fd);
            m_fd = -1;
            errno = code;
            return fail("removed", m_error);
        }
        const int fd = std::exchange(m_fd, -1);
        VTDispatch::global([fd] { ::close(fd); });
        m_counts = false;
        m_made = false;
        if (!syncFolder())
            spdlog::warn("The folder of {} could not be flushed: {}", m_path.toStdString(), errno);
        return true;
    }

    // Whether the journal may hold originals that SQLite would write back.
    [[nodiscard]] bool counts() const { return m_counts; }
    [[nodiscard]] const QByteArray& path() const { return m_path; }

private:
    // Whether the journal's name leads to this writer's journal.
    bool isOurs() const
    {
        struct stat named {};
        return ::lstat(m_path.constData(), &named) == 0 && named.st_dev == m_status.st_dev
            && named.st_ino == m_status.st_ino;
    }

    // Flushes the folder that names the journal; errno tells why when it could not.
    bool syncFolder() const
    {
        const QByteArray folder = m_path.left(std::max<qsizetype>(1, m_path.lastIndexOf('/')));
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            return false;
        const bool synced = ::fsync(folderFd) == 0;
        const int code = errno;
        ::close(folderFd);
        errno = code;
        return synced;
    }

    bool fail(const char* what, VTError* error) const
    {
        const int code = errno;
        VTError::assign(error, VTError(SQLiteConnection::ErrorDomain, 10,
                                         vtFormat("The journal “%@” could not be %@: %@",
                                                  QFile::decodeName(m_path.mid(m_path.lastIndexOf('/') + 1)),
                                                  QString::fromLatin1(what),
                                                  VTFileCopier::posixError(code, QString()).localizedDescription())));
        return false;
    }

    QByteArray m_path;
    VTError* m_error;
    int m_fd = -1;
    struct stat m_status {};
    bool m_made = false;
    bool m_counts = false;
    std::atomic<qint64> m_end = JournalSectorBytes;
    std::unique_ptr<SQLiteJournalGuard> m_guard;
};

// Why a writer does not take the files, for the log; empty when it does. `whole` turns YES
// where it takes them only by writing every page: the document changed the page size, the
// reserved bytes or the journal mode, so no page of the file can stay as it is.
QString unsuitability(const QByteArray& source, qint64 sourceSize, const QByteArray& destination,
                      qint64 destinationSize, bool* whole)
{
    for (const QByteArray* header : {&source, &destination})
        if (!header->startsWith(QByteArrayLiteral("SQLite format 3")))
            return QStringLiteral("not an SQLite 3 file");
    if (destination.at(18) != 1 || destination.at(19) != 1)
        return QStringLiteral("the file is not in rollback-journal mode");
    const bool sourceRollback = source.at(18) == 1 && source.at(19) == 1;
    if (!sourceRollback && !(source.at(18) == 2 && source.at(19) == 2))
        return QStringLiteral("the document's file format versions are unknown");
    const qint64 pageSize = SQLiteDatabaseFile::pageSizeOf(source);
    const qint64 destinationPageSize = SQLiteDatabaseFile::pageSizeOf(destination);
    if (pageSize == 0 || destinationPageSize == 0)
        return QStringLiteral("a page size is not valid");
    *whole = pageSize != destinationPageSize || source.at(20) != destination.at(20) || !sourceRollback;
    if (sourceSize < pageSize || sourceSize % pageSize || destinationSize < destinationPageSize
        || destinationSize % destinationPageSize)
        return QStringLiteral("not a whole number of pages");
    // The page count in the header is the one SQLite goes by, where it is valid.
    if (readBigEndian32(source.constData() + 92) != readBigEndian32(source.constData() + 24)
        || readBigEndian32(source.constData() + 28) != quint32(sourceSize / pageSize))
        return QStringLiteral("the source's page count is not valid");
    return {};
}

// The comparison and the writing, under the destination's EXCLUSIVE lock.
class PageCopy
{
public:
    PageCopy(SQLiteDatabaseFile& source, SQLiteDatabaseFile& destination, VTError* error)
        : m_source(source), m_destination(destination), m_error(error)
    {
    }

    SQLitePageWriter::Outcome run(const QByteArray& journalPath, const SQLitePageWriter::Checks& checks)
    {
        using Outcome = SQLitePageWriter::Outcome;
        QByteArray destinationHeader(DatabaseHeaderBytes, '\0');
        QByteArray sourceHeader(DatabaseHeaderBytes, '\0');
        if (!m_destination.size(&m_destinationSize, m_error) || !m_source.size(&m_sourceSize, m_error))
            return Outcome::Failed;
        if (m_destinationSize < DatabaseHeaderBytes || m_sourceSize < DatabaseHeaderBytes)
            return Outcome::NotApplicable;
        if (!m_destination.read(destinationHeader.data(), DatabaseHeaderBytes, 0, m_error)
            || !m_source.read(sourceHeader.data(), DatabaseHeaderBytes, 0, m_error))
            return Outcome::Failed;
        if (checks.beforeWriting && !checks.beforeWriting(destinationHeader, m_destination))
            return Outcome::Declined;
        const QString unsuitable =
            unsuitability(sourceHeader, m_sourceSize, destinationHeader, m_destinationSize, &m_whole);
        if (!unsuitable.isEmpty()) {
            spdlog::info("Saving through SQLite's backup: {}.", unsuitable.toStdString());
            return Outcome::NotApplicable;
        }
        if (m_whole)
            spdlog::info("Saving every page in place: the page size, the reserved bytes or the journal mode change.");
        m_pageSize = SQLiteDatabaseFile::pageSizeOf(sourceHeader);
        m_journalPageSize = SQLiteDatabaseFile::pageSizeOf(destinationHeader);
        m_sourcePages = m_sourceSize / m_pageSize;
        m_destinationPages = m_destinationSize / m_journalPageSize;
        m_pendingPage = PendingByte / m_pageSize + 1;
        m_journalPendingPage = PendingByte / m_journalPageSize + 1;

        // The file SQLite holds (its own descriptor's status; by its name where that is not
        // known).
        struct stat database {};
        const QByteArray databasePath = journalPath.chopped(int(sizeof "-journal") - 1);
        if (!m_destination.status(&database) && ::stat(databasePath.constData(), &database) != 0)
            return Outcome::NotApplicable;
        RollbackJournal journal(journalPath, m_error);
        int code = 0;
        if (!journal.create(database, &code)) {
            if (code == EEXIST) {
                spdlog::info("Saving through SQLite's backup: a journal lies beside {}.", databasePath.toStdString());
                return Outcome::NotApplicable;
            }
            VTError::assign(m_error, VTError(SQLiteConnection::ErrorDomain, 10,
                                             vtFormat("The journal “%@” could not be created: %@",
                                                      QFile::decodeName(journalPath.mid(journalPath.lastIndexOf('/') + 1)),
                                                      VTFileCopier::posixError(code, QString()).localizedDescription())));
            return Outcome::Failed;
        }

        // Page 1 as SQLite's online backup leaves it: the source's, with the change counter
        // and the schema cookie one past the destination's, so that every reader sees a change.
        m_firstPage = QByteArray(int(m_pageSize), '\0');
        if (!m_source.read(m_firstPage.data(), m_pageSize, 0, m_error))
            return Outcome::Failed;
        const quint32 counter = readBigEndian32(destinationHeader.constData() + 24) + 1;
        writeBigEndian32(m_firstPage.data() + 24, counter);
        writeBigEndian32(m_firstPage.data() + 28, quint32(m_sourcePages));
        writeBigEndian32(m_firstPage.data() + 40, readBigEndian32(destinationHeader.constData() + 40) + 1);
        writeBigEndian32(m_firstPage.data() + 92, counter);
        writeBigEndian32(m_firstPage.data() + 96, quint32(SQLiteConnection::libraryVersionNumber()));

        quint32 records = 0;
        if (!compareAndJournal(journal, &records) || !prefetch())
            return Outcome::Failed;
        // The comparison reads both files whole: the file is asked about again before the
        // journal comes to count and the first page is written.
        if (checks.beforeWriting && !checks.beforeWriting(destinationHeader, m_destination))
            return Outcome::Declined;
        // From here until the journal goes, its name is guarded: a journal that counts
        // beside a name that leads to another file would be rolled back into that file.
        if (!journal.guard(database))
            return replaced(journal);
        m_journalCounted = true;
        if (!journal.commitRecords(records))
            return Outcome::Failed;
        if (checks.journalCounts)
            checks.journalCounts();
        if (!writePages(journal))
            return journal.taken() ? replaced(journal) : Outcome::Failed;
        if (!resize() || !m_destination.sync(m_error))
            return journal.taken() ? replaced(journal) : Outcome::Failed;
        if (!journal.holds())
            return replaced(journal);
        if (checks.beforeCommitting && !checks.beforeCommitting(m_firstPage.left(DatabaseHeaderBytes), m_destination)) {
            m_rollBack = journal.holds();
            return m_rollBack ? Outcome::Declined : replaced(journal);
        }
        if (!journal.remove())
            return Outcome::Failed;
        if (journal.taken())
            return replaced(journal);
        if (checks.afterWriting)
            checks.afterWriting(m_firstPage.left(DatabaseHeaderBytes), m_destination);
        spdlog::info("Saved {} of {} pages in place ({} journaled).", m_written, m_sourcePages, records);
        return Outcome::Written;
    }

    // Whether the journal was left counting beside the name that leads to the destination:
    // SQLite is to roll it back.
    [[nodiscard]] bool journalLeft(const QByteArray& journalPath) const
    {
        return !m_replaced && (m_rollBack || (m_journalCounted && ::access(journalPath.constData(), F_OK) == 0));
    }

private:
    // Notes the pages both files hold that differ (page 1 always does) and journals the
    // original of each, and of every page a shrink cuts off, comparing slices of the
    // destination side by side on the cores: reading both files whole is most of a save's
    // time, so each original is taken from the block just compared, never read again. Each
    // slice gathers its records in a block of its own, made once, and writes it to the
    // journal whenever it is full.
    bool compareAndJournal(RollbackJournal& journal, quint32* records)
    {
        const quint32 nonce = QRandomGenerator::system()->generate();
        {
            char header[JournalSectorBytes] = {};
            writeBigEndian32(header + 12, nonce);
            writeBigEndian32(header + 16, quint32(m_destinationPages));
            writeBigEndian32(header + 20, JournalSectorBytes);
            writeBigEndian32(header + 24, quint32(m_journalPageSize));
            if (!journal.writeHeader(header))
                return false;
        }
        // Where every page is written, every page is journaled, none compared.
        const qint64 common = m_whole ? 0 : std::min(m_sourcePages, m_destinationPages);
        const qint64 blockPages = compareBlockPages(m_journalPageSize);
        const qint64 slices = std::clamp<qint64>(m_destinationPages / blockPages, 1, 16);
        const qint64 slicePages = (m_destinationPages + slices - 1) / slices;
        // A record: the page number, the page, its checksum.
        const qint64 recordBytes = m_journalPageSize + 8;
        const qint64 blockRecords = std::max<qint64>(1, JournalBlockBytes / recordBytes);
        std::vector<std::vector<qint64>> changed(static_cast<size_t>(slices));
        std::atomic<quint32> journaled = 0;
        std::mutex failureMutex;
        bool failed = false;
        VTCoreTasks::run(size_t(slices), [&](size_t slice) {
            const qint64 first = 1 + qint64(slice) * slicePages;
            const qint64 last = std::min(m_destinationPages, first + slicePages - 1);
            std::vector<char> sourceBlock(size_t(blockPages * m_journalPageSize));
            std::vector<char> destinationBlock(sourceBlock.size());
            std::vector<char> recordBlock(size_t(blockRecords * recordBytes));
            qint64 used = 0;
            quint32 count = 0;
            VTError error;
            const auto journalPage = [&](qint64 page, const char* original) {
                if (used == qint64(recordBlock.size())) {
                    if (!journal.appendRecords(recordBlock.data(), used, &error))
                        return false;
                    used = 0;
                }
                char* record = recordBlock.data() + used;
                writeBigEndian32(record, quint32(page));
                std::memcpy(record + 4, original, size_t(m_journalPageSize));
                writeBigEndian32(record + 4 + m_journalPageSize, pageChecksum(nonce, original, m_journalPageSize));
                used += recordBytes;
                ++count;
                return true;
            };
            const auto work = [&] {
                for (qint64 block = first; block <= last; block += blockPages) {
                    const qint64 pages = std::min(blockPages, last - block + 1);
                    const qint64 compared = std::clamp<qint64>(common - block + 1, 0, pages);
                    if (!m_destination.read(destinationBlock.data(), pages * m_journalPageSize, (block - 1) * m_journalPageSize,
                                            &error)
                        || (compared > 0
                            && !m_source.read(sourceBlock.data(), compared * m_journalPageSize, (block - 1) * m_journalPageSize,
                                              &error)))
                        return false;
                    for (qint64 i = 0; i < pages; ++i) {
                        const qint64 page = block + i;
                        const char* original = destinationBlock.data() + i * m_journalPageSize;
                        if (page == m_journalPendingPage)
                            continue;
                        if (i < compared) {
                            if (page != 1
                                && std::memcmp(sourceBlock.data() + i * m_journalPageSize, original, size_t(m_journalPageSize)) == 0)
                                continue;
                            changed[slice].push_back(page);
                        }
                        if (!journalPage(page, original))
                            return false;
                    }
                }
                return used == 0 || journal.appendRecords(recordBlock.data(), used, &error);
            };
            if (!work()) {
                std::lock_guard lock(failureMutex);
                if (!failed)
                    VTError::assign(m_error, error);
                failed = true;
                return;
            }
            journaled += count;
        });
        for (const std::vector<qint64>& found : changed)
            m_changed.insert(m_changed.end(), found.begin(), found.end());
        *records = journaled;
        return !failed;
    }

    // Copies the pages [first, first + count) from the source, a block at a time; stops
    // once the journal is taken back (the file is no longer the one the name leads to).
    bool copyRun(qint64 first, qint64 count, std::vector<char>& block, const RollbackJournal& journal)
    {
        const qint64 blockPages = qint64(block.size()) / m_pageSize;
        for (qint64 done = 0; done < count;) {
            if (journal.taken())
                return false;
            const qint64 part = std::min(blockPages, count - done);
            const qint64 offset = (first + done - 1) * m_pageSize;
            if (!m_source.read(block.data(), part * m_pageSize, offset, m_error)
                || !m_destination.write(block.data(), part * m_pageSize, offset, m_error))
                return false;
            m_destination.startWritingOut(offset, part * m_pageSize);
            m_written += part;
            done += part;
        }
        return true;
    }

    // The pages written after page 1, in runs of neighbours in the order of the file: the
    // changed pages, then those the source adds (every page but the first, where every page
    // is written), around the page SQLite never uses.
    [[nodiscard]] std::vector<std::pair<qint64, qint64>> runsToWrite() const
    {
        std::vector<qint64> pages;
        pages.reserve(m_changed.size());
        for (qint64 page : m_changed)
            if (page != 1)
                pages.push_back(page);
        std::sort(pages.begin(), pages.end());
        std::vector<std::pair<qint64, qint64>> runs;
        for (size_t i = 0; i < pages.size();) {
            size_t end = i + 1;
            while (end < pages.size() && pages[end] == pages[end - 1] + 1)
                ++end;
            runs.emplace_back(pages[i], qint64(end - i));
            i = end;
        }
        for (qint64 first = m_whole ? 2 : m_destinationPages + 1; first <= m_sourcePages;) {
            if (first == m_pendingPage) {
                ++first;
                continue;
            }
            const qint64 last = first < m_pendingPage ? std::min(m_sourcePages, m_pendingPage - 1) : m_sourcePages;
            runs.emplace_back(first, last - first + 1);
            first = last + 1;
        }
        return runs;
    }

    // Reads the pages to be written from the source while the journal does not count yet,
    // so that while it counts only the writes are left (up to PrefetchBytes; a larger
    // change reads the rest as it writes).
    bool prefetch()
    {
        m_runs = runsToWrite();
        qint64 bytes = 0;
        for (const auto& [first, count] : m_runs)
            bytes += count * m_pageSize;
        if (bytes > PrefetchBytes)
            return true;
        m_prefetched.resize(size_t(bytes));
        qint64 at = 0;
        for (const auto& [first, count] : m_runs) {
            if (!m_source.read(m_prefetched.data() + at, count * m_pageSize, (first - 1) * m_pageSize, m_error))
                return false;
            at += count * m_pageSize;
        }
        m_isPrefetched = true;
        return true;
    }

    // Page 1, then the runs in the order of the file, in one burst where they were read
    // beforehand; stops once the journal is taken back.
    bool writePages(const RollbackJournal& journal)
    {
        if (!m_destination.write(m_firstPage.constData(), m_pageSize, 0, m_error))
            return false;
        ++m_written;
        if (m_isPrefetched) {
            qint64 at = 0;
            for (const auto& [first, count] : m_runs) {
                if (journal.taken())
                    return false;
                const qint64 offset = (first - 1) * m_pageSize;
                if (!m_destination.write(m_prefetched.data() + at, count * m_pageSize, offset, m_error))
                    return false;
                m_destination.startWritingOut(offset, count * m_pageSize);
                m_written += count;
                at += count * m_pageSize;
            }
            return true;
        }
        std::vector<char> block(size_t(std::max<qint64>(1, PageBlockBytes / m_pageSize) * m_pageSize));
        for (const auto& [first, count] : m_runs)
            if (!copyRun(first, count, block, journal))
                return false;
        return true;
    }

    bool resize()
    {
        const qint64 size = m_sourcePages * m_pageSize;
        qint64 now = 0;
        if (!m_destination.size(&now, m_error))
            return false;
        return now == size || m_destination.truncate(size, m_error);
    }

    // The name led elsewhere while the journal counted: the journal is taken back (and
    // nothing of it is rolled back here).
    SQLitePageWriter::Outcome replaced(RollbackJournal& journal)
    {
        journal.holds();
        m_replaced = true;
        VTError::assign(m_error, VTError(SQLiteConnection::ErrorDomain, 10,
                                         QStringLiteral("The file was replaced or removed while it was being written.")));
        return journal.state() == SQLiteJournalGuard::State::Withdrawn
                   ? SQLitePageWriter::Outcome::Replaced
                   : SQLitePageWriter::Outcome::ReplacedJournalMayBeUsed;
    }

    SQLiteDatabaseFile& m_source;
    SQLiteDatabaseFile& m_destination;
    VTError* m_error;
    bool m_rollBack = false;
    bool m_replaced = false;
    bool m_journalCounted = false;
    qint64 m_sourceSize = 0;
    qint64 m_destinationSize = 0;
    // Every page is written (none compared), and every page of the file journaled.
    bool m_whole = false;
    // The source's page size, which the file takes; the file's, which its journal keeps.
    qint64 m_pageSize = 0;
    qint64 m_journalPageSize = 0;
    qint64 m_sourcePages = 0;
    qint64 m_destinationPages = 0;
    // The page SQLite never uses, in the source's pages and in the file's.
    qint64 m_pendingPage = 0;
    qint64 m_journalPendingPage = 0;
    qint64 m_written = 0;
    QByteArray m_firstPage;
    std::vector<qint64> m_changed;
    // The runs written after page 1 (first page, count), and their bytes when read before
    // the journal counts.
    std::vector<std::pair<qint64, qint64>> m_runs;
    std::vector<char> m_prefetched;
    bool m_isPrefetched = false;
};

} // namespace

SQLitePageWriter::Outcome SQLitePageWriter::write(SQLiteConnection& source, SQLiteConnection& destination,
                                                  const Checks& checks, VTError* error)
{
    const QByteArray journalPath = destination.journalPath();
    if (journalPath.isEmpty())
        return Outcome::NotApplicable;
    // SQLite's own reads of the file go through its descriptor too, never through a map
    // that a shrink would cut under it.
    if (!destination.executeUpdate(QStringLiteral("PRAGMA mmap_size = 0"))) {
        VTError::assign(error, destination.lastError());
        return Outcome::Failed;
    }
    // In rollback-journal mode this takes the EXCLUSIVE lock (waiting as the busy timeout
    // allows), and rolls back a journal left hot beforehand; no journal exists yet.
    if (!destination.executeUpdate(QStringLiteral("BEGIN EXCLUSIVE"))) {
        const VTError refusal = destination.lastError();
        VTError::assign(error, refusal);
        // A reader that does not let go, or a writer in the middle of its transaction.
        return SQLiteConnection::isBusyError(refusal) ? Outcome::Busy : Outcome::Failed;
    }
    Outcome outcome = Outcome::NotApplicable;
    bool journalLeft = false;
    const QString journalMode = destination.journalMode();
    if (journalMode != QLatin1String("delete")) {
        spdlog::info("Saving through SQLite's backup: the file is in {} mode.", journalMode.toStdString());
    } else {
        VTError fileError;
        SQLiteDatabaseFile::with(
            source,
            [&](SQLiteDatabaseFile& sourceFile) {
                return SQLiteDatabaseFile::with(
                    destination,
                    [&](SQLiteDatabaseFile& destinationFile) {
                        PageCopy copy(sourceFile, destinationFile, error);
                        outcome = copy.run(journalPath, checks);
                        journalLeft = (outcome == Outcome::Failed || outcome == Outcome::Declined)
                                      && copy.journalLeft(journalPath);
                        return outcome == Outcome::Written;
                    },
                    &fileError);
            },
            &fileError);
        if (fileError.isSet() && outcome == Outcome::NotApplicable) {
            VTError::assign(error, fileError);
            outcome = Outcome::Failed;
        }
    }
    // Nothing went through SQLite's pager: ending its transaction writes nothing.
    destination.executeUpdate(QStringLiteral("ROLLBACK"));
    if (journalLeft) {
        // The file may hold part of the new pages: the next reader, this one, rolls the
        // journal back to the old file. (A journal beside a name that no longer leads to
        // this file was taken back instead: SQLite would roll it back into the other file.)
        auto cursor = destination.executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        const bool read = cursor && cursor->next();
        cursor.reset();
        if (!read || ::access(journalPath.constData(), F_OK) == 0)
            spdlog::error("The interrupted save of {} could not be rolled back yet; SQLite rolls it back at the next "
                          "opening.",
                          QFile::decodeName(journalPath).toStdString());
    }
    return outcome;
}
