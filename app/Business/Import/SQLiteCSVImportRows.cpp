#include "SQLiteCSVImportRows.h"

#include "CSVImportFile.h"
#include "SQLiteImportErrors.h"
#include "SQLiteWorkingFolder.h"
#include "VTCSVStreamReader.h"
#include "VTCSVStreamReaderDelegate.h"
#include "VTDataTypeDetector.h"
#include "VTImportLimits.h"
#include "VTTextPosition.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Dimension = VTImportLimits::Dimension;

// The first pass: the first record, the number of records and of those as long as it,
// and where the first few of the others begin. A file past a bound of the import stops
// the reading where it passes it: a first line of millions of fields is never held.
class RecordCounter : public VTCSVStreamReaderDelegate
{
public:
    static constexpr size_t LeftOutPlaces = 5;

    RecordCounter(VTCSVStreamReader& reader, bool firstRecordIsNames)
        : m_reader(reader)
        , m_names(firstRecordIsNames ? 1 : 0)
        , m_mostCells(VTImportLimits::limit(Dimension::RowCells))
        , m_mostRowBytes(VTImportLimits::limit(Dimension::LineBytes))
        , m_mostRows(VTImportLimits::limit(Dimension::Rows))
    {
    }

    void parserDidBeginLine(qint64 recordNumber) override
    {
        m_record = recordNumber;
        m_fields = 0;
        m_bytes = 0;
    }
    void parserDidReadField(const QString& field, qint64) override
    {
        if (m_record == 1)
            firstRecord.append(field);
    }
    void parserDidReadUTF8Field(QByteArrayView utf8, qint64 fieldIndex) override
    {
        if (refused)
            return;
        ++m_fields;
        m_bytes += utf8.size();
        if (m_record != 1)
            return;
        if (firstRecord.size() == m_mostCells)
            return refuse(Dimension::RowCells);
        if (m_bytes > m_mostRowBytes)
            return refuse(Dimension::LineBytes);
        VTCSVStreamReaderDelegate::parserDidReadUTF8Field(utf8, fieldIndex);
    }
    void parserDidEndLine(qint64 recordNumber) override
    {
        if (refused)
            return;
        records = recordNumber;
        if (records - m_names > m_mostRows)
            return refuse(Dimension::Rows);
        if (m_fields != firstRecord.size()) {
            if (leftOutOffsets.size() < LeftOutPlaces)
                leftOutOffsets.push_back(m_reader.recordOffset());
            ++leftOut;
            return;
        }
        // Only rows as long as the first are held, each whole as it is written.
        if (m_bytes > m_mostRowBytes)
            return refuse(Dimension::LineBytes);
        ++sameLength;
    }
    void parserDidEndDocument() override {}
    void parserDidFailWithError(const VTError& failure) override { error = failure; }

    QStringList firstRecord;
    qsizetype records = 0;
    // The first record included.
    qsizetype sameLength = 0;
    // Records of another length than the first, and where the first few begin.
    qsizetype leftOut = 0;
    std::vector<qint64> leftOutOffsets;
    VTError error;
    // The bound the file passed, and where the record that passed it begins.
    std::optional<Dimension> refused;
    qint64 refusedOffset = 0;

private:
    void refuse(Dimension dimension)
    {
        refused = dimension;
        refusedOffset = m_reader.recordOffset();
        m_reader.cancelParsing();
    }

    VTCSVStreamReader& m_reader;
    // The records that are no rows (the header).
    const qint64 m_names;
    const qint64 m_mostCells;
    const qint64 m_mostRowBytes;
    const qint64 m_mostRows;
    qint64 m_record = 0;
    qsizetype m_fields = 0;
    qint64 m_bytes = 0;
};

// The lines (as a person counts them) at which the UTF-8 text of `path` has the bytes
// `offsets` (in increasing order), read once up to the last.
QList<qint64> linesAt(const QString& path, const std::vector<qint64>& offsets)
{
    QList<qint64> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    VTTextPosition position;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 at = 0;
    for (const qint64 offset : offsets) {
        while (at < offset) {
            const qint64 got = file.read(chunk.data(), std::min<qint64>(offset - at, chunk.size()));
            if (got <= 0)
                break;
            position.advance(QByteArrayView(chunk.constData(), got));
            at += got;
        }
        lines << position.line();
    }
    return lines;
}

