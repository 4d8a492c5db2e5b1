/*
 * Drives ExtensionHandler and the question a document asks about the default application, against
 * a throwaway desktop configuration. SetUp redirects the XDG variables into a temporary directory,
 * registers two desktop entries and makes the other viewer the default, so a test starts from "not
 * the default". The tests then either query ExtensionHandler directly or open a document in a
 * shown window and watch for the alert. TearDown puts the environment back and removes the "do not
 * ask" preference, which lives outside that directory.
 */
#include "DocumentTestSupport.h"
#include "ExtensionHandler.h"
#include "VTUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DocumentTestSupport;

namespace {

// Each test gets its own freedesktop configuration: an empty mimeapps.list and desktop
// entries for this application and for another one.
class DefaultApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip returns from SetUp at once, but gtest still runs TearDown; `saved` is empty then,
        // so no variable is touched.
        if (!ExtensionHandler::isAvailable())
            GTEST_SKIP() << "xdg-mime is not installed";
        // The old values have to be taken before the first qputenv below.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        // xdg-mime runs as a child process and inherits these variables. They must be set before
        // the first default is written, or the user's real associations would change.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        // xdg-mime looks at these to pick a desktop's own tools; without them it has less reason
        // to leave the plain configuration files.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        // QFile::open() does not create missing folders, so addDesktopEntry() needs the
        // applications folder to exist.
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        QDir().mkpath(dir.filePath(QStringLiteral("data/applications")));
        addDesktopEntry(ExtensionHandler::desktopFileName());
        addDesktopEntry(QStringLiteral("other-viewer.desktop"));
        // Another application is the default to begin with.
        setDefaultForAllTypes(QStringLiteral("other-viewer.desktop"));
        // A value left from an earlier run would silence the question the tests wait for.
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
    }

    void TearDown() override
    {
        // A variable that was unset is unset again, because setting it to an empty value would not
        // be the same state.
        for (const auto& [name, value, wasSet] : saved) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
    }

    void addDesktopEntry(const QString& name)
    {
        QFile file(dir.filePath(QStringLiteral("data/applications/") + name));
        // A failure here leaves only this helper, but being fatal it also keeps gtest from running
        // the test body.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %F\n"
                   "MimeType=application/vnd.sqlite3;\n");
    }

    static void setDefaultFor(const QString& desktopFile, const QString& type)
    {
        // execute() blocks until xdg-mime has ended, so the association can be queried as soon as
        // this returns.
        QProcess::execute(QStringLiteral("xdg-mime"), {QStringLiteral("default"), desktopFile, type});
    }

    static void setDefaultForAllTypes(const QString& desktopFile)
    {
        QStringList types;
        for (const QString& extension : ExtensionHandler::extensions())
            types << ExtensionHandler::contentTypesForExtension(extension);
        // The extensions share types: application/vnd.sqlite3 is listed by all four, and would
        // otherwise start xdg-mime four times.
        types.removeDuplicates();
        for (const QString& type : types)
            setDefaultFor(desktopFile, type);
    }

    // Opens a document in a shown window of its own; its question comes half a second later.
    std::unique_ptr<SQLiteDocument> openInWindow()
    {
        // The counter gives each call in a test its own file: doc1.db, then doc2.db.
        const QString path = dir.filePath(QStringLiteral("doc%1.db").arg(++documents));
        EXPECT_TRUE(makeDatabase(path, QStringLiteral("delete")));
        auto doc = openDocument(path);
        auto* window = new QMainWindow;
        window->resize(400, 300);
        window->show();
        doc->setWindow(window);
        return doc;
    }

    struct SavedVariable
    {
        // Points at the string literals of the loop in SetUp, which live as long as the program.
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<SavedVariable> saved;
    QTemporaryDir dir;
    int documents = 0;
};

} // namespace

TEST_F(DefaultApplicationTest, EveryExtensionHasTheSQLiteType)
{
    // List equality includes the order, so reordering the extensions fails here too.
    EXPECT_EQ(ExtensionHandler::extensions(),
              (QStringList{QStringLiteral("sqlite"), QStringLiteral("sqlite3"), QStringLiteral("db3"), QStringLiteral("db")}));
    for (const QString& extension : ExtensionHandler::extensions())
        EXPECT_TRUE(ExtensionHandler::contentTypesForExtension(extension).contains(QStringLiteral("application/vnd.sqlite3")))
            << extension.toStdString();
}

