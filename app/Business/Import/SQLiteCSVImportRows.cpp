#include "SQLiteCSVImportRows.h"

#include "CSVImportFile.h"
#include "SQLiteImportErrors.h"
#include "SQLiteWorkingFolder.h"
#include "VTCSVStreamReader.h"
#include "VTCSVStreamReaderDelegate.h"
#include "VTDataTypeDetector.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// No SQLite table has more columns than this, however SQLite was built.
constexpr qsizetype MaxColumns = 32767;

// The first pass: the first record, the number of records and of those as long as it.
// A first record of more fields than a table can have columns stops the reading, so
// that a line of millions of fields is never held.
class RecordCounter : public VTCSVStreamReaderDelegate
{
public:
    explicit RecordCounter(VTCSVStreamReader& reader)
        : m_reader(reader)
    {
    }

    void parserDidBeginLine(qint64 recordNumber) override
    {
        m_record = recordNumber;
        m_fields = 0;
    }
    void parserDidReadField(const QString& field, qint64) override
    {
        if (m_record == 1)
            firstRecord.append(field);
    }
    void parserDidReadUTF8Field(QByteArrayView utf8, qint64 fieldIndex) override
    {
        ++m_fields;
        if (m_record != 1)
            return;
        if (firstRecord.size() == MaxColumns) {
            tooWide = true;
            m_reader.cancelParsing();
            return;
        }
        VTCSVStreamReaderDelegate::parserDidReadUTF8Field(utf8, fieldIndex);
    }
    void parserDidEndLine(qint64 recordNumber) override
    {
        records = recordNumber;
        if (m_fields == firstRecord.size())
            ++sameLength;
    }
    void parserDidEndDocument() override {}
    void parserDidFailWithError(const VTError& failure) override { error = failure; }

    QStringList firstRecord;
    qsizetype records = 0;
    // The first record included.
    qsizetype sameLength = 0;
    VTError error;
    bool tooWide = false;

private:
    VTCSVStreamReader& m_reader;
    qint64 m_record = 0;
    qsizetype m_fields = 0;
};

// The second pass reads on a thread of its own while the caller writes the rows: whole
// rows go over in batches (their bytes, and where each field ends) through a short queue,
// so the reading costs the writing no time and memory holds a few thousand rows at most.
struct RowBatch
{
    std::string bytes;
    // columnCount ends a row, as offsets into bytes.
    std::vector<size_t> ends;
};

class RowBatchQueue
{
public:
    // NO once the taker has given up: the reading should stop.
    bool put(RowBatch&& batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_abandoned || m_batches.size() < Capacity; });
        if (m_abandoned)
            return false;
        m_batches.push_back(std::move(batch));
        m_changed.notify_all();
        return true;
    }
    void finish(const VTError& error)
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_error = error;
        m_changed.notify_all();
    }
    // NO when the reading has finished and every batch has been taken.
    bool take(RowBatch& batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_batches.empty() || m_finished; });
        if (m_batches.empty())
            return false;
        batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_changed.notify_all();
        return true;
    }
    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_changed.notify_all();
    }
    [[nodiscard]] VTError error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    static constexpr size_t Capacity = 4;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RowBatch> m_batches;
    bool m_finished = false;
    bool m_abandoned = false;
    VTError m_error;
};

// The reading side: records of the right length into batches.
class RowBatcher : public VTCSVStreamReaderDelegate
{
public:
    RowBatcher(VTCSVStreamReader& reader, RowBatchQueue& queue, qsizetype columnCount, bool skipsFirstRecord)
        : m_reader(reader)
        , m_queue(queue)
        , m_columnCount(size_t(columnCount))
        , m_skipsFirstRecord(skipsFirstRecord)
    {
        startBatch();
    }

    void parserDidBeginLine(qint64 recordNumber) override
    {
        m_record = recordNumber;
        m_fields = 0;
        m_rowBytes = m_batch.bytes.size();
        m_rowEnds = m_batch.ends.size();
    }
    void parserDidReadField(const QString& field, qint64 fieldIndex) override
    {
        parserDidReadUTF8Field(field.toUtf8(), fieldIndex);
    }
    void parserDidReadUTF8Field(QByteArrayView utf8, qint64) override
    {
        // A record of another length is dropped: its extra fields are only counted.
        if (m_fields < m_columnCount) {
            m_batch.bytes.append(utf8.data(), size_t(utf8.size()));
            m_batch.ends.push_back(m_batch.bytes.size());
        }
        ++m_fields;
    }
    void parserDidEndLine(qint64) override
    {
        if (m_fields != m_columnCount || (m_skipsFirstRecord && m_record == 1)) {
            m_batch.bytes.resize(m_rowBytes);
            m_batch.ends.resize(m_rowEnds);
            return;
        }
        if (m_batch.ends.size() >= BatchRows * m_columnCount)
            send();
    }
    void parserDidEndDocument() override
    {
        if (!m_batch.ends.empty())
            send();
    }
    void parserDidFailWithError(const VTError& failure) override { error = failure; }

    VTError error;

private:
    static constexpr size_t BatchRows = 2048;

