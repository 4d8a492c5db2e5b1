#pragma once

#include <QMessageBox>

// Runs an alert as a sheet on a window and waits for the answer, for the few questions
// that must be answered before the caller can go on.
namespace SynchronousSheet {

// Shows `alert` window-modal on `window` and returns once a button was pressed: 1000 for
// the first of the alert's buttons (QMessageBox::buttons() order, which is the order they
// were added in when they share a role), 1001 for the second, and so on; 0 when the alert
// ended without a button. Runs a local event loop: call it on the main thread only.
qint64 runModalSheetForWindow(QMessageBox* alert, QWidget* window);
// The same on the application's active window (or the first visible main window).
qint64 runModalSheet(QMessageBox* alert);

} // namespace SynchronousSheet
