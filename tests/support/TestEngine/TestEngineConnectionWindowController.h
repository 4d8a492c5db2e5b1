#pragma once

#include "ConnectionWindowController.h"

class QLineEdit;
class QPushButton;
class TestEngineRecentConnection;
class TestEngineRecentConnectionClass;
class VTSSHTunnelModel;

// The test engine's dialog for one saved connection: a plain form of alias, host, port,
// user, password and database. "Save" stores the connection in its kind (a new one, or the
// one given with setRecentConnection) and ends with 1 and its details; "Cancel" ends with 0.
// The SSH button opens the tunnel's settings sheet on this one; what it ends with 1 is kept.
class TestEngineConnectionWindowController : public ConnectionWindowController
{
    Q_OBJECT
public:
    // New connections go to `kind` (the engine's shared kind when none).
    explicit TestEngineConnectionWindowController(const TestEngineRecentConnectionClass* kind = nullptr,
                                                  QWidget* parent = nullptr);

    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() const override;
    void setRecentConnection(const std::shared_ptr<SQLRecentConnection>& recentConnection) override;

    [[nodiscard]] QLineEdit* aliasField() const { return m_alias; }
    [[nodiscard]] QLineEdit* hostField() const { return m_host; }
    [[nodiscard]] QLineEdit* portField() const { return m_port; }
    [[nodiscard]] QLineEdit* userField() const { return m_user; }
    [[nodiscard]] QLineEdit* passwordField() const { return m_password; }
    [[nodiscard]] QLineEdit* databaseField() const { return m_database; }
    [[nodiscard]] QPushButton* sshButton() const { return m_sshButton; }
    [[nodiscard]] QPushButton* saveButton() const { return m_saveButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }

    void onSave();
    void onSSH();
    // The tunnel settings the form holds now; null without a tunnel.
    [[nodiscard]] const std::shared_ptr<VTSSHTunnelModel>& sshTunnelModel() const { return m_sshTunnelModel; }

protected:
    void buildWindow() override;

private:
    const TestEngineRecentConnectionClass* m_kind;
    std::shared_ptr<SQLRecentConnection> m_recentConnection;
    std::shared_ptr<DatabaseConnectionDetails> m_details;
    std::shared_ptr<VTSSHTunnelModel> m_sshTunnelModel;
    QLineEdit* m_alias = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_database = nullptr;
    QPushButton* m_sshButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
