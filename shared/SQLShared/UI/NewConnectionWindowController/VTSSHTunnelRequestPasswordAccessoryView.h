#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// The password field of the SSH prompts: a label and a hidden-text field.
class VTSSHTunnelRequestPasswordAccessoryView : public QWidget
{
    Q_OBJECT
public:
    explicit VTSSHTunnelRequestPasswordAccessoryView(QWidget* parent = nullptr);

    [[nodiscard]] const QString& passwordLabel() const { return m_passwordLabel; }
    // "Password" until set.
    void setPasswordLabel(const QString& label);
    // What is typed; never a null string, so that an empty password is told from none.
    [[nodiscard]] QString password() const;

    [[nodiscard]] QLabel* passwordLabelTextField() const { return m_passwordLabelTextField; }
    [[nodiscard]] QLineEdit* passwordTextField() const { return m_passwordTextField; }

private:
    QString m_passwordLabel;
    QLabel* m_passwordLabelTextField;
    QLineEdit* m_passwordTextField;
};
