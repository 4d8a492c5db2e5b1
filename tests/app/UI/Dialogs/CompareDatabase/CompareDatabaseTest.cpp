// The compare sheet over a real document: another file's schema beside the open
// database's, differences marked red and green, the other file only ever read.

#include "CompareDatabaseWindowController.h"
#include "DialogWatcher.h"
#include "DocumentWindowFixture.h"
#include "MenuPaths.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteSchemaComparison.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTTextView.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as empty, just like a file with no bytes. The tests compare
// these bytes before and after a compare, which tells something only because the files they start
// from have content.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using TestSupport::visibleMessageBox;

// The characters of `view` under backgrounds of `color`, in order.
QString marked(const VTTextView* view, const QColor& color)
{
    // Runs are joined with no separator between them. Overlapping marks would repeat characters
    // and gaps would drop some, so comparing the result with string() checks that the marks cover
    // the whole text once.
    QString text;
    const QString all = view->string();
    for (const VTTextView::TemporaryBackground& mark : view->temporaryBackgrounds())
        if (mark.color == color)
            text += all.mid(mark.range.location, mark.range.length);
    return text;
}

// Each test gets its own directory holding a fresh copy of the sample database, already opened in
// a document window. copyWith() prepares the other file, and compareWith() opens the sheet on it
// and waits until its marks can be checked.
class CompareDatabaseTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the sample file is copied into `dir` and its path
        // kept in `source`, which must be filled before the window can open it.
        DocumentWindowFixture::SetUp();
        COPY_TEST_DATA(source, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        openInWindow(source);
    }

    // A copy of the open database with `script` run on it.
    QString copyWith(const QString& name, const QString& script = QString())
    {
        // QFile::copy() refuses to overwrite, so a test may use each name only once. The copy is
        // taken from the file at `source`, not from the working copy that the document reads.
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(source, path));
        // QFile::copy() carries the permissions over, so a write-protected sample would give a
        // copy on which the script could not run.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // With no script the copy stays byte for byte equal to `source`, which is what the tests
        // expecting no marks rely on.
        if (!script.isEmpty()) {
            EXPECT_TRUE(SQLiteTestFiles::runScript(path, script));
        }
        return path;
    }

    // Compares with `path` and waits for the marked sheet.
    CompareDatabaseWindowController* compareWith(const QString& path)
    {
        // The controller is there as soon as this call returns, but the comparison finishes later,
        // from the event loop. ASSERT macros can't be used in a function that returns a value, so
        // a missing sheet gives nullptr and callers must assert on the result.
        doc->compareDatabase(path);
        CompareDatabaseWindowController* sheet = doc->compareDatabaseWindowController();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return nullptr;
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isCompared(); }));
        // Highlighting passes may follow; marks must stay what they are.
        TestSupport::pumpEvents(50);
        return sheet;
    }

    // Holds the opened database and every file the tests create, and removes them all when the
    // fixture is destroyed.
    QTemporaryDir dir;
    QString source;
};

} // namespace

TEST_F(CompareDatabaseTest, ADatabaseAgainstItsCopyHasNoMarks)
{
    const QString copy = copyWith(QStringLiteral("copy.sqlite"));
    const QByteArray before = contents(copy);
    CompareDatabaseWindowController* sheet = compareWith(copy);
    ASSERT_NE(sheet, nullptr);
    // Equal texts come out of the comparison as one single run.
    EXPECT_EQ(sheet->diffArray().size(), 1);
    // Without this check two empty editors would pass the equality tests below.
    EXPECT_FALSE(sheet->leftTextView()->string().isEmpty());
    EXPECT_TRUE(sheet->leftTextView()->string().contains(QStringLiteral("CREATE TABLE [Album]")));
    EXPECT_EQ(sheet->leftTextView()->string(), sheet->rightTextView()->string());
    EXPECT_EQ(sheet->mergedTextView()->string(), sheet->leftTextView()->string());
    for (VTTextView* view : {sheet->leftTextView(), sheet->rightTextView(), sheet->mergedTextView()}) {
        EXPECT_TRUE(view->temporaryBackgrounds().isEmpty());
        EXPECT_TRUE(view->isReadOnly());
    }

    // The other file is opened read-only, and closed after OK.
    const std::shared_ptr<SQLiteConnection> target = sheet->targetDatabase();
    ASSERT_NE(target, nullptr);
    // The update has to fail while the connection is open. The isOpen() check after it rules out
    // that it failed merely because there was no connection.
    EXPECT_FALSE(target->executeUpdate(QStringLiteral("CREATE TABLE intruder(a)")));
    EXPECT_TRUE(target->isOpen());
    const std::shared_ptr<SQLiteConnection> sourceRead = sheet->sourceDatabase();
    ASSERT_NE(sourceRead, nullptr);
    EXPECT_EQ(sourceRead->databasePath(), doc->tempDatabasePath()) << "the working copy, on a connection of its own";
    sheet->okButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(target->isOpen());
    EXPECT_FALSE(sourceRead->isOpen());
    // The bytes are read again only after both connections have closed, so anything written on
    // closing would show up too.
    EXPECT_EQ(contents(copy), before);
    EXPECT_TRUE(doc->database()->isOpen()) << "the document's own connection stays";
}

