/*
 * Shows the sheet over a plain window, works its field and buttons, and checks the result code and
 * the text handed back. The helper creates each sheet, fills in prompt and name, and starts it
 * modally; the end callback stores the code in the fixture, where -1 means no end yet, 1 accepted
 * and 0 cancelled.
 */
#include "RenameTableWindowController.h"
#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RenameSheetTest : public ::testing::Test
{
protected:
    RenameTableWindowController* show(const QString& name)
    {
        window.show();
        auto* sheet = new RenameTableWindowController;
        sheet->setDisplayText(QStringLiteral("Enter new table name"));
        sheet->setTextValue(name);
        // Reset for each sheet, so the 1 left by an earlier accept cannot pass for this sheet's
        // result.
        endedWith = -1;
        sheet->beginSheetModalForWindow(&window, [this](qint64 code) { endedWith = code; });
        return sheet;
    }

    QWidget window;
    qint64 endedWith = -1;
};

} // namespace

TEST_F(RenameSheetTest, ShowsThePromptAndTheNameSelected)
{
    RenameTableWindowController* sheet = show(QStringLiteral("people"));
    EXPECT_EQ(sheet->displayTextField()->text(), QStringLiteral("Enter new table name"));
    EXPECT_EQ(sheet->inputTextField()->text(), QStringLiteral("people"));
    EXPECT_EQ(sheet->inputTextField()->selectedText(), QStringLiteral("people"));
}

TEST_F(RenameSheetTest, ReturnAcceptsTheTextExactlyAsTyped)
{
    RenameTableWindowController* sheet = show(QStringLiteral("people"));
    // The surrounding spaces must survive: the sheet itself does no trimming.
    sheet->inputTextField()->setText(QStringLiteral("  persons "));
    QTest::keyClick(sheet->inputTextField(), Qt::Key_Return);
    EXPECT_EQ(endedWith, 1);
    EXPECT_EQ(sheet->textValue(), QStringLiteral("  persons "));
}

TEST_F(RenameSheetTest, AnEmptyNameIsAcceptedAndCancelKeepsTheFirstName)
{
    RenameTableWindowController* sheet = show(QStringLiteral("people"));
    sheet->inputTextField()->clear();
    sheet->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
    EXPECT_EQ(endedWith, 1);
    EXPECT_EQ(sheet->textValue(), QString());

    sheet = show(QStringLiteral("people"));
    sheet->inputTextField()->setText(QStringLiteral("other"));
    sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(endedWith, 0);
    // "other" was in the field, yet after Cancel textValue gives the name set before the sheet was
    // shown.
    EXPECT_EQ(sheet->textValue(), QStringLiteral("people"));
}
