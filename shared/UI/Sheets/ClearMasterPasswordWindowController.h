#pragma once

#include "SheetController.h"

class QLineEdit;

// Asks for the master password in force before it is cleared, as changing it does, so
// that nobody passing an unlocked session can remove the protection. Ends with 1 once
// the typed password matches; a wrong one is shown as an alert on the sheet.
class ClearMasterPasswordWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit ClearMasterPasswordWindowController(QWidget* parent = nullptr);

    // The stored record of the password in force.
    void setExistingPassword(const QString& record) { m_existingPassword = record; }
    [[nodiscard]] const QString& existingPassword() const { return m_existingPassword; }

    [[nodiscard]] QLineEdit* existingPasswordTextField() const { return m_existingPasswordTextField; }

    void onCancel();
    void onAccept();

protected:
    void buildWindow() override;

private:
    QString m_existingPassword;
    QLineEdit* m_existingPasswordTextField = nullptr;
};
