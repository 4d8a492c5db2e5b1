/*
 * Checks the tab that shows a database's structure as SQL text. Each test opens a fresh database
 * file in a document window, picks one object or none, and compares the generated statements with
 * what the text view holds. The tab builds the text with CR LF breaks, while the view gives back
 * plain line feeds, so the two are compared with different strings. A tab out of sight puts off
 * its text, which is why the fixture brings the Structure tab to the front before any test body
 * runs.
 */
#include "ApplicationPreferences.h"
#include "DocumentWindowFixture.h"
#include "EventPump.h"
#include "SQLiteStuctureViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTestFiles.h"
#include "VTNotificationCenter.h"
#include "VTSyntaxHighlighter.h"
#include "VTTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// The view is stored with a line feed before its semicolon, so the expected text can show that
// this trailing break is dropped while the inner ones stay. The two inserted scores differ because
// t_score is unique.
const QString Schema = QStringLiteral(
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL);\n"
    "CREATE INDEX t_name ON t (name);\n"
    "CREATE UNIQUE INDEX t_score ON t (score DESC);\n"
    "CREATE TRIGGER t_ai AFTER INSERT ON t BEGIN UPDATE t SET name = upper(NEW.name) WHERE id = NEW.id; END;\n"
    "CREATE VIEW v AS\nSELECT id,\n       name FROM t\n;\n"
    "INSERT INTO t (name, score) VALUES ('a', 1), ('b', 2);");

class StructureTabTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        // The script has to finish before the window opens, so that the document reads the
        // complete schema. A fatal assertion here keeps the test body from running.
        DocumentWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("structure.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, Schema));
        openInWindow(path);
        tab = doc->structureViewController();
        ASSERT_NE(tab, nullptr);
        doc->onStructure();
    }

    // An empty name passes a null table, which the tab takes as "show everything".
    void show(const QString& name)
    {
        tab->setTable(name.isEmpty() ? nullptr : doc->tableFromTableName(name));
        tab->reloadData();
    }

    QTemporaryDir dir;
    QString path;
    SQLiteStuctureViewController* tab = nullptr;
};

// Every line break of the table's text is CR LF, blank lines between the statements.
const QString TableText = QStringLiteral("CREATE TABLE IF NOT EXISTS t (\r\n"
                                         "  id integer PRIMARY KEY,\r\n"
                                         "  name text,\r\n"
                                         "  score real\r\n"
                                         ");\r\n"
                                         "\r\n"
                                         "CREATE UNIQUE INDEX IF NOT EXISTS t_score ON t (score DESC);\r\n"
                                         "\r\n"
                                         "CREATE INDEX IF NOT EXISTS t_name ON t (name);\r\n"
                                         "\r\n"
                                         "CREATE TRIGGER IF NOT EXISTS t_ai AFTER INSERT ON t BEGIN UPDATE t SET "
                                         "name = upper(NEW.name) WHERE id = NEW.id; END;");
// The stored text, line feeds inside kept, the one before the semicolon gone.
const QString ViewText = QStringLiteral("CREATE VIEW v AS\nSELECT id,\n       name FROM t");

// Turns the generated text into what the view returns: "t (\r\n  id" becomes "t (\n  id". Text
// without CR LF, such as ViewText, comes back unchanged.
QString displayed(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

TEST_F(StructureTabTest, ShowsTheStatementsOfATableOrViewOrOfAll)
{
    const struct
    {
        const char* selected;
        QString text;
    } cases[] = {
        {"t", TableText},
        {"v", ViewText},
        // Nothing selected: every table and view in schema order.
        {"", TableText + QStringLiteral("\r\n\r\n") + ViewText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        show(QString::fromUtf8(c.selected));
        EXPECT_EQ(tab->generateStructure(), c.text);
        EXPECT_EQ(tab->structureTextView()->string(), displayed(c.text));
    }
}

TEST_F(StructureTabTest, AnUnchangedStructureKeepsTheTextAndTheSelection)
{
    show(QStringLiteral("t"));
    VTTextView* view = tab->structureTextView();
    // Characters 7 to 11 are the word TABLE in "CREATE TABLE". The range is set before the spy
    // starts, and a rewrite of the text would lose it.
    view->setSelectedRange(VTRange{7, 5});
    QSignalSpy changes(view, &QPlainTextEdit::textChanged);
    tab->reloadData();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(view->selectedRange().location, 7);
    EXPECT_EQ(view->selectedRange().length, 5);

    // Another table is another text.
    show(QStringLiteral("v"));
    EXPECT_GT(changes.count(), 0);
    // ViewText holds no carriage return, so it needs no conversion here.
    EXPECT_EQ(view->string(), ViewText);
}

TEST_F(StructureTabTest, CopyTakesAFreshTextNotWhatWasTyped)
{
    show(QStringLiteral("t"));
    VTTextView* view = tab->structureTextView();
    // An empty range at the start puts the typed text in front of the statements instead of
    // replacing some of them.
    view->setSelectedRange(VTRange{0, 0});
    view->insertPlainText(QStringLiteral("typed "));
    ASSERT_TRUE(view->string().startsWith(QStringLiteral("typed ")));
    QApplication::clipboard()->clear();
    tab->copyButton()->click();
    // The clipboard gets the generated text with its CR LF breaks, not the view's line feeds and
    // not the typed prefix.
    EXPECT_EQ(QApplication::clipboard()->text(), TableText);
}

TEST_F(StructureTabTest, LineNumbersAndColouringFollowThePreferences)
{
    ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    const bool lineNumbers = preferences.showLineNumbers();
    const bool colouring = preferences.enableSyntaxHighlighting();
    // Both values are tried, so whichever one was set before, at least one pass is a real switch.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        preferences.setShowLineNumbers(on);
        preferences.setEnableSyntaxHighlighting(on);
        // Posted after both setters, so one notification carries both new values to the tab.
        VTNotificationCenter::defaultCenter().post(ApplicationPreferences::notificationName());
        EXPECT_EQ(tab->structureTextView()->areLineNumbersShown(), on);
        ASSERT_NE(tab->structureTextView()->syntaxHighlighter(), nullptr);
        EXPECT_EQ(tab->structureTextView()->syntaxHighlighter()->isEnabled(), on);
    }
    preferences.setShowLineNumbers(lineNumbers);
    preferences.setEnableSyntaxHighlighting(colouring);
}

TEST_F(StructureTabTest, OutOfSightTheTextWaitsUntilTheTabIsShown)
{
    show(QStringLiteral("t"));
    doc->onSchema();
    QSignalSpy changes(tab->structureTextView(), &QPlainTextEdit::textChanged);
    // Two requests in a row, first the view and then everything, while another tab is in front.
    show(QStringLiteral("v"));
    show(QString());
    EXPECT_EQ(changes.count(), 0) << "nothing made while out of sight";
    tab->setTable(doc->tableFromTableName(QStringLiteral("v")));
    doc->onStructure();
    EXPECT_EQ(doc->visibleTabIndex(), 3);
    EXPECT_EQ(tab->structureTextView()->string(), ViewText);
    // One change in all: the postponed requests collapse into a single update for the last table
    // set, even though reloadData was not called after that setTable.
    EXPECT_EQ(changes.count(), 1);
}
