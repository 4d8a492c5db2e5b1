// File > Browse Versions… of a document window: the file as it was opened and the versions
// that this session's saves kept, listed newest first, and the one the user picks written
// back into the file.

#include "DialogWatcher.h"
#include "DocumentTestSupport.h"
#include "DocumentWindowFixture.h"
#include "MenuPaths.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteQueryViewController.h"
#include "VersionBrowserWindowController.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace DocumentTestSupport;

namespace {

class VersionBrowserTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("versions.db"));
        ASSERT_TRUE(makeDatabase(path, QStringLiteral("wal"), 1));
        openInWindow(path);
    }

    QAction* fileItem(const QString& title)
    {
        QMenuBar* bar = doc->documentWindow()->menuBar();
        emit TestSupport::menuBarAction(bar, {QStringLiteral("File")})->menu()->aboutToShow();
        return TestSupport::menuBarAction(bar, {QStringLiteral("File"), title});
    }

    // One row more, then File > Save.
    void insertAndSave(int value)
    {
        ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (%1)").arg(value)));
        doc->updateChangeCount(VTDocument::ChangeDone);
        fileItem(QStringLiteral("Save"))->trigger();
        // The save runs on the document's queue; the window waits for nothing.
        ASSERT_TRUE(pumpUntil([&] { return !doc->isDocumentEdited(); }));
    }

    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(VersionBrowserTest, TheSavesOfTheSessionAreListedNewestFirstAndTheChosenOneIsRestored)
{
    QAction* browse = fileItem(QStringLiteral("Browse Versions…"));
    ASSERT_NE(browse, nullptr);
    EXPECT_TRUE(browse->isEnabled()) << "the file as it was opened";

    insertAndSave(2);
    insertAndSave(3);
    ASSERT_EQ(doc->versions().size(), 3);
    ASSERT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 3);
    browse = fileItem(QStringLiteral("Browse Versions…"));
    EXPECT_TRUE(browse->isEnabled());

    browse->trigger();
    VersionBrowserWindowController* sheet = doc->versionBrowserWindowController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return sheet->isVisible(); }));
    // The window is in the version browser meanwhile: no action button, no second browser.
    EXPECT_TRUE(doc->isBrowsingVersions());
    EXPECT_FALSE(doc->documentWindow()->menuPopupButton()->isVisible());
    EXPECT_FALSE(fileItem(QStringLiteral("Browse Versions…"))->isEnabled());

    ASSERT_EQ(sheet->versionList()->count(), 3);
    EXPECT_EQ(sheet->versionList()->currentRow(), 0);
    // Newest first: the second row is the first save, with two rows in t; the last is
    // the file as opened.
    sheet->versionList()->setCurrentRow(1);
    sheet->restoreButton()->click();
    EXPECT_EQ(sheet->selectedVersion(), 1);
    EXPECT_FALSE(doc->isBrowsingVersions());
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 2);
    // The document reads the restored file on a fresh working copy.
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        return doc->database() && scalar(*doc->database(), QStringLiteral("SELECT count(*) FROM t")).toLongLong() == 2;
    }));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_TRUE(doc->documentWindow()->menuPopupButton()->isVisible());
}

TEST_F(VersionBrowserTest, CancelRestoresNothingAndUnsavedChangesAreNamed)
{
    insertAndSave(2);
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (9)")));
    doc->updateChangeCount(VTDocument::ChangeDone);
    fileItem(QStringLiteral("Browse Versions…"))->trigger();
    VersionBrowserWindowController* sheet = doc->versionBrowserWindowController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return sheet->isVisible(); }));
    EXPECT_TRUE(sheet->warningTextField()->text().contains(QStringLiteral("unsaved changes")));
    sheet->reject();
    EXPECT_EQ(sheet->selectedVersion(), -1);
    EXPECT_FALSE(doc->isBrowsingVersions());
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(scalar(*doc->database(), QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 3);
    EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 2);
}

// The document read again while the Query tab is in front (a restored version, Revert to
// Saved, Reload): the toolbar's Execute stays usable there and runs the query, and it
// stays grey on another tab.
TEST_F(VersionBrowserTest, AfterTheDocumentIsReadAgainExecuteFollowsTheTabInFront)
{
    insertAndSave(2);
    SQLiteDocumentWindow* window = doc->documentWindow();
    struct Case
    {
        const char* name;
        std::function<void()> readAgain;
    };
    const QList<Case> cases{
        {"restore",
         [&] {
             fileItem(QStringLiteral("Browse Versions…"))->trigger();
             VersionBrowserWindowController* sheet = doc->versionBrowserWindowController();
             ASSERT_NE(sheet, nullptr);
             ASSERT_TRUE(TestSupport::pumpUntil([&] { return sheet->isVisible(); }));
             sheet->versionList()->setCurrentRow(0);
             sheet->restoreButton()->click();
         }},
        {"revert",
         [&] {
             ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (99)")));
             doc->updateChangeCount(VTDocument::ChangeDone);
             VTError error;
             ASSERT_TRUE(doc->revertToSaved(&error)) << error.localizedDescription().toStdString();
         }},
        {"reload", [&] { doc->onReloadDatabase(); }},
    };
    int inserted = 100;
    for (const Case& c : cases) {
        for (const bool queryTab : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (queryTab ? " on the Query tab" : " on the Data tab"));
            if (queryTab)
                doc->onQuery();
            else
                doc->onData();
            ASSERT_EQ(window->executeToolbarItem()->isEnabled(), queryTab);
            if (doc->isDocumentEdited()) {
                // The query's row saved: a reload over unsaved changes would ask first.
                doc->saveDocument();
                ASSERT_TRUE(TestSupport::pumpUntil([&] { return !doc->isDocumentEdited(); }));
            }
            QSignalSpy reread(doc, &SQLiteDocument::schemaLoaded);
            ASSERT_NO_FATAL_FAILURE(c.readAgain());
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return !reread.isEmpty() && !doc->isReloading(); }));
            TestSupport::pumpEvents(50);
            EXPECT_EQ(doc->visibleTabIndex(), queryTab ? SQLiteDocumentWindow::QueryTab : SQLiteDocumentWindow::DataTab);
            EXPECT_EQ(window->executeToolbarItem()->isEnabled(), queryTab);
            if (!queryTab)
                continue;
            ++inserted;
            doc->queryViewController()->doSetCurrentQuery(QStringLiteral("INSERT INTO t VALUES (%1)").arg(inserted));
            window->executeToolbarItem()->trigger();
            EXPECT_TRUE(doc->queryViewController()->isRunning());
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return !doc->queryViewController()->isRunning(); }));
            EXPECT_EQ(scalarAt(doc->tempDatabasePath(), QStringLiteral("SELECT count(*) FROM t WHERE a = %1").arg(inserted))
                          .toLongLong(),
                      1);
        }
    }
}
