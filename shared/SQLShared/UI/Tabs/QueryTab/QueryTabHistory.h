#pragma once

#include <QString>
#include <QVariantList>

class VTUserDefaults;

// The queries run on one connection, newest first, kept in the user defaults under
// "HistoryQueries-" and the connection's description: at most 100 entries of
// {"query": text, "date": when}, one entry per text whatever its letter case. Lists of
// older versions may hold plain strings; those stay unless a new query equals one.
// Main thread.
class QueryTabHistory
{
public:
    static inline const QString HistoryKeyPrefix = QStringLiteral("HistoryQueries");
    static constexpr qsizetype HistoryLimit = 100;

    // Over the standard user defaults unless told otherwise; `defaults` must outlive
    // the history.
    explicit QueryTabHistory(QString connectionDescription = {}, VTUserDefaults* defaults = nullptr);

    // The key of a connection's history; empty for a connection without description,
    // which keeps no history.
    [[nodiscard]] static QString historyKeyForConnection(const QString& description);

    [[nodiscard]] const QString& connectionDescription() const { return m_connectionDescription; }
    // The tab's connection changes with its server and database choice.
    void setConnectionDescription(const QString& description) { m_connectionDescription = description; }
    [[nodiscard]] QString historyKeyForCurrentConnection() const;

    // The stored entries, newest first; empty without a key.
    [[nodiscard]] QVariantList history() const;

    // Records a run text at the front: trimmed, earlier entries of the same text
    // (ignoring case) dropped, the oldest dropped beyond 100. A blank text, a connection
    // without description and the run that follows a load-and-run record nothing.
    // Answers whether the text was recorded.
    bool addQueryToHistory(const QString& text);

    // The next run comes from a load-and-run, which the user did not type: it is not
    // recorded; the run after it is.
    void setExecuteOnQueryLoaded(bool execute) { m_executeOnQueryLoaded = execute; }
    [[nodiscard]] bool executeOnQueryLoaded() const { return m_executeOnQueryLoaded; }

private:
    [[nodiscard]] VTUserDefaults& defaults() const;

    QString m_connectionDescription;
    VTUserDefaults* m_defaults = nullptr;
    bool m_executeOnQueryLoaded = false;
};
