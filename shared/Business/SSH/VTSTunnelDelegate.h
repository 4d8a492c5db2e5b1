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
};
