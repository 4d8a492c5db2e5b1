/*
 * Checks how CustomDocumentController types files, fills its open panel and creates untitled
 * documents. RecordingController lets the real panel code run but closes the panel from a timer,
 * so no test waits for a user.
 */
#include "CustomDocumentController.h"
#include "SQLiteDocument.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Records the panel it would run instead of showing it.
class RecordingController : public CustomDocumentController
{
public:
    QStringList filtersSeen;

    int runModalOpenPanel(QFileDialog& panel, const QStringList& nameFilters) override
    {
        // Queued before the base class enters its modal loop and run inside it, so it sees the
        // filters the base class set. Rejecting the panel ends the loop; otherwise the call would
        // block. With the panel as context, the timer is dropped if the panel goes first.
        QTimer::singleShot(0, &panel, [this, &panel] {
            filtersSeen = panel.nameFilters();
            panel.reject();
        });
        return CustomDocumentController::runModalOpenPanel(panel, nameFilters);
    }
};

} // namespace

TEST(CustomDocumentControllerTest, EveryFileIsAnSQLiteDocument)
{
    RecordingController controller;
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("photo.png"), QStringLiteral("x.db")})
        EXPECT_EQ(controller.typeForContentsOfURL(dir.filePath(name), nullptr), QStringLiteral("SQLite"));
}

TEST(CustomDocumentControllerTest, TheOpenPanelAcceptsAnyFile)
{
    RecordingController controller;
    // This filter must not reach the panel.
    controller.setOpenPanelNameFilters({QStringLiteral("SQLite files (*.db)")});
    controller.setDocumentFactory([](const QString&) { return new SQLiteDocument; });
    controller.openDocument();
    EXPECT_EQ(controller.filtersSeen, QStringList{QFileDialog::tr("All Files (*)")});
}

TEST(CustomDocumentControllerTest, UntitledDocumentsStartOnANewDatabase)
{
    RecordingController controller;
    controller.setDocumentFactory([](const QString&) { return new SQLiteDocument; });
    VTError error;
    std::unique_ptr<VTDocument> document(controller.makeUntitledDocumentOfType(QStringLiteral("SQLite"), &error));
    auto* sqlite = qobject_cast<SQLiteDocument*>(document.get());
    ASSERT_NE(sqlite, nullptr);
    EXPECT_TRUE(sqlite->isNewDocument());
    EXPECT_EQ(sqlite->fileType(), QStringLiteral("SQLite"));

    // The new document opens on an empty private database.
    sqlite->initializeDatabase();
    ASSERT_NE(sqlite->database(), nullptr);
    // initializeDatabase() ends the "new" state, so the check for it has to come earlier.
    EXPECT_FALSE(sqlite->isNewDocument());
    EXPECT_TRUE(sqlite->tempDatabasePath().startsWith(SQLiteDocument::temporaryFolder()));
    sqlite->close();
}
