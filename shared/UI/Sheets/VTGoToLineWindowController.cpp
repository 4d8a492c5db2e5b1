/*
 * Runs the sheet that moves a text view's caret to a typed line. beginSheetForTextView counts the
 * lines, sets the limit and starts the sheet; each edit of the field then passes through
 * targetLineNumber and isTargetAcceptable to switch the Go button. When the sheet ends with 1, the
 * callback reads the number again from the field and hands it to goToLine. The limit has to be set
 * before the window loads, since the label and the first check use it.
 */
#include "VTGoToLineWindowController.h"

#include "VTFormat.h"
#include "VTLineNumberRuler.h"
#include "VTTextView.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

VTGoToLineWindowController::VTGoToLineWindowController(QWidget* parent)
    : SheetController(parent)
{
}

VTGoToLineWindowController::~VTGoToLineWindowController() = default;

void VTGoToLineWindowController::buildWindow()
{
    setWindowTitle(tr("Go to Line"));
    m_gotoLineDisplay = new QLabel(this);
    m_goToLineTextField = new QLineEdit(this);
    m_goToLineTextField->setMinimumWidth(200);

    auto* buttons = new QDialogButtonBox(this);
    m_acceptButton = buttons->addButton(tr("Go"), QDialogButtonBox::AcceptRole);
    m_acceptButton->setDefault(true);
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_gotoLineDisplay);
    layout->addWidget(m_goToLineTextField);
    layout->addWidget(buttons);

    // The button box's own accepted() would end the dialog without the range check.
    connect(m_acceptButton, &QPushButton::clicked, this, &VTGoToLineWindowController::onAccept);
    connect(cancelButton, &QPushButton::clicked, this, &VTGoToLineWindowController::onCancel);
    connect(m_goToLineTextField, &QLineEdit::textChanged, this,
            &VTGoToLineWindowController::controlTextDidChange);
}

void VTGoToLineWindowController::windowDidLoad()
{
    // setText also fires textChanged, so the Go button gets its first state here; with the limit
    // still at 0, even "1" would disable it.
    m_goToLineTextField->setText(QStringLiteral("1"));
    m_gotoLineDisplay->setText(vtFormat("Go to line: (1-%ld)", m_maxLineNumber));
}

void VTGoToLineWindowController::sheetWillDisplay()
{
    // The field opens selected, so that the number typed replaces the "1".
    m_goToLineTextField->setFocus();
    m_goToLineTextField->selectAll();
}

quint64 VTGoToLineWindowController::targetLineNumber() const
{
    const QString text = m_goToLineTextField ? m_goToLineTextField->text() : QString();
    if (text.isEmpty())
        return NotFound;
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return NotFound;
    // Below 1 (zero, fractions of one, negatives) no line can match.
    if (value < 1.0)
        return NotFound;
    // Huge input such as 1e30 would overflow the cast, so it becomes the largest number that is
    // not NotFound, which the limit then refuses.
    if (value >= double(NotFound))
        return NotFound - 1;
    return quint64(value);
}

bool VTGoToLineWindowController::isTargetAcceptable() const
{
    // With a limit of 40 and a decimal point in the locale, "40.9" is cut to 40 and passes, while
    // "41" is refused.
    const quint64 target = targetLineNumber();
    return target != NotFound && target <= m_maxLineNumber;
}

void VTGoToLineWindowController::onAccept()
{
    // Checked again because this slot can be called without the button.
    if (isTargetAcceptable())
        endSheetWithReturnCode(1);
}

void VTGoToLineWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}

void VTGoToLineWindowController::controlTextDidChange()
{
    if (m_acceptButton)
        m_acceptButton->setEnabled(isTargetAcceptable());
}

VTGoToLineWindowController* VTGoToLineWindowController::beginSheetForTextView(VTTextView* textView)
{
    auto* controller = new VTGoToLineWindowController(textView->window());
    controller->setAttribute(Qt::WA_DeleteOnClose);
    controller->setMaxLineNumber(quint64(textView->string().count(QLatin1Char('\n'))) + 1);
    // Both pointers turn null if the view or the sheet is destroyed first, and the callback then
    // does nothing.
    QPointer<VTTextView> view(textView);
    QPointer<VTGoToLineWindowController> guard(controller);
    controller->beginSheetModalForWindow(textView, [view, guard](qint64 returnCode) {
        if (returnCode == 1 && view && guard)
            goToLine(view, guard->targetLineNumber());
    });
    return controller;
}

void VTGoToLineWindowController::goToLine(VTTextView* textView, quint64 lineNumber)
{
    if (lineNumber == NotFound)
        return;
    qsizetype position = 0;
    if (lineNumber != 1) {
        const QTextDocument* document = textView->document();
        const qsizetype first = VTLineNumberRuler::firstCharacterOfRow(document, qsizetype(lineNumber - 1));
        position = document->findBlock(int(first)).position();
    }
    textView->setSelectedRange(VTRange(position, 0));
    textView->scrollRangeToVisible(VTRange(position, 0));
}
