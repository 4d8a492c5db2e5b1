/*
 * Lets the user select text by typing a location and a length. integerValue reads each field
 * leniently and selectedRange pairs the two without any check, so accepting ends the sheet
 * whatever was typed. The callback set up in beginSheetForTextView then passes the range to
 * selectRange, which measures it against the text and either applies it or answers with a beep.
 */
#include "VTSelectTextRangeWindowController.h"

#include "VTTextView.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <limits>

VTSelectTextRangeWindowController::VTSelectTextRangeWindowController(QWidget* parent)
    : SheetController(parent)
{
}

VTSelectTextRangeWindowController::~VTSelectTextRangeWindowController() = default;

void VTSelectTextRangeWindowController::buildWindow()
{
    setWindowTitle(tr("Select Range"));
    m_locationTextField = new QLineEdit(this);
    m_lengthTextField = new QLineEdit(this);

    auto* form = new QFormLayout;
    form->addRow(tr("Location:"), m_locationTextField);
    form->addRow(tr("Length:"), m_lengthTextField);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* acceptButton = buttons->addButton(tr("Select"), QDialogButtonBox::AcceptRole);
    acceptButton->setDefault(true);
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    connect(acceptButton, &QPushButton::clicked, this, &VTSelectTextRangeWindowController::onAccept);
    connect(cancelButton, &QPushButton::clicked, this, &VTSelectTextRangeWindowController::onCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// "12abc" gives 12, " -3" gives -3, and text without a leading number gives 0.
qsizetype VTSelectTextRangeWindowController::integerValue(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    constexpr qsizetype limit = std::numeric_limits<qsizetype>::max();
    qsizetype value = 0;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // number, hence the ASCII test.
    for (; i < n && text.at(i).unicode() < 128 && text.at(i).isDigit(); ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Tests for overflow before it can happen. If the limit were 127, 12 followed by 7 would
        // pass, as (127 - 7) / 10 is 12, while 12 followed by 8 gives 11 and is held at the limit.
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

VTRange VTSelectTextRangeWindowController::selectedRange() const
{
    // Two empty fields give location 0 and length 0, which puts the caret at the start.
    const qsizetype location = m_locationTextField ? integerValue(m_locationTextField->text()) : 0;
    const qsizetype length = m_lengthTextField ? integerValue(m_lengthTextField->text()) : 0;
    return VTRange(location, length);
}

void VTSelectTextRangeWindowController::onAccept()
{
    endSheetWithReturnCode(1);
}

void VTSelectTextRangeWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}

VTSelectTextRangeWindowController* VTSelectTextRangeWindowController::beginSheetForTextView(VTTextView* textView)
{
    auto* controller = new VTSelectTextRangeWindowController(textView->window());
    controller->setAttribute(Qt::WA_DeleteOnClose);
    // The range is read from the fields only after the sheet has ended, so both the sheet and the
    // view must still exist then.
    QPointer<VTTextView> view(textView);
    QPointer<VTSelectTextRangeWindowController> guard(controller);
    controller->beginSheetModalForWindow(textView, [view, guard](qint64 returnCode) {
        if (returnCode == 1 && view && guard)
            selectRange(view, guard->selectedRange());
    });
    return controller;
}

bool VTSelectTextRangeWindowController::selectRange(VTTextView* textView, VTRange range)
{
    // In a text of length 10, location 10 with length 0 is allowed, while 8 with 3 is refused
    // because only 2 remain. The length is compared with the remainder because adding it to the
    // location could overflow when integerValue returned its limit.
    const qsizetype textLength = textView->textLength();
    // Negative fields and sums past the end are both "outside the text".
    if (range.location < 0 || range.length < 0 || range.location > textLength
        || range.length > textLength - range.location) {
        QApplication::beep();
        return false;
    }
    // Setting the cursor scrolls to it; this command leaves the view where it was.
    const int vertical = textView->verticalScrollBar()->value();
    const int horizontal = textView->horizontalScrollBar()->value();
    textView->setSelectedRange(range);
    textView->verticalScrollBar()->setValue(vertical);
    textView->horizontalScrollBar()->setValue(horizontal);
    return true;
}
