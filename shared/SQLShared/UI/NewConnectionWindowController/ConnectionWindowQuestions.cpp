/*
 * Lets a worker thread that is opening an SSH connection put a question to the user and sleep
 * until it is answered. ask() registers a Prompt, posts a block to the main thread that shows the
 * alert, and waits on the Prompt. A button, the alert's destruction or close() finishes it, and an
 * answer without a value means cancelled. m_mutex guards the closed flag and the list of prompts,
 * while the sheet pointer and the alerts belong to the main thread. The SSH methods supply the
 * alert's content and turn the answer into what their caller expects.
 */
#include "ConnectionWindowQuestions.h"

#include "ConnectionWindowController.h"
#include "DatabaseConnectionDetails.h"
#include "NSAlertBlocks.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTSSHTunnel.h"
#include "VTSSHTunnelModel.h"
#include "VTSSHTunnelRequestPasswordAccessoryView.h"

#include <QMessageBox>

#include <condition_variable>

// The answer slot of one question. The waiting thread, the block queued for the main thread and
// the alert's callbacks share it, so it lives until the last of them lets go.
struct ConnectionWindowQuestions::Prompt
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
            // A null string has to be kept apart here: building a string from its data pointer and
            // size 0 would give an empty string that is not null.
            if (value)
                answer = value->isNull() ? QString() : QString(value->constData(), value->size());
        }
        // The lock is released first, so the woken thread does not run straight into a mutex that
        // is still held.
        answered.notify_all();
    }
    bool isFinished()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
    // Waits for the user's answer: a connecting job of the pool sleeps meanwhile without
    // keeping a thread from other jobs.
    std::optional<QString> wait()
    {
        std::optional<QString> given;
        VTDispatch::waitForMain([&] {
            std::unique_lock lock(mutex);
            // The predicate covers an answer that came before the wait began, as well as a
            // spurious wakeup.
            answered.wait(lock, [this] { return finished; });
            given = answer;
        });
        return given;
    }
};

namespace {

// Each connecting thread asks its own questions, one after the other.
thread_local bool passwordRequestCancelled = false;

} // namespace

ConnectionWindowQuestions::ConnectionWindowQuestions(ConnectionWindowController* sheet)
    : m_sheet(sheet)
{
}

ConnectionWindowQuestions::~ConnectionWindowQuestions() = default;

// Reopens for later questions only: prompts that close() has ended stay ended.
void ConnectionWindowQuestions::open()
{
    std::lock_guard lock(m_mutex);
    m_closed = false;
}

void ConnectionWindowQuestions::close()
{
    QList<std::shared_ptr<Prompt>> waiting;
    {
        // The flag is set and the list taken under one lock, and ask() tests the flag and appends
        // under the same lock. A prompt is therefore either in the list taken here or refused by
        // ask(); none is left waiting.
        std::lock_guard lock(m_mutex);
        m_closed = true;
        waiting.swap(m_prompts);
    }
    // The prompts are finished outside m_mutex and before their alerts are closed, so an answer
    // that done(0) brings finds its prompt finished and is dropped.
    for (const auto& prompt : waiting)
        prompt->finish(std::nullopt);
    if (VTDispatch::isMainThread()) {
        // The list is emptied before the walk, so nothing that done() sets off can change the list
        // being walked.
        const QList<QPointer<QMessageBox>> alerts = std::exchange(m_alerts, {});
        for (const QPointer<QMessageBox>& alert : alerts)
            if (alert)
                alert->done(0);
    }
}

std::optional<QString>
ConnectionWindowQuestions::ask(std::function<QMessageBox*(ConnectionWindowController* sheet, const Answer&)> show)
{
    VT_ASSERT(!VTDispatch::isMainThread(), "SSH questions wait for the main thread: ask them from the connecting thread.");
    auto prompt = std::make_shared<Prompt>();
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return std::nullopt;
        // Answered prompts are dropped here, when the next question is asked, so the list does not
        // grow with each question of a long-lived sheet.
        m_prompts.removeIf([](const auto& earlier) { return earlier->isFinished(); });
        m_prompts << prompt;
    }
    const Answer answer = [prompt](const std::optional<QString>& value) { prompt->finish(value); };
    // The alert's texts move to the main thread whole: none of them stays shared with this one.
    VTDispatch::main([self = shared_from_this(), prompt, show = std::move(show), answer] {
        // close() may have ended the question while this block was still queued; then no alert is
        // shown.
        if (prompt->isFinished())
            return;
        // A sheet that is gone has closed its questions; this one too, then.
        QMessageBox* alert = self->m_sheet ? show(self->m_sheet.data(), answer) : nullptr;
        if (!alert) {
            answer(std::nullopt);
            return;
        }
        // Pointers to alerts that have been destroyed have turned null and are removed before the
        // new one is added.
        self->m_alerts.removeAll(nullptr);
        self->m_alerts << alert;
        // An alert that ends without a button (closed by the window system) answers nothing.
        QObject::connect(alert, &QObject::destroyed, [answer] { answer(std::nullopt); });
    });
    return prompt->wait();
}

