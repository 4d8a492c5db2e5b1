/*
 * Exercises message boxes shown window-modal that answer through two callbacks, one given the
 * position of the pressed button and one for the cancel button. The parameterised test opens a
 * box, finds a button by its title, clicks it in code and then counts the callback runs. Further
 * tests keep two boxes open at once, pass null callbacks and put an extra widget into the box. The
 * callbacks are checked straight after click(), with no event loop in between, whereas the
 * deletion of a box is waited for with pumpUntil.
 */
#include "NSAlertBlocks.h"
#include "WidgetTestSupport.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace WidgetTestSupport;

namespace {

// Takes the first button whose text equals the title exactly, so titles within one alert have to
// differ. An unknown title gives nullptr.
QAbstractButton* buttonTitled(QMessageBox* alert, const QString& title)
{
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

struct AlertCase
{
    const char* name;
    QStringList others;
    QString cancelTitle; // null: no cancel button
    QString pressed;
    // Position of the pressed title within others, counted from 0: "Discard" in {"Save",
    // "Discard"} gives 1.
    qint64 expectedDismissIndex; // -1: the cancel callback runs instead
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const AlertCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlertButtonTest : public ::testing::TestWithParam<AlertCase>
{
};

} // namespace

TEST_P(AlertButtonTest, PressedButtonRunsItsCallback)
{
    const AlertCase& c = GetParam();
    auto window = makeWindow();
    qint64 dismissed = -1;
    int dismissCalls = 0;
    int cancelCalls = 0;
    // Both callbacks write to locals by reference, so the button has to be clicked before this
    // body ends.
    QMessageBox* alert = Blocks::showSheetModalForWindow(
        window.get(), QStringLiteral("Delete the table?"), QStringLiteral("This cannot be undone."),
        QMessageBox::Warning, c.cancelTitle, c.others,
        [&](qint64 index) {
            dismissed = index;
            ++dismissCalls;
        },
        [&] { ++cancelCalls; });

    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QStringLiteral("Delete the table?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("This cannot be undone."));
    // {"Save", "Discard"} with "Cancel" makes 2 + 1 = 3 buttons; {"Save", "Discard", "Later"} with
    // a null cancel title makes 3 + 0.
    EXPECT_EQ(alert->buttons().size(), c.others.size() + (c.cancelTitle.isNull() ? 0 : 1));

    QAbstractButton* button = buttonTitled(alert, c.pressed);
    // ASSERT rather than EXPECT, since the click below would dereference a null pointer.
    ASSERT_NE(button, nullptr);
    button->click();

    // Both counters are compared in either branch, so a press that ran both callbacks, or one of
    // them twice, fails too.
    if (c.expectedDismissIndex < 0) {
        EXPECT_EQ(cancelCalls, 1);
        EXPECT_EQ(dismissCalls, 0);
    } else {
        EXPECT_EQ(cancelCalls, 0);
        EXPECT_EQ(dismissCalls, 1);
        EXPECT_EQ(dismissed, c.expectedDismissIndex);
    }
}

// The cases without a cancel title show that the last button then counts as an ordinary one:
// "Later" dismisses with 2 and does not cancel. The names become part of the test names, so they
// must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertButtonTest,
    ::testing::Values(
        AlertCase{"FirstOther", {"Save", "Discard"}, "Cancel", "Save", 0},
        AlertCase{"SecondOther", {"Save", "Discard"}, "Cancel", "Discard", 1},
        AlertCase{"Cancel", {"Save", "Discard"}, "Cancel", "Cancel", -1},
        AlertCase{"LastWithoutCancel", {"Save", "Discard", "Later"}, QString(), "Later", 2},
        AlertCase{"FirstWithoutCancel", {"Save", "Discard", "Later"}, QString(), "Save", 0},
        AlertCase{"OnlyCancel", {}, "Close", "Close", -1}),
    [](const ::testing::TestParamInfo<AlertCase>& info) { return std::string(info.param.name); });

TEST(AlertTest, AlertsOnTwoWindowsEachRunTheirOwnCallbacks)
{
    auto first = makeWindow(QStringLiteral("first"));
    auto second = makeWindow(QStringLiteral("second"));
    // One list for both alerts, so that the order of the answers is compared along with their
    // origin.
    QStringList heard;
    QMessageBox* firstAlert = Blocks::showSheetModalForWindow(
        first.get(), QStringLiteral("One"), QString(), QMessageBox::Information,
        QStringLiteral("Cancel"), {QStringLiteral("OK")},
        [&](qint64 index) { heard << QStringLiteral("first dismiss %1").arg(index); },
        [&] { heard << QStringLiteral("first cancel"); });
    QMessageBox* secondAlert = Blocks::showSheetModalForWindow(
        second.get(), QStringLiteral("Two"), QString(), QMessageBox::Information, QString(),
        {QStringLiteral("OK"), QStringLiteral("Retry")},
        [&](qint64 index) { heard << QStringLiteral("second dismiss %1").arg(index); },
        [&] { heard << QStringLiteral("second cancel"); });

    EXPECT_EQ(firstAlert->parentWidget(), first.get());
    EXPECT_EQ(secondAlert->parentWidget(), second.get());

    // The first alert's last button is its cancel button; the second has none.
    buttonTitled(firstAlert, QStringLiteral("Cancel"))->click();
    buttonTitled(secondAlert, QStringLiteral("Retry"))->click();
    EXPECT_EQ(heard, QStringList({QStringLiteral("first cancel"), QStringLiteral("second dismiss 1")}));
}

TEST(AlertTest, AbsentCallbacksAreSkippedAndTheAlertGoesAway)
{
    auto window = makeWindow();
    // A QPointer becomes null when the box is destroyed, which a raw pointer could not show.
    QPointer<QMessageBox> alert = Blocks::showSheetModalForWindow(
        window.get(), QStringLiteral("Done"), QString(), QMessageBox::Information,
        QStringLiteral("Cancel"), {QStringLiteral("OK")}, nullptr, nullptr);
    buttonTitled(alert, QStringLiteral("OK"))->click();
    EXPECT_TRUE(pumpUntil([&] { return alert.isNull(); }));
}

TEST(AlertTest, AnAccessoryViewIsShownInTheAlert)
{
    auto window = makeWindow();
    auto* accessory = new QPushButton(QStringLiteral("Don't ask again"));
    QMessageBox* alert = Blocks::showSheetModalForWindow(
        window.get(), accessory, QStringLiteral("Sure?"), QString(), QMessageBox::Question,
        QString(), {QStringLiteral("OK")}, nullptr, nullptr);
    // The accessory was created without a parent; being a descendant of the alert now, it is
    // deleted along with it.
    EXPECT_TRUE(alert->isAncestorOf(accessory));
    EXPECT_TRUE(accessory->isVisible());
    buttonTitled(alert, QStringLiteral("OK"))->click();
}