TEST_F(CompareDatabaseTest, TablesOfOneSideAreMarkedOnThatSide)
{
    // The script drops one table and adds another, so each side has exactly one table that the
    // other lacks and both colours appear in a single compare.
    const QString other = copyWith(QStringLiteral("other.sqlite"),
                                   QStringLiteral("DROP TABLE PlaylistTrack; CREATE TABLE \"Zebra Notes\"(note TEXT);"));
    CompareDatabaseWindowController* sheet = compareWith(other);
    ASSERT_NE(sheet, nullptr);
    const QColor red = CompareDatabaseWindowController::deletionColor();
    const QColor green = CompareDatabaseWindowController::insertionColor();
    // marked() matches colours exactly, alpha included, so these two values are pinned before the
    // checks that depend on them.
    EXPECT_EQ(red, QColor::fromRgbF(1, 0, 0, 0.5));
    EXPECT_EQ(green, QColor::fromRgbF(0, 1, 0, 0.5));

    // Only in the chosen file: green on the right and in the merged text.
    EXPECT_TRUE(marked(sheet->rightTextView(), green).contains(QStringLiteral("Zebra Notes")));
    EXPECT_TRUE(marked(sheet->mergedTextView(), green).contains(QStringLiteral("Zebra Notes")));
    EXPECT_TRUE(marked(sheet->mergedTextView(), green).contains(QStringLiteral("note TEXT")));
    EXPECT_TRUE(sheet->mergedTextView()->string().contains(QStringLiteral("CREATE TABLE \"Zebra Notes\"(note TEXT)")));
    // Only in the open database: red on the left and in the merged text.
    EXPECT_TRUE(marked(sheet->leftTextView(), red).contains(QStringLiteral("PlaylistTrack")));
    EXPECT_TRUE(marked(sheet->mergedTextView(), red).contains(QStringLiteral("PlaylistTrack")));
    EXPECT_TRUE(sheet->mergedTextView()->string().contains(QStringLiteral("CREATE TABLE [PlaylistTrack]")));
    // Each side carries only its own colour.
    EXPECT_TRUE(marked(sheet->leftTextView(), green).isEmpty());
    EXPECT_TRUE(marked(sheet->rightTextView(), red).isEmpty());
    // Everything marked is all that differs.
    EXPECT_EQ(SQLiteSchemaComparison::sourceText(sheet->diffArray()), sheet->leftTextView()->string());
    EXPECT_EQ(SQLiteSchemaComparison::targetText(sheet->diffArray()), sheet->rightTextView()->string());

    // Marking again replaces the marks, never adds to them.
    const auto leftMarks = sheet->leftTextView()->temporaryBackgrounds().size();
    const auto mergedMarks = sheet->mergedTextView()->temporaryBackgrounds().size();
    sheet->highlightSides();
    sheet->highlightMerged();
    sheet->leftTextView()->highlight();
    sheet->rightTextView()->highlight();
    sheet->mergedTextView()->highlight();
    TestSupport::pumpEvents(50);
    EXPECT_EQ(sheet->leftTextView()->temporaryBackgrounds().size(), leftMarks);
    EXPECT_EQ(sheet->mergedTextView()->temporaryBackgrounds().size(), mergedMarks);
    sheet->okButton()->click();

    // A second compare starts from clean editors: its own marks only.
    const QString copy = copyWith(QStringLiteral("copy.sqlite"));
    CompareDatabaseWindowController* second = compareWith(copy);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, sheet);
    for (VTTextView* view : {second->leftTextView(), second->rightTextView(), second->mergedTextView()})
        EXPECT_TRUE(view->temporaryBackgrounds().isEmpty());
    second->okButton()->click();
}

TEST_F(CompareDatabaseTest, AnEmptyTargetMarksTheWholeLeftRed)
{
    const QString empty = dir.filePath(QStringLiteral("empty.sqlite"));
    // SQLite writes a database file only when something is stored in it. Creating and dropping a
    // table therefore leaves a real database on disk whose schema is empty.
    ASSERT_TRUE(SQLiteTestFiles::runScript(empty, QStringLiteral("CREATE TABLE x(a); DROP TABLE x;")));
    CompareDatabaseWindowController* sheet = compareWith(empty);
    ASSERT_NE(sheet, nullptr);
    const QColor red = CompareDatabaseWindowController::deletionColor();
    EXPECT_TRUE(sheet->rightTextView()->string().isEmpty());
    EXPECT_FALSE(sheet->leftTextView()->string().isEmpty());
    // Equality, not contains(): every character of the left text must be marked, and marked once.
    // As the right side is empty, the merged text is the left text and is red throughout as well.
    EXPECT_EQ(marked(sheet->leftTextView(), red), sheet->leftTextView()->string());
    EXPECT_EQ(marked(sheet->mergedTextView(), red), sheet->mergedTextView()->string());
    EXPECT_EQ(sheet->mergedTextView()->string(), sheet->leftTextView()->string());
    sheet->okButton()->click();
}

