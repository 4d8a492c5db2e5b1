#pragma once

#include "VTCSVStreamReaderDelegate.h"

#include <QList>
#include <QStringList>

#include <functional>

class VTCSVStreamReader;

// Collects the records of a VTCSVStreamReader as rows of field texts and hands them to
// its success callback when the document ends, or the reader's error to its failure
// callback (the rows read so far are dropped). Both must be set before reading starts;
// progress is optional and gets the bytes read so far after each record. Confined to the
// reading thread.
class CSVReader : public VTCSVStreamReaderDelegate
{
public:
    using SuccessBlock = std::function<void(QList<QStringList> rows)>;
    using FailureBlock = std::function<void(const VTError& error)>;
    using ProgressBlock = std::function<void(double bytesRead)>;

    CSVReader() = default;

    void setSuccessBlock(SuccessBlock block) { m_successBlock = std::move(block); }
    void setFailureBlock(FailureBlock block) { m_failureBlock = std::move(block); }
    void setProgressBlock(ProgressBlock block) { m_progressBlock = std::move(block); }
    [[nodiscard]] const SuccessBlock& successBlock() const { return m_successBlock; }
    [[nodiscard]] const FailureBlock& failureBlock() const { return m_failureBlock; }
    [[nodiscard]] const ProgressBlock& progressBlock() const { return m_progressBlock; }

    // The reader whose byte count progress reports; not owned.
    void setReader(const VTCSVStreamReader* reader) { m_reader = reader; }

    [[nodiscard]] const QList<QStringList>& csvLines() const { return m_csvLines; }

    void parserDidBeginDocument() override;
    void parserDidBeginLine(qint64 recordNumber) override;
    void parserDidReadField(const QString& field, qint64 fieldIndex) override;
    void parserDidEndLine(qint64 recordNumber) override;
    void parserDidEndDocument() override;
    void parserDidFailWithError(const VTError& error) override;

private:
    QList<QStringList> m_csvLines;
    QStringList m_tempCSVField;
    SuccessBlock m_successBlock;
    FailureBlock m_failureBlock;
    ProgressBlock m_progressBlock;
    const VTCSVStreamReader* m_reader = nullptr;
};
