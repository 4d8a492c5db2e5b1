/*
 * Builds the list of rows from the stream reader's callbacks: fields gather in a scratch row,
 * which moves into the list when its record ends.
 */
#include "CSVReader.h"

#include "VTCSVStreamReader.h"

void CSVReader::parserDidBeginDocument()
{
    m_csvLines.clear();
    m_tempCSVField.clear();
}

void CSVReader::parserDidBeginLine(qint64)
{
    m_tempCSVField = QStringList();
}

void CSVReader::parserDidReadField(const QString& field, qint64)
{
    m_tempCSVField.append(field);
}

void CSVReader::parserDidEndLine(qint64)
{
    m_csvLines.append(std::move(m_tempCSVField));
    m_tempCSVField = QStringList();
    if (m_progressBlock)
        m_progressBlock(m_reader ? double(m_reader->totalBytesRead()) : 0.0);
}

void CSVReader::parserDidEndDocument()
{
    // The list is emptied before the callback runs, so csvLines() holds no rows by then.
    QList<QStringList> rows = std::move(m_csvLines);
    m_csvLines = {};
    if (m_successBlock)
        m_successBlock(std::move(rows));
}

void CSVReader::parserDidFailWithError(const VTError& error)
{
    m_csvLines.clear();
    m_tempCSVField.clear();
    if (m_failureBlock)
        m_failureBlock(error);
}
