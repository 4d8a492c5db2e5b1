#include "VTDebounce.h"

#include "VTAssert.h"

#include <QTimer>

#include <algorithm>

namespace {

// The pending request of a key is a single-shot timer that is a child of its target.
QString timerName(const QString& name)
{
    return QStringLiteral("VTDebounce:") + name;
}

QTimer* pendingTimer(const QObject* target, const QString& name)
{
    return target ? target->findChild<QTimer*>(timerName(name), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void VTDebounce::perform(QObject* target, const QString& name, int milliseconds, std::function<void()> work)
{
    VT_ASSERT_MAIN_THREAD();
    if (!target)
        return;
    QTimer* timer = pendingTimer(target, name);
    if (timer) {
        timer->disconnect();
    } else {
        timer = new QTimer(target);
        timer->setObjectName(timerName(name));
        timer->setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the wait is a promise.
        timer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(timer, &QTimer::timeout, target, [timer, work = std::move(work)] {
        // The request is over before its work runs, so the work may make the next one.
        timer->setObjectName(QString());
        timer->deleteLater();
        work();
    });
    timer->start(std::max(0, milliseconds));
}

void VTDebounce::cancel(QObject* target, const QString& name)
{
    VT_ASSERT_MAIN_THREAD();
    if (QTimer* timer = pendingTimer(target, name)) {
        timer->stop();
        timer->setObjectName(QString());
        timer->deleteLater();
    }
}

bool VTDebounce::isPending(const QObject* target, const QString& name)
{
    QTimer* timer = pendingTimer(target, name);
    return timer && timer->isActive();
}
