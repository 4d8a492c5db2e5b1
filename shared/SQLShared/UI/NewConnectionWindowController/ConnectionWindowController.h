#pragma once

#include "SheetController.h"
#include "VTError.h"
#include "VTSTunnelDelegate.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DatabaseConnectionDetails;
class QMessageBox;
class SQLRecentConnection;

// Base of every connection sheet of the workspace: the new-connection window and each
// engine's dialog for one saved connection. Besides what a subclass must provide (the
// details chosen, filling the form from a saved connection), it answers the questions an
// SSH tunnel asks while a connect runs on a worker thread: a missing password,
// keyboard-interactive prompts and whether to trust an unknown host key.
//
// Each question is an alert sheet on this sheet, shown on the main thread while the
// connecting thread waits for its answer. Every question has its answer of its own, so
// two sheets may ask at once. When the sheet ends or goes away, questions still waiting
// end as cancelled, and later ones are cancelled at once until the sheet is begun again:
// no connecting thread waits for a window that is gone.
class ConnectionWindowController : public SheetController, public VTSTunnelDelegate
{
    Q_OBJECT
public:
    // Where a trusted host key goes; by default the tunnel's own store of trusted keys
    // (VTSSHTunnel::addKey), which it consults on the next connect. Tests set their own.
    // `port` is never 0 here (0 is passed on as 22).
    using TrustedKeyStore = std::function<void(const QByteArray& key, const QString& host, quint32 port)>;
    static void setTrustedKeyStore(TrustedKeyStore store);

    explicit ConnectionWindowController(QWidget* parent = nullptr);
    ~ConnectionWindowController() override;

    // The connection details chosen in the sheet. Abstract.
    [[nodiscard]] virtual std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() const;
    // Fills the form from a saved connection. Abstract.
    virtual void setRecentConnection(const std::shared_ptr<SQLRecentConnection>& recentConnection);
    // Whether a connect may start with `details`; the base lets every one pass.
    virtual bool checkSSHToLocalhost(const std::shared_ptr<DatabaseConnectionDetails>& details);

    // From the connecting thread only. The password typed for `user` after "Accept"
    // (an empty one is an empty, not a null, string); a null string when the user
    // cancelled or the sheet went away, which a tunnel takes as the end of the login.
    QString SSHTunnelRequestPasswordForUser(const QString& user) override;
    // Whether the password question last asked on the calling thread was cancelled.
    bool SSHTunnelPasswordRequestWasCancelled() override;
    // From the connecting thread only. With exactly one prompt, the answer typed after
    // "Accept"; nothing when cancelled, and nothing (unasked) for any other number.
    QStringList SSHTunnelRequestPrompts(const QStringList& prompts) override;
    // Whether the user trusted the server's key after a connect with `details` failed
    // with `error`; the key is then stored for the tunnel's host and port and the caller
    // connects once more. Asks only for the unverified-host-key error of a connection
    // with an SSH tunnel; answers false at once for everything else. When it asks, from
    // the connecting thread only.
    bool checkSSHFingerprintError(const VTError& error, const std::shared_ptr<DatabaseConnectionDetails>& details);

    void beginSheetModalForWindow(QWidget* window, Handler completionHandler) override;
    void sheetDidEnd(qint64 returnCode) override;

    // Ends every question still waiting as cancelled (also closing its alert) and cancels
    // the ones asked later, until the sheet is begun again.
    void cancelPendingPrompts();

private:
    struct Prompt;
    using Answer = std::function<void(const std::optional<QString>&)>;
    // Shows an alert through `show` on the main thread and waits for what its buttons
    // answer; none when cancelled.
    std::optional<QString> ask(std::function<QMessageBox*(const Answer&)> show);

    std::mutex m_promptsMutex;
    QList<std::shared_ptr<Prompt>> m_prompts;
    bool m_promptsClosed = false;
    // Main thread only.
    QList<QPointer<QMessageBox>> m_promptAlerts;
};
