#pragma once

#include "SheetController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>


// A small sheet that asks for a name: a prompt line and a text field with OK and
// Cancel. The caller sets the prompt and the current name, and after code 1 reads the
// text exactly as typed; the sheet checks nothing.
class RenameTableWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit RenameTableWindowController(QWidget* parent = nullptr);
    ~RenameTableWindowController() override;

    [[nodiscard]] const QString& displayText() const { return m_displayText; }
    void setDisplayText(const QString& text) { m_displayText = text; }
    // Before the sheet shows: the field's first text. After OK: the text entered.
    [[nodiscard]] const QString& textValue() const { return m_textValue; }
    void setTextValue(const QString& text) { m_textValue = text; }

    void onAccept();
    void onCancel();
    // Return in the field accepts.
    void onAction();

    [[nodiscard]] QLabel* displayTextField() const { return m_displayTextField; }
    [[nodiscard]] QLineEdit* inputTextField() const { return m_inputTextField; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    QString m_displayText;
    QString m_textValue;
    QPointer<QLabel> m_displayTextField;
    QPointer<QLineEdit> m_inputTextField;
};
