#include "ProgressWindowController.h"

#include "VTAssert.h"
#include "VTDispatch.h"

#include <QLabel>
#include <QProgressBar>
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
}

void ProgressWindowController::windowDidLoad()
{
    // An empty range is Qt's animated, indeterminate bar.
    m_progressIndicator->setRange(0, 0);
    m_label->setText(m_labelString);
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
    m_progressIndicator->setRange(0, 100 * Steps);
    m_progressIndicator->setValue(int(std::lround(percentage * Steps)));
}

bool ProgressWindowController::isIndeterminate() const
{
    return !m_progressIndicator || m_progressIndicator->maximum() == 0;
}

double ProgressWindowController::progress() const
{
    if (isIndeterminate())
        return 0.0;
    return double(m_progressIndicator->value()) / Steps;
}
