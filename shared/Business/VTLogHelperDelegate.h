#pragma once

#include "VTError.h"

#include <QFlags>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class VTLogHelper;

// Receives what the logging facade forwards; installed by the host application.
// Called on any thread, possibly from several at once. A delegate names the operations
// it answers in supportedOperations(); the facade skips the others without formatting.
class VTLogHelperDelegate
{
public:
    enum Operation {
        LogMessage = 0x1,
        LogEvent = 0x2,
        LogError = 0x4,
        SetCrashDetails = 0x8,
        AllOperations = LogMessage | LogEvent | LogError | SetCrashDetails,
    };
    Q_DECLARE_FLAGS(Operations, Operation)

    virtual ~VTLogHelperDelegate() = default;

    [[nodiscard]] virtual Operations supportedOperations() const { return AllOperations; }

    virtual void logMessage(VTLogHelper& helper, const QString& message) { Q_UNUSED(helper) Q_UNUSED(message) }
    virtual void logEvent(VTLogHelper& helper, const QString& event, const QVariantMap& details)
    {
        Q_UNUSED(helper) Q_UNUSED(event) Q_UNUSED(details)
    }
    virtual void logError(VTLogHelper& helper, const VTError& error, const QVariantMap& details)
    {
        Q_UNUSED(helper) Q_UNUSED(error) Q_UNUSED(details)
    }
    virtual void setCrashDetails(VTLogHelper& helper, const QVariant& value, const QString& key)
    {
        Q_UNUSED(helper) Q_UNUSED(value) Q_UNUSED(key)
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VTLogHelperDelegate::Operations)
