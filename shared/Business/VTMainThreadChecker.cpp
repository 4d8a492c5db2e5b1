#include "VTMainThreadChecker.h"

#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTLogHelper.h"

#include <QDBusConnection>
#include <QFile>

#include <unistd.h>

namespace {
const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

VTMainThreadChecker& VTMainThreadChecker::sharedInstance()
{
    static VTMainThreadChecker instance;
    return instance;
}

VTMainThreadChecker::VTMainThreadChecker(Clock clock, std::chrono::milliseconds heartbeatInterval,
                                         std::chrono::milliseconds checkInterval)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_heartbeatInterval(heartbeatInterval)
    , m_checkInterval(checkInterval)
    , m_appStartDate(m_clock())
{
}

VTMainThreadChecker::~VTMainThreadChecker()
{
    stop();
    // Joins the queue's thread once the loop has seen `running` go false.
    m_checkingQueue.reset();
}

void VTMainThreadChecker::start()
{
    VT_ASSERT(VTDispatch::isMainThread(), "Must be run on the main thread");

    QDBusConnection systemBus = QDBusConnection::systemBus();
    if (systemBus.isConnected())
        systemBus.connect(Login1Service, Login1Path, Login1Manager, QStringLiteral("PrepareForSleep"), this,
                          SLOT(prepareForSleep(bool)));

    m_checkingQueue = std::make_unique<VTDispatchQueue>(QStringLiteral("com.veltrano.osx.mainthreadchecker"));
    updateHangAlarm();
    m_running = true;
    m_checkingQueue->async([this] { runCheckingLoop(); });
}

void VTMainThreadChecker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    m_loopWake.notify_all();
}

void VTMainThreadChecker::runCheckingLoop()
{
    while (m_running) {
        {
            std::unique_lock lock(m_mutex);
            m_loopWake.wait_for(lock, m_checkInterval, [this] { return !m_running; });
        }
        // A stop during the pause must not record one more set of details.
        if (!m_running)
            break;
        if (!m_paused)
            checkThreadTicked();
    }
}

void VTMainThreadChecker::mainThreadTicked()
{
    const QDateTime now = m_clock();
    std::lock_guard lock(m_mutex);
    m_lastUpdate = now;
}

QDateTime VTMainThreadChecker::lastUpdate() const
{
    std::lock_guard lock(m_mutex);
    return m_lastUpdate;
}

void VTMainThreadChecker::checkThreadTicked()
{
    double age = 0;
    {
        std::lock_guard lock(m_mutex);
        const QDateTime now = m_clock();
        age = m_lastUpdate.msecsTo(now) / 1000.0;
        VTLogHelper& log = VTLogHelper::sharedInstance();
        log.setCrashDetails(double(memoryUsed()) / 1024.0 / 1024.0, QStringLiteral("memoryUsed/MB"));
        log.setCrashDetails(qint64(m_appStartDate.secsTo(now)), QStringLiteral("appUptime/s"));
    }
    if (age > FrozenAfterSeconds) {
        // Main thread frozen. Only the log line is written: ending the process could
        // lose a user's unsaved work to what may be a long but legitimate operation.
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Main thread has not been responsive for %0.2f seconds."),
                                                 age);
    }
}

void VTMainThreadChecker::updateHangAlarm()
{
    VT_ASSERT(VTDispatch::isMainThread(), "Must be called in main thread.");
    mainThreadTicked();
    // A main-thread timer: it can only fire once the main thread has drained its queue
    // up to it, so a blocked main thread lets the stamp age.
    VTDispatch::after(int(m_heartbeatInterval.count()), [this] { updateHangAlarm(); }, this);
}

quint64 VTMainThreadChecker::memoryUsed()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // "size resident shared text lib data dt", in pages.
    const QList<QByteArray> fields = statm.readLine().simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const quint64 residentPages = fields.at(1).toULongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return 0;
    return residentPages * quint64(pageSize);
}

void VTMainThreadChecker::prepareForSleep(bool start)
{
    if (start)
        receiveSleepNote();
    else
        receiveWakeNote();
}

void VTMainThreadChecker::receiveSleepNote()
{
    m_paused = true;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTMainThreadChecker mac is going to sleep."));
}

void VTMainThreadChecker::receiveWakeNote()
{
    // Stamped before the checks resume, so the time asleep is not counted as a freeze.
    mainThreadTicked();
    m_paused = false;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTMainThreadChecker mac is waking from sleep."));
}
