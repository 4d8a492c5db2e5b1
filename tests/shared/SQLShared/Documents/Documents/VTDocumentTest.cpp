/*
 * Checks the document classes from opening to closing: the controller makes a document through a
 * factory, has it read its file, lists it and deals with its window. A small text document
 * supplies the reading and writing, so results can be compared with a plain file on disk. Most
 * tests share the application's one controller, and the fixture gives it a factory before each
 * test and cleans it afterwards. Message boxes are answered by a timer that is queued before the
 * question is asked.
 */
#include "TestSupport.h"
#include "VTDocument.h"
#include "VTDocumentController.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A document whose contents are the text of its file.
class TextDocument : public VTDocument
{
public:
    // Changing this field does not mark the document as edited; a test has to call
    // updateChangeCount() as well.
    QString text;
    bool readFromURL(const QString& path, const QString&, VTError* error) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // This error must come through the controller unchanged: the test for a missing file
            // looks for its text.
            VTError::assign(error, VTError(QStringLiteral("test"), 1, QStringLiteral("cannot read")));
            return false;
        }
        text = QString::fromUtf8(file.readAll());
        return true;
    }
    // Supplies the bytes for saving, so what save() writes is the current text in UTF-8.
    QByteArray dataOfType(const QString&, VTError*) override { return text.toUtf8(); }
};

QString readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Each test gets a fresh folder with a file containing "first". The controller, in contrast, is
// shared by all tests of the program, so whatever a test leaves in it has to be undone in
// TearDown().
class VTDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.setDocumentFactory([](const QString&) { return new TextDocument; });
        path = dir.filePath(QStringLiteral("notes.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("first");
    }
    void TearDown() override
    {
        for (VTDocument* d : controller.documents()) {
            // close() takes the document off the controller's list but leaves the object alive, so
            // it is deleted separately.
            d->close();
            delete d;
        }
        // A factory may refer to local variables of the test, as the one with the step list does,
        // and must not stay in the shared controller after them.
        controller.setDocumentFactory({});
    }

    // Presses the button titled `title` of the next message box that opens.
    void answerNextAlert(const QString& title)
    {
        // Must be called before the box is opened: the timer fires when the event loop next runs,
        // which is when the box waits for its answer. It looks once and does not try again. The
        // title is captured by value because the caller's string may be gone by then.
        QTimer::singleShot(0, [title] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // Other top-level widgets and hidden boxes are passed over.
                if (!box || !box->isVisible())
                    continue;
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == title)
                        b->click();
            }
        });
    }

    VTDocumentController& controller = VTDocumentController::sharedDocumentController();
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(VTDocumentTest, OpenEditSaveRevertAndClose)
{
    VTError error;
    // The cast holds because the factory set in SetUp() makes nothing but TextDocument. The
    // argument false opens the document without a window.
    auto* doc = static_cast<TextDocument*>(controller.openDocumentWithContentsOfURL(path, false, &error));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->text, QStringLiteral("first"));
    EXPECT_EQ(doc->displayName(), QStringLiteral("notes.txt"));
    // The type does not follow the extension: a .txt file is reported as "SQLite" too.
    EXPECT_EQ(doc->fileType(), QStringLiteral("SQLite"));
    EXPECT_TRUE(controller.documents().contains(doc));

    doc->text = QStringLiteral("second");
    doc->updateChangeCount(VTDocument::ChangeDone);
    EXPECT_TRUE(doc->isDocumentEdited());
    ASSERT_TRUE(doc->save(&error));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(readAll(path), QStringLiteral("second"));

    doc->text = QStringLiteral("unsaved");
    doc->updateChangeCount(VTDocument::ChangeDone);
    // Reads the file again, so the text goes back to "second", the last saved state, and not to
    // "first".
    ASSERT_TRUE(doc->revertToSaved(&error));
    EXPECT_EQ(doc->text, QStringLiteral("second"));
    EXPECT_FALSE(doc->isDocumentEdited());

    const QString other = dir.filePath(QStringLiteral("copy.txt"));
    // Afterwards the document belongs to the new file, and filePath() names the copy.
    ASSERT_TRUE(doc->saveAs(other, &error));
    EXPECT_EQ(doc->filePath(), other);
    EXPECT_EQ(readAll(other), QStringLiteral("second"));

    bool closedSignal = false;
    QObject::connect(doc, &VTDocument::closed, [&] { closedSignal = true; });
    doc->close();
    EXPECT_TRUE(closedSignal);
    EXPECT_FALSE(controller.documents().contains(doc));
    // The closed document is off the list, so TearDown() would no longer find it.
    delete doc;
}

