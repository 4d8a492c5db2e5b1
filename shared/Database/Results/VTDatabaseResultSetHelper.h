#pragma once

#include "VTDatabaseResultSet.h"

#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The records of one run, in statement order. The list is an immutable snapshot that
// an append replaces whole, so a reader on the main thread always sees a consistent list.
class VTDatabaseResultSetHelper
{
public:
    using ResultSets = QList<std::shared_ptr<VTDatabaseResultSet>>;

    VTDatabaseResultSetHelper() = default;

    VTDatabaseResultSetHelper(const VTDatabaseResultSetHelper&) = delete;
    VTDatabaseResultSetHelper& operator=(const VTDatabaseResultSetHelper&) = delete;

    // Null until the first record is added.
    [[nodiscard]] std::shared_ptr<const ResultSets> resultSets() const;
    void setResultSets(std::shared_ptr<const ResultSets> resultSets);
    void addResultSet(std::shared_ptr<VTDatabaseResultSet> resultSet);

    // Whether some record has column names: a grid to show.
    [[nodiscard]] bool hasResults() const;

    [[nodiscard]] QVariantList messages() const;
    void setMessages(const QVariantList& messages);

    [[nodiscard]] bool possibleStructureChange() const { return m_possibleStructureChange.load(); }
    void setPossibleStructureChange(bool value) { m_possibleStructureChange.store(value); }

    [[nodiscard]] quint64 totalResultCount() const { return m_totalResultCount.load(); }
    void incrementTotalResultCount() { m_totalResultCount.fetch_add(1, std::memory_order_relaxed); }

    [[nodiscard]] quint64 totalMessagesCount() const { return m_totalMessagesCount.load(); }
    void incrementMessagesCount(quint64 amount) { m_totalMessagesCount.fetch_add(amount, std::memory_order_relaxed); }

    // Rows of a record can be shown ahead of the reader's next look (a record's first
    // screen has been read): the engine calls rowsAvailable() on its thread, which calls
    // the handler there. A handler set after that is called at once.
    void setRowsAvailableHandler(std::function<void()> handler);
    void rowsAvailable();

    // Serialises callers that add records of their own (a query tab reporting a
    // failed connection) with each other.
    [[nodiscard]] std::mutex& monitor() const { return m_monitor; }

    [[nodiscard]] QString description() const;

private:
    mutable std::mutex m_mutex;
    mutable std::mutex m_monitor;
    std::shared_ptr<const ResultSets> m_resultSets;
    QVariantList m_messages;
    std::function<void()> m_rowsAvailableHandler;
    bool m_rowsAvailable = false;
    std::atomic<bool> m_possibleStructureChange{false};
    std::atomic<quint64> m_totalResultCount{0};
    std::atomic<quint64> m_totalMessagesCount{0};
};
