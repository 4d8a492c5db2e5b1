#pragma once

#include <QDialog>

#include <functional>

// Base of every dialog that slides down from a document or panel window. The dialog
// is window-modal on its parent and reports how it ended through one callback, called
// after it has been hidden: 1 accepted, 0 cancelled, further codes as a subclass defines.
//
// Subclasses build their widgets in loadWindow(), which runs once, lazily, so that
// values set before the sheet is first shown can be applied in windowDidLoad().
class SheetController : public QDialog
{
    Q_OBJECT
public:
    using Handler = std::function<void(qint64 returnCode)>;

    explicit SheetController(QWidget* parent = nullptr);
    ~SheetController() override;

    // Shows the sheet on `window` (its top-level window is used). The handler replaces
    // any earlier one and stays set after it has run. The parent window owns the sheet
    // from now on, Qt-style; callers that keep it should hold it in a QPointer.
    virtual void beginSheetModalForWindow(QWidget* window, Handler completionHandler);
    virtual void endSheetWithReturnCode(qint64 returnCode);
    // Runs after the handler is stored and before the sheet is shown.
    virtual void sheetWillDisplay();
    // Hides the sheet, then calls the stored handler with the code.
    virtual void sheetDidEnd(qint64 returnCode);

    [[nodiscard]] const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    [[nodiscard]] bool isWindowLoaded() const { return m_windowLoaded; }
    // Builds the widgets once, then calls windowDidLoad().
    void loadWindow();

    // Escape and the window's close button cancel the sheet through the same path.
    void reject() override;

protected:
    virtual void buildWindow();
    virtual void windowDidLoad();

private:
    Handler m_handler;
    bool m_windowLoaded = false;
    bool m_ending = false;
};
