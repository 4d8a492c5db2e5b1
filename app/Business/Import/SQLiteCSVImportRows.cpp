#include "SQLiteCSVImportRows.h"

#include "CSVImportFile.h"
#include "VTCSVStreamReader.h"
#include "VTCSVStreamReaderDelegate.h"
#include "VTDataTypeDetector.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <string>
#include <vector>

namespace {

// The first pass: the first record, the number of records and of those as long as it.
class RecordCounter : public VTCSVStreamReaderDelegate
{
public:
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
        if (m_record == 1)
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

private:
    qint64 m_record = 0;
    qsizetype m_fields = 0;
};

// The second pass: each record of the right length as cells over one buffer of its bytes.
class RowFeeder : public VTCSVStreamReaderDelegate
{
public:
    RowFeeder(VTCSVStreamReader& reader, qsizetype columnCount, bool skipsFirstRecord,
              const SQLiteImportRowSource::RowBlock& block)
        : m_reader(reader)
        , m_columnCount(columnCount)
        , m_skipsFirstRecord(skipsFirstRecord)
        , m_block(block)
        , m_ends(size_t(columnCount))
        , m_cells(size_t(columnCount))
    {
    }

    void parserDidBeginLine(qint64 recordNumber) override
    {
        m_record = recordNumber;
        m_fields = 0;
        m_bytes.clear();
    }
    void parserDidReadField(const QString& field, qint64 fieldIndex) override
    {
        parserDidReadUTF8Field(field.toUtf8(), fieldIndex);
    }
    void parserDidReadUTF8Field(QByteArrayView utf8, qint64) override
    {
        // A record of another length is dropped: its extra fields are only counted.
        if (m_fields < m_columnCount) {
            m_bytes.append(utf8.data(), size_t(utf8.size()));
            m_ends[size_t(m_fields)] = m_bytes.size();
        }
        ++m_fields;
    }
    void parserDidEndLine(qint64) override
    {
        if (stopped || m_fields != m_columnCount || (m_skipsFirstRecord && m_record == 1))
            return;
        // The views are made once the record is whole: the buffer may move while it grows.
        size_t start = 0;
        for (size_t c = 0; c < m_cells.size(); ++c) {
            const QByteArrayView text(m_bytes.data() + start, qsizetype(m_ends[c] - start));
            start = m_ends[c];
            m_cells[c] = VTDataTypeDetector::isNullUTF8Text(text)
                ? SQLiteImportCell{}
                : SQLiteImportCell{SQLiteImportCell::Kind::Text, text, nullptr};
        }
        if (!m_block(m_index++, SQLiteImportRowSource::Row(m_cells.data(), m_cells.size()))) {
            stopped = true;
            m_reader.cancelParsing();
        }
    }
    void parserDidEndDocument() override {}
    void parserDidFailWithError(const VTError& failure) override { error = failure; }

    bool stopped = false;
    VTError error;

private:
    VTCSVStreamReader& m_reader;
    const qsizetype m_columnCount;
    const bool m_skipsFirstRecord;
    const SQLiteImportRowSource::RowBlock& m_block;
    qint64 m_record = 0;
    qsizetype m_fields = 0;
    qsizetype m_index = 0;
    std::string m_bytes;
    std::vector<size_t> m_ends;
    std::vector<SQLiteImportCell> m_cells;
};

} // namespace

SQLiteCSVImportRows::~SQLiteCSVImportRows() = default;

std::shared_ptr<SQLiteCSVImportRows> SQLiteCSVImportRows::read(const QString& path, int encoding,
                                                               const QString& separatorText,
                                                               bool firstRowContainsColumnNames, VTError* error)
{
    std::shared_ptr<SQLiteCSVImportRows> rows(new SQLiteCSVImportRows);
    // The copy holds the user's data: a private folder (0700), removed with this object.
    rows->m_folder = std::make_unique<QTemporaryDir>();
    if (!rows->m_folder->isValid()) {
        VTError::assign(error, VTError(CSVImportFile::ErrorDomain, CSVImportFile::CopyFailed,
                                       rows->m_folder->errorString()));
        return nullptr;
    }
    rows->m_copyPath = rows->m_folder->filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!CSVImportFile::writeUTF8Copy(path, encoding, rows->m_copyPath, error))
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
    RecordCounter counter;
    reader.setDelegate(&counter);
    if (!reader.parse()) {
        VTError::assign(error, counter.error);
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
    QFile copy(m_copyPath);
    if (!copy.open(QIODevice::ReadOnly)) {
        VTError::assign(error, VTError(CSVImportFile::ErrorDomain, CSVImportFile::UnreadableFile, copy.errorString()));
        return false;
    }
    VTCSVStreamReader reader(&copy, m_separator);
    RowFeeder feeder(reader, columnCount(), m_skipsFirstRecord, block);
    reader.setDelegate(&feeder);
    if (!reader.parse()) {
        VTError::assign(error, feeder.error);
        return false;
    }
    return !feeder.stopped;
}
