/*
 * Lays out the master password pane and runs its two sheets. A button click creates a fresh sheet,
 * gives it the stored password record and shows it with a completion handler. When the sheet ends
 * with 1, the handler writes the change to the helper and calls updateUI(), so the Clear button
 * follows the helper's state. The password itself is held by the helper, not by the pane.
 */
#include "SecurityPreferencesViewController.h"

#include "ClearMasterPasswordWindowController.h"
#include "SetMasterPasswordWindowController.h"
#include "VTLogHelper.h"
#include "VTMasterPasswordHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SecurityPreferencesViewController::SecurityPreferencesViewController(VTMasterPasswordHelper* helper, QWidget* parent)
    : QWidget(parent)
    , m_helper(helper ? *helper : VTMasterPasswordHelper::sharedInstance())
{
    // Creates both buttons during construction, which is why updateUI() can use them without a
    // null check.
    loadView();
}

SecurityPreferencesViewController::~SecurityPreferencesViewController() = default;

void SecurityPreferencesViewController::loadView()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("SecurityPreferencesViewController - loadView"));

    auto* explanation = new QLabel(tr("A master password is asked for each time the application starts. It "
                                      "protects your recent connections and favourite queries."),
                                   this);
    explanation->setWordWrap(true);
    m_setMasterPasswordButton = new QPushButton(tr("Set Master Password…"), this);
    m_clearMasterPasswordButton = new QPushButton(tr("Clear Master Password…"), this);
    connect(m_setMasterPasswordButton, &QPushButton::clicked, this,
            &SecurityPreferencesViewController::onSetMasterPassword);
    connect(m_clearMasterPasswordButton, &QPushButton::clicked, this,
            &SecurityPreferencesViewController::onClearMasterPassword);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_setMasterPasswordButton);
    buttons->addWidget(m_clearMasterPasswordButton);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(buttons);
    layout->addStretch(1);

    updateUI();
}

QWidget* SecurityPreferencesViewController::windowForSheet() const
{
    // The QPointer turns null when the host window is destroyed, so the pane falls back to its own
    // window then, as it does when none was set.
    return m_windowForSheet ? m_windowForSheet.data() : window();
}

bool SecurityPreferencesViewController::hasMasterPassword() const
{
    return m_helper.hasMasterPassword();
}

void SecurityPreferencesViewController::updateUI()
{
    m_clearMasterPasswordButton->setEnabled(hasMasterPassword());
}

void SecurityPreferencesViewController::onClearConnections()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Are you sure?"));
}

void SecurityPreferencesViewController::onSetMasterPassword()
{
    // The previous sheet is kept after it ends and is replaced here. Deletion is deferred so that
    // code of that sheet still on the call stack can finish first.
    if (m_setMasterPasswordWindowController)
        m_setMasterPasswordWindowController->deleteLater();
    auto* sheet = new SetMasterPasswordWindowController(windowForSheet());
    m_setMasterPasswordWindowController = sheet;
    // Given before the sheet is shown, so that the existing password field is already enabled or
    // disabled when it appears.
    sheet->setExistingPassword(m_helper.masterPasswordRecord());
    // The sheet sits on the host's window and may outlive the pane.
    QPointer<SecurityPreferencesViewController> self(this);
    // The sheet can be captured as a plain pointer because it stores this handler itself and so
    // exists while the handler runs. The pane has no such tie and needs the QPointer.
    sheet->beginSheetModalForWindow(windowForSheet(), [self, sheet](qint64 returnCode) {
        if (returnCode != 1 || !self)
            return;
        // The sheet is hidden by now, but its fields still hold the typed text.
        self->m_helper.setMasterPassword(sheet->newMasterPassword());
        self->updateUI();
    });
}

void SecurityPreferencesViewController::onClearMasterPassword()
{
    // The disabled button does not cover direct calls to this public method, so the state is
    // checked again.
    if (!hasMasterPassword())
        return;
    if (m_clearMasterPasswordWindowController)
        m_clearMasterPasswordWindowController->deleteLater();
    auto* sheet = new ClearMasterPasswordWindowController(windowForSheet());
    m_clearMasterPasswordWindowController = sheet;
    sheet->setExistingPassword(m_helper.masterPasswordRecord());
    QPointer<SecurityPreferencesViewController> self(this);
    sheet->beginSheetModalForWindow(windowForSheet(), [self](qint64 returnCode) {
        if (returnCode != 1 || !self)
            return;
        // Clearing is passed on as a null password, which the set sheet can't produce because it
        // refuses empty input.
        self->m_helper.setMasterPassword(QString());
        self->updateUI();
    });
}