QString number(qint64 count)
{
    return QLocale(QLocale::English).toString(count);
}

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
    // Memory that runs out anywhere ends the reading like any failure: the copy goes with
    // the rows, whichever way this ends.
    try {
        return readCopy(path, encoding, separatorText, firstRowContainsColumnNames, error, invalidBytes);
    } catch (const std::bad_alloc&) {
        VTError::assign(error, VTImportLimits::outOfMemory(VTImportLimits::who(path)));
        return nullptr;
    }
}

std::shared_ptr<SQLiteCSVImportRows> SQLiteCSVImportRows::readCopy(const QString& path, int encoding,
                                                                   const QString& separatorText,
                                                                   bool firstRowContainsColumnNames, VTError* error,
                                                                   CSVImportFile::InvalidBytes invalidBytes)
{
    std::shared_ptr<SQLiteCSVImportRows> rows(new SQLiteCSVImportRows);
    rows->m_who = VTImportLimits::who(path);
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
    RecordCounter counter(reader, firstRowContainsColumnNames);
    reader.setDelegate(&counter);
    const bool parsed = reader.parse();
    if (counter.refused) {
        const QList<qint64> line = linesAt(rows->m_copyPath, {counter.refusedOffset});
        VTError::assign(error, VTImportLimits::refusal(*counter.refused, rows->m_who,
                                                       VTImportLimits::atLine(line.value(0, 1))));
        return nullptr;
    }
    if (!parsed) {
        VTError::assign(error, CSVImportFile::namedParseError(counter.error, reader.errorOffset(), path, rows->m_copyPath));
        return nullptr;
    }
    rows->m_firstRecord = counter.firstRecord;
    rows->m_recordCount = counter.records;
    rows->m_rowCount = counter.sameLength - (firstRowContainsColumnNames && counter.records > 0 ? 1 : 0);
    if (counter.leftOut > 0) {
        // Rows of another length are left out, as they always were, but never unsaid.
        const QList<qint64> lines = linesAt(rows->m_copyPath, counter.leftOutOffsets);
        QStringList places;
        for (const qint64 line : lines)
            places << number(line);
        QString where = places.size() == 1 ? QStringLiteral("line ") + places.constFirst()
                                           : QStringLiteral("lines ") + QStringList(places.mid(0, places.size() - 1)).join(QStringLiteral(", "))
                + QStringLiteral(" and ") + places.constLast();
        if (counter.leftOut > qsizetype(lines.size()))
            where = QStringLiteral("lines ") + places.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more")
                                                                                      .arg(number(counter.leftOut - lines.size()));
        const qsizetype handedOver = rows->handedOverRowCount();
        const qsizetype fields = counter.firstRecord.size();
        rows->m_notice = QStringLiteral("%1: %2 of its %3 rows are left out of the import: they do not have the %4 "
                                        "of its first line (%5). Only the other %6 can be imported.")
                             .arg(rows->m_who, number(counter.leftOut), number(handedOver),
                                  fields == 1 ? QStringLiteral("1 field") : QStringLiteral("%1 fields").arg(number(fields)),
                                  where,
                                  rows->m_rowCount == 1 ? QStringLiteral("row") : QStringLiteral("%1 rows").arg(number(rows->m_rowCount)));
        spdlog::warn("{}", rows->m_notice.toStdString());
    }
    return rows;
}

bool SQLiteCSVImportRows::forEachRow(const RowBlock& block, VTError* error) const
{
    if (m_rowCount == 0)
        return true;
    RowBatchQueue queue;
    std::thread reading([this, &queue] {
        // The reading thread's memory running out ends the rows with an error, as the
        // copy failing to read would.
        try {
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
        } catch (const std::bad_alloc&) {
            queue.finish(VTImportLimits::outOfMemory(m_who));
        }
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
