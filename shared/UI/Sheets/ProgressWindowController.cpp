/*
 * Shows a text, a progress bar and an optional Cancel button for running work. Text and cancel
 * handler are kept in members, so they can be set before the widgets exist; windowDidLoad() then
 * applies them. Percentages are not kept: setProgress() passes them to applyProgress() on the main
 * thread, which drops them while there is no bar. The Cancel button and reject() both lead to
 * cancel(), which notifies the work but leaves the sheet open.
 */
#include "ProgressWindowController.h"

#include "VTAssert.h"
#include "VTDispatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

ProgressWindowController::ProgressWindowController(QWidget* parent)
    : SheetController(parent)
{
}

ProgressWindowController::~ProgressWindowController() = default;

void ProgressWindowController::buildWindow()
{
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setMinimumWidth(360);
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_label);
    layout->addWidget(m_progressIndicator);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, so without this a press of Return could cancel
    // the work.
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressWindowController::cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
}

void ProgressWindowController::windowDidLoad()
{
    // An empty range is Qt's animated, indeterminate bar.
    m_progressIndicator->setRange(0, 0);
    m_label->setText(m_labelString);
    m_cancelButton->setVisible(m_cancel != nullptr);
    m_cancelButton->setEnabled(!m_cancelled);
}

void ProgressWindowController::setCancelHandler(std::function<void()> cancel)
{
    VT_ASSERT_MAIN_THREAD();
    m_cancel = std::move(cancel);
    if (m_cancelButton)
        m_cancelButton->setVisible(m_cancel != nullptr);
}

void ProgressWindowController::reject()
{
    if (!m_cancel) {
        SheetController::reject();
        return;
    }
    cancel();
}

void ProgressWindowController::cancel()
{
    if (m_cancelled || !m_cancel)
        return;
    // Set before the handler runs, so a handler that comes back here returns at the check above.
    // The flag stays set, so later presses of Escape do nothing.
    m_cancelled = true;
    if (m_cancelButton)
        m_cancelButton->setEnabled(false);
    // Passing false keeps the percentage reached so far on the bar.
    setLabelString(QStringLiteral("Cancelling..."), false);
    m_cancel();
}

void ProgressWindowController::setLabelString(const QString& labelString)
{
    setLabelString(labelString, true);
}

void ProgressWindowController::setLabelString(const QString& labelString, bool resetProgress)
{
    VT_ASSERT_MAIN_THREAD();
    m_labelString = labelString;
    if (m_label)
        m_label->setText(labelString);
    if (resetProgress && m_progressIndicator)
        m_progressIndicator->setRange(0, 0);
}

void ProgressWindowController::setProgress(double percentage)
{
    VTDispatch::main([this, percentage] { applyProgress(percentage); }, this);
}

void ProgressWindowController::applyProgress(double percentage)
{
    if (!m_progressIndicator)
        return;
    // Restoring the range ends the spinning form. 37.5 is stored as 3750 of 10000, and progress()
    // divides it back to 37.5. Rounding matters because 0.29 * 100 falls just below 29 in a double
    // and would be cut to 28. QProgressBar ignores values outside its range.
    m_progressIndicator->setRange(0, 100 * Steps);
    m_progressIndicator->setValue(int(std::lround(percentage * Steps)));
}

bool ProgressWindowController::isIndeterminate() const
{
    // A maximum of 0 marks the spinning form, since applyProgress() sets 10000.
    return !m_progressIndicator || m_progressIndicator->maximum() == 0;
}

double ProgressWindowController::progress() const
{
    if (isIndeterminate())
        return 0.0;
    return double(m_progressIndicator->value()) / Steps;
}
