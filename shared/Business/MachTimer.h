#pragma once

#include <QString>

#include <functional>
#include <memory>

// A stopwatch on the monotonic clock. Ticks are nanoseconds. A timer belongs to the
// code that made it and is not shared between threads.
class MachTimer
{
public:
    using TickSource = std::function<quint64()>;

    // A started timer of the given class (subclasses get their own kind).
    template<typename T = MachTimer>
    static std::unique_ptr<T> startTimer()
    {
        return std::make_unique<T>();
    }

    // `ticks` replaces the clock (tests); by default the steady clock.
    explicit MachTimer(TickSource ticks = {});
    virtual ~MachTimer() = default;

    void start();
    [[nodiscard]] quint64 elapsed() const;
    [[nodiscard]] float elapsedSeconds() const;
    // Logs "<label> (slow) took <seconds>." through the facade when strictly over the threshold.
    void logSlow(const QString& label, float thresholdSeconds) const;

    [[nodiscard]] static quint64 steadyTicks();

private:
    TickSource m_ticks;
    quint64 m_timeZero = 0;
};
