#pragma once

#include "SheetController.h"

class QLabel;
class QLineEdit;
class VTError;

// Sets a new master password or changes the one in force. With a password in force the
// existing one must be typed first. Ends with 1 once every check has passed; a failed
// check is shown as an alert on the sheet, which stays open.
class SetMasterPasswordWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit SetMasterPasswordWindowController(QWidget* parent = nullptr);

    // The stored record of the password in force when the sheet opens (empty: none).
    // The password itself is never kept, only checked against this record.
    void setExistingPassword(const QString& record);
    [[nodiscard]] const QString& existingPassword() const { return m_existingPassword; }
    [[nodiscard]] bool hasMasterPassword() const { return !m_existingPassword.isEmpty(); }
    [[nodiscard]] QString newMasterPassword() const;

    [[nodiscard]] QLineEdit* existingPasswordTextField() const { return m_existingPasswordTextField; }
    [[nodiscard]] QLabel* existingPasswordTextFieldLabel() const { return m_existingPasswordTextFieldLabel; }
    [[nodiscard]] QLineEdit* newMasterPasswordTextField() const { return m_newMasterPasswordTextField; }
    [[nodiscard]] QLineEdit* confirmNewMasterPasswordTextField() const { return m_confirmNewMasterPasswordTextField; }

    void onCancel();
    void onAccept();

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void presentError(const VTError& error);
    void updateExistingPasswordFields();

    QString m_existingPassword;
    QLineEdit* m_existingPasswordTextField = nullptr;
    QLabel* m_existingPasswordTextFieldLabel = nullptr;
    QLineEdit* m_newMasterPasswordTextField = nullptr;
    QLineEdit* m_confirmNewMasterPasswordTextField = nullptr;
};
