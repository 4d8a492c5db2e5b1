#include "ConnectionWindowController.h"

#include "DatabaseConnectionDetails.h"
#include "NSAlertBlocks.h"
#include "VTAssert.h"
#include "VTConnectionPasswordRequiredAccessoryViewController.h"
#include "VTDispatch.h"
#include "VTException.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTSSHTunnel.h"
#include "VTSSHTunnelModel.h"
#include "VTSSHTunnelRequestPasswordAccessoryView.h"

#include <QMessageBox>

#include <condition_variable>

struct ConnectionWindowController::Prompt
{
    std::mutex mutex;
    std::condition_variable answered;
    bool finished = false;
    std::optional<QString> answer;

    // The first answer counts; later ones (the alert going away after a button) do nothing.
    // The answer is a copy of its own: the text of a field it came from is still shared with
    // the field, which the main thread frees inside Qt, unseen by a thread checker.
    void finish(const std::optional<QString>& value)
    {
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            finished = true;
            if (value)
                answer = value->isNull() ? QString() : QString(value->constData(), value->size());
        }
        answered.notify_all();
    }
    bool isFinished()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
    std::optional<QString> wait()
    {
        std::unique_lock lock(mutex);
        answered.wait(lock, [this] { return finished; });
        return answer;
    }
};

namespace {

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

ConnectionWindowController::TrustedKeyStore& trustedKeyStore()
{
    static ConnectionWindowController::TrustedKeyStore store;
    return store;
}

// Each connecting thread asks its own questions, one after the other.
thread_local bool passwordRequestCancelled = false;

} // namespace

void ConnectionWindowController::setTrustedKeyStore(TrustedKeyStore store)
{
    std::lock_guard lock(storeMutex());
    trustedKeyStore() = std::move(store);
}

ConnectionWindowController::ConnectionWindowController(QWidget* parent)
    : SheetController(parent)
{
}

ConnectionWindowController::~ConnectionWindowController()
{
    cancelPendingPrompts();
}

std::shared_ptr<DatabaseConnectionDetails> ConnectionWindowController::databaseConnectionDetails() const
{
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
    {
        std::lock_guard lock(m_promptsMutex);
        m_promptsClosed = false;
    }
    SheetController::beginSheetModalForWindow(window, std::move(completionHandler));
}

void ConnectionWindowController::sheetDidEnd(qint64 returnCode)
{
    cancelPendingPrompts();
    SheetController::sheetDidEnd(returnCode);
}

void ConnectionWindowController::cancelPendingPrompts()
{
    QList<std::shared_ptr<Prompt>> waiting;
    {
        std::lock_guard lock(m_promptsMutex);
        m_promptsClosed = true;
        waiting.swap(m_prompts);
    }
    for (const auto& prompt : waiting)
        prompt->finish(std::nullopt);
    if (VTDispatch::isMainThread()) {
        const QList<QPointer<QMessageBox>> alerts = std::exchange(m_promptAlerts, {});
        for (const QPointer<QMessageBox>& alert : alerts)
            if (alert)
                alert->done(0);
    }
}

std::optional<QString> ConnectionWindowController::ask(std::function<QMessageBox*(const Answer&)> show)
{
    VT_ASSERT(!VTDispatch::isMainThread(), "SSH questions wait for the main thread: ask them from the connecting thread.");
    auto prompt = std::make_shared<Prompt>();
    {
        std::lock_guard lock(m_promptsMutex);
        if (m_promptsClosed)
            return std::nullopt;
        m_prompts.removeIf([](const auto& earlier) { return earlier->isFinished(); });
        m_prompts << prompt;
    }
    const Answer answer = [prompt](const std::optional<QString>& value) { prompt->finish(value); };
    // Dropped when the sheet goes first; its destructor has then cancelled the question. The
    // alert's texts move to the main thread whole: none of them stays shared with this one.
    VTDispatch::main(
        [this, prompt, show = std::move(show), answer] {
            if (prompt->isFinished())
                return;
            QMessageBox* alert = show(answer);
            if (!alert) {
                answer(std::nullopt);
                return;
            }
            m_promptAlerts.removeAll(nullptr);
            m_promptAlerts << alert;
            // An alert that ends without a button (closed by the window system) answers nothing.
            QObject::connect(alert, &QObject::destroyed, [answer] { answer(std::nullopt); });
        },
        this);
    // The sheet may be gone once the answer is in: nothing of it is touched after the wait.
    return prompt->wait();
}

