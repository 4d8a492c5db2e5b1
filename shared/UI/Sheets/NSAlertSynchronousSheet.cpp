/*
 * Holds the caller in a local event loop while an alert is up and turns the clicked button's
 * position into a code. Other events are still handled meanwhile, so the alert or its window can
 * be destroyed before the call returns. runModalSheet() picks a window and hands over.
 */
#include "NSAlertSynchronousSheet.h"

#include "NSAlertBlocks.h"
#include "VTAssert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QPointer>

namespace SynchronousSheet {

qint64 runModalSheetForWindow(QMessageBox* alert, QWidget* window)
{
    VT_ASSERT_MAIN_THREAD();
    VT_ASSERT(alert, "An alert is required.");
    if (window) {
        // Passing the flags keeps the alert a window of its own; setParent() without them would
        // embed it in the parent.
        alert->setParent(window->window(), Qt::Sheet);
        alert->setWindowModality(Qt::WindowModal);
    } else {
        alert->setWindowModality(Qt::ApplicationModal);
    }

    // The buttons are fixed once the alert runs: their order gives the codes.
    const QList<QAbstractButton*> buttons = alert->buttons();
    QPointer<QMessageBox> guard(alert);
    QEventLoop loop;
    qint64 code = 0;
    for (qsizetype index = 0; index < buttons.size(); ++index) {
        // quit() only marks the loop to stop, so the code is still stored if finished() fires
        // before this handler.
        QObject::connect(buttons.at(index), &QAbstractButton::clicked, &loop, [&code, &loop, index] {
            code = Blocks::AlertFirstButtonReturn + index;
            loop.quit();
        });
    }
    // Escape, the window's close button or the alert's deletion end the wait too.
    QObject::connect(alert, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(alert, &QObject::destroyed, &loop, &QEventLoop::quit);
    alert->open();
    loop.exec(QEventLoop::DialogExec);
    // The guard is null if the alert was destroyed during the wait.
    if (guard) {
        QObject::disconnect(alert, nullptr, &loop, nullptr);
        alert->hide();
    }
    return code;
}

qint64 runModalSheet(QMessageBox* alert)
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        // If no main window is visible either, window stays null and the alert becomes
        // application-modal.
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMainWindow*>(candidate) && candidate->isVisible()) {
                window = candidate;
                break;
            }
        }
    }
    return runModalSheetForWindow(alert, window);
}

} // namespace SynchronousSheet
