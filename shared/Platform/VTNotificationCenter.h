#pragma once

#include "VTNotification.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>
#include <vector>

// Process-wide notifications by name. Observers run synchronously on the thread
// that posts, like the platform's default centre.
class VTNotificationCenter
{
public:
    using Token = quint64;
    using Observer = std::function<void(const VTNotification&)>;

    static VTNotificationCenter& defaultCenter();

    // Observes `name` (every name when empty), from `object` only when it is given.
    // When `context` is given, the observer goes away with it.
    Token addObserver(const QString& name, Observer observer, const void* object = nullptr,
                      QObject* context = nullptr);
    void removeObserver(Token token);
    void removeObservers(QObject* context);

    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});
    void post(const VTNotification& notification);

private:
    struct Entry
    {
        Token token;
        QString name;
        const void* object;
        QPointer<QObject> context;
        bool hasContext;
        std::shared_ptr<Observer> observer;
    };

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};
