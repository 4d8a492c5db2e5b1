/*
 * Keeps a mutex-guarded list of observers and calls the matching ones in the order they were
 * added. Posting first copies the matches under the lock, then calls them without it, so an
 * observer may itself post, add or remove observers.
 */
#include "VTNotificationCenter.h"

VTNotificationCenter& VTNotificationCenter::defaultCenter()
{
    static VTNotificationCenter center;
    return center;
}

VTNotificationCenter::Token VTNotificationCenter::addObserver(const QString& name, Observer observer,
                                                              const void* object, QObject* context)
{
    Token token;
    {
        std::lock_guard lock(m_mutex);
        token = m_nextToken++;
        m_entries.push_back(Entry{token, name, object, QPointer<QObject>(context), context != nullptr,
                                  std::make_shared<Observer>(std::move(observer))});
    }
    if (context) {
        // Removal goes by token because the entry's QPointer is already cleared when destroyed()
        // is emitted. The direct connection runs it at once in the destroying thread, without an
        // event loop.
        QObject::connect(context, &QObject::destroyed, context, [this, token] { removeObserver(token); },
                         Qt::DirectConnection);
    }
    return token;
}

void VTNotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void VTNotificationCenter::removeObservers(QObject* context)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [context](const Entry& e) { return e.hasContext && e.context == context; });
}

void VTNotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    post(VTNotification{name, object, userInfo});
}

void VTNotificationCenter::post(const VTNotification& notification)
{
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries) {
            if (!e.name.isEmpty() && e.name != notification.name)
                continue;
            if (e.object && e.object != notification.object)
                continue;
            if (e.hasContext && !e.context)
                continue;
            // The shared pointer keeps the function alive even if its entry is erased while it
            // runs.
            targets.emplace_back(e.token, e.observer);
        }
    }
    for (const auto& [token, observer] : targets) {
        // Asks again before each call, so an observer removed by an earlier one in this round is
        // skipped; one added meanwhile waits for the next post.
        bool stillObserving = false;
        {
            std::lock_guard lock(m_mutex);
            stillObserving = std::any_of(m_entries.begin(), m_entries.end(),
                                         [token = token](const Entry& e) { return e.token == token; });
        }
        if (stillObserving)
            (*observer)(notification);
    }
}
