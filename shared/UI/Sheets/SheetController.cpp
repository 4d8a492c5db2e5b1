#include "SheetController.h"

#include "VTAssert.h"
#include "VTLogHelper.h"

SheetController::SheetController(QWidget* parent)
    : QDialog(parent)
{
    // Each showing reports once, through sheetDidEnd(), whichever way the dialog ends.
    connect(this, &QDialog::finished, this, [this](int result) {
        if (m_ending)
            return;
        sheetDidEnd(result);
    });
}

SheetController::~SheetController() = default;

void SheetController::loadWindow()
{
    if (m_windowLoaded)
        return;
    m_windowLoaded = true;
    buildWindow();
    windowDidLoad();
}

void SheetController::buildWindow() {}

void SheetController::windowDidLoad() {}

void SheetController::beginSheetModalForWindow(QWidget* window, Handler completionHandler)
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_windowLoaded) {
        VTLogHelper::sharedInstance().logMessage(
            "beginSheetModalForWindow called without a self.window. Going to call loadWindow");
        loadWindow();
    }
    QWidget* parentWindow = window ? window->window() : nullptr;
    VTLogHelper::sharedInstance().logMessage("beginSheetModalForWindow: (%@) %@, %@",
                                             QString::fromLatin1(metaObject()->className()),
                                             windowTitle(),
                                             parentWindow ? parentWindow->windowTitle() : QString());
    m_handler = std::move(completionHandler);
    sheetWillDisplay();
    if (parentWindow && parentWindow != parentWidget())
        setParent(parentWindow, windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    open();
}

void SheetController::endSheetWithReturnCode(qint64 returnCode)
{
    VT_ASSERT_MAIN_THREAD();
    // done() only carries an int and emits finished() before we could see the wide
    // code, so the sheet is ended here and finished() is told to stand aside.
    m_ending = true;
    done(int(returnCode));
    m_ending = false;
    sheetDidEnd(returnCode);
}

void SheetController::sheetWillDisplay() {}

void SheetController::sheetDidEnd(qint64 returnCode)
{
    hide();
    if (m_handler) {
        // A handler may show the sheet again and so replace itself while running.
        const Handler handler = m_handler;
        handler(returnCode);
    }
}

void SheetController::reject()
{
    endSheetWithReturnCode(0);
}
