#pragma once

#include <QPointer>
#include <QWidget>

class ClearMasterPasswordWindowController;
class QPushButton;
class SetMasterPasswordWindowController;
class VTMasterPasswordHelper;

// The security pane of the preferences window: sets, changes and clears the master
// password, each through a sheet on the host's window.
class SecurityPreferencesViewController : public QWidget
{
    Q_OBJECT
public:
    // `helper` defaults to the shared one; it is not owned.
    explicit SecurityPreferencesViewController(VTMasterPasswordHelper* helper = nullptr, QWidget* parent = nullptr);
    ~SecurityPreferencesViewController() override;

    [[nodiscard]] QPushButton* clearMasterPasswordButton() const { return m_clearMasterPasswordButton; }
    [[nodiscard]] QPushButton* setMasterPasswordButton() const { return m_setMasterPasswordButton; }
    // The sheets while they are shown (each lives until the next replaces it).
    [[nodiscard]] SetMasterPasswordWindowController* setMasterPasswordWindowController() const
    {
        return m_setMasterPasswordWindowController;
    }
    [[nodiscard]] ClearMasterPasswordWindowController* clearMasterPasswordWindowController() const
    {
        return m_clearMasterPasswordWindowController;
    }

    // The window the sheets are shown on; not owned. Without one, the pane's own window.
    [[nodiscard]] QWidget* windowForSheet() const;
    void setWindowForSheet(QWidget* window) { m_windowForSheet = window; }

    [[nodiscard]] bool hasMasterPassword() const;

    void onClearConnections();
    void onSetMasterPassword();
    void onClearMasterPassword();
    void updateUI();

protected:
    void loadView();

private:
    VTMasterPasswordHelper& m_helper;
    QPushButton* m_clearMasterPasswordButton = nullptr;
    QPushButton* m_setMasterPasswordButton = nullptr;
    QPointer<QWidget> m_windowForSheet;
    QPointer<SetMasterPasswordWindowController> m_setMasterPasswordWindowController;
    QPointer<ClearMasterPasswordWindowController> m_clearMasterPasswordWindowController;
};
