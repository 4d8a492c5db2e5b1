#pragma once

#include <QString>

// The notice shown when background work has finished. It goes to the desktop's
// org.freedesktop.Notifications service with the default notification sound, and
// to the log when there is no session bus or the service does not answer.
class VTAlwaysVisibleUserNotification
{
public:
    // The sound-theme name of the desktop's ordinary notification sound.
    static inline const QString DefaultSoundName = QStringLiteral("message-new-instant");

    VTAlwaysVisibleUserNotification();

    [[nodiscard]] const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    [[nodiscard]] const QString& informativeText() const { return m_informativeText; }
    void setInformativeText(const QString& text) { m_informativeText = text; }
    [[nodiscard]] const QString& soundName() const { return m_soundName; }
    void setSoundName(const QString& name) { m_soundName = name; }

    // Main thread. Returns at once; a failure of the service is noticed later and the
    // notice is then logged instead.
    void deliver() const;

private:
    void logInstead(const QString& reason) const;

    QString m_title;
    QString m_informativeText;
    QString m_soundName;
};
