/*
 * Builds a one-row form with a label and a masked password field, and reads the typed text from
 * the field on each request.
 */
#include "VTSSHTunnelRequestPasswordAccessoryView.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

VTSSHTunnelRequestPasswordAccessoryView::VTSSHTunnelRequestPasswordAccessoryView(QWidget* parent)
    : QWidget(parent)
    , m_passwordLabel(QStringLiteral("Password"))
    , m_passwordLabelTextField(new QLabel(m_passwordLabel, this))
    , m_passwordTextField(new QLineEdit(this))
{
    m_passwordLabelTextField->setObjectName(QStringLiteral("passwordLabelTextField"));
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField->setMinimumWidth(200);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(m_passwordLabelTextField, m_passwordTextField);
}

void VTSSHTunnelRequestPasswordAccessoryView::setPasswordLabel(const QString& label)
{
    // Both copies of the label change here, so passwordLabel() matches the form.
    m_passwordLabel = label;
    m_passwordLabelTextField->setText(label);
}

QString VTSSHTunnelRequestPasswordAccessoryView::password() const
{
    const QString typed = m_passwordTextField->text();
    // isEmpty() would not do as the test, since it is true for null and empty strings alike; just
    // the null one needs replacing.
    return typed.isNull() ? QStringLiteral("") : typed;
}
