// Opening an Access file in its window: the converter sheet converts it, the document
// works on the converted database; Cancel, a closing document and a failed conversion end
// the opening cleanly, whenever they come.

#include "DocumentWindowFixture.h"
#include "MDBConverterWindowController.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteWorkingFolder.h"
#include "TestSupport.h"
#include "VTDispatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Gives the whole file as bytes for comparing before and after, or an empty array if it cannot be
// opened.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The second star also catches companions such as a journal, whose names go on after ".sqlite".
QStringList workingFiles()
{
    return QDir(SQLiteWorkingFolder::path()).entryList({QStringLiteral("*.sqlite*")}, QDir::Files);
}

using TestSupport::visibleMessageBox;

// Holds what one opening reports: whether the document closed, which failures it announced and,
// through the base fixture's counter, how often a schema loaded. Tests that open several documents
// must reset these themselves between rounds.
class MDBConverterTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        // Taken before any document exists, so files already in the working folder are not blamed
        // on the test.
        filesBefore = workingFiles();
    }

    // A document for `path` whose window is up and whose converter sheet is shown.
    void openUntilTheSheetShows(const QString& path)
    {
        doc = new SQLiteDocument;
        doc->setFilePath(path);
        // The signals are connected before the window is made and shown, so an early load, close
        // or failure is not missed.
        QObject::connect(doc, &SQLiteDocument::schemaLoaded, [this] { ++loads; });
        QObject::connect(doc, &VTDocument::closed, [this] { closed = true; });
        QObject::connect(doc, &SQLiteDocument::openingFailed, [this](const QString& m) { failures << m; });
        doc->makeWindowControllers();
        doc->showWindows();
        // Waiting also stops if the document has loaded or closed, since a fast conversion may be
        // over before the sheet is seen. Callers must therefore check for the sheet themselves.
        ASSERT_TRUE(TestSupport::pumpUntil([this] {
            return (doc->mdbConverterWindowController() && doc->mdbConverterWindowController()->isVisible()) || loads > 0
                || closed;
        }));
    }

    // Waits until the work of the conversion has ended and left nothing behind.
    void expectNoConvertedFileLeft()
    {
        // The first wait lets events run while the files disappear. The folder can also match the
        // baseline before a running job has written anything, so the pool is then drained and the
        // folder compared once more.
        EXPECT_TRUE(TestSupport::pumpUntil([this] { return workingFiles() == filesBefore; }))
            << workingFiles().join(' ').toStdString();
        VTDispatch::pool().waitForDone();
        EXPECT_EQ(workingFiles(), filesBefore);
    }

    QTemporaryDir dir;
    QStringList filesBefore;
    bool closed = false;
    QStringList failures;
};

} // namespace

TEST(MDBConverterWindowControllerTest, OnlyAccessFilesAreOffered)
{
    QTemporaryDir dir;
    QString nwind;
    QString chinook;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    EXPECT_TRUE(MDBConverterWindowController::isFileMDB(nwind));
    EXPECT_FALSE(MDBConverterWindowController::isFileMDB(chinook));
    // An empty path is answered with false, like a file of another kind.
    EXPECT_FALSE(MDBConverterWindowController::isFileMDB(QString()));
}

TEST_F(MDBConverterTest, AnAccessFileOpensAsItsConvertedDatabase)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    // Kept to compare with the file after the refused close and again at the end, as the
    // conversion must not touch its source.
    const QByteArray before = contents(nwind);
    openInWindow(nwind);

    EXPECT_TRUE(doc->isMDB());
    // The document goes on showing the user's Access file as its path and name, while its queries
    // run on the converted file.
    EXPECT_EQ(doc->filePath(), nwind);
    EXPECT_EQ(doc->displayName(), QStringLiteral("nwind.mdb"));
    EXPECT_TRUE(doc->isDocumentEdited()) << "the conversion is in no file of the user's yet";
    EXPECT_EQ(doc->mdbConverterWindowController(), nullptr) << "the sheet went with its conversion";
    const QString converted = doc->tempDatabasePath();
    EXPECT_EQ(QFileInfo(converted).absolutePath(), SQLiteWorkingFolder::path());
    ASSERT_NE(doc->database(), nullptr);
    EXPECT_EQ(doc->database()->databasePath(), converted) << "the converted file is the working database";

    QStringList names;
    for (const auto& table : doc->tables())
        names << table->name();
    // Sorted because the order in which the document lists its tables is not what is tested here.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Categories"), QStringLiteral("Customers"),
                                  QStringLiteral("Employees"), QStringLiteral("Order Details"),
                                  QStringLiteral("Orders"), QStringLiteral("Products"), QStringLiteral("Shippers"),
                                  QStringLiteral("Suppliers")}));
    auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT count(*) FROM Customers"));
    ASSERT_TRUE(cursor && cursor->next());
    EXPECT_EQ(cursor->value(0).toLongLong(), 91);
    // Released before the reload and the close that follow, so no open query holds on to the
    // database.
    cursor.reset();

    // Reloading has no SQLite file to read again; the converted database stays.
    doc->reloadDatabase();
    EXPECT_FALSE(doc->isReloading());
    EXPECT_EQ(doc->tempDatabasePath(), converted);

    // Closing the window asks before the conversion is dropped; nothing is written.
    doc->documentWindow()->close();
    QMessageBox* question = nullptr;
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return (question = visibleMessageBox()) != nullptr; }));
    EXPECT_TRUE(question->text().contains(QStringLiteral("Do you want to save the changes"))) << question->text().toStdString();
    // Rejecting the question keeps the document open, and the Access file must still have its old
    // bytes.
    question->reject();
    EXPECT_FALSE(doc->isClosed());
    EXPECT_EQ(contents(nwind), before);

    // Closing the document itself, unlike the rejected window close, goes through and removes the
    // converted file.
    doc->close();
    EXPECT_FALSE(QFileInfo::exists(converted)) << "closing leaves no file of the document";
    EXPECT_EQ(contents(nwind), before) << "the Access file is only read";
}

