/*
 * Keeps the result sets and messages of one run behind a single mutex. Readers get a shared
 * pointer to a list that an append replaces instead of changing, so hasResults can walk it with
 * the mutex free. The news that rows are available is remembered, so a handler set late still gets
 * its call.
 */
#include "VTDatabaseResultSetHelper.h"

#include "VTFormat.h"

std::shared_ptr<const VTDatabaseResultSetHelper::ResultSets> VTDatabaseResultSetHelper::resultSets() const
{
    std::lock_guard lock(m_mutex);
    return m_resultSets;
}

void VTDatabaseResultSetHelper::setResultSets(std::shared_ptr<const ResultSets> resultSets)
{
    std::lock_guard lock(m_mutex);
    m_resultSets = std::move(resultSets);
}

void VTDatabaseResultSetHelper::addResultSet(std::shared_ptr<VTDatabaseResultSet> resultSet)
{
    std::lock_guard lock(m_mutex);
    // Copied rather than grown in place, because a reader may still hold the old list; null counts
    // as empty.
    auto grown = std::make_shared<ResultSets>(m_resultSets ? *m_resultSets : ResultSets());
    grown->append(std::move(resultSet));
    m_resultSets = std::move(grown);
}

bool VTDatabaseResultSetHelper::hasResults() const
{
    const auto sets = resultSets();
    if (!sets)
        return false;
    for (const auto& set : *sets) {
        const auto names = set->columnNames();
        if (names && !names->isEmpty())
            return true;
    }
    return false;
}

void VTDatabaseResultSetHelper::setRowsAvailableHandler(std::function<void()> handler)
{
    std::unique_lock lock(m_mutex);
    m_rowsAvailableHandler = std::move(handler);
    if (!m_rowsAvailable || !m_rowsAvailableHandler)
        return;
    // Copied under the lock and called after the unlock: a handler that calls back into this
    // object would otherwise deadlock on the mutex.
    const std::function<void()> call = m_rowsAvailableHandler;
    lock.unlock();
    call();
}

void VTDatabaseResultSetHelper::rowsAvailable()
{
    std::unique_lock lock(m_mutex);
    m_rowsAvailable = true;
    const std::function<void()> call = m_rowsAvailableHandler;
    lock.unlock();
    if (call)
        call();
}

QVariantList VTDatabaseResultSetHelper::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

void VTDatabaseResultSetHelper::setMessages(const QVariantList& messages)
{
    std::lock_guard lock(m_mutex);
    m_messages = messages;
}

QString VTDatabaseResultSetHelper::description() const
{
    std::lock_guard lock(m_mutex);
    return vtFormat("VTDatabaseResultSetHelper resultSets %ld, messages %ld.",
                    qint64(m_resultSets ? m_resultSets->size() : 0), qint64(m_messages.size()));
}
