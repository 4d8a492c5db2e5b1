/*
 * Passes an SSH tunnel's questions from the sheet to a shared ConnectionWindowQuestions object and
 * ties that object's opening and closing to the sheet's life. Beginning the sheet opens it; ending
 * or destroying the sheet closes it. The store for trusted host keys is one per process, guarded
 * by a mutex because it is set and read from different threads.
 */
#include "ConnectionWindowController.h"

#include "DatabaseConnectionDetails.h"
#include "VTException.h"

#include <mutex>

namespace {

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hold storeMutex() while using the returned reference. Being a local static, the store is built
// on first use and starts empty.
ConnectionWindowController::TrustedKeyStore& trustedKeyStore()
{
    static ConnectionWindowController::TrustedKeyStore store;
    return store;
}

} // namespace

void ConnectionWindowController::setTrustedKeyStore(TrustedKeyStore store)
{
    std::lock_guard lock(storeMutex());
    trustedKeyStore() = std::move(store);
}

ConnectionWindowController::ConnectionWindowController(QWidget* parent)
    : SheetController(parent)
    , m_questions(std::make_shared<ConnectionWindowQuestions>(this))
{
}

ConnectionWindowController::~ConnectionWindowController()
{
    // Others may still share the questions object, so dropping this reference need not destroy it;
    // it has to be closed explicitly.
    m_questions->close();
}

std::shared_ptr<DatabaseConnectionDetails> ConnectionWindowController::databaseConnectionDetails() const
{
    // No value is returned after this call, so it relies on mustOverride not returning.
    VTException::mustOverride(QStringLiteral("databaseConnectionDetails"));
}

void ConnectionWindowController::setRecentConnection(const std::shared_ptr<SQLRecentConnection>&)
{
    VTException::mustOverride(QStringLiteral("setRecentConnection:"));
}

bool ConnectionWindowController::checkSSHToLocalhost(const std::shared_ptr<DatabaseConnectionDetails>&)
{
    return true;
}

void ConnectionWindowController::beginSheetModalForWindow(QWidget* window, Handler completionHandler)
{
    // Opened before the sheet starts, since an earlier end has left the questions closed.
    m_questions->open();
    SheetController::beginSheetModalForWindow(window, std::move(completionHandler));
}

void ConnectionWindowController::sheetDidEnd(qint64 returnCode)
{
    // Closed first, so waiting questions have been told to end before the base class deals with
    // the sheet's end.
    cancelPendingPrompts();
    SheetController::sheetDidEnd(returnCode);
}

void ConnectionWindowController::cancelPendingPrompts()
{
    m_questions->close();
}

QString ConnectionWindowController::SSHTunnelRequestPasswordForUser(const QString& user)
{
    return m_questions->SSHTunnelRequestPasswordForUser(user);
}

bool ConnectionWindowController::SSHTunnelPasswordRequestWasCancelled()
{
    return m_questions->SSHTunnelPasswordRequestWasCancelled();
}

QStringList ConnectionWindowController::SSHTunnelRequestPrompts(const QStringList& prompts)
{
    return m_questions->SSHTunnelRequestPrompts(prompts);
}

bool ConnectionWindowController::checkSSHFingerprintError(const VTError& error,
                                                          const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    return checkSSHFingerprintError(*m_questions, error, details);
}

bool ConnectionWindowController::checkSSHFingerprintError(ConnectionWindowQuestions& questions, const VTError& error,
                                                          const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // The store is copied under the lock and used after its release: the question may wait for the
    // user, and holding the mutex meanwhile would block setTrustedKeyStore and other checks.
    TrustedKeyStore store;
    {
        std::lock_guard lock(storeMutex());
        store = trustedKeyStore();
    }
    return questions.checkSSHFingerprintError(error, details, store);
}