// A closed document is off the list but not gone: whoever still points at it may look at
// it until the controller that made it goes, and then it goes too, closed or not.
TEST_F(VTDocumentTest, DocumentsLiveAsLongAsTheControllerThatMadeThem)
{
    // A controller local to the test can be destroyed at the end of a block, which the shared one
    // cannot.
    struct OwnController : VTDocumentController
    {
    };
    // A QPointer turns null when its object is destroyed, so it can tell whether the document
    // still exists without touching it.
    QPointer<VTDocument> closed;
    QPointer<VTDocument> untitled;
    {
        OwnController own;
        own.setDocumentFactory([](const QString&) { return new TextDocument; });
        VTError error;
        closed = own.openDocumentWithContentsOfURL(path, false, &error);
        ASSERT_FALSE(closed.isNull());
        untitled = own.makeUntitledDocument(false, &error);
        ASSERT_FALSE(untitled.isNull());
        closed->close();
        // Carries out pending deleteLater() calls at once. Had close() scheduled one, the pointer
        // would be null in the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(closed.isNull());
        EXPECT_TRUE(closed->isClosed());
    }
    // Leaving the block destroyed the controller, and with it both documents: the closed one and
    // the one still open.
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(untitled.isNull());
}

TEST_F(VTDocumentTest, UnreadableFileGivesNoDocument)
{
    VTError error;
    // The document made for the attempt must not remain on the list after the failure.
    EXPECT_EQ(controller.openDocumentWithContentsOfURL(dir.filePath(QStringLiteral("missing.txt")), false, &error), nullptr);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("cannot read"));
    EXPECT_TRUE(controller.documents().isEmpty());
}

// A document may leave part of its reading running: its window is made meanwhile and shown
// only once the reading has finished. When it fails then, the open fails as an unreadable
// file does, and the window, never shown, is gone when the open returns.
TEST_F(VTDocumentTest, TheWindowIsMadeWhileTheReadingFinishesAndShownOnlyOnceItHas)
{
    // Kept outside the document, because a document whose opening fails is gone by the time its
    // steps are checked.
    struct Steps
    {
        QStringList done;
        QPointer<QWidget> window;
    };
    // Reads the file in readFromURL; finishReading fails for a file named "fails.txt".
    class FinishingDocument : public TextDocument
    {
    public:
        explicit FinishingDocument(Steps* steps) : m_steps(steps) {}
        bool readFromURL(const QString& path, const QString& type, VTError* error) override
        {
            m_steps->done << QStringLiteral("read");
            return TextDocument::readFromURL(path, type, error);
        }
        void makeWindowControllers() override
        {
            m_steps->done << QStringLiteral("window");
            auto* window = new QWidget;
            // Followed weakly, so the test can see whether the window was destroyed.
            m_steps->window = window;
            setWindow(window);
        }
        bool finishReading(VTError* error) override
        {
            m_steps->done << QStringLiteral("finished");
            // Reading itself succeeds for both files; the failure comes only here, after the
            // window has been made.
            if (!filePath().endsWith(QStringLiteral("fails.txt")))
                return true;
            VTError::assign(error, VTError(QStringLiteral("test"), 2, QStringLiteral("not readable after all")));
            return false;
        }
        void showWindows() override
        {
            m_steps->done << QStringLiteral("shown");
            TextDocument::showWindows();
        }

    private:
        Steps* m_steps;
    };
    Steps steps;
    controller.setDocumentFactory([&steps](const QString&) { return new FinishingDocument(&steps); });
    const QString fails = dir.filePath(QStringLiteral("fails.txt"));
    // A copy with the same contents, so the name alone makes the difference.
    QFile::copy(path, fails);
    // The recent list belongs to the shared controller; emptied here, it can only hold what this
    // test opens.
    controller.clearRecentDocuments();

    VTError error;
    VTDocument* opened = controller.openDocumentWithContentsOfURL(path, true, &error);
    ASSERT_NE(opened, nullptr);
    // The window is made before the reading finishes and shown after it.
    EXPECT_EQ(steps.done, (QStringList{"read", "window", "finished", "shown"}));
    ASSERT_FALSE(steps.window.isNull());
    EXPECT_TRUE(steps.window->isVisible());
    EXPECT_TRUE(controller.recentDocumentURLs().contains(QFileInfo(path).absoluteFilePath()));

    // Empties the list in place. The first document is still open and keeps its pointer to this
    // same object.
    steps = {};
    // The steps end at "finished": the window was made but not shown, and the failed file joins
    // neither the documents nor the recent files.
    EXPECT_EQ(controller.openDocumentWithContentsOfURL(fails, true, &error), nullptr);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("not readable after all"));
    EXPECT_EQ(steps.done, (QStringList{"read", "window", "finished"}));
    EXPECT_TRUE(steps.window.isNull()) << "the window that was never shown is gone";
    EXPECT_EQ(controller.documents(), QList<VTDocument*>{opened});
    EXPECT_FALSE(controller.recentDocumentURLs().contains(QFileInfo(fails).absoluteFilePath()));

    // Opened without a window, the reading finishes at once.
    steps = {};
    // The second argument is false, so the steps for making and showing a window are missing,
    // while finishReading() still runs and its failure still makes the open fail.
    VTDocument* hidden = controller.openDocumentWithContentsOfURL(fails, false, &error);
    EXPECT_EQ(hidden, nullptr);
    EXPECT_EQ(steps.done, (QStringList{"read", "finished"}));
}

