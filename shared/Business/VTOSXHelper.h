#pragma once

#include <QString>

// Two facts about the running system, read once per process: whether the result grid
// needs its scroll-position workaround (never on this platform) and the name of the
// user the process runs for.
class VTOSXHelper
{
public:
    static VTOSXHelper& sharedInstance();

    // The user's name from the password database: UTF-8, at most 255 bytes, "<none>"
    // when the database has no entry. The shared instance keeps what it read at creation.
    static QString getUsername();

    [[nodiscard]] const QString& currentUsername() const { return m_currentUsername; }
    [[nodiscard]] bool yosemiteHackFix() const { return m_yosemiteHackFix; }

private:
    VTOSXHelper();

    QString m_currentUsername;
    bool m_yosemiteHackFix = false;
};
