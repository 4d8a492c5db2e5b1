#pragma once

#include "SheetController.h"

#include <limits>

class QLabel;
class QLineEdit;
class QPushButton;
class VTTextView;

// Asks for a line number between 1 and `maxLineNumber`; accept stays unavailable while
// the field holds anything else, so the sheet only ends with 1 on a usable line.
class VTGoToLineWindowController : public SheetController
{
    Q_OBJECT
public:
    // targetLineNumber() when the field holds no usable number.
    static constexpr quint64 NotFound = quint64(std::numeric_limits<qint64>::max());

    explicit VTGoToLineWindowController(QWidget* parent = nullptr);
    ~VTGoToLineWindowController() override;

    void setMaxLineNumber(quint64 maxLineNumber) { m_maxLineNumber = maxLineNumber; }
    [[nodiscard]] quint64 maxLineNumber() const { return m_maxLineNumber; }

    // The typed number as the locale reads it, fractions cut off; NotFound for an empty
    // field, text that is no number, and zero.
    [[nodiscard]] quint64 targetLineNumber() const;

    [[nodiscard]] QLineEdit* goToLineTextField() const { return m_goToLineTextField; }
    [[nodiscard]] QLabel* gotoLineDisplay() const { return m_gotoLineDisplay; }
    [[nodiscard]] QPushButton* acceptButton() const { return m_acceptButton; }

    // The editor's "Go to line" command: offers lines 1 to (line feeds + 1) of `textView`
    // and moves its caret when the sheet is accepted. Returns the sheet, which the caller
    // may keep (in a QPointer) as its latest.
    static VTGoToLineWindowController* beginSheetForTextView(VTTextView* textView);
    // Puts an empty selection at the start of line `lineNumber` (1-based), as the
    // editor's line-number ruler counts lines, and scrolls to it; NotFound changes
    // nothing.
    static void goToLine(VTTextView* textView, quint64 lineNumber);

public slots:
    void onAccept();
    void onCancel();

protected:
    void buildWindow() override;
    void windowDidLoad() override;
    void sheetWillDisplay() override;

private:
    void controlTextDidChange();
    [[nodiscard]] bool isTargetAcceptable() const;

    QLineEdit* m_goToLineTextField = nullptr;
    QLabel* m_gotoLineDisplay = nullptr;
    QPushButton* m_acceptButton = nullptr;
    quint64 m_maxLineNumber = 0;
};
