#pragma once

#include "SheetController.h"
#include "VTRange.h"

class QLineEdit;
class VTTextView;

// Asks for a character location and length (a debugging aid of the editor).
class VTSelectTextRangeWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit VTSelectTextRangeWindowController(QWidget* parent = nullptr);
    ~VTSelectTextRangeWindowController() override;

    // The leading integers of the two fields (0 where a field starts with no number).
    [[nodiscard]] VTRange selectedRange() const;

    [[nodiscard]] QLineEdit* locationTextField() const { return m_locationTextField; }
    [[nodiscard]] QLineEdit* lengthTextField() const { return m_lengthTextField; }

    // The editor's "Select range" command; returns the sheet, which the caller may keep.
    static VTSelectTextRangeWindowController* beginSheetForTextView(VTTextView* textView);
    // Selects `range` without scrolling; beeps and keeps the selection when the range
    // does not lie within the text. Returns whether it selected.
    static bool selectRange(VTTextView* textView, VTRange range);

    // The integer at the start of `text` after white space, with an optional sign;
    // 0 when there is none.
    [[nodiscard]] static qsizetype integerValue(const QString& text);

public slots:
    void onAccept();
    void onCancel();

protected:
    void buildWindow() override;

private:
    QLineEdit* m_locationTextField = nullptr;
    QLineEdit* m_lengthTextField = nullptr;
};
