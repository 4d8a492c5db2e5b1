/*
 * Keeps one statement's outcome where one thread can fill it in while another reads it. The
 * getters here copy a field out under the one mutex and the setters replace it whole under the
 * same mutex, so a reader sees the old value or the new one, not a mix. The lock covers one field
 * at a time: two getters called in a row may straddle a write.
 */
#include "VTDatabaseResultSet.h"

namespace {
// Only uniqueness matters here, so relaxed ordering is enough; ids start at 0 and count up across
// the process.
std::atomic<quint64> nextResultSetId{0};
}

VTDatabaseResultSet::VTDatabaseResultSet()
    : m_resultSetId(nextResultSetId.fetch_add(1, std::memory_order_relaxed))
{
}

QString VTDatabaseResultSet::executedQuery() const
{
    std::lock_guard lock(m_mutex);
    return m_executedQuery;
}

void VTDatabaseResultSet::setExecutedQuery(const QString& query)
{
    std::lock_guard lock(m_mutex);
    m_executedQuery = query;
}

std::optional<QStringList> VTDatabaseResultSet::columnNames() const
{
    std::lock_guard lock(m_mutex);
    return m_columnNames;
}

void VTDatabaseResultSet::setColumnNames(std::optional<QStringList> names)
{
    std::lock_guard lock(m_mutex);
    m_columnNames = std::move(names);
}

std::shared_ptr<const VTDatabaseResultSet::Rows> VTDatabaseResultSet::rows() const
{
    std::lock_guard lock(m_mutex);
    return m_rows;
}

// Drops only this object's share of the old rows: a reader that fetched them earlier keeps its
// snapshot alive through its own pointer.
void VTDatabaseResultSet::setRows(std::shared_ptr<const Rows> rows)
{
    std::lock_guard lock(m_mutex);
    m_rows = std::move(rows);
}

QList<VTAttributedString> VTDatabaseResultSet::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

void VTDatabaseResultSet::setMessages(const QList<VTAttributedString>& messages)
{
    std::lock_guard lock(m_mutex);
    m_messages = messages;
}

QVariantList VTDatabaseResultSet::serverMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_serverMessages;
}

void VTDatabaseResultSet::setServerMessages(const QVariantList& messages)
{
    std::lock_guard lock(m_mutex);
    m_serverMessages = messages;
}

std::optional<qint64> VTDatabaseResultSet::numberOfRowsAffected() const
{
    std::lock_guard lock(m_mutex);
    return m_rowsAffected;
}

void VTDatabaseResultSet::setNumberOfRowsAffected(std::optional<qint64> count)
{
    std::lock_guard lock(m_mutex);
    m_rowsAffected = count;
}

QStringList VTDatabaseResultSet::columnTypes() const
{
    std::lock_guard lock(m_mutex);
    return m_columnTypes;
}

void VTDatabaseResultSet::setColumnTypes(const QStringList& types)
{
    std::lock_guard lock(m_mutex);
    m_columnTypes = types;
}

// Holds VTNotFound until a line is set, so test for that before doing arithmetic with the result.
qsizetype VTDatabaseResultSet::calculatedLineNumber() const
{
    std::lock_guard lock(m_mutex);
    return m_calculatedLineNumber;
}

void VTDatabaseResultSet::setCalculatedLineNumber(qsizetype line)
{
    std::lock_guard lock(m_mutex);
    m_calculatedLineNumber = line;
}

VTRange VTDatabaseResultSet::queryTextRange() const
{
    std::lock_guard lock(m_mutex);
    return m_queryTextRange;
}

void VTDatabaseResultSet::setQueryTextRange(VTRange range)
{
    std::lock_guard lock(m_mutex);
    m_queryTextRange = range;
}
