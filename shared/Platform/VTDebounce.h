#pragma once

#include <QString>

#include <functional>

class QObject;

// Runs work once after a quiet time. Requests are keyed by a target object and a name:
// a new request under the same key replaces the pending one and starts the wait again,
// so a burst of requests runs once, the given time after the last. Pending work goes
// away with its target. Main thread only.
class VTDebounce
{
public:
    static void perform(QObject* target, const QString& name, int milliseconds, std::function<void()> work);
    static void cancel(QObject* target, const QString& name);
    [[nodiscard]] static bool isPending(const QObject* target, const QString& name);
};
