/*
 * Builds a small form of a labelled password field and a checkbox, and reads the typed text and
 * the checkbox state straight from the widgets whenever they are asked for.
 */
#include "VTConnectionPasswordRequiredAccessoryViewController.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

VTConnectionPasswordRequiredAccessoryViewController::VTConnectionPasswordRequiredAccessoryViewController(QWidget* parent)
    : QWidget(parent)
    , m_passwordLabel(QStringLiteral("Password"))
    , m_passwordLabelTextField(new QLabel(m_passwordLabel, this))
    , m_passwordTextField(new QLineEdit(this))
    , m_rememberPasswordButton(new QCheckBox(QStringLiteral("Remember password"), this))
{
    m_passwordLabelTextField->setObjectName(QStringLiteral("passwordLabelTextField"));
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    m_rememberPasswordButton->setObjectName(QStringLiteral("rememberPasswordButton"));
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField->setMinimumWidth(200);
    m_rememberPasswordButton->setChecked(false);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(m_passwordLabelTextField, m_passwordTextField);
    // The empty label keeps the checkbox in the field column, under the password field.
    form->addRow(QString(), m_rememberPasswordButton);
}

void VTConnectionPasswordRequiredAccessoryViewController::setPasswordLabel(const QString& label)
{
    // The string and the widget change together, so passwordLabel() returns what the form shows.
    m_passwordLabel = label;
    m_passwordLabelTextField->setText(label);
}

QString VTConnectionPasswordRequiredAccessoryViewController::password() const
{
    const QString typed = m_passwordTextField->text();
    // A null QString also counts as empty, so isNull() is the test that tells them apart; a null
    // text is swapped for an empty, non-null one.
    return typed.isNull() ? QStringLiteral("") : typed;
}

bool VTConnectionPasswordRequiredAccessoryViewController::rememberPassword() const
{
    return m_rememberPasswordButton->isChecked();
}
