/*
 * The forwarding methods share one path: take the recursive call lock, let delegateFor pick the
 * delegate, and call it with the lock still held. delegateFor applies the enabled flag and the
 * delegate's list of supported operations, and its null result means the call is dropped silently.
 */
#include "VTLogHelper.h"

VTLogHelper& VTLogHelper::sharedInstance()
{
    static VTLogHelper instance;
    return instance;
}

VTLogHelperDelegate* VTLogHelper::delegateFor(VTLogHelperDelegate::Operation operation) const
{
    if (!isEnabled())
        return nullptr;
    // Read once, so that the pointer checked is the pointer returned. It stays valid for the
    // caller only while that caller holds m_calls, which setDelegate also takes.
    VTLogHelperDelegate* d = delegate();
    if (!d || !d->supportedOperations().testFlag(operation))
        return nullptr;
    return d;
}

void VTLogHelper::logError(const VTError& error, const QVariantMap& details)
{
    const std::lock_guard calls(m_calls);
    if (VTLogHelperDelegate* d = delegateFor(VTLogHelperDelegate::LogError))
        d->logError(*this, error, details);
}

QString VTLogHelper::timeTakenText(double seconds)
{
    if (seconds < 1.0)
        return vtFormat("%0.2fms", seconds * 1000.0);
    return vtFormat("%0.2fs", seconds);
}

void VTLogHelper::logErrorMessage(const QString& message, const QString& domain, const QVariantMap& details,
                                  double timeTaken, double threshold)
{
    // Tested before the lock, so an operation below its threshold never waits for another thread's
    // delegate call.
    if (!isEnabled() || threshold > timeTaken)
        return;
    const std::lock_guard calls(m_calls);
    VTLogHelperDelegate* d = delegateFor(VTLogHelperDelegate::LogError);
    if (!d)
        return;
    const VTError error(domain, 0, message);
    QVariantMap extended = details;
    // Replaces a "timeTaken" entry that the caller may have put into the details.
    extended.insert(QStringLiteral("timeTaken"), timeTakenText(timeTaken));
    d->logError(*this, error, extended);
}

void VTLogHelper::logEvent(const QString& event, const QVariantMap& details)
{
    const std::lock_guard calls(m_calls);
    if (VTLogHelperDelegate* d = delegateFor(VTLogHelperDelegate::LogEvent))
        d->logEvent(*this, event, details);
}

void VTLogHelper::setCrashDetails(const QVariant& value, const QString& key)
{
    const std::lock_guard calls(m_calls);
    if (VTLogHelperDelegate* d = delegateFor(VTLogHelperDelegate::SetCrashDetails))
        d->setCrashDetails(*this, value, key);
}