    void startBatch()
    {
        m_batch = RowBatch();
        m_batch.ends.reserve(BatchRows * m_columnCount);
    }
    void send()
    {
        if (!m_queue.put(std::move(m_batch)))
            m_reader.cancelParsing();
        startBatch();
    }

    VTCSVStreamReader& m_reader;
    RowBatchQueue& m_queue;
    const size_t m_columnCount;
    const bool m_skipsFirstRecord;
    qint64 m_record = 0;
    size_t m_fields = 0;
    size_t m_rowBytes = 0;
    size_t m_rowEnds = 0;
    RowBatch m_batch;
};

} // namespace

SQLiteCSVImportRows::~SQLiteCSVImportRows()
{
    if (!m_copyPath.isEmpty())
        QFile::remove(m_copyPath);
}

std::shared_ptr<SQLiteCSVImportRows> SQLiteCSVImportRows::read(const QString& path, int encoding,
                                                               const QString& separatorText,
                                                               bool firstRowContainsColumnNames, VTError* error,
                                                               CSVImportFile::InvalidBytes invalidBytes)
{
    std::shared_ptr<SQLiteCSVImportRows> rows(new SQLiteCSVImportRows);
    // The copy holds the user's data: it lives in the working folder (0700), removed with
    // this object, or with the folder at the next start when the program is killed.
    rows->m_copyPath = SQLiteWorkingFolder::newFilePath(QStringLiteral("csv"));
    if (rows->m_copyPath.isEmpty()) {
        VTError::assign(error, VTError(CSVImportFile::ErrorDomain, CSVImportFile::CopyFailed,
                                       QStringLiteral("The private folder for the copy of the file could not be made.")));
        return nullptr;
    }
    if (!CSVImportFile::writeUTF8Copy(path, encoding, rows->m_copyPath, error, invalidBytes))
        return nullptr;
    const std::optional<QChar> separator = CSVImportFile::separatorForText(separatorText, rows->m_copyPath, error);
    if (!separator)
        return nullptr;
    rows->m_separator = *separator;
    rows->m_skipsFirstRecord = firstRowContainsColumnNames;

    QFile copy(rows->m_copyPath);
    if (!copy.open(QIODevice::ReadOnly)) {
        VTError::assign(error, VTError(CSVImportFile::ErrorDomain, CSVImportFile::UnreadableFile, copy.errorString()));
        return nullptr;
    }
    VTCSVStreamReader reader(&copy, rows->m_separator);
    RecordCounter counter(reader);
    reader.setDelegate(&counter);
    const bool parsed = reader.parse();
    if (counter.tooWide) {
        VTError::assign(error, SQLiteImportErrors::importError(
                                   QStringLiteral("“%1” has more than 32,767 fields in its first line, more than a "
                                                  "table can have columns.")
                                       .arg(QFileInfo(path).fileName())));
        return nullptr;
    }
    if (!parsed) {
        VTError::assign(error, CSVImportFile::namedParseError(counter.error, reader.errorOffset(), path, rows->m_copyPath));
        return nullptr;
    }
    rows->m_firstRecord = counter.firstRecord;
    rows->m_recordCount = counter.records;
    rows->m_rowCount = counter.sameLength - (firstRowContainsColumnNames && counter.records > 0 ? 1 : 0);
    return rows;
}

bool SQLiteCSVImportRows::forEachRow(const RowBlock& block, VTError* error) const
{
    if (m_rowCount == 0)
        return true;
    RowBatchQueue queue;
    std::thread reading([this, &queue] {
        QFile copy(m_copyPath);
        if (!copy.open(QIODevice::ReadOnly)) {
            queue.finish(VTError(CSVImportFile::ErrorDomain, CSVImportFile::UnreadableFile, copy.errorString()));
            return;
        }
        VTCSVStreamReader reader(&copy, m_separator);
        RowBatcher batcher(reader, queue, columnCount(), m_skipsFirstRecord);
        reader.setDelegate(&batcher);
        reader.parse();
        queue.finish(batcher.error);
    });
    // Whichever way this ends, the reading stops before its queue goes.
    const auto joined = qScopeGuard([&] {
        queue.abandon();
        reading.join();
    });

    const size_t columns = size_t(columnCount());
    std::vector<SQLiteImportCell> cells(columns);
    qsizetype index = 0;
    RowBatch batch;
    while (queue.take(batch)) {
        for (size_t first = 0; first < batch.ends.size(); first += columns) {
            size_t start = first == 0 ? 0 : batch.ends[first - 1];
            for (size_t c = 0; c < columns; ++c) {
                const size_t end = batch.ends[first + c];
                const QByteArrayView text(batch.bytes.data() + start, qsizetype(end - start));
                start = end;
                cells[c] = VTDataTypeDetector::isNullUTF8Text(text)
                    ? SQLiteImportCell{}
                    : SQLiteImportCell{SQLiteImportCell::Kind::Text, text, nullptr};
            }
            if (!block(index++, Row(cells.data(), cells.size())))
                return false;
        }
    }
    const VTError failure = queue.error();
    if (failure.isSet()) {
        VTError::assign(error, failure);
        return false;
    }
    return true;
}
