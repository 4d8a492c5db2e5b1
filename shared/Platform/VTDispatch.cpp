#include "VTDispatch.h"

#include "VTThreadPriority.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// Jobs for the program's pool pass through a queue of our own, under a standard mutex:
// the pool's own hand-over happens inside Qt, where ThreadSanitizer cannot see it, and
// every job's captured state would otherwise look raced between the caller and the
// worker.
std::mutex globalJobsMutex;
std::deque<std::function<void()>> globalJobs;

// The pool's ceiling is far above what the program runs at once: a job starts at once on
// a thread of its own (idle threads are reused), so no job ever waits behind another for
// a thread, whatever the other waits for. Jobs waiting for the main thread do not count
// against it either (`waitForMain`).
constexpr int PoolThreadLimit = 256;

// Whether the calling thread is one of the pool's.
thread_local bool onPoolThread = false;

// Work for the main thread takes the same road: queued under a standard mutex, with an
// empty event posted to wake the main thread up. The event carries nothing, so no
// state crosses threads where ThreadSanitizer cannot see it.
struct MainJob
{
    bool guarded = false;
    QPointer<QObject> context;
    std::function<void()> work;
};

std::mutex mainJobsMutex;
std::deque<MainJob> mainJobs;

class MainJobRunner : public QObject
{
public:
    static const QEvent::Type WakeUp;

    bool event(QEvent* event) override
    {
        if (event->type() != WakeUp)
            return QObject::event(event);
        // One wake-up per job, and jobs run in the order they were queued.
        MainJob job;
        {
            std::lock_guard lock(mainJobsMutex);
            if (mainJobs.empty())
                return true;
            job = std::move(mainJobs.front());
            mainJobs.pop_front();
        }
        if (job.guarded && !job.context)
            return true;
        job.work();
        return true;
    }
};

const QEvent::Type MainJobRunner::WakeUp = QEvent::Type(QEvent::registerEventType());

// One runner for the process, living on the main thread. Applications made one after
// another (tests do) share the main thread, and so the runner.
MainJobRunner* mainJobRunner(QCoreApplication* app)
{
    static MainJobRunner* const runner = [app] {
        auto* created = new MainJobRunner;
        created->moveToThread(app->thread());
        return created;
    }();
    return runner;
}

} // namespace

void VTDispatch::global(std::function<void()> work)
{
    {
        std::lock_guard lock(globalJobsMutex);
        globalJobs.push_back(std::move(work));
    }
    // One run per job; which job a run takes does not matter.
    pool().start([] {
        if (!onPoolThread) {
            // Background work yields the processor to the main thread, so that the window
            // answers while jobs run, on one core as on many.
            onPoolThread = true;
            VTThreadPriority::lowerCurrentThread();
        }
        std::function<void()> job;
        {
            std::lock_guard lock(globalJobsMutex);
            job = std::move(globalJobs.front());
            globalJobs.pop_front();
        }
        job();
    });
}

QThreadPool& VTDispatch::pool()
{
    // Destroyed at exit after waiting for its jobs, as Qt's own pool is.
    static QThreadPool programPool;
    static const bool configured = [] {
        programPool.setMaxThreadCount(PoolThreadLimit);
        return true;
    }();
    (void)configured;
    return programPool;
}

void VTDispatch::waitForMain(const std::function<void()>& wait)
{
    if (!onPoolThread) {
        wait();
        return;
    }
    // The thread sleeps: the pool may start another in its place meanwhile.
    pool().releaseThread();
    wait();
    pool().reserveThread();
}

void VTDispatch::main(std::function<void()> work, QObject* context)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    MainJobRunner* runner = mainJobRunner(app);
    {
        std::lock_guard lock(mainJobsMutex);
        mainJobs.push_back(MainJob{context != nullptr, QPointer<QObject>(context), std::move(work)});
    }
    QCoreApplication::postEvent(runner, new QEvent(MainJobRunner::WakeUp));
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
    // Waited for under a standard mutex, which ThreadSanitizer sees, rather than Qt's
    // blocking connection, which it does not.
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    main([&] {
        work();
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_one();
    });
    waitForMain([&] {
        std::unique_lock lock(doneMutex);
        doneChanged.wait(lock, [&] { return done; });
    });
}

bool VTDispatch::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