TEST_F(CompareDatabaseTest, AFileThatIsNoDatabaseAlertsInsteadOfComparing)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, and so flushes it, before its bytes are read for the
        // later comparison.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 15 bytes repeated 100 times make 1500, well beyond the 100-byte header of an SQLite
        // file, so the file is turned down for its content and not for being too short.
        file.write(QByteArray("id,name\n1,Anna\n").repeated(100));
    }
    const QByteArray before = contents(text);
    struct Case
    {
        const char* name;
        QString path;
    };
    // Three ways for a path not to be a database: a file with other content, a path where nothing
    // exists, and a directory.
    const Case cases[] = {
        {"text file", text},
        {"missing file", dir.filePath(QStringLiteral("missing.sqlite"))},
        {"folder", dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->compareDatabase(c.path);
        // Checked before any events run: the refusal is already known when the call returns, while
        // the alert is waited for.
        EXPECT_EQ(doc->compareDatabaseWindowController(), nullptr) << "no sheet";
        ASSERT_TRUE(TestSupport::pumpUntil([] { return visibleMessageBox() != nullptr; }));
        QMessageBox* alert = visibleMessageBox();
        // The alert names the last part of the path only. That works for the folder too, because
        // its path has no trailing slash.
        EXPECT_EQ(alert->text(), QStringLiteral("“%1” cannot be compared.").arg(QFileInfo(c.path).fileName()));
        EXPECT_FALSE(alert->informativeText().isEmpty());
        alert->buttons().first()->click();
        // The alert must be gone before the next case starts, or that case would find this one and
        // check the wrong file name.
        ASSERT_TRUE(TestSupport::pumpUntil([] { return visibleMessageBox() == nullptr; }));
    }
    EXPECT_EQ(contents(text), before);
    // SQLite creates a missing file when it opens one for writing by default, so this shows that
    // the path was not opened that way.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.sqlite")))) << "nothing is created";
}

TEST_F(CompareDatabaseTest, TheCommandAsksForAFileAndCancelOpensNothing)
{
    ASSERT_NE(doc->documentWindow()->compareDatabaseMenuItem(), nullptr);
    EXPECT_EQ(doc->documentWindow()->compareDatabaseMenuItem()->text(), QStringLiteral("Compare Database…"));
    // Looks through all widgets for a file dialog that is visible, so one that was dismissed but
    // not yet deleted is not taken for a new one. The cast on the last return is needed because a
    // lambda's returns must all have the same type.
    const auto findPanel = [] {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* panel = qobject_cast<QFileDialog*>(widget);
            if (panel && panel->isVisible())
                return panel;
        }
        return static_cast<QFileDialog*>(nullptr);
    };

    doc->documentWindow()->compareDatabaseMenuItem()->trigger();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return findPanel() != nullptr; }));
    EXPECT_EQ(findPanel()->windowTitle(), QStringLiteral("Choose an SQLite Database to compare with."));
    findPanel()->reject();
    // Gives a sheet that might open late the time to do so before its absence is checked.
    TestSupport::pumpEvents(50);
    EXPECT_EQ(doc->compareDatabaseWindowController(), nullptr);

    const QString copy = copyWith(QStringLiteral("chosen.sqlite"));
    doc->documentWindow()->compareDatabaseMenuItem()->trigger();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return findPanel() != nullptr; }));
    QFileDialog* panel = findPanel();
    panel->selectFile(copy);
    // QFileDialog::accept() is protected but public in QDialog. The call through the base class is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return doc->compareDatabaseWindowController() != nullptr; }));
    CompareDatabaseWindowController* sheet = doc->compareDatabaseWindowController();
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isCompared(); }));
    EXPECT_EQ(sheet->targetDatabase()->databasePath(), copy);
    sheet->okButton()->click();
}

