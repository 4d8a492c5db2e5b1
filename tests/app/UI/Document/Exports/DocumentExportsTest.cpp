/*
 * Runs a document window's exports to CSV, JSON, MySQL, Objective-C classes and SQLite 2, and
 * checks the files written, the paths revealed and the alerts shown. The fixture opens a database
 * of two tables and replaces the reveal step with a list. A test either triggers a menu command
 * and accepts the file panel, waiting for that list to fill, or starts an export directly and
 * waits for its completion callback. In both cases the end arrives through the event loop, so a
 * test has to pump events and cannot simply block.
 */
#include "DocumentWindowFixture.h"
#include "ExportPanelCSVViewController.h"
#include "ExportPanelMySQLViewController.h"
#include "SQLite2Helper.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocumentExports.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTFilePanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {

class DocumentExportsTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        // The data is awkward on purpose: a table name that climbs out of the folder when used as
        // a file name, a value with a comma and a value with a double quote.
        ASSERT_TRUE(SQLiteTestFiles::runScript(dir.filePath("db.sqlite"),
                                               "CREATE TABLE alpha (a, b); INSERT INTO alpha VALUES (1, 'x,y');"
                                               "CREATE TABLE \"../beta\" (c); INSERT INTO \"../beta\" VALUES ('q\"');"));
        openInWindow(dir.filePath("db.sqlite"));
        // Appends one QStringList per reveal, so each entry holds the paths of one export.
        doc->exports()->setReveal([this](const QStringList& paths) { revealed << paths; });
        folder = dir.filePath("out");
        // The target lies one level below dir, so a file that escaped through "../" would land in
        // dir, where a test can look for it.
        QDir().mkpath(folder);
    }

    static QByteArray readAll(const QString& path)
    {
        // A file that cannot be opened reads as empty. A check that some text is absent would then
        // pass, so it needs a check for expected text beside it.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Waits for the export to end.
    bool waitForDone(const std::function<void(SQLiteDocumentExports::Done)>& start)
    {
        bool ended = false;
        bool succeeded = false;
        start([&](bool ok) {
            ended = true;
            succeeded = ok;
        });
        // A timeout is recorded as a failure here and also returns false, so a test that expects
        // false still fails when the export never ends.
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return ended; }));
        return succeeded;
    }

    QTemporaryDir dir;
    QString folder;
    QList<QStringList> revealed;
};

} // namespace

TEST_F(DocumentExportsTest, TheMenuCommandAsksForAFolderAndExportsTheTickedTables)
{
    doc->documentWindow()->menuItem("onExportCSV")->trigger();
    VTFilePanel* panel = doc->exports()->panel();
    ASSERT_TRUE(panel);
    ExportPanelCSVViewController* accessory = doc->exports()->exportPanelCSVViewController();
    ASSERT_TRUE(accessory);
    // The tick lists follow this order: {false, true} means alpha alone.
    EXPECT_EQ(accessory->tableNames(), (QStringList{"../beta", "alpha"}));
    EXPECT_EQ(accessory->exportCheckItems(), (QList<bool>{true, true})) << "nothing selected: every table";
    accessory->csvSeperatorComboBox()->setCurrentText(";");
    panel->setDirectory(folder);
    // For CSV the folder itself is chosen, because each table gets its own file.
    panel->selectFile(folder);
    panel->accept();
    // The panel route offers no callback to the test, so the first reveal marks the end of the
    // export.
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return !revealed.isEmpty(); }));
    // The slash in "../beta" becomes an underscore and another is put in front, which keeps the
    // file inside the folder.
    EXPECT_EQ(revealed.constFirst(), (QStringList{folder + "/_.._beta.csv", folder + "/alpha.csv"}));
    EXPECT_EQ(readAll(folder + "/alpha.csv"), "a;b\r\n1;x,y\r\n");
    // The value q" is enclosed in quotes and its own quote is doubled. In alpha.csv the comma
    // needs no quotes, since the separator is a semicolon.
    EXPECT_EQ(readAll(folder + "/_.._beta.csv"), "c\r\n\"q\"\"\"\r\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("beta.csv")));
}

TEST_F(DocumentExportsTest, OnlyTheSelectedTableIsTicked)
{
    doc->databaseTreeViewController()->selectByTitle("alpha", 0);
    EXPECT_EQ(doc->exports()->prepareExportCheckboxs(), (QList<bool>{false, true}));
}

TEST_F(DocumentExportsTest, AFailedExportIsAnAlertAndRevealsNothing)
{
    // The folder "missing" is never created, so both ticked tables fail and the alert counts 2.
    EXPECT_FALSE(waitForDone([&](auto done) {
        doc->exports()->exportTables({SQLiteTableExporter::Format::JSON}, dir.filePath("missing"), {true, true}, done);
    }));
    EXPECT_TRUE(revealed.isEmpty());
    QMessageBox* alert = TestSupport::visibleMessageBox();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "2 exports failed.");
    alert->accept();
}

