#pragma once
// Answering the alert sheets that code under test shows, as a user would: wait until one
// is up on a window, then press one of its buttons by title.

#include "EventPump.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>

#include <gtest/gtest.h>

namespace TestSupport {

// The alert now shown on `window` (a visible message box below it), once one is; null
// when none came within the bound only a hang reaches.
inline QMessageBox* waitForAlert(QWidget* window)
{
    QMessageBox* found = nullptr;
    pumpUntil(
        [&] {
            for (QMessageBox* box : window->findChildren<QMessageBox*>())
                if (box->isVisible())
                    found = box;
            return found != nullptr;
        });
    return found;
}

// The alert's button titles, in the order they were added.
inline QStringList alertButtonTitles(QMessageBox* alert)
{
    QStringList titles;
    for (QAbstractButton* button : alert->buttons())
        titles << button->text();
    return titles;
}

inline void pressAlertButton(QMessageBox* alert, const QString& title)
{
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == title) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

} // namespace TestSupport
