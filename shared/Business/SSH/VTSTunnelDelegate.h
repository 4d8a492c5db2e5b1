#pragma once

#include <QString>
#include <QStringList>

// Answers an SSH tunnel's questions while it authenticates; called on the connecting thread.
class VTSTunnelDelegate
{
public:
    virtual ~VTSTunnelDelegate() = default;
    virtual QString SSHTunnelRequestPasswordForUser(const QString& user) = 0;
    virtual QStringList SSHTunnelRequestPrompts(const QStringList& prompts) = 0;
    // Whether the user cancelled the password question last asked on the calling thread;
    // the tunnel then ends the login instead of trying an empty password. Optional.
    virtual bool SSHTunnelPasswordRequestWasCancelled() { return false; }
};
