#include "VTDispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <mutex>

namespace {

// Jobs for the shared pool pass through a queue of our own, under a standard mutex:
// the pool's own hand-over happens inside Qt, where ThreadSanitizer cannot see it, and
// every job's captured state would otherwise look raced between the caller and the
// worker.
std::mutex globalJobsMutex;
std::deque<std::function<void()>> globalJobs;

} // namespace

void VTDispatch::global(std::function<void()> work)
{
    {
        std::lock_guard lock(globalJobsMutex);
        globalJobs.push_back(std::move(work));
    }
    // One run per job; which job a run takes does not matter.
    QThreadPool::globalInstance()->start([] {
        std::function<void()> job;
        {
            std::lock_guard lock(globalJobsMutex);
            job = std::move(globalJobs.front());
            globalJobs.pop_front();
        }
        job();
    });
}

void VTDispatch::main(std::function<void()> work, QObject* context)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QObject* target = context ? context : app;
    QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
}

void VTDispatch::after(int milliseconds, std::function<void()> work, QObject* context)
{
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    main([milliseconds, work = std::move(work), guard, guarded]() mutable {
        if (guarded && !guard)
            return;
        QObject* receiver = guarded ? guard.data() : QCoreApplication::instance();
        QTimer::singleShot(milliseconds, receiver, std::move(work));
    });
}

void VTDispatch::mainSync(const std::function<void()>& work)
{
    if (isMainThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

bool VTDispatch::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
