#pragma once

#include <QMessageBox>
#include <QStringList>

#include <functional>

// Alerts shown window-modal on a document window, reporting the pressed button to a
// callback instead of returning it.
namespace Blocks {

using DismissBlock = std::function<void(qint64 buttonIndex)>;
using CancelBlock = std::function<void()>;

// The other buttons come first, in order; a cancel title, when given, adds a last button
// that calls `onCancel`. Any other button calls `onDismiss` with its zero-based index
// among the other buttons. The callbacks belong to this alert alone, so alerts on several
// windows can be open at once. The alert deletes itself once it has ended.
QMessageBox* showSheetModalForWindow(QWidget* window, const QString& message,
                                     const QString& informativeText, QMessageBox::Icon alertStyle,
                                     const QString& cancelButtonTitle,
                                     const QStringList& otherButtonTitles, DismissBlock onDismiss,
                                     CancelBlock onCancel);
QMessageBox* showSheetModalForWindow(QWidget* window, QWidget* accessoryView, const QString& message,
                                     const QString& informativeText, QMessageBox::Icon alertStyle,
                                     const QString& cancelButtonTitle,
                                     const QStringList& otherButtonTitles, DismissBlock onDismiss,
                                     CancelBlock onCancel);

// The first button of an alert ends it with 1000, the next with 1001, and so on.
inline constexpr qint64 AlertFirstButtonReturn = 1000;

// Runs the callback that `returnCode` selects for `alert`; an alert ending without a
// button (closed by the window system) runs nothing.
void alertDidEnd(QMessageBox* alert, qint64 returnCode);

} // namespace Blocks
