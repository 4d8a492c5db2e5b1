#pragma once

#include "VTAttributedString.h"
#include "VTRange.h"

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
    using Rows = QList<QVariantList>;

    VTDatabaseResultSet();

    VTDatabaseResultSet(const VTDatabaseResultSet&) = delete;
    VTDatabaseResultSet& operator=(const VTDatabaseResultSet&) = delete;

    [[nodiscard]] quint64 resultSetId() const { return m_resultSetId; }

    [[nodiscard]] QString executedQuery() const;
    void setExecutedQuery(const QString& query);

    // Null for statements that return no rows.
    [[nodiscard]] std::optional<QStringList> columnNames() const;
    void setColumnNames(std::optional<QStringList> names);

    // Null for statements that return no rows; otherwise a snapshot that never changes.
    [[nodiscard]] std::shared_ptr<const Rows> rows() const;
    void setRows(std::shared_ptr<const Rows> rows);
    void setRows(Rows rows) { setRows(std::make_shared<const Rows>(std::move(rows))); }

    [[nodiscard]] QList<VTAttributedString> messages() const;
    void setMessages(const QList<VTAttributedString>& messages);

    [[nodiscard]] QVariantList serverMessages() const;
    void setServerMessages(const QVariantList& messages);

    // Rows changed by a statement that returns no rows; null otherwise.
    [[nodiscard]] std::optional<qint64> numberOfRowsAffected() const;
    void setNumberOfRowsAffected(std::optional<qint64> count);

    [[nodiscard]] QStringList columnTypes() const;
    void setColumnTypes(const QStringList& types);

    // Zero-based editor line of the statement; VTNotFound when unknown.
    [[nodiscard]] qsizetype calculatedLineNumber() const;
    void setCalculatedLineNumber(qsizetype line);

    [[nodiscard]] VTRange queryTextRange() const;
    void setQueryTextRange(VTRange range);

    [[nodiscard]] bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
    void setFinished(bool finished) { m_finished.store(finished, std::memory_order_release); }

private:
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
