/*
 * Shows an error as a window-modal warning with a single OK button, taking both texts from the
 * error and dropping the button index before calling the optional onDismiss.
 */
#include "VTErrorAlert.h"

#include "NSAlertBlocks.h"
#include "VTError.h"

namespace VTErrorAlert {

QMessageBox* showSheetModalForWindow(QWidget* window, const VTError& error, std::function<void()> onDismiss)
{
    return Blocks::showSheetModalForWindow(
        window, error.localizedDescription(), error.userInfo().value(InformativeTextKey).toString(),
        QMessageBox::Warning, QString(), {QStringLiteral("OK")},
        [onDismiss](qint64) {
            if (onDismiss)
                onDismiss();
        },
        nullptr);
}

} // namespace VTErrorAlert
