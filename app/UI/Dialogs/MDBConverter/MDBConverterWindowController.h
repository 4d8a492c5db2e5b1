#pragma once

#include "SheetController.h"
#include "VTError.h"

#include <QString>

#include <memory>

class AccessConversion;
class QLabel;
class QProgressBar;
class QPushButton;

// The sheet that converts an Access file into an SQLite database while the document
// waits. Loading its window starts the conversion on a global queue; the sheet ends
// with 1 once the converted file is ready (mdbURL() then names it) and with 0 when the
// conversion fails (conversionError() says why) or is cancelled.
//
// Cancel ends the sheet at once and stops the conversion, which removes its file; a
// conversion that ends after its sheet was cancelled or destroyed finds nothing to end.
class MDBConverterWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit MDBConverterWindowController(QWidget* parent = nullptr);
    // Cancels a conversion still running.
    ~MDBConverterWindowController() override;

    // Whether the file at `path` is an Access file; NO for an empty path.
    [[nodiscard]] static bool isFileMDB(const QString& path);

    // Before the sheet is shown: the Access file. After it ended with 1: the converted
    // SQLite file, which the caller now owns. Empty while converting and after a failure.
    void setMdbURL(const QString& path) { m_mdbURL = path; }
    [[nodiscard]] const QString& mdbURL() const { return m_mdbURL; }

    // Why the last conversion failed; unset when it succeeded or was cancelled.
    [[nodiscard]] const VTError& conversionError() const { return m_conversionError; }
    [[nodiscard]] bool isConverting() const { return m_conversion != nullptr; }

    void onCancel();
    // Escape and the window's close button cancel like the Cancel button.
    void reject() override;

    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QLabel* label() const { return m_label; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void startConversion();
    void conversionFinished(const std::shared_ptr<AccessConversion>& conversion, bool converted, const VTError& error);

    QString m_mdbURL;
    VTError m_conversionError;
    std::shared_ptr<AccessConversion> m_conversion;

    QLabel* m_label = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