QString ConnectionWindowController::SSHTunnelRequestPasswordForUser(const QString& user)
{
    QString userText = user.isEmpty() ? QStringLiteral("<no username specified>") : QString(user.constData(), user.size());
    const std::optional<QString> password = ask([this, userText = std::move(userText)](const Answer& answer) {
        auto* accessory = new VTSSHTunnelRequestPasswordAccessoryView;
        accessory->setPasswordLabel(QStringLiteral("Password"));
        return Blocks::showSheetModalForWindow(
            this, accessory, QStringLiteral("SSH password required"),
            vtFormat("The SSH host is requesting a password. Please enter a valid password for the user %@.", userText),
            QMessageBox::Warning, QStringLiteral("Cancel"), {QStringLiteral("Accept")},
            [answer, accessory](qint64) { answer(accessory->password()); }, [answer] { answer(std::nullopt); });
    });
    passwordRequestCancelled = !password.has_value();
    return password.value_or(QString());
}

bool ConnectionWindowController::SSHTunnelPasswordRequestWasCancelled()
{
    return passwordRequestCancelled;
}

QStringList ConnectionWindowController::SSHTunnelRequestPrompts(const QStringList& prompts)
{
    if (prompts.size() != 1) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Unable to handle SSH login with more than one prompt."));
        return {};
    }
    QString label(prompts.first().constData(), prompts.first().size());
    const std::optional<QString> reply = ask([this, label = std::move(label)](const Answer& answer) {
        auto* accessory = new VTSSHTunnelRequestPasswordAccessoryView;
        accessory->setPasswordLabel(label);
        return Blocks::showSheetModalForWindow(
            this, accessory, QStringLiteral("SSH password required"),
            QStringLiteral("The SSH host is requesting a password. Please enter a valid password."),
            QMessageBox::Warning, QStringLiteral("Cancel"), {QStringLiteral("Accept")},
            [answer, accessory](qint64) { answer(accessory->password()); }, [answer] { answer(std::nullopt); });
    });
    return reply ? QStringList{*reply} : QStringList{};
}

bool ConnectionWindowController::checkSSHFingerprintError(const VTError& error,
                                                          const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    if (!error.isSet() || !details || !details->sshTunnelModel() || error.domain() != VTSSHTunnel::ErrorDomain
        || error.code() != VTSSHTunnel::HostKeyNotVerifiedErrorCode || !error.userInfo().contains(VTSSHTunnel::HostDataKey)
        || !error.userInfo().contains(VTSSHTunnel::FingerprintKey))
        return false;
    const VTSSHTunnelModel model = *details->sshTunnelModel();
    const quint32 port = model.sshPort() == 0 ? 22u : quint32(model.sshPort());
    const QByteArray key = error.userInfo().value(VTSSHTunnel::HostDataKey).toByteArray();
    QString question = vtFormat("Would you like to trust %@ on port %d with fingerprint %@?", model.sshHost(),
                                      port, error.userInfo().value(VTSSHTunnel::FingerprintKey).toString());
    const std::optional<QString> reply = ask([this, question = std::move(question)](const Answer& answer) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Going to request trust of SSH fingerprint."));
        return Blocks::showSheetModalForWindow(
            this, QStringLiteral("Trust SSH fingerprint?"), question, QMessageBox::Warning, QStringLiteral("Cancel"),
            {QStringLiteral("Trust")}, [answer](qint64) { answer(QStringLiteral("trust")); },
            [answer] { answer(std::nullopt); });
    });
    if (!reply)
        return false;
    TrustedKeyStore store;
    {
        std::lock_guard lock(storeMutex());
        store = trustedKeyStore();
    }
    if (store)
        store(key, model.sshHost(), port);
    else
        VTSSHTunnel::addKey(key, model.sshHost(), port);
    return true;
}