QString ConnectionWindowQuestions::SSHTunnelRequestPasswordForUser(const QString& user)
{
    // The name is copied character by character, so the text that goes to the main thread shares
    // no buffer with the caller's string.
    QString userText = user.isEmpty() ? QStringLiteral("<no username specified>") : QString(user.constData(), user.size());
    const std::optional<QString> password =
        ask([userText = std::move(userText)](ConnectionWindowController* sheet, const Answer& answer) {
            auto* accessory = new VTSSHTunnelRequestPasswordAccessoryView;
            accessory->setPasswordLabel(QStringLiteral("Password"));
            return Blocks::showSheetModalForWindow(
                sheet, accessory, QStringLiteral("SSH password required"),
                vtFormat("The SSH host is requesting a password. Please enter a valid password for the user %@.",
                         userText),
                QMessageBox::Warning, QStringLiteral("Cancel"), {QStringLiteral("Accept")},
                [answer, accessory](qint64) { answer(accessory->password()); }, [answer] { answer(std::nullopt); });
        });
    // Set after every password question, so it tells a cancel from an accepted empty password: a
    // cancel leaves no value and gives true, an accepted empty text has a value and gives false.
    passwordRequestCancelled = !password.has_value();
    return password.value_or(QString());
}

bool ConnectionWindowQuestions::SSHTunnelPasswordRequestWasCancelled()
{
    return passwordRequestCancelled;
}

QStringList ConnectionWindowQuestions::SSHTunnelRequestPrompts(const QStringList& prompts)
{
    if (prompts.size() != 1) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Unable to handle SSH login with more than one prompt."));
        return {};
    }
    QString label(prompts.first().constData(), prompts.first().size());
    const std::optional<QString> reply =
        ask([label = std::move(label)](ConnectionWindowController* sheet, const Answer& answer) {
            auto* accessory = new VTSSHTunnelRequestPasswordAccessoryView;
            accessory->setPasswordLabel(label);
            return Blocks::showSheetModalForWindow(
                sheet, accessory, QStringLiteral("SSH password required"),
                QStringLiteral("The SSH host is requesting a password. Please enter a valid password."),
                QMessageBox::Warning, QStringLiteral("Cancel"), {QStringLiteral("Accept")},
                [answer, accessory](qint64) { answer(accessory->password()); }, [answer] { answer(std::nullopt); });
        });
    // An accepted empty reply is a list with one empty string; a cancelled question is an empty
    // list. The caller can tell them apart by the size.
    return reply ? QStringList{*reply} : QStringList{};
}

bool ConnectionWindowQuestions::checkSSHFingerprintError(const VTError& error,
                                                         const std::shared_ptr<DatabaseConnectionDetails>& details,
                                                         const TrustedKeyStore& store)
{
    // The pointers are tested before the tunnel model is read, and both user info keys must be
    // present, since the key is stored and the fingerprint is shown below.
    if (!error.isSet() || !details || !details->sshTunnelModel() || error.domain() != VTSSHTunnel::ErrorDomain
        || error.code() != VTSSHTunnel::HostKeyNotVerifiedErrorCode || !error.userInfo().contains(VTSSHTunnel::HostDataKey)
        || !error.userInfo().contains(VTSSHTunnel::FingerprintKey))
        return false;
    const VTSSHTunnelModel model = *details->sshTunnelModel();
    // An unset port becomes 22 for both the question and the store: 0 gives 22, 2222 stays 2222.
    const quint32 port = model.sshPort() == 0 ? 22u : quint32(model.sshPort());
    const QByteArray key = error.userInfo().value(VTSSHTunnel::HostDataKey).toByteArray();
    QString question = vtFormat("Would you like to trust %@ on port %d with fingerprint %@?", model.sshHost(), port,
                                error.userInfo().value(VTSSHTunnel::FingerprintKey).toString());
    const std::optional<QString> reply =
        ask([question = std::move(question)](ConnectionWindowController* sheet, const Answer& answer) {
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("Going to request trust of SSH fingerprint."));
            return Blocks::showSheetModalForWindow(
                sheet, QStringLiteral("Trust SSH fingerprint?"), question, QMessageBox::Warning,
                QStringLiteral("Cancel"), {QStringLiteral("Trust")}, [answer](qint64) { answer(QStringLiteral("trust")); },
                [answer] { answer(std::nullopt); });
        });
    // Only the presence of an answer counts; its text is not looked at.
    if (!reply)
        return false;
    // The key is stored before true is returned, because the caller connects again on that result
    // and the key has to be there by then.
    if (store)
        store(key, model.sshHost(), port);
    else
        VTSSHTunnel::addKey(key, model.sshHost(), port);
    return true;
}
