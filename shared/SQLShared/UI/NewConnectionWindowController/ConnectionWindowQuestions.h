#pragma once

#include "VTError.h"
#include "VTSTunnelDelegate.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ConnectionWindowController;
class DatabaseConnectionDetails;
class QMessageBox;

// The SSH questions of one connection sheet, as the connecting thread asks them: a missing
// password, keyboard-interactive prompts and whether to trust an unknown host key. The
// sheet hands this object, not itself, to the connects it starts, so a connect that runs on
// after the sheet is gone meets a closed object that cancels every question at once, and
// never the sheet: the sheet goes without waiting for it.
//
// Each question is an alert sheet on the connection sheet, shown on the main thread while
// the connecting thread waits for its answer. Every question has its answer of its own, so
// two connects may ask at once. Closing ends the questions still waiting as cancelled (and
// their alerts) and cancels later ones at once, until opened again.
class ConnectionWindowQuestions : public VTSTunnelDelegate,
                                  public std::enable_shared_from_this<ConnectionWindowQuestions>
{
public:
    // Where a trusted host key goes; `port` is never 0 (0 is passed on as 22).
    using TrustedKeyStore = std::function<void(const QByteArray& key, const QString& host, quint32 port)>;

    // On the main thread, with the sheet the alerts are shown on; made as a shared object
    // only (the alerts it queues hold it).
    explicit ConnectionWindowQuestions(ConnectionWindowController* sheet);
    ~ConnectionWindowQuestions() override;

    // From a connecting thread only. The password typed for `user` after "Accept" (an empty
    // one is an empty, not a null, string); a null string when the user cancelled or the
    // questions were closed, which a tunnel takes as the end of the login.
    QString SSHTunnelRequestPasswordForUser(const QString& user) override;
    // Whether the password question last asked on the calling thread was cancelled.
    bool SSHTunnelPasswordRequestWasCancelled() override;
    // From a connecting thread only. With exactly one prompt, the answer typed after
    // "Accept"; nothing when cancelled, and nothing (unasked) for any other number.
    QStringList SSHTunnelRequestPrompts(const QStringList& prompts) override;
    // Whether the user trusted the server's key after a connect with `details` failed with
    // `error`; the key is then handed to `store` (the tunnel's own store of trusted keys
    // when it is empty) and the caller connects once more. Asks only for the
    // unverified-host-key error of a connection with an SSH tunnel; answers false at once
    // for everything else. When it asks, from a connecting thread only.
    bool checkSSHFingerprintError(const VTError& error, const std::shared_ptr<DatabaseConnectionDetails>& details,
                                  const TrustedKeyStore& store);

    // Questions may be asked again (the sheet begins).
    void open();
    // Ends every question still waiting as cancelled, closing its alert when called on the
    // main thread, and cancels the ones asked later until opened again.
    void close();

private:
    struct Prompt;
    using Answer = std::function<void(const std::optional<QString>&)>;
    // Shows an alert through `show` on the main thread, on the sheet while it lives, and
    // waits for what its buttons answer; none when cancelled.
    std::optional<QString> ask(std::function<QMessageBox*(ConnectionWindowController* sheet, const Answer&)> show);

    std::mutex m_mutex;
    QList<std::shared_ptr<Prompt>> m_prompts;
    bool m_closed = false;
    // Main thread only.
    QPointer<ConnectionWindowController> m_sheet;
    QList<QPointer<QMessageBox>> m_alerts;
};
