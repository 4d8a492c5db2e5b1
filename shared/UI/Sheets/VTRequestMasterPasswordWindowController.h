#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
#include "VTForgotMasterPasswordConfirmWindow.h"
class VTMasterPasswordHelper;

// The prompt shown before anything else at launch when a master password is set. It
// ends with 1 once the password typed matches, or once the user has chosen to wipe
// the protected data (recent connections, favourite queries) together with the
// password; with 0 when cancelled. A wrong password only shakes the window.
class VTRequestMasterPasswordWindowController : public QDialog
{
    Q_OBJECT
public:
    // `helper` defaults to the shared one; it is not owned.
    explicit VTRequestMasterPasswordWindowController(VTMasterPasswordHelper* helper = nullptr,
                                                     QWidget* parent = nullptr);
    ~VTRequestMasterPasswordWindowController() override;

    // The launch step: without a stored password returns true at once; otherwise runs
    // the prompt application-modally and returns whether launching may go on.
    static bool requestMasterPasswordIfNeeded(VTMasterPasswordHelper* helper = nullptr);

    [[nodiscard]] QLabel* appIconImageView() const { return m_appIconImageView; }
    [[nodiscard]] QLabel* displayTextField() const { return m_displayTextField; }
    [[nodiscard]] QPushButton* forgotButton() const { return m_forgotButton; }
    [[nodiscard]] QLineEdit* userEnteredMasterPasswordTextField() const { return m_userEnteredMasterPasswordTextField; }
    // The wipe confirmation while it is shown.
    [[nodiscard]] VTForgotMasterPasswordConfirmWindow* forgotMasterPasswordConfirmWindow() const
    {
        return m_forgotMasterPasswordConfirmWindow;
    }

    void onForgot();
    void onCancel();
    void onAccept();
    void shakeWindow();

protected:
    void windowDidLoad();

private:
    VTMasterPasswordHelper& m_helper;
    QLabel* m_appIconImageView = nullptr;
    QLabel* m_displayTextField = nullptr;
    QPushButton* m_forgotButton = nullptr;
    QLineEdit* m_userEnteredMasterPasswordTextField = nullptr;
    QPointer<VTForgotMasterPasswordConfirmWindow> m_forgotMasterPasswordConfirmWindow;
};
