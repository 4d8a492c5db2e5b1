/*
 * Records run queries in the user defaults and holds no list in memory: reading and recording both
 * go to the key built from the current connection description, so a new description switches lists
 * at once. Recording reads the list, drops duplicates, prepends the new entry, cuts the end and
 * writes everything back.
 */
#include "QueryTabHistory.h"

#include "VTAssert.h"
#include "VTFormat.h"
#include "VTQueryHistoryViewController.h"
#include "VTUserDefaults.h"

#include <QDateTime>

QueryTabHistory::QueryTabHistory(QString connectionDescription, VTUserDefaults* defaults)
    : m_connectionDescription(std::move(connectionDescription))
    , m_defaults(defaults)
{
}

QString QueryTabHistory::historyKeyForConnection(const QString& description)
{
    return description.isEmpty() ? QString() : vtFormat(QStringLiteral("%@-%@"), HistoryKeyPrefix, description);
}

QString QueryTabHistory::historyKeyForCurrentConnection() const
{
    return historyKeyForConnection(m_connectionDescription);
}

VTUserDefaults& QueryTabHistory::defaults() const
{
    return m_defaults ? *m_defaults : VTUserDefaults::standardUserDefaults();
}

QVariantList QueryTabHistory::history() const
{
    const QString key = historyKeyForCurrentConnection();
    return key.isEmpty() ? QVariantList() : defaults().arrayForKey(key);
}

bool QueryTabHistory::addQueryToHistory(const QString& text)
{
    VT_ASSERT_MAIN_THREAD();
    // Tested before the text is looked at, so the skipped run uses up the flag even when its text
    // is blank.
    if (m_executeOnQueryLoaded) {
        m_executeOnQueryLoaded = false;
        return false;
    }
    const QString query = text.trimmed();
    const QString key = historyKeyForCurrentConnection();
    if (query.isEmpty() || key.isEmpty())
        return false;
    QVariantList entries = defaults().arrayForKey(key);
    entries.removeIf([&query](const QVariant& entry) {
        // Plain strings must match exactly: "SELECT 1" drops a map entry "select 1" but leaves a
        // plain string "select 1".
        if (entry.typeId() == QMetaType::QString)
            return entry.toString() == query;
        return entry.typeId() == QMetaType::QVariantMap
               && QString::compare(VTQueryHistoryViewController::queryOfEntry(entry), query, Qt::CaseInsensitive) == 0;
    });
    entries.prepend(QVariantMap{{VTQueryHistoryViewController::QueryKey, query},
                                {VTQueryHistoryViewController::DateKey, QDateTime::currentDateTimeUtc()}});
    while (entries.size() > HistoryLimit)
        entries.removeLast();
    defaults().setObject(entries, key);
    return true;
}
