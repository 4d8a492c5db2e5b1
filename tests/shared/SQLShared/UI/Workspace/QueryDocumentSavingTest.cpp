// Query documents of the workspace saved and closed as a user does it: the workspace's
// File menu writes exactly the tab's text, typing marks the tab edited, and an edited
// tab asks before it closes.

#include "AlertTestSupport.h"
#include "DialogWatcher.h"
#include "Document.h"
#include "EventPump.h"
#include "MainTabViewController.h"
#include "MenuPaths.h"
#include "QueryTabViewController.h"
#include "SQLDocument.h"
#include "TabModel.h"
#include "TabuloAppStateHelper.h"
#include "TestSupport.h"
#include "VTDocumentController.h"
#include "VTTextView.h"
#include "VTUserDefaults.h"
#include "WorkspaceTestHost.h"

#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

using TestSupport::alertButtonTitles;
using TestSupport::pressAlertButton;
using TestSupport::pumpEvents;
using TestSupport::pumpUntil;
using TestSupport::waitForAlert;

namespace {

// Drives saving and closing through a real workspace window: a test opens or creates a query tab,
// sends key events to its editor, then triggers a File menu item or Close Tab. The outcome is read
// from the file on disk, the document's edited state and the tab's title. The helpers dereference
// the workspace that SetUp opens, so they work only after its assertions pass. The last test uses
// no tab and checks that a failing save leaves the file as it was.
class QueryDocumentSavingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The defaults are shared, so a window frame stored earlier could otherwise decide the
        // geometry of the window opened here.
        VTUserDefaults::standardUserDefaults().removeObjectForKey(TabuloAppStateHelper::LastWindowFrameKey);
        workspace = host.openQuietWorkspace();
        ASSERT_NE(workspace, nullptr);
    }
    void TearDown() override { pumpEvents(20); }

    // The query tab of the selected tab.
    QueryTabViewController* selectedQueryTab() const
    {
        // The cast gives null when the selected tab holds another kind of controller, so callers
        // assert on the result.
        MainTabViewController* tabs = workspace->mainTabController();
        return qobject_cast<QueryTabViewController*>(tabs->controllerForTabAtIndex(tabs->selectedIndex()));
    }

    // Opens the query file in a tab of the workspace, as dropping it does.
    SQLDocument* openQueryFile(const QString& path)
    {
        VTError error;
        // Making the document gives it no tab yet; addSQLDocumentToWindow does that. A failure is
        // recorded with EXPECT because ASSERT cannot be used in a function that returns a value.
        auto* document = qobject_cast<SQLDocument*>(
            VTDocumentController::sharedDocumentController().makeDocumentForURL(path, Document::SQLDocumentType, &error));
        EXPECT_NE(document, nullptr) << error.localizedDescription().toStdString();
        if (document)
            workspace->addSQLDocumentToWindow(document);
        return document;
    }

    // Types at the end of the editor, as a user does.
    static void typeAtEnd(QueryTabViewController* tab, const QString& ascii, const QString& more = QString())
    {
        VTTextView* editor = tab->queryTextView();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, ascii);
        // keyClicks sends characters as Latin-1 keys, so text such as € or an emoji goes in
        // through the cursor. textCursor() returns a copy, but inserting through it still changes
        // the editor's document.
        if (!more.isEmpty())
            editor->textCursor().insertText(more);
    }

    QAction* fileMenuItem(const QString& title) const
    {
        // Validation refreshes the enabled state first; trigger() does nothing on a disabled
        // action.
        workspace->validateMenuItems();
        return TestSupport::menuBarAction(workspace->menuBar(), {QStringLiteral("File"), title});
    }

    // Declared before the host and so destroyed after it: the files outlive the windows that use
    // them.
    QTemporaryDir dir;
    WorkspaceTestHost host;
    Document* workspace = nullptr;
};

} // namespace

