#pragma once

#include "VTFormat.h"
#include "VTLogHelperDelegate.h"

#include <atomic>
#include <mutex>

// The process-wide logging facade. It writes nothing itself: log lines, usage events,
// recorded errors, crash details and slow-operation reports go to the delegate the host
// installs. Disabled, or without a delegate, every call is dropped before any text is
// formatted. Safe to call from any thread.
class VTLogHelper
{
public:
    static VTLogHelper& sharedInstance();

    // vtFormat-style pattern and arguments; formatted only when the delegate will get it.
    template<typename... Args>
    void logMessage(const QString& pattern, Args&&... args)
    {
        const std::lock_guard calls(m_calls);
        if (VTLogHelperDelegate* d = delegateFor(VTLogHelperDelegate::LogMessage))
            d->logMessage(*this, vtFormat(pattern, std::forward<Args>(args)...));
    }

    void logError(const VTError& error, const QVariantMap& details);
    // Reports a slow operation as an error of `domain` (code 0) when `timeTaken` is at or
    // above `threshold` (seconds); the details gain "timeTaken" ("350.00ms" or "2.50s").
    void logErrorMessage(const QString& message, const QString& domain, const QVariantMap& details,
                         double timeTaken, double threshold);
    void logEvent(const QString& event, const QVariantMap& details);
    void setCrashDetails(const QVariant& value, const QString& key);

    [[nodiscard]] bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    // Not owned; the host clears it before the delegate goes away. Once setDelegate
    // returns, no call to the previous delegate is running or will run.
    [[nodiscard]] VTLogHelperDelegate* delegate() const { return m_delegate.load(std::memory_order_acquire); }
    void setDelegate(VTLogHelperDelegate* delegate)
    {
        const std::lock_guard calls(m_calls);
        m_delegate.store(delegate, std::memory_order_release);
    }

    // "350.00ms" below one second, else "2.50s".
    static QString timeTakenText(double seconds);

private:
    VTLogHelper() = default;
    [[nodiscard]] VTLogHelperDelegate* delegateFor(VTLogHelperDelegate::Operation operation) const;

    std::atomic<bool> m_enabled{true};
    std::atomic<VTLogHelperDelegate*> m_delegate{nullptr};
    // Held for each call to the delegate, so that a delegate is never replaced (and freed)
    // under a call from another thread; recursive, as a delegate may log in turn.
    mutable std::recursive_mutex m_calls;
};