TEST_F(VTDocumentTest, UntitledDocumentsAreNumbered)
{
    VTError error;
    VTDocument* first = controller.makeUntitledDocument(false, &error);
    VTDocument* second = controller.makeUntitledDocument(false, &error);
    EXPECT_TRUE(first->displayName().startsWith(QStringLiteral("Untitled")));
    EXPECT_NE(first->displayName(), second->displayName());
    // An untitled document has no file to write to, so saving fails.
    EXPECT_FALSE(second->save(&error));
}

TEST_F(VTDocumentTest, CloseQuestionOnlyForUnsavedChanges)
{
    VTError error;
    auto* doc = static_cast<TextDocument*>(controller.openDocumentWithContentsOfURL(path, false, &error));
    auto* window = new QWidget;
    // Given by hand, since the document was opened without a window.
    doc->setWindow(window);
    doc->showWindows();

    // An optional tells "not answered yet" from "answered no".
    std::optional<bool> answer;
    // Nothing has been edited, so the answer must arrive during the call; no event loop runs
    // before it is checked.
    doc->canClose([&](bool may) { answer = may; });
    EXPECT_EQ(answer, true) << "an unedited document closes without a question";

    doc->text = QStringLiteral("changed");
    doc->updateChangeCount(VTDocument::ChangeDone);
    struct Case
    {
        const char* button;
        bool mayClose;
        const char* fileAfter;
    };
    // The order matters, as all three work on the same document and file. Cancel and Don’t Save
    // must leave "first" on disk and the change still unsaved, so that the next round asks again.
    // Save writes "changed" and therefore comes last. The apostrophe is the curly one, because the
    // button text has to match exactly.
    const Case cases[] = {{"Cancel", false, "first"}, {"Don’t Save", true, "first"}, {"Save", true, "changed"}};
    for (const Case& c : cases) {
        answer.reset();
        // Queued before the question, so that the click is already waiting when the box appears.
        answerNextAlert(QString::fromUtf8(c.button));
        doc->canClose([&](bool may) { answer = may; });
        // The answer may come only after events have been handled, so the loop is run until the
        // callback has been called.
        TestSupport::pumpUntil([&] { return answer.has_value(); });
        ASSERT_TRUE(answer.has_value()) << c.button;
        EXPECT_EQ(*answer, c.mayClose) << c.button;
        EXPECT_EQ(readAll(path), QString::fromUtf8(c.fileAfter)) << c.button;
    }
}