TEST_F(CompareDatabaseTest, TheOpenDatabaseIsReadWhileItsConnectionIsBusy)
{
    const QString other = copyWith(QStringLiteral("other.sqlite"), QStringLiteral("CREATE TABLE extra(a);"));
    // A statement of the query tab or a row count holds the document's connection.
    ASSERT_TRUE(doc->database()->tryClaimExecution());
    CompareDatabaseWindowController* sheet = compareWith(other);
    // Released before the assertion on the sheet, since a failing ASSERT leaves the test at once
    // and would keep the claim.
    doc->database()->setIsExecutingStatement(false);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->comparisonError().isSet());
    EXPECT_TRUE(sheet->leftTextView()->string().contains(QStringLiteral("CREATE TABLE [Album]")));
    const QString added = marked(sheet->rightTextView(), CompareDatabaseWindowController::insertionColor());
    // Where the run begins is the difference routine's choice among equal texts ("CREATE "
    // starts the next statement too); its length is the added statement's.
    EXPECT_TRUE(added.contains(QStringLiteral("TABLE extra(a);"))) << added.toStdString();
    // The added statement has 22 characters and two line breaks, 24 in all. A run that starts
    // after the first "CREATE " ends with the "CREATE " of the next statement instead, so its
    // length is still 24.
    EXPECT_EQ(added.size(), QStringLiteral("CREATE TABLE extra(a);\n\n").size());
    sheet->okButton()->click();
}

TEST_F(CompareDatabaseTest, FromTheMenuBarTheSheetShowsExactlyTheChangesOfACopy)
{
    // One column, one index, one trigger and one view more than the open database.
    const QString other = copyWith(
        QStringLiteral("changed.sqlite"),
        QStringLiteral("ALTER TABLE Artist ADD COLUMN Country TEXT;"
                       "CREATE INDEX IFK_TrackNameLookup ON Track (Name);"
                       "CREATE TRIGGER GenreStamp AFTER INSERT ON Genre BEGIN SELECT 1; END;"
                       "CREATE VIEW LongTracks AS SELECT Name FROM Track WHERE Milliseconds > 600000;"));
    QMenuBar* bar = doc->documentWindow()->menuBar();
    QAction* item = TestSupport::menuBarAction(bar, {QStringLiteral("File"), QStringLiteral("Compare Database…")});
    ASSERT_NE(item, nullptr);
    // The menu is never really opened here, so its signal is sent by hand to let anything that
    // updates the items on opening run before isEnabled() is read.
    emit TestSupport::menuBarAction(bar, {QStringLiteral("File")})->menu()->aboutToShow();
    EXPECT_TRUE(item->isEnabled());

    // The watcher has to exist before the command is triggered, so that it is there to answer the
    // file panel when it appears.
    TestSupport::DialogWatcher panels(TestSupport::DialogWatcher::chooseFile(other));
    item->trigger();
    CompareDatabaseWindowController* sheet = nullptr;
    // `sheet` stays null until the panel has been answered. On a timeout the dialogs seen so far
    // are printed, which tells a panel that never came from a compare that never finished.
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        sheet = doc->compareDatabaseWindowController();
        return sheet && sheet->isCompared();
    })) << panels.seen().join(QLatin1Char(',')).toStdString();
    TestSupport::pumpEvents(50);
    EXPECT_EQ(sheet->targetDatabase()->databasePath(), other);

    const QString left = sheet->leftTextView()->string();
    const QString right = sheet->rightTextView()->string();
    const QColor red = CompareDatabaseWindowController::deletionColor();
    const QColor green = CompareDatabaseWindowController::insertionColor();
    // Nothing is only in the open database; what is only in the copy is exactly its four
    // additions, marked on the right and in the merged text.
    qsizetype inserted = 0;
    // With no deleted run, the right text is the left text plus the insertions, so the inserted
    // characters must add up to the difference in length.
    for (const VTTextDiff::Run& run : sheet->diffArray()) {
        EXPECT_NE(run.operation, VTTextDiff::Operation::Delete) << run.text.toStdString();
        if (run.operation == VTTextDiff::Operation::Insert)
            inserted += run.text.size();
    }
    EXPECT_EQ(inserted, right.size() - left.size());
    EXPECT_TRUE(marked(sheet->leftTextView(), red).isEmpty());
    EXPECT_TRUE(marked(sheet->mergedTextView(), red).isEmpty());
    const QString addedRight = marked(sheet->rightTextView(), green);
    const QString addedMerged = marked(sheet->mergedTextView(), green);
    EXPECT_EQ(addedRight.size(), inserted);
    EXPECT_EQ(addedMerged, addedRight);
    // Nothing was deleted, so the merged text has no left-only parts and equals the right text.
    EXPECT_EQ(sheet->mergedTextView()->string(), right);
    for (const QString& name : {QStringLiteral("Country TEXT"), QStringLiteral("IFK_TrackNameLookup"),
                                QStringLiteral("GenreStamp"), QStringLiteral("LongTracks")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(left.contains(name));
        // Exactly one occurrence on the right and none on the left ties each name to its own
        // addition.
        EXPECT_EQ(right.count(name), 1);
        EXPECT_TRUE(addedRight.contains(name)) << addedRight.toStdString();
    }
    sheet->okButton()->click();
}
