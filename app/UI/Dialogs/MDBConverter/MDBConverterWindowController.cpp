/*
 * Runs one conversion on a global queue and turns its outcome into the sheet's return code. The
 * worker and m_conversion share the AccessConversion, and that member also identifies the run the
 * sheet still waits for: cancelling empties it, so a late answer no longer matches. m_mdbURL
 * carries the source path in and, after success, the result path out.
 */
#include "MDBConverterWindowController.h"

#include "AccessConversion.h"
#include "AccessHelper.h"
#include "VTDispatch.h"
#include "VTFormat.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

MDBConverterWindowController::MDBConverterWindowController(QWidget* parent)
    : SheetController(parent)
{
}

MDBConverterWindowController::~MDBConverterWindowController()
{
    // The worker holds its own reference, so the conversion object outlives the sheet; this call
    // only asks it to stop.
    if (m_conversion)
        m_conversion->cancel();
}

bool MDBConverterWindowController::isFileMDB(const QString& path)
{
    if (path.isEmpty())
        return false;
    return AccessHelper::isFileMDB(path);
}

void MDBConverterWindowController::buildWindow()
{
    setWindowTitle(tr("Converting Access Database"));
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setMinimumWidth(360);
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setTextVisible(false);
    // An empty range is Qt's animated, indeterminate bar: the script is one step.
    m_progressIndicator->setRange(0, 0);

    auto* buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    connect(m_cancelButton, &QPushButton::clicked, this, &MDBConverterWindowController::onCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_label);
    layout->addWidget(m_progressIndicator);
    layout->addWidget(buttons);
}

void MDBConverterWindowController::windowDidLoad()
{
    // Needs buildWindow() to have run, since the start writes its text into m_label.
    startConversion();
}

void MDBConverterWindowController::startConversion()
{
    // A copy, because m_mdbURL is emptied below and later reused for the result; a failed or
    // cancelled run thus leaves no path that could be taken for a converted file.
    const QString accessPath = m_mdbURL;
    m_label->setText(vtFormat("Converting “%@” to an SQLite database…", QFileInfo(accessPath).fileName()));
    m_mdbURL.clear();
    m_conversionError = VTError();
    auto conversion = std::make_shared<AccessConversion>(accessPath);
    m_conversion = conversion;
    // The work holds the conversion, never the sheet: the answer comes back through the
    // main queue and is dropped there when the sheet has gone (the guard is made and read
    // on the main thread only).
    const auto self = std::make_shared<QPointer<MDBConverterWindowController>>(this);
    VTDispatch::global([self, conversion] {
        VTError error;
        const bool converted = conversion->run(&error);
        VTDispatch::main([self, conversion, converted, error] {
            if (MDBConverterWindowController* controller = *self)
                controller->conversionFinished(conversion, converted, error);
        });
    });
}

void MDBConverterWindowController::conversionFinished(const std::shared_ptr<AccessConversion>& conversion,
                                                      bool converted, const VTError& error)
{
    // A cancelled conversion (or one that a later start replaced) ends no sheet.
    if (conversion != m_conversion)
        return;
    // Cleared before the sheet ends, so that isConverting() is already false for code reacting to
    // the end. The parameter refers to the queued answer's own pointer and stays valid.
    m_conversion.reset();
    if (conversion->isCancelled())
        return;
    if (converted) {
        m_mdbURL = conversion->takeResult();
        // A run that reports success but hands over an empty path falls through and ends with 0,
        // like a failure.
        if (!m_mdbURL.isEmpty()) {
            endSheetWithReturnCode(1);
            return;
        }
    }
    m_conversionError = error;
    endSheetWithReturnCode(0);
}

void MDBConverterWindowController::reject()
{
    onCancel();
}

void MDBConverterWindowController::onCancel()
{
    // Dropping the pointer makes the worker's later answer fail the comparison in
    // conversionFinished(), so the sheet is not ended a second time. m_conversionError stays as
    // startConversion() reset it.
    if (m_conversion) {
        m_conversion->cancel();
        m_conversion.reset();
    }
    endSheetWithReturnCode(0);
}
