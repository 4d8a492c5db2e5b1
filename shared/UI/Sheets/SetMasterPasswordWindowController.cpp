/*
 * Asks for a new master password twice and, if one is in force, for the existing one too. The
 * caller supplies the stored record, which decides whether the existing password field is enabled.
 * onAccept() runs the checks and ends the sheet with 1 only if they all pass; otherwise
 * presentError() puts an alert on top and the typed text stays. The sheet saves nothing itself:
 * the caller reads newMasterPassword() after it has ended.
 */
#include "SetMasterPasswordWindowController.h"

#include "NSAlertBlocks.h"
#include "VTError.h"
#include "VTMasterPasswordHelper.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SetMasterPasswordWindowController::SetMasterPasswordWindowController(QWidget* parent)
    : SheetController(parent)
{
}

void SetMasterPasswordWindowController::buildWindow()
{
    setWindowTitle(tr("Master Password"));
    auto makeSecureField = [this] {
        auto* field = new QLineEdit(this);
        field->setEchoMode(QLineEdit::Password);
        return field;
    };
    m_existingPasswordTextField = makeSecureField();
    m_newMasterPasswordTextField = makeSecureField();
    m_confirmNewMasterPasswordTextField = makeSecureField();
    m_existingPasswordTextFieldLabel = new QLabel(tr("Existing password:"), this);

    auto* form = new QFormLayout;
    form->addRow(m_existingPasswordTextFieldLabel, m_existingPasswordTextField);
    form->addRow(tr("New password:"), m_newMasterPasswordTextField);
    form->addRow(tr("Confirm new password:"), m_confirmNewMasterPasswordTextField);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Return in a field then runs onAccept(), the same as a click on OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SetMasterPasswordWindowController::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetMasterPasswordWindowController::onCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The master password is asked for each time the application starts."), this));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void SetMasterPasswordWindowController::windowDidLoad()
{
    updateExistingPasswordFields();
}

void SetMasterPasswordWindowController::setExistingPassword(const QString& record)
{
    m_existingPassword = record;
    // The fields don't exist before loading; in that case windowDidLoad() applies the stored
    // record later.
    if (isWindowLoaded())
        updateExistingPasswordFields();
}

void SetMasterPasswordWindowController::updateExistingPasswordFields()
{
    // With an empty record there is nothing to check against, so the field is disabled and
    // onAccept() skips it.
    m_existingPasswordTextField->setEnabled(hasMasterPassword());
    m_existingPasswordTextFieldLabel->setEnabled(hasMasterPassword());
}

QString SetMasterPasswordWindowController::newMasterPassword() const
{
    // Before the widgets are built this gives an empty string instead of dereferencing a null
    // field.
    return m_newMasterPasswordTextField ? m_newMasterPasswordTextField->text() : QString();
}

void SetMasterPasswordWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}

void SetMasterPasswordWindowController::onAccept()
{
    // Reads the text fields directly, so the window must be loaded before this is called. The
    // checks stop at the first failure, so one alert appears at a time.
    if (hasMasterPassword()
        && !VTMasterPasswordHelper::recordMatches(m_existingPassword, m_existingPasswordTextField->text())) {
        presentError(VTError(QString(), 0, QStringLiteral("The existing password has been entered incorrectly.")));
        return;
    }
    // Must be tested separately, because two empty fields would pass the comparison below as
    // equal.
    if (newMasterPassword().isEmpty()) {
        presentError(VTError(QString(), 0, QStringLiteral("A master password has not been entered.")));
        return;
    }
    // The comparison is exact, with no trimming: "abc" and "abc " do not match, so a stray space
    // in one field is caught.
    if (newMasterPassword() != m_confirmNewMasterPasswordTextField->text()) {
        presentError(VTError(QString(), 0, QStringLiteral("Passwords do not match.")));
        return;
    }
    endSheetWithReturnCode(1);
}

void SetMasterPasswordWindowController::presentError(const VTError& error)
{
    // The null cancel title leaves OK as the alert's single button. Both callbacks can be null
    // because alertDidEnd() tests them before calling.
    Blocks::showSheetModalForWindow(this, error.localizedDescription(), QString(), QMessageBox::Warning, QString(),
                                    {QStringLiteral("OK")}, nullptr, nullptr);
}
