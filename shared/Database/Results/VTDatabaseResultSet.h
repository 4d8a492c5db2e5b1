#pragma once

#include "VTAttributedString.h"
#include "VTRange.h"
#include "VTResultRows.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The result of one statement of a run: written by the client on the run's queue while
// the results area reads it on the main thread. Lists are immutable snapshots replaced
// whole; `finished` is set last, after everything else is in place.
class VTDatabaseResultSet
{
public:
    // Rows are kept compactly; a row reads like a list of values (VTResultRows).
    using Rows = VTResultRows;

    VTDatabaseResultSet();

    VTDatabaseResultSet(const VTDatabaseResultSet&) = delete;
    VTDatabaseResultSet& operator=(const VTDatabaseResultSet&) = delete;

    [[nodiscard]] quint64 resultSetId() const { return m_resultSetId; }

    [[nodiscard]] QString executedQuery() const { return get(m_executedQuery); }
    void setExecutedQuery(const QString& query) { put(m_executedQuery, query); }

    // Null for statements that return no rows.
    [[nodiscard]] std::optional<QStringList> columnNames() const { return get(m_columnNames); }
    void setColumnNames(std::optional<QStringList> names) { put(m_columnNames, std::move(names)); }

    // Null for statements that return no rows; otherwise a snapshot that never changes.
    [[nodiscard]] std::shared_ptr<const Rows> rows() const { return get(m_rows); }
    void setRows(std::shared_ptr<const Rows> rows) { put(m_rows, std::move(rows)); }
    void setRows(Rows rows) { setRows(std::make_shared<const Rows>(std::move(rows))); }

    [[nodiscard]] QList<VTAttributedString> messages() const { return get(m_messages); }
    void setMessages(const QList<VTAttributedString>& messages) { put(m_messages, messages); }

    [[nodiscard]] QVariantList serverMessages() const { return get(m_serverMessages); }
    void setServerMessages(const QVariantList& messages) { put(m_serverMessages, messages); }

    // Rows changed by a statement that returns no rows; null otherwise.
    [[nodiscard]] std::optional<qint64> numberOfRowsAffected() const { return get(m_rowsAffected); }
    void setNumberOfRowsAffected(std::optional<qint64> count) { put(m_rowsAffected, count); }

    [[nodiscard]] QStringList columnTypes() const { return get(m_columnTypes); }
    void setColumnTypes(const QStringList& types) { put(m_columnTypes, types); }

    // Zero-based editor line of the statement; VTNotFound when unknown.
    [[nodiscard]] qsizetype calculatedLineNumber() const { return get(m_calculatedLineNumber); }
    void setCalculatedLineNumber(qsizetype line) { put(m_calculatedLineNumber, line); }

    [[nodiscard]] VTRange queryTextRange() const { return get(m_queryTextRange); }
    void setQueryTextRange(VTRange range) { put(m_queryTextRange, range); }

    [[nodiscard]] bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
    void setFinished(bool finished) { m_finished.store(finished, std::memory_order_release); }

private:
    template<typename T>
    T get(const T& field) const
    {
        std::lock_guard lock(m_mutex);
        return field;
    }
    template<typename T, typename U>
    void put(T& field, U&& value)
    {
        std::lock_guard lock(m_mutex);
        field = std::forward<U>(value);
    }

    mutable std::mutex m_mutex;
    const quint64 m_resultSetId;
    QString m_executedQuery;
    std::optional<QStringList> m_columnNames;
    std::shared_ptr<const Rows> m_rows;
    QList<VTAttributedString> m_messages;
    QVariantList m_serverMessages;
    std::optional<qint64> m_rowsAffected;
    QStringList m_columnTypes;
    qsizetype m_calculatedLineNumber = VTNotFound;
    VTRange m_queryTextRange;
    std::atomic<bool> m_finished{false};
};
