#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;
class VTError;

// Alerts made from an error, shown as sheets: the error's description is the message,
// the text under InformativeTextKey in its user information (when there is one) the
// second line, and "OK" the one button.
namespace VTErrorAlert {

inline const QString InformativeTextKey = QStringLiteral("InformativeText");

// Shows the alert window-modal on `window`; `onDismiss` runs once it was closed. The
// alert deletes itself.
QMessageBox* showSheetModalForWindow(QWidget* window, const VTError& error,
                                     std::function<void()> onDismiss = {});

} // namespace VTErrorAlert
