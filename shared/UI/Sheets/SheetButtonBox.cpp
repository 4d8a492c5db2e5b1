/*
 * Adds an accept and a Cancel button to a sheet's layout and connects them to the given actions.
 */
#include "SheetButtonBox.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* SheetButtonBox::add(QBoxLayout* layout, QWidget* sheet, const QString& acceptTitle,
                                      const std::function<void()>& onAccept, const std::function<void()>& onCancel,
                                      bool returnAccepts)
{
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* accept = buttons->addButton(acceptTitle, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    accept->setObjectName(QStringLiteral("acceptButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    accept->setAutoDefault(returnAccepts);
    accept->setDefault(returnAccepts);
    // An auto-default button takes over Return when it gets the focus, so this is off for Cancel.
    cancel->setAutoDefault(false);
    // With the sheet as context object, the connections end when the sheet is destroyed, so the
    // actions can't run after it.
    QObject::connect(accept, &QPushButton::clicked, sheet, onAccept);
    QObject::connect(cancel, &QPushButton::clicked, sheet, onCancel);
    layout->addWidget(buttons);
    return buttons;
}
