#include "VTDispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

void VTDispatch::global(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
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
