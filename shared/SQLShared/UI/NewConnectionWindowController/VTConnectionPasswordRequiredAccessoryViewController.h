#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

// The password field that the new-connection window shows when a saved connection has no
// password: a label, a hidden-text field and a box to remember the password (off).
class VTConnectionPasswordRequiredAccessoryViewController : public QWidget
{
    Q_OBJECT
public:
    explicit VTConnectionPasswordRequiredAccessoryViewController(QWidget* parent = nullptr);

    [[nodiscard]] const QString& passwordLabel() const { return m_passwordLabel; }
    // "Password" until set.
    void setPasswordLabel(const QString& label);
    // What is typed; never a null string.
    [[nodiscard]] QString password() const;
    [[nodiscard]] bool rememberPassword() const;

    [[nodiscard]] QLabel* passwordLabelTextField() const { return m_passwordLabelTextField; }
    [[nodiscard]] QLineEdit* passwordTextField() const { return m_passwordTextField; }
    [[nodiscard]] QCheckBox* rememberPasswordButton() const { return m_rememberPasswordButton; }

private:
    QString m_passwordLabel;
    QLabel* m_passwordLabelTextField;
    QLineEdit* m_passwordTextField;
    QCheckBox* m_rememberPasswordButton;
};
