#pragma once

#include <QString>

#include <functional>
#include <memory>

class ConnectionWindowController;
class SQLRecentConnectionClass;

// One kind of connection a host application registers with the new-connection window:
// where its saved connections come from, how to make its dialog for a new connection, and
// its name in the "new connection" pull-down.
class NewConnectionWindowRegistrationObject
{
public:
    // A new dialog of the kind for a new connection; the caller shows it as a sheet.
    using ConnectionWindowFactory = std::function<ConnectionWindowController*()>;

    NewConnectionWindowRegistrationObject(std::shared_ptr<const SQLRecentConnectionClass> recentConnectionClass,
                                          ConnectionWindowFactory connectionWindowControllerClass,
                                          const QString& displayString);

    [[nodiscard]] const std::shared_ptr<const SQLRecentConnectionClass>& recentConnectionClass() const
    {
        return m_recentConnectionClass;
    }
    [[nodiscard]] const ConnectionWindowFactory& connectionWindowControllerClass() const
    {
        return m_connectionWindowControllerClass;
    }
    [[nodiscard]] const QString& displayString() const { return m_displayString; }

private:
    std::shared_ptr<const SQLRecentConnectionClass> m_recentConnectionClass;
    ConnectionWindowFactory m_connectionWindowControllerClass;
    QString m_displayString;
};
