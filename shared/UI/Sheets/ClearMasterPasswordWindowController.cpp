/*
 * Asks for the current master password and ends the sheet with 1 when it matches the stored
 * record, or with 0 on cancel. The caller sets that record before the user confirms, because
 * onAccept compares the typed text with it. Nothing is removed here: the caller acts on the return
 * code.
 */
#include "ClearMasterPasswordWindowController.h"

#include "NSAlertBlocks.h"
#include "VTError.h"
#include "VTMasterPasswordHelper.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ClearMasterPasswordWindowController::ClearMasterPasswordWindowController(QWidget* parent)
    : SheetController(parent)
{
}

void ClearMasterPasswordWindowController::buildWindow()
{
    setWindowTitle(tr("Clear Master Password"));
    m_existingPasswordTextField = new QLineEdit(this);
    m_existingPasswordTextField->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(tr("Existing password:"), m_existingPasswordTextField);

    auto* buttons = new QDialogButtonBox(this);
    // The accept role makes this button arrive as accepted, while Cancel arrives as rejected. As
    // the default button it also answers Enter in the password field.
    buttons->addButton(tr("Clear Password"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ClearMasterPasswordWindowController::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ClearMasterPasswordWindowController::onCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Enter the master password to remove it."), this));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ClearMasterPasswordWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}

void ClearMasterPasswordWindowController::onAccept()
{
    // The stored record comes first and the typed text second; both are strings, so the compiler
    // would not notice a swap.
    if (!VTMasterPasswordHelper::recordMatches(m_existingPassword, m_existingPasswordTextField->text())) {
        const VTError error(QString(), 0, QStringLiteral("The existing password has been entered incorrectly."));
        Blocks::showSheetModalForWindow(this, error.localizedDescription(), QString(), QMessageBox::Warning,
                                        QString(), {QStringLiteral("OK")}, nullptr, nullptr);
        // Leaving without ending the sheet keeps it open for another try.
        return;
    }
    endSheetWithReturnCode(1);
}
