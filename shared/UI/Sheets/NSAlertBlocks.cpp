/*
 * Builds window-modal message boxes that answer through callbacks. The shorter overload forwards
 * to the one with an accessory view, which stores the buttons and callbacks in a child object of
 * the alert, opens the alert and returns without waiting. When the alert finishes, the pressed
 * button's position becomes a code counted from AlertFirstButtonReturn, and alertDidEnd() finds
 * the child again and turns that code into a call of onCancel or onDismiss.
 */
#include "NSAlertBlocks.h"

#include "VTAssert.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPushButton>

namespace Blocks {

namespace {

// The callbacks live on the alert itself (not in process-wide slots) so that an alert
// opened on a second window cannot take over the buttons of the first.
class AlertCallbacks : public QObject
{
public:
    AlertCallbacks(QMessageBox* alert, DismissBlock dismiss, CancelBlock cancel, bool hasCancel)
        : QObject(alert), onDismiss(std::move(dismiss)), onCancel(std::move(cancel)),
          hasCancelButton(hasCancel)
    {
        // The class has no Q_OBJECT, so its meta-object is QObject's and callbacksOf() needs this
        // name to tell it from the alert's other children.
        setObjectName(QStringLiteral("VTAlertCallbacks"));
    }

    DismissBlock onDismiss;
    CancelBlock onCancel;
    bool hasCancelButton;
    QList<QAbstractButton*> buttons;
};

AlertCallbacks* callbacksOf(QMessageBox* alert)
{
    return alert ? alert->findChild<AlertCallbacks*>(QStringLiteral("VTAlertCallbacks"),
                                                     Qt::FindDirectChildrenOnly)
                 : nullptr;
}

} // namespace

QMessageBox* showSheetModalForWindow(QWidget* window, const QString& message,
                                     const QString& informativeText, QMessageBox::Icon alertStyle,
                                     const QString& cancelButtonTitle,
                                     const QStringList& otherButtonTitles, DismissBlock onDismiss,
                                     CancelBlock onCancel)
{
    return showSheetModalForWindow(window, nullptr, message, informativeText, alertStyle,
                                   cancelButtonTitle, otherButtonTitles, std::move(onDismiss),
                                   std::move(onCancel));
}

QMessageBox* showSheetModalForWindow(QWidget* window, QWidget* accessoryView, const QString& message,
                                     const QString& informativeText, QMessageBox::Icon alertStyle,
                                     const QString& cancelButtonTitle,
                                     const QStringList& otherButtonTitles, DismissBlock onDismiss,
                                     CancelBlock onCancel)
{
    VT_ASSERT_MAIN_THREAD();
    auto* alert = new QMessageBox(alertStyle, QString(), message, QMessageBox::NoButton,
                                  window ? window->window() : nullptr, Qt::Sheet);
    alert->setInformativeText(informativeText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // Adding the view to the grid makes the alert its parent, so it is destroyed along with the
    // alert; its values have to be read by the time the callbacks run.
    if (accessoryView) {
        // QMessageBox has no accessory slot; its grid has room below the texts.
        if (auto* grid = qobject_cast<QGridLayout*>(alert->layout()))
            grid->addWidget(accessoryView, grid->rowCount(), 1, 1, grid->columnCount() - 1);
    }

    // Null, not empty, means no cancel button: QString() leaves it out, while an empty but
    // non-null title still adds one.
    const bool hasCancel = !cancelButtonTitle.isNull();
    auto* callbacks = new AlertCallbacks(alert, std::move(onDismiss), std::move(onCancel), hasCancel);
    for (const QString& title : otherButtonTitles)
        callbacks->buttons.append(alert->addButton(title, QMessageBox::AcceptRole));
    // Cancel has to be appended last, because alertDidEnd() recognises it by the highest code.
    if (hasCancel)
        callbacks->buttons.append(alert->addButton(cancelButtonTitle, QMessageBox::RejectRole));
    if (!callbacks->buttons.isEmpty())
        alert->setDefaultButton(qobject_cast<QPushButton*>(callbacks->buttons.constFirst()));

    QObject::connect(alert, &QMessageBox::finished, alert, [alert, callbacks] {
        const qsizetype index = callbacks->buttons.indexOf(alert->clickedButton());
        if (index >= 0)
            alertDidEnd(alert, AlertFirstButtonReturn + index);
    });
    alert->open();
    return alert;
}

void alertDidEnd(QMessageBox* alert, qint64 returnCode)
{
    AlertCallbacks* callbacks = callbacksOf(alert);
    if (!callbacks)
        return;
    const qint64 buttonCount = callbacks->buttons.size();
    // With two other buttons and a cancel button, buttonCount is 3 and cancel is 1000 - 1 + 3 =
    // 1002, while 1000 and 1001 reach onDismiss as 0 and 1. The flag is needed because without a
    // cancel button 1002 would be an ordinary third button.
    if (returnCode == AlertFirstButtonReturn - 1 + buttonCount && callbacks->hasCancelButton) {
        if (callbacks->onCancel)
            callbacks->onCancel();
        // Returns even when onCancel is empty, so that a cancel press is not reported to
        // onDismiss.
        return;
    }
    if (callbacks->onDismiss)
        callbacks->onDismiss(returnCode - AlertFirstButtonReturn);
}

} // namespace Blocks
