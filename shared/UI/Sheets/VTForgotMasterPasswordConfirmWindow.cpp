/*
 * Builds a small confirmation sheet and reduces the user's answer to a return code. The button box
 * feeds onCancel, which ends the sheet with 0, or onAccept, which ends it with 1. Nothing is
 * deleted here: whoever began the sheet acts on the code.
 */
#include "VTForgotMasterPasswordConfirmWindow.h"

#include "VTResourceLoader.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

VTForgotMasterPasswordConfirmWindow::VTForgotMasterPasswordConfirmWindow(QWidget* parent)
    : SheetController(parent)
{
}

void VTForgotMasterPasswordConfirmWindow::buildWindow()
{
    m_appIconImageView = new QLabel(this);
    m_appIconImageView->setFixedSize(64, 64);
    auto* text = new QLabel(tr("Without the master password, the data it protects cannot be opened. You can remove "
                               "all recent connections and favourite queries together with the master password, "
                               "and start again without a password.\n\nThis cannot be undone."),
                            this);
    text->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    // Cancel is the default button, so pressing Enter out of habit keeps the data.
    buttons->addButton(QDialogButtonBox::Cancel)->setDefault(true);
    buttons->addButton(tr("Remove Data and Password"), QDialogButtonBox::DestructiveRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &VTForgotMasterPasswordConfirmWindow::onCancel);
    // The button box has no signal of its own for a destructive button, so the general clicked()
    // is filtered by role; Cancel also arrives here but is left to rejected().
    connect(buttons, &QDialogButtonBox::clicked, this, [this, buttons](QAbstractButton* button) {
        if (buttons->buttonRole(button) == QDialogButtonBox::DestructiveRole)
            onAccept();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(m_appIconImageView, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

void VTForgotMasterPasswordConfirmWindow::windowDidLoad()
{
    m_appIconImageView->setPixmap(VTResourceLoader::icon(QStringLiteral("AppIcon")).pixmap(64, 64));
}

void VTForgotMasterPasswordConfirmWindow::onCancel()
{
    endSheetWithReturnCode(0);
}

void VTForgotMasterPasswordConfirmWindow::onAccept()
{
    endSheetWithReturnCode(1);
}