// The conversion of nwind.mdb takes a tenth of a second at least: the sheet is
// cancelled as soon as it shows, with the conversion under way.
TEST_F(MDBConverterTest, CancelWhileConvertingClosesQuietly)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    // Escape and the button must lead to the same quiet end, so both go through the same checks.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        closed = false;
        // Both records are cleared for the second round. A closed flag left at true would end the
        // waits at once.
        failures.clear();
        openUntilTheSheetShows(nwind);
        MDBConverterWindowController* sheet = doc->mdbConverterWindowController();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->isConverting());
        EXPECT_TRUE(sheet->label()->text().contains(QStringLiteral("nwind.mdb")));
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->cancelButton()->click();
        EXPECT_TRUE(TestSupport::pumpUntil([this] { return closed; }));
        expectNoConvertedFileLeft();
        EXPECT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
        EXPECT_EQ(visibleMessageBox(), nullptr) << "a cancelled conversion shows nothing";
        // The document never got a database or a schema: cancelling ends the opening before either
        // exists.
        EXPECT_EQ(doc->database(), nullptr);
        EXPECT_EQ(loads, 0);
        delete doc;
        doc = nullptr;
    }
}

TEST_F(MDBConverterTest, CancelWhileConvertingNeverLeavesAFileOrAWindow)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    // The delays spread the click over the conversion, from its start to about its end. Which side
    // wins may differ from run to run, so both outcomes are accepted and checked.
    for (const int delayMs : {0, 2, 10, 30, 60, 100}) {
        SCOPED_TRACE(delayMs);
        closed = false;
        // A conversion that won the round before has raised this count, and the wait for the sheet
        // would then return at once.
        loads = 0;
        openUntilTheSheetShows(nwind);
        TestSupport::pumpEvents(delayMs);
        MDBConverterWindowController* sheet = doc->mdbConverterWindowController();
        // The sheet goes away with its conversion, so the pointer may be null by now. It is
        // fetched again after the delay for that reason.
        const bool cancelled = sheet && sheet->isVisible();
        if (cancelled) {
            sheet->cancelButton()->click();
            EXPECT_TRUE(TestSupport::pumpUntil([this] { return closed; }));
            expectNoConvertedFileLeft();
        } else {
            // Too late: the conversion won and the document opened.
            EXPECT_TRUE(TestSupport::pumpUntil([this] { return loads > 0; }));
            EXPECT_TRUE(doc->isMDB());
            // An opened document owns a converted file. Closing it removes that file, so the check
            // after the loop holds for this outcome as well.
            doc->close();
        }
        EXPECT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
        delete doc;
        doc = nullptr;
    }
    expectNoConvertedFileLeft();
}

TEST_F(MDBConverterTest, ADocumentClosedDuringTheConversionLeavesNothing)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    // The second round deletes the document without closing it first, so the destructor alone has
    // to cope with a conversion under way.
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "closed, then deleted" : "deleted");
        closed = false;
        openUntilTheSheetShows(nwind);
        ASSERT_NE(doc->mdbConverterWindowController(), nullptr);
        // Makes sure the round tests what it means to: with the conversion already over, nothing
        // would be left to interrupt.
        EXPECT_TRUE(doc->mdbConverterWindowController()->isConverting());
        if (closeFirst)
            doc->close();
        delete doc;
        doc = nullptr;
        // The conversion ends for a sheet that is gone.
        expectNoConvertedFileLeft();
    }
}

TEST_F(MDBConverterTest, AFailedConversionShowsItsErrorBeforeTheDocumentCloses)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    // Its catalogue reads, its tables do not.
    const QString truncated = dir.filePath(QStringLiteral("truncated.mdb"));
    ASSERT_TRUE(QFile::copy(nwind, truncated));
    // Cuts the copy down to its first 65536 bytes and leaves nwind.mdb itself whole.
    ASSERT_TRUE(QFile::resize(truncated, 65536));
    openUntilTheSheetShows(truncated);
    ASSERT_TRUE(TestSupport::pumpUntil([] { return visibleMessageBox() != nullptr; }));
    QMessageBox* alert = visibleMessageBox();
    EXPECT_TRUE(alert->text().contains(QStringLiteral("could not be read"))) << alert->text().toStdString();
    EXPECT_FALSE(closed) << "the error shows while the document is still open";
    // The failure is announced exactly once, with the same text the user sees.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first(), alert->text());
    // The document closes only after the alert has been answered.
    alert->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(TestSupport::pumpUntil([this] { return closed; }));
    EXPECT_EQ(loads, 0);
    expectNoConvertedFileLeft();
}
