#pragma once
// The process's local time zone set to an Olson name (TZ) for as long as the object lives,
// then put back: local times made meanwhile, by Qt and by the C library, are that zone's.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace TestSupport {

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray& zone)
        : m_old(qgetenv("TZ"))
        , m_hadOld(qEnvironmentVariableIsSet("TZ"))
    {
        set(zone);
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Another zone while the object lives.
    static void set(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_old;
    bool m_hadOld;
};

} // namespace TestSupport