TEST_F(DocumentExportsTest, MySQLCodeGeneratorAndSQLite2)
{
    const QString dump = folder + "/dump.sql";
    EXPECT_TRUE(waitForDone([&](auto done) { doc->exports()->exportMySQL(dump, {false, true}, {}, done); }));
    EXPECT_TRUE(readAll(dump).contains("\r\n\r\nDROP TABLE IF EXISTS `alpha`;\r\n"));
    // Taking the entry out leaves the list empty for the next export's paths.
    EXPECT_EQ(revealed.takeFirst(), QStringList{dump});

    EXPECT_TRUE(waitForDone([&](auto done) { doc->exports()->exportObjectiveC(folder, {true, true}, done); }));
    // Each table gives a header and an implementation file. The name alpha is capitalised, while
    // "../beta" is altered as it is for CSV.
    EXPECT_EQ(revealed.takeFirst(), (QStringList{folder + "/_.._beta.h", folder + "/_.._beta.m", folder + "/Alpha.h",
                                                 folder + "/Alpha.m"}));

    const QString old = folder + "/old.sqlite2";
    EXPECT_TRUE(waitForDone([&](auto done) { doc->exports()->exportSQLite2(old, done); }));
    EXPECT_TRUE(SQLite2Helper::isSQLite2Database(old));
    EXPECT_EQ(revealed.takeFirst(), QStringList{old});
}

TEST_F(DocumentExportsTest, TheMySQLPanelCarriesItsOptions)
{
    doc->documentWindow()->menuItem("onExportMySQL")->trigger();
    VTFilePanel* panel = doc->exports()->panel();
    ASSERT_TRUE(panel);
    ExportPanelMySQLViewController* accessory = doc->exports()->exportPanelMySQLViewController();
    ASSERT_TRUE(accessory);
    accessory->includeDropStatement()->setChecked(false);
    accessory->includeCreateStatement()->setChecked(false);
    // Row 0 is "../beta", so only alpha is exported, and with both options off only its INSERT
    // lines remain.
    accessory->setCheckedAtRow(0, false);
    panel->setDirectory(folder);
    panel->selectFile(folder + "/d.sql");
    panel->accept();
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return !revealed.isEmpty(); }));
    const QByteArray written = readAll(folder + "/d.sql");
    // This also proves that the file was read, without which the two checks below would pass on an
    // empty result.
    EXPECT_TRUE(written.contains("\r\n\r\nINSERT INTO `alpha` (`a`,`b`) VALUES (1,'x,y');\r\n")) << written.toStdString();
    EXPECT_FALSE(written.contains("CREATE")) << written.toStdString();
    EXPECT_FALSE(written.contains("DROP")) << written.toStdString();
}

// The exports that write the whole database or run the code generator leave the window's
// thread free: the call returns with the progress sheet up, and the export ends later.
TEST_F(DocumentExportsTest, LongExportsRunBehindTheProgressSheet)
{
    struct Case
    {
        const char* label;
        std::function<void(SQLiteDocumentExports::Done)> start;
    };
    const QList<Case> cases{
        {"Exporting SQLite2", [&](auto done) { doc->exports()->exportSQLite2(folder + "/whole.sqlite2", done); }},
        {"Generating Classes", [&](auto done) { doc->exports()->exportObjectiveC(folder, {true, true}, done); }},
        {"Exporting MySQL", [&](auto done) { doc->exports()->exportMySQL(folder + "/d.sql", {true, true}, {}, done); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool ended = false;
        bool succeeded = false;
        c.start([&](bool ok) {
            ended = true;
            succeeded = ok;
        });
        // No events were pumped since the start, so a callback that has already run means the
        // export was done inside the call.
        EXPECT_FALSE(ended) << "the export ran on the window's thread";
        // The QPointer turns null if the sheet is deleted, so the last check of the loop accepts a
        // sheet that is either hidden or gone.
        const QPointer<ProgressWindowController> progress = doc->exports()->progressWindowController();
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->labelString(), QString::fromLatin1(c.label));
        EXPECT_TRUE(progress->isVisible());
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return ended; }));
        EXPECT_TRUE(succeeded);
        EXPECT_FALSE(progress && progress->isVisible());
    }
}

// What MySQL will not do as SQLite does is shown beside the written dump, naming the table.
TEST_F(DocumentExportsTest, TheMySQLDumpTellsWhatMySQLDoesOtherwise)
{
    // 9e999 is beyond the range of a double, so SQLite stores infinity.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("UPDATE alpha SET a = 9e999")));
    const QString dump = folder + "/dump.sql";
    // The export still counts as successful and its file is revealed, although an alert follows.
    EXPECT_TRUE(waitForDone([&](auto done) { doc->exports()->exportMySQL(dump, {false, true}, {}, done); }));
    EXPECT_EQ(revealed.takeFirst(), QStringList{dump});
    EXPECT_TRUE(readAll(dump).contains("VALUES (1.7976931348623157e308,'x,y');"));
    QMessageBox* alert = TestSupport::visibleMessageBox();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "MySQL will not do everything SQLite does with the exported tables.");
    EXPECT_EQ(alert->informativeText(), "“alpha”: MySQL has no infinity; a value of “a” is written as the largest finite "
                                        "number of its sign (1.7976931348623157e308).");
    alert->accept();

    // Without anything to tell, no alert.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("UPDATE alpha SET a = 1")));
    // The earlier alert was accepted, so a box visible after this export could only be a new one.
    EXPECT_TRUE(waitForDone([&](auto done) { doc->exports()->exportMySQL(dump, {false, true}, {}, done); }));
    EXPECT_EQ(revealed.takeFirst(), QStringList{dump});
    EXPECT_FALSE(TestSupport::visibleMessageBox());
}
