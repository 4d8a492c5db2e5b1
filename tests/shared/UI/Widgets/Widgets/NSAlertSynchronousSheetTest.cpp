/*
 * Runs a message box as a sheet through a call that blocks until the box is closed, and compares
 * the number it returns. Since nothing after the call runs meanwhile, a timer queued beforehand
 * fires inside the waiting event loop and closes the box. The first button answers 1000 and the
 * second 1001, while closing with done(0) answers 0.
 */
#include "NSAlertSynchronousSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct SheetCase
{
    // Index into alert.buttons(), not a return code.
    int pressed;
    qint64 expected;
};

void PrintTo(const SheetCase& value, std::ostream* os)
{
    *os << "button " << value.pressed << " -> " << value.expected;
}

class SynchronousSheetTest : public ::testing::TestWithParam<SheetCase>
{
};

} // namespace

TEST_P(SynchronousSheetTest, ReturnsTheCodeOfThePressedButton)
{
    QMainWindow window;
    window.show();
    QMessageBox alert;
    alert.setText(QStringLiteral("Question"));
    alert.addButton(QStringLiteral("Upgrade"), QMessageBox::AcceptRole);
    alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    bool shownAsSheetOnWindow = false;
    const int pressed = GetParam().pressed;
    // Has to be queued before the blocking call. The sheet's state is recorded here because the
    // box is hidden again by the time the call returns.
    QTimer::singleShot(50, [&] {
        shownAsSheetOnWindow = alert.isVisible() && alert.parentWidget() == &window &&
                               alert.windowModality() == Qt::WindowModal;
        alert.buttons().at(pressed)->click();
    });
    EXPECT_EQ(SynchronousSheet::runModalSheetForWindow(&alert, &window), GetParam().expected);
    EXPECT_TRUE(shownAsSheetOnWindow);
    EXPECT_FALSE(alert.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Buttons, SynchronousSheetTest,
                         ::testing::Values(SheetCase{0, 1000}, SheetCase{1, 1001}));

TEST(SynchronousSheetEndTest, AnAlertClosedWithoutAButtonAnswersZero)
{
    QMainWindow window;
    window.show();
    QMessageBox alert;
    alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QTimer::singleShot(50, [&] { alert.done(0); });
    EXPECT_EQ(SynchronousSheet::runModalSheetForWindow(&alert, &window), 0);
}
