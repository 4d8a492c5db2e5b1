/*
 * Measures time as the difference between two readings of one tick source: start() stores the
 * first, each query takes a fresh second one, so reading neither stops nor resets the timer.
 */
#include "MachTimer.h"

#include "VTLogHelper.h"

#include <chrono>

quint64 MachTimer::steadyTicks()
{
    return quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

MachTimer::MachTimer(TickSource ticks)
    : m_ticks(ticks ? std::move(ticks) : TickSource(&MachTimer::steadyTicks))
{
    start();
}

void MachTimer::start()
{
    m_timeZero = m_ticks();
}

quint64 MachTimer::elapsed() const
{
    return m_ticks() - m_timeZero;
}

float MachTimer::elapsedSeconds() const
{
    // The divisor fixes the unit: a replacement tick source must count nanoseconds too.
    return float(elapsed()) / 1'000'000'000.0f;
}

void MachTimer::logSlow(const QString& label, float thresholdSeconds) const
{
    const float seconds = elapsedSeconds();
    if (seconds > thresholdSeconds)
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("%@ (slow) took %f."), label, double(seconds));
}
