#pragma once

#include "VTLogHelper.h"
#include "VTLogHelperDelegate.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <mutex>

// Collects what the logging facade forwards, for the life of the object. The facade may
// call it from any thread (the watchdog calls it from its own queue).
class LogRecorder : public VTLogHelperDelegate
{
public:
    LogRecorder() { VTLogHelper::sharedInstance().setDelegate(this); }
    ~LogRecorder() override { VTLogHelper::sharedInstance().setDelegate(nullptr); }

    void logMessage(VTLogHelper&, const QString& message) override
    {
        std::function<void(const QString&)> watcher;
        {
            std::lock_guard lock(m_mutex);
            m_messages << message;
            watcher = m_watcher;
        }
        if (watcher)
            watcher(message);
    }
    // Called with every message as it is logged, on the logging thread, before the logging
    // call returns: a test acts at the very moment the code under test reaches a line.
    void setWatcher(std::function<void(const QString&)> watcher)
    {
        std::lock_guard lock(m_mutex);
        m_watcher = std::move(watcher);
    }
    void logEvent(VTLogHelper&, const QString& event, const QVariantMap&) override
    {
        std::lock_guard lock(m_mutex);
        m_events << event;
    }
    void setCrashDetails(VTLogHelper&, const QVariant& value, const QString& key) override
    {
        std::lock_guard lock(m_mutex);
        m_crashDetailChanges.append({key, value});
    }

    [[nodiscard]] QStringList messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // The usage events, by name.
    [[nodiscard]] QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    [[nodiscard]] QStringList messagesContaining(const QString& text) const { return messages().filter(text); }
    // The crash details as they stand now, by key.
    [[nodiscard]] QVariantMap crashDetails() const
    {
        std::lock_guard lock(m_mutex);
        QVariantMap details;
        for (const auto& [key, value] : m_crashDetailChanges)
            details.insert(key, value);
        return details;
    }
    // Every crash-detail change, in order.
    [[nodiscard]] QList<QPair<QString, QVariant>> crashDetailChanges() const
    {
        std::lock_guard lock(m_mutex);
        return m_crashDetailChanges;
    }
    [[nodiscard]] int crashDetailUpdates() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_crashDetailChanges.size());
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
        m_events.clear();
        m_crashDetailChanges.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_messages;
    std::function<void(const QString&)> m_watcher;
    QStringList m_events;
    QList<QPair<QString, QVariant>> m_crashDetailChanges;
};
