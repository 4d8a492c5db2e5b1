#pragma once

#include <QDateTime>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class VTDispatchQueue;

// Notices when the main thread stops serving its event queue. The main thread stamps
// a heartbeat on a timer; a loop on a private serial queue looks at the stamp's age,
// records memory use and uptime as crash details, and logs a freeze once the stamp is
// more than five minutes old. Checks pause between the system's going to sleep and its
// waking (logind's PrepareForSleep on the system bus), so that time asleep is not taken
// for a freeze.
class VTMainThreadChecker : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr double FrozenAfterSeconds = 300.0;

    static VTMainThreadChecker& sharedInstance();

    // The clock defaults to the current UTC date; both intervals default to 5 seconds.
    explicit VTMainThreadChecker(Clock clock = {},
                                 std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(5),
                                 std::chrono::milliseconds checkInterval = std::chrono::seconds(5));
    ~VTMainThreadChecker() override;

    // Main thread only, once: starts observing sleep and wake, the heartbeat chain and
    // the checking loop.
    void start();
    // Ends the checking loop; the heartbeat chain and the sleep observers go on.
    void stop();

    void mainThreadTicked();
    void checkThreadTicked();
    // Main thread only: one heartbeat, then schedules the next.
    virtual void updateHangAlarm();
    // The resident memory of the process in bytes, 0 when the system does not say.
    [[nodiscard]] static quint64 memoryUsed();

    void receiveSleepNote();
    void receiveWakeNote();

    [[nodiscard]] bool isPaused() const { return m_paused.load(); }
    [[nodiscard]] bool isRunning() const { return m_running.load(); }
    [[nodiscard]] const QDateTime& appStartDate() const { return m_appStartDate; }
    [[nodiscard]] QDateTime lastUpdate() const;

private slots:
    void prepareForSleep(bool start);

private:
    void runCheckingLoop();

    Clock m_clock;
    std::chrono::milliseconds m_heartbeatInterval;
    std::chrono::milliseconds m_checkInterval;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_running{false};
    QDateTime m_appStartDate;

    mutable std::mutex m_mutex;
    QDateTime m_lastUpdate;
    // Lets stop() and destruction cut the loop's pause short.
    std::condition_variable m_loopWake;

    std::unique_ptr<VTDispatchQueue> m_checkingQueue;
};