TEST_F(DefaultApplicationTest, SetDefaultMakesTheApplicationTheHandlerOfEveryType)
{
    EXPECT_FALSE(ExtensionHandler::isApplicationTheDefaultHandler());
    ExtensionHandler::setDefault();
    EXPECT_TRUE(ExtensionHandler::isApplicationTheDefaultHandler());

    // One type of one extension handled by another application is enough for NO.
    const QString type = ExtensionHandler::contentTypesForExtension(QStringLiteral("sqlite")).constLast();
    // Takes back a single type after setDefault() claimed them all.
    setDefaultFor(QStringLiteral("other-viewer.desktop"), type);
    EXPECT_FALSE(ExtensionHandler::isApplicationTheDefaultHandler());
}

TEST_F(DefaultApplicationTest, TheHandlerIsComparedWithoutCase)
{
    const QString shouted = QStringLiteral("COM.Veltrano.TABULO.desktop");
    // SetUp left the other viewer as the default, so a positive answer can only come from this
    // differently cased name.
    addDesktopEntry(shouted);
    setDefaultForAllTypes(shouted);
    EXPECT_TRUE(ExtensionHandler::isApplicationTheDefaultHandler());
}

TEST_F(DefaultApplicationTest, WithoutXdgMimeNoQuestionIsAsked)
{
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    // With PATH leading to an empty directory, xdg-mime cannot be found. PATH is not among the
    // variables TearDown restores, so the test must put it back itself.
    qputenv("PATH", emptyPath.path().toUtf8());
    EXPECT_FALSE(ExtensionHandler::isAvailable());
    auto doc = openInWindow();
    TestSupport::pumpWhileWatching([] { return visibleAlert() != nullptr; }, 1500);
    // Restored before the last expectation, and no ASSERT stands in between that could return
    // early.
    qputenv("PATH", path);
    EXPECT_EQ(visibleAlert(), nullptr);
    doc->close();
}

TEST_F(DefaultApplicationTest, NoQuestionOnceTheUserSaidNotToAsk)
{
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
    auto doc = openInWindow();
    // 1500 ms is three times the half second after which the question would come.
    EXPECT_FALSE(TestSupport::pumpWhileWatching([] { return visibleAlert() != nullptr; }, 1500));
    doc->close();
}

TEST_F(DefaultApplicationTest, NoQuestionWhenAlreadyTheDefault)
{
    ExtensionHandler::setDefault();
    auto doc = openInWindow();
    EXPECT_FALSE(TestSupport::pumpWhileWatching([] { return visibleAlert() != nullptr; }, 2000));
    doc->close();
}

TEST_F(DefaultApplicationTest, TheAnswersNoNeverAndYes)
{
    {
        auto doc = openInWindow();
        QMessageBox* box = nullptr;
        // The condition also assigns `box`, so it points at the matching alert once the wait
        // succeeds.
        ASSERT_TRUE(pumpUntil([&] { return (box = visibleAlert(QStringLiteral("File Default"))) != nullptr; }));
        EXPECT_EQ(box->informativeText(),
                  QStringLiteral("Tabulo for SQLite is currently not the default Application for handling SQLite "
                                 "files. Would you like us to automatically configure it to be?"));
        QStringList titles;
        for (QAbstractButton* button : box->buttons())
            titles << button->text();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("No - Do not ask again")}));
        pressButton(box, QStringLiteral("No"));
        doc->close();
    }
    {
        // "No" asks again with the next document; "No - Do not ask again" never again.
        auto doc = openInWindow();
        QMessageBox* box = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (box = visibleAlert(QStringLiteral("File Default"))) != nullptr; }));
        pressButton(box, QStringLiteral("No - Do not ask again"));
        EXPECT_TRUE(VTUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("DoNotAskForFileAssociation")));
        doc->close();
    }
    // Neither refusal may have changed an association.
    EXPECT_FALSE(ExtensionHandler::isApplicationTheDefaultHandler());

    // The second answer stored the preference; unless it is removed, the third document would not
    // ask.
    VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
    auto doc = openInWindow();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (box = visibleAlert(QStringLiteral("File Default"))) != nullptr; }));
    pressButton(box, QStringLiteral("Yes"));
    // Polled while events run, so the change need not be complete when the click returns.
    EXPECT_TRUE(pumpUntil([] { return ExtensionHandler::isApplicationTheDefaultHandler(); }));
    doc->close();
}

TEST_F(DefaultApplicationTest, AClosedDocumentStopsWaitingForItsWindow)
{
    const QString path = dir.filePath(QStringLiteral("hidden.db"));
    ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete")));
    auto doc = openDocument(path);
    // No window ever appears: the question waits, then the document closes.
    TestSupport::pumpEvents(1200);
    doc->close();
    QMainWindow window;
    window.show();
    doc->setWindow(&window);
    EXPECT_FALSE(TestSupport::pumpWhileWatching([] { return visibleAlert() != nullptr; }, 600));
    // `window` is declared after `doc` and so destroyed first; the document must not keep a
    // pointer to it.
    doc->setWindow(nullptr);
}
