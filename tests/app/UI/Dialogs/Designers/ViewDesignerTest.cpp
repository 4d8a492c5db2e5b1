/*
 * Replaces views through their designer sheet and reads the stored statement back from the
 * database. The sheet is given a copy of a live view and shows just the body of its SELECT; on
 * accept it puts a new CREATE VIEW statement together from the view's own name and the edited
 * text. When SQLite rejects that text, an alert appears and the sheet stays open, with both the
 * old view and the typed text kept.
 */
#include "DesignerTestSupport.h"
#include "ViewDesignerWindowController.h"

#include <QLineEdit>

namespace {

class ViewDesignerTest : public DesignerTest
{
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        openWith(QStringLiteral("CREATE TABLE people (name TEXT, age INTEGER);"
                                "INSERT INTO people VALUES ('Ann', 31), ('Cy', 7);"
                                "CREATE VIEW adults AS SELECT name FROM people WHERE age >= 18;"
                                "CREATE VIEW \"my view\" AS SELECT 1 AS one;"));
    }

    ViewDesignerWindowController* designer(const QString& viewName)
    {
        auto* sheet = new ViewDesignerWindowController;
        sheet->setSqlDocument(doc);
        // The sheet works on a copy, so the live view object is not the one being edited.
        sheet->setTable(live(viewName)->copyTable());
        show(sheet);
        return sheet;
    }
};

} // namespace

TEST_F(ViewDesignerTest, WritesTheViewFromItsQuotedNameAndTheEditedBody)
{
    // One view to replace: its name, the body the sheet must show at first, the body typed in its
    // place and the full statement SQLite must then hold.
    struct Case
    {
        QString view;
        QString shownBody;
        QString newBody;
        QString statement;
    };
    // The plain name stays bare, while the one with a space must be quoted. The break after AS is
    // a carriage return and a line feed, and the comparison is exact.
    const Case cases[] = {
        {"adults", "SELECT name FROM people WHERE age >= 18", "SELECT name, age FROM people WHERE age >= 30",
         "CREATE VIEW adults AS\r\nSELECT name, age FROM people WHERE age >= 30"},
        {"my view", "SELECT 1 AS one", "SELECT 2 AS two", "CREATE VIEW \"my view\" AS\r\nSELECT 2 AS two"},
    };
    for (const Case& c : cases) {
        ViewDesignerWindowController* sheet = designer(c.view);
        EXPECT_EQ(sheet->viewNameTextField()->text(), c.view);
        EXPECT_EQ(sheet->codeTextView()->string(), c.shownBody);
        // The name field is never read back.
        sheet->viewNameTextField()->setText(QStringLiteral("elsewhere"));
        sheet->codeTextView()->setPlainText(c.newBody);
        sheet->onAccept();
        ASSERT_TRUE(waitForEnd()) << c.view.toStdString();
        EXPECT_EQ(endedWith, 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(c.view)).toString(),
                  c.statement);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'elsewhere'").toInt(), 0);
    // The first body had no age column, so this query works only on the new view. Of 31 and 7,
    // only 31 passes age >= 30.
    EXPECT_EQ(scalar("SELECT age FROM adults").toInt(), 31);
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST_F(ViewDesignerTest, AFailedReplacementStaysOpenOnTopWithTheUsersText)
{
    ViewDesignerWindowController* sheet = designer(QStringLiteral("adults"));
    // The condition after WHERE is left out, so SQLite reports incomplete input.
    sheet->codeTextView()->setPlainText(QStringLiteral("SELECT name FROM people WHERE"));
    sheet->onAccept();
    QMessageBox* alert = alertOn(sheet);
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("incomplete"))) << alert->text().toStdString();
    dismiss(alert);
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->codeTextView()->string(), QStringLiteral("SELECT name FROM people WHERE"));
    // The old view is still there and works.
    EXPECT_EQ(scalar("SELECT name FROM adults").toString(), QStringLiteral("Ann"));
    // Cancelling after the failure still ends the sheet normally, with code 0.
    sheet->onCancel();
    EXPECT_EQ(endedWith, 0);
}

TEST(ViewDesignerStatement, HasALineBreakBetweenAsAndTheBody)
{
    SQLiteTable view;
    // A keyword as the name must be quoted even though it has no space. No sheet or database is
    // needed, as createStatement is static.
    view.setName(QStringLiteral("select"));
    view.setIsView(true);
    EXPECT_EQ(ViewDesignerWindowController::createStatement(view, QStringLiteral("SELECT 1")),
              QStringLiteral("CREATE VIEW \"select\" AS\r\nSELECT 1"));
}
