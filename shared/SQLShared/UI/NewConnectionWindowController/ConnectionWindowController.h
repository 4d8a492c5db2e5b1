#pragma once

#include "ConnectionWindowQuestions.h"
#include "SheetController.h"
#include "VTError.h"
#include "VTSTunnelDelegate.h"

#include <memory>

class DatabaseConnectionDetails;
class SQLRecentConnection;

// Base of every connection sheet of the workspace: the new-connection window and each
// engine's dialog for one saved connection. Besides what a subclass must provide (the
// details chosen, filling the form from a saved connection), it answers the questions an
// SSH tunnel asks while a connect runs on a worker thread: a missing password,
// keyboard-interactive prompts and whether to trust an unknown host key.
//
// The questions are those of its ConnectionWindowQuestions (questions()), which a connect
// it starts is given instead of the sheet itself. When the sheet ends or goes away,
// questions still waiting end as cancelled, and later ones are cancelled at once until the
// sheet is begun again: no connecting thread waits for a window that is gone, and the sheet
// never waits for a connecting thread.
class ConnectionWindowController : public SheetController, public VTSTunnelDelegate
{
    Q_OBJECT
public:
    // Where a trusted host key goes; by default the tunnel's own store of trusted keys
    // (VTSSHTunnel::addKey), which it consults on the next connect. Tests set their own.
    // `port` is never 0 here (0 is passed on as 22).
    using TrustedKeyStore = ConnectionWindowQuestions::TrustedKeyStore;
    static void setTrustedKeyStore(TrustedKeyStore store);

    explicit ConnectionWindowController(QWidget* parent = nullptr);
    ~ConnectionWindowController() override;

    // The connection details chosen in the sheet. Abstract.
    [[nodiscard]] virtual std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() const;
    // Fills the form from a saved connection. Abstract.
    virtual void setRecentConnection(const std::shared_ptr<SQLRecentConnection>& recentConnection);
    // Whether a connect may start with `details`; the base lets every one pass.
    virtual bool checkSSHToLocalhost(const std::shared_ptr<DatabaseConnectionDetails>& details);

    // The sheet's questions, to hand to a connect in place of the sheet: they outlive it.
    [[nodiscard]] const std::shared_ptr<ConnectionWindowQuestions>& questions() const { return m_questions; }

    // The questions' own (see ConnectionWindowQuestions), from the connecting thread only.
    QString SSHTunnelRequestPasswordForUser(const QString& user) override;
    bool SSHTunnelPasswordRequestWasCancelled() override;
    QStringList SSHTunnelRequestPrompts(const QStringList& prompts) override;
    // Whether the user trusted the server's key after a connect with `details` failed
    // with `error`; the key is then stored for the tunnel's host and port and the caller
    // connects once more. Asks only for the unverified-host-key error of a connection
    // with an SSH tunnel; answers false at once for everything else. When it asks, from
    // the connecting thread only.
    bool checkSSHFingerprintError(const VTError& error, const std::shared_ptr<DatabaseConnectionDetails>& details);
    // The same, with the questions a connect was given.
    static bool checkSSHFingerprintError(ConnectionWindowQuestions& questions, const VTError& error,
                                         const std::shared_ptr<DatabaseConnectionDetails>& details);

    void beginSheetModalForWindow(QWidget* window, Handler completionHandler) override;
    void sheetDidEnd(qint64 returnCode) override;

    // Ends every question still waiting as cancelled (also closing its alert) and cancels
    // the ones asked later, until the sheet is begun again.
    void cancelPendingPrompts();

private:
    const std::shared_ptr<ConnectionWindowQuestions> m_questions;
};
