/*
 * Sends key presses to a text field and grabs a plain background view to check two small widgets.
 * The field's returnPressed signal and its continuation append to one list, so their order can be
 * compared and not only their number. The presses go to the same field one after another, so each
 * expectation includes the entries before it.
 */
#include "KWZCustomTextView.h"
#include "ViewWithColoredBackground.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(KWZCustomTextView, ReturnHandsTheTextOnBeforeTheContinuationRuns)
{
    KWZCustomTextView field;
    QStringList order;
    QObject::connect(&field, &QLineEdit::returnPressed, [&] { order << QStringLiteral("field"); });
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(order, QStringList{"field"}) << "without a continuation Return is a plain Return";

    field.setPlainReturnKeyDownContinuation([&](KWZCustomTextView* view) {
        EXPECT_EQ(view, &field);
        order << QStringLiteral("continuation");
    });
    QTest::keyClicks(&field, QStringLiteral("abc"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(order, (QStringList{"field", "field", "continuation"}));
    // Enter on the keypad carries KeypadModifier and still counts as a plain Return.
    QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(order.count(QStringLiteral("continuation")), 2);
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(order.count(QStringLiteral("continuation")), 2) << "only a plain Return";
}

TEST(ViewWithColoredBackground, PaintsItsWholeGroundLightGrey)
{
    ViewWithColoredBackground view;
    view.resize(40, 30);
    const QImage image = view.grab().toImage();
    // Rebuilding the colour from rgb() drops its alpha, so opaque colours are compared; (39, 29)
    // is the last pixel of the 40 by 30 view.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(ViewWithColoredBackground::backgroundColor().rgb()));
    EXPECT_EQ(image.pixelColor(39, 29), QColor(ViewWithColoredBackground::backgroundColor().rgb()));
}
