#pragma once

#include "SheetController.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class VTSSHTunnelModel;

// The sheet in which a server connection's SSH settings are entered or switched off.
// It never edits the model it is given: accepting makes a new one, or none when every
// field is empty (tunnelling off). A host is required once anything else is filled in,
// and the port is a number from 0 (the SSH default) to 65535.
class VTSSHTunnelWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit VTSSHTunnelWindowController(QWidget* parent = nullptr);
    ~VTSSHTunnelWindowController() override;

    // Before the sheet: the current settings or null. After it ended with 1: the new
    // settings, or null when tunnelling is switched off. Kept as a copy.
    [[nodiscard]] std::shared_ptr<VTSSHTunnelModel> sshTunnelModel() const;
    void setSshTunnelModel(const std::shared_ptr<VTSSHTunnelModel>& model);

    [[nodiscard]] QLineEdit* sshHostTextField() const { return m_sshHostTextField; }
    [[nodiscard]] QLineEdit* sshPortTextField() const { return m_sshPortTextField; }
    [[nodiscard]] QLineEdit* sshUsernameTextField() const { return m_sshUsernameTextField; }
    [[nodiscard]] QLineEdit* sshPasswordTextField() const { return m_sshPasswordTextField; }
    [[nodiscard]] QCheckBox* sshRememberPasswordButton() const { return m_sshRememberPasswordButton; }
    // Says that tunnelling is off; shown only while the four fields are empty.
    [[nodiscard]] QLabel* sshTunnelingEnabledTextField() const { return m_sshTunnelingEnabledTextField; }
    // The alert open on the sheet, if any.
    [[nodiscard]] QMessageBox* alert() const;

public slots:
    void onAccept();
    void onCancel();
    void anythingChanged();
    // Empties the four fields and switches the check box off.
    void disableSSHTunneling();
    void toggleEnabledTextField();

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void fillForm();
    [[nodiscard]] bool fieldsAreEmpty() const;

    std::shared_ptr<VTSSHTunnelModel> m_model;
    QLineEdit* m_sshHostTextField = nullptr;
    QLineEdit* m_sshPortTextField = nullptr;
    QLineEdit* m_sshUsernameTextField = nullptr;
    QLineEdit* m_sshPasswordTextField = nullptr;
    QCheckBox* m_sshRememberPasswordButton = nullptr;
    QLabel* m_sshTunnelingEnabledTextField = nullptr;
};
