#include "VTKeychainStringStore.h"

#include "VTDispatchQueue.h"
#include "VTSessionBus.h"
#include "VTUserDefaults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

#include <mutex>

namespace {

VTError errorFromJob(const QKeychain::Job& job)
{
    qint64 code = VTKeychainStringStore::OtherError;
    switch (job.error()) {
    case QKeychain::EntryNotFound:
        code = VTKeychainStringStore::EntryNotFound;
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        code = VTKeychainStringStore::AccessDenied;
        break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        code = VTKeychainStringStore::NoBackendAvailable;
        break;
    default:
        break;
    }
    return VTError(VTKeychainStringStore::ErrorDomain, code, job.errorString());
}

// The keychain's thread, from the first call until the application goes. The client
// library keeps one job runner for the process, bound to the thread it was made on, so
// every job runs on this one thread.
std::mutex keychainThreadMutex;
VTDispatchQueue* keychainThread = nullptr;

void stopKeychainThread()
{
    std::lock_guard lock(keychainThreadMutex);
    delete keychainThread;
    keychainThread = nullptr;
}

VTDispatchQueue& keychainQueue()
{
    std::lock_guard lock(keychainThreadMutex);
    if (!keychainThread) {
        keychainThread = new VTDispatchQueue(QStringLiteral("com.veltrano.tabulo.keychain"));
        qAddPostRoutine(stopKeychainThread);
    }
    return *keychainThread;
}

// A job delivers its answer through the event loop of the thread it lives on. Jobs live
// on the keychain's thread and are waited for there, so the caller (the GUI thread
// included) only blocks: no nested event loop runs where timers, clicks or a close could
// re-enter the program in the middle of a call.
// Without a session bus the keychain fails at once: a client that asked for one would
// start a bus of its own, and the caller would wait seconds for it. The next call looks again.
VTError noSessionBusError()
{
    return VTError(VTKeychainStringStore::ErrorDomain, VTKeychainStringStore::NoBackendAvailable,
                   QStringLiteral("No D-Bus session bus runs: the keychain cannot be reached."));
}

// False, with `error` set, when there is no session bus to ask; else runs the job.
template<typename Job, typename Configure, typename Read>
bool runJob(const QString& service, const QString& key, VTError* error, Configure configure, Read read)
{
    if (!VTSessionBus::isReachable()) {
        VTError::assign(error, noSessionBusError());
        return false;
    }
    keychainQueue().sync([&] {
        QEventLoop loop;
        Job job(service);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        configure(job);
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        read(job);
    });
    return true;
}

} // namespace

QString VTKeychainStringStore::defaultService()
{
    const QString configured = VTUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("KeychainServiceName"));
    return configured.isEmpty() ? QStringLiteral("com.veltrano.tabulo") : configured;
}

VTKeychainStringStore::VTKeychainStringStore(QString service)
    : m_service(std::move(service))
{
}

bool VTKeychainStringStore::setString(const QString& value, const QString& key, VTError* error) const
{
    bool ok = false;
    runJob<QKeychain::WritePasswordJob>(
        m_service, key, error, [&](QKeychain::WritePasswordJob& job) { job.setTextData(value); },
        [&](const QKeychain::WritePasswordJob& job) {
            ok = job.error() == QKeychain::NoError;
            if (!ok)
                VTError::assign(error, errorFromJob(job));
        });
    return ok;
}

QString VTKeychainStringStore::stringForKey(const QString& key, VTError* error) const
{
    QString text;
    runJob<QKeychain::ReadPasswordJob>(
        m_service, key, error, [](QKeychain::ReadPasswordJob&) {},
        [&](const QKeychain::ReadPasswordJob& job) {
            if (job.error() != QKeychain::NoError) {
                VTError::assign(error, errorFromJob(job));
                return;
            }
            text = job.textData();
            if (text.isNull())
                text = QLatin1String("");
        });
    return text;
}

bool VTKeychainStringStore::removeItemForKey(const QString& key, VTError* error) const
{
    bool ok = false;
    runJob<QKeychain::DeletePasswordJob>(
        m_service, key, error, [](QKeychain::DeletePasswordJob&) {},
        [&](const QKeychain::DeletePasswordJob& job) {
            ok = job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
            if (!ok)
                VTError::assign(error, errorFromJob(job));
        });
    return ok;
}
