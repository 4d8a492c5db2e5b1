#pragma once

#include "TestSupport.h"

#include "VTLogHelper.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <mutex>

#include <gtest/gtest.h>

// Collects what the logging facade forwards; the watchdog calls it from its own queue.
class LogRecorder : public VTLogHelperDelegate
{
public:
    LogRecorder() { VTLogHelper::sharedInstance().setDelegate(this); }
    ~LogRecorder() override { VTLogHelper::sharedInstance().setDelegate(nullptr); }

    void logMessage(VTLogHelper&, const QString& message) override
    {
        std::lock_guard lock(m_mutex);
        m_messages << message;
    }
    void setCrashDetails(VTLogHelper&, const QVariant& value, const QString& key) override
    {
        std::lock_guard lock(m_mutex);
        m_crashDetails.insert(key, value);
        ++m_crashDetailUpdates;
    }

    [[nodiscard]] QStringList messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    [[nodiscard]] QStringList messagesContaining(const QString& text) const { return messages().filter(text); }
    [[nodiscard]] QVariantMap crashDetails() const
    {
        std::lock_guard lock(m_mutex);
        return m_crashDetails;
    }
    [[nodiscard]] int crashDetailUpdates() const
    {
        std::lock_guard lock(m_mutex);
        return m_crashDetailUpdates;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
        m_crashDetails.clear();
        m_crashDetailUpdates = 0;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_messages;
    QVariantMap m_crashDetails;
    int m_crashDetailUpdates = 0;
};

namespace SystemTestSupport {

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

// Points the default keychain service of this process at a service of its own, so
// that tests running in parallel never share items.
void useOwnKeychainService();
// Skips the test when no Secret Service answers; otherwise uses an own service.
bool requireKeychain();

} // namespace SystemTestSupport

#define REQUIRE_KEYCHAIN()                                                                                           \
    do {                                                                                                               \
        if (!SystemTestSupport::requireKeychain())                                                                     \
            GTEST_SKIP() << "no Secret Service on the session bus (run the tests through ./test.sh)";                 \
    } while (false)