TEST_F(QueryDocumentSavingTest, SavingAQueryFileWritesExactlyTheTabsTextAsUTF8)
{
    const QString path = dir.filePath(QStringLiteral("report.sql"));
    ASSERT_TRUE(TestSupport::writeFile(path, "SELECT 1;"));
    SQLDocument* document = openQueryFile(path);
    ASSERT_NE(document, nullptr);
    QueryTabViewController* tab = selectedQueryTab();
    ASSERT_NE(tab, nullptr);
    // The file's text may arrive after the tab exists; typing before that would mix with it.
    ASSERT_TRUE(pumpUntil([&] { return tab->currentQuery() == QStringLiteral("SELECT 1;"); }));
    EXPECT_EQ(tab->tabModel()->title(), QStringLiteral("report.sql"));
    // Opening is no edit.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(tab->tabModel()->isEdited());

    // é, € and 😀 take two, three and four bytes in UTF-8, so the 22 UTF-16 units of the typed text
    // become 27 bytes on disk.
    typeAtEnd(tab, QStringLiteral(" -- caf"), QStringLiteral("é € 😀"));
    const QString typed = QStringLiteral("SELECT 1; -- café € 😀");
    ASSERT_EQ(tab->currentQuery(), typed);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(tab->tabModel()->isEdited());
    EXPECT_TRUE(workspace->window()->isWindowModified());

    QAction* save = fileMenuItem(QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    // The file is read without pumping events, so the save has to be complete when trigger()
    // returns.
    save->trigger();
    EXPECT_EQ(TestSupport::fileContents(path), typed.toUtf8());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(tab->tabModel()->isEdited());
    EXPECT_FALSE(workspace->window()->isWindowModified());

    // Typing and taking it back leaves the text as saved: not edited.
    typeAtEnd(tab, QStringLiteral("x"));
    EXPECT_TRUE(document->isDocumentEdited());
    QTest::keyClick(tab->queryTextView(), Qt::Key_Backspace);
    EXPECT_EQ(tab->currentQuery(), typed);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(QueryDocumentSavingTest, AnEditedTabAsksBeforeItClosesAndSaveAsNamesIt)
{
    workspace->onNewTab();
    QueryTabViewController* tab = selectedQueryTab();
    ASSERT_NE(tab, nullptr);
    auto* document = qobject_cast<SQLDocument*>(tab->document());
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !tab->queryLoading()->isLoading(); }));
    EXPECT_FALSE(document->isDocumentEdited());
    // Kept now because saving under another name changes it, while the alert and the proposed name
    // are compared with the untitled one.
    const QString untitled = document->displayName();

    typeAtEnd(tab, QStringLiteral("SELECT 2;"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(workspace->mainTabController()->numberOfUnsavedDocuments(), 1);

    // Close Tab asks; Cancel keeps the tab.
    workspace->onCloseTab();
    // onCloseTab returns while its question is still open, which lets the test find the alert and
    // press a button.
    QMessageBox* alert = waitForAlert(workspace->window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Do you want to save the changes made to the document “%1”?").arg(untitled));
    // Button order differs between platforms, so the titles are compared sorted.
    QStringList buttons = alertButtonTitles(alert);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Don’t Save", "Save"}));
    pressAlertButton(alert, QStringLiteral("Cancel"));
    // Leaves time for a wrongly accepted close to take effect before the tabs are counted.
    pumpEvents(50);
    EXPECT_EQ(workspace->mainTabController()->numberOfTabs(), 1);

    // File > Save As… proposes the untitled name and writes where the user says.
    const QString path = dir.filePath(QStringLiteral("saved.sql"));
    QAction* saveAs = fileMenuItem(QStringLiteral("Save As…"));
    ASSERT_NE(saveAs, nullptr);
    EXPECT_TRUE(saveAs->isEnabled());
    EXPECT_EQ(document->proposedSaveName(), untitled);
    // The watcher has to exist before the action is triggered, as it answers the file panel that
    // the action opens.
    TestSupport::DialogWatcher panels(TestSupport::DialogWatcher::chooseFile(path));
    saveAs->trigger();
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(path); })) << panels.seen().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(TestSupport::fileContents(path), QByteArray("SELECT 2;"));
    EXPECT_EQ(document->filePath(), path);
    EXPECT_EQ(tab->tabModel()->title(), QStringLiteral("saved.sql"));
    EXPECT_FALSE(document->isDocumentEdited());

    // Saved, it closes without a question.
    workspace->onCloseTab();
    EXPECT_EQ(workspace->mainTabController()->numberOfTabs(), 0);
}

TEST_F(QueryDocumentSavingTest, ADocumentWhoseTabIsGoneSavesNothingAndSaysSo)
{
    const QString path = dir.filePath(QStringLiteral("kept.sql"));
    ASSERT_TRUE(TestSupport::writeFile(path, "SELECT 'keep me';"));
    // This document was not added to a window, so there is no editor to take text from. Save has
    // to report an error instead of writing an empty text over the file.
    SQLDocument document;
    document.setFilePath(path);
    VTError error;
    EXPECT_FALSE(document.save(&error));
    EXPECT_TRUE(error.isSet());
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(TestSupport::fileContents(path), QByteArray("SELECT 'keep me';"));
}
