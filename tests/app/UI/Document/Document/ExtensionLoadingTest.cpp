/*
 * Tests loading a run-time SQLite extension through a document, and closing a connection while a
 * statement runs on it. The fixture opens a new database in a temporary folder, ties the document
 * to a shown window and counts the schema loads that come after; its helper starts a load, waits
 * for the closing alert, copies the texts and dismisses it. Two tests set the connection's busy
 * flag by hand, so that a load has to wait without a real statement. The last test needs no
 * document: a worker thread runs a long query on a bare connection while the main thread closes
 * it.
 */
#include "DocumentTestSupport.h"
#include "VTUserDefaults.h"

#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace DocumentTestSupport;

namespace {

// A run-time extension that adds tabulo_answer() (always 42), built here from C.
QString buildTestExtension(const QTemporaryDir& dir)
{
    const QString source = dir.filePath(QStringLiteral("answer.c"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The entry point has the name SQLite tries first when the caller gives none, so the library's
    // file name plays no part in finding it.
    file.write(R"(#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
static void answer(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    (void)argc;
    (void)argv;
    sqlite3_result_int(context, 42);
}
int sqlite3_extension_init(sqlite3* db, char** message, const sqlite3_api_routines* api)
{
    (void)message;
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_function(db, "tabulo_answer", 0, SQLITE_UTF8, 0, answer, 0, 0);
}
)");
    // Closed before the compiler starts, so that the buffered text is on disk.
    file.close();
    const QString compiler = QStandardPaths::findExecutable(QStringLiteral("cc"));
    if (compiler.isEmpty())
        return {};
    const QString library = dir.filePath(QStringLiteral("answer.so"));
    QProcess cc;
    cc.start(compiler, {QStringLiteral("-shared"), QStringLiteral("-fPIC"), source, QStringLiteral("-o"), library});
    // A failed compile, for instance for want of sqlite3ext.h, gives the same empty path as a
    // missing compiler, and the caller skips its test.
    if (!cc.waitForFinished(60000) || cc.exitCode() != 0)
        return {};
    return library;
}

class ExtensionLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default-application question would stand in the way of the alerts under test.
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
        const QString path = dir.filePath(QStringLiteral("ext.db"));
        ASSERT_TRUE(makeDatabase(path, QStringLiteral("delete")));
        doc = openDocument(path);
        ASSERT_NE(doc->database(), nullptr);
        window.resize(400, 300);
        window.show();
        doc->setWindow(&window);
        // Counted from here on: the load that ends the opening is not one of them.
        ASSERT_TRUE(pumpUntil([this] { return !doc->tables().isEmpty(); }));
        QObject::connect(doc.get(), &SQLiteDocument::schemaLoaded, [this] { ++reloads; });
    }

    void TearDown() override
    {
        // A test may end with its alert still up, as the one on waiting does; it must not be found
        // by the next test.
        if (QMessageBox* box = visibleAlert())
            box->close();
        doc->setWindow(nullptr);
        doc->close();
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
    }

    // Loads `path` and answers the alert it ends with (message, informative text).
    std::pair<QString, QString> load(const QString& path)
    {
        doc->loadExtension(path);
        QMessageBox* box = nullptr;
        // The condition also stores the box it finds. If the wait runs out, the box stays null and
        // the caller gets two empty strings.
        pumpUntil([&] { return (box = visibleAlert()) != nullptr; });
        if (!box)
            return {};
        // Copied before the press, after which the box may be gone.
        std::pair<QString, QString> shown{box->text(), box->informativeText()};
        pressButton(box, QStringLiteral("OK"));
        pumpUntil([&] { return visibleAlert() == nullptr; });
        return shown;
    }

    // Members are destroyed in reverse order: the document before the window, and the folder with
    // the database file last.
    QTemporaryDir dir;
    QMainWindow window;
    std::unique_ptr<SQLiteDocument> doc;
    int reloads = 0;
};

} // namespace

TEST_F(ExtensionLoadingTest, AnExtensionLoadsButSQLCanNeverLoadOne)
{
    const QString library = buildTestExtension(dir);
    if (library.isEmpty())
        GTEST_SKIP() << "no C compiler to build the test extension";
    const auto [message, informative] = load(library);
    EXPECT_EQ(message, QStringLiteral("Extension loaded"));
    EXPECT_EQ(informative, QStringLiteral("The specfied extension has been loaded."));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(scalar(*doc->database(), QStringLiteral("SELECT tabulo_answer()")).toLongLong(), 42);

    // Loading stays off for SQL: a file's views or triggers cannot load native code.
    auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT load_extension(?)"), {library});
    // A refusal may show as no cursor or as one that fails on its first step, so both pass; the
    // message below pins down the reason.
    EXPECT_TRUE(!cursor || !cursor->next());
    EXPECT_EQ(doc->database()->lastErrorMessage(), QStringLiteral("not authorized"));
}

TEST_F(ExtensionLoadingTest, AFileThatIsNoExtensionFailsWithSQLitesMessage)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just words\n");
    file.close();
    const auto [message, informative] = load(text);
    EXPECT_EQ(message, QStringLiteral("Extension failed to load"));
    EXPECT_TRUE(informative.contains(QStringLiteral("notes.txt"))) << informative.toStdString();
    EXPECT_EQ(reloads, 0) << "the schema is not reloaded";
    // No file named x is needed, because SQLite refuses the call before it looks for one.
    auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT load_extension('x')"));
    EXPECT_TRUE(!cursor || !cursor->next());
    EXPECT_EQ(doc->database()->lastErrorMessage(), QStringLiteral("not authorized"));
}

TEST_F(ExtensionLoadingTest, TheLoadWaitsForARunningStatementWithoutHoldingTheMainThread)
{
    const QString text = dir.filePath(QStringLiteral("waiting.txt"));
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(text).open(QIODevice::WriteOnly);
    doc->database()->setIsExecutingStatement(true);
    doc->loadExtension(text);
    // The main thread keeps running while the load waits.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // A free main thread could tick about 40 times in 400 ms, a blocked one not at all; more than
    // 2 leaves room for a slow machine.
    TestSupport::pumpEvents(400);
    EXPECT_GT(ticks, 2);
    EXPECT_EQ(visibleAlert(), nullptr);
    doc->database()->setIsExecutingStatement(false);
    EXPECT_TRUE(pumpUntil([] { return visibleAlert(QStringLiteral("Extension failed to load")) != nullptr; }));
}

TEST_F(ExtensionLoadingTest, AWaitingLoadGivesUpWhenTheDocumentCloses)
{
    doc->database()->setIsExecutingStatement(true);
    doc->loadExtension(dir.filePath(QStringLiteral("never.so")));
    // Gives the load time to be waiting already when the document closes.
    TestSupport::pumpEvents(250);
    doc->database()->setIsExecutingStatement(false);
    doc->setWindow(nullptr);
    doc->close();
    TestSupport::pumpEvents(300);
    EXPECT_EQ(visibleAlert(), nullptr);
}

TEST(ConnectionCloseTest, CloseInterruptsAndWaitsForARunningStatement)
{
    QTemporaryDir dir;
    auto db = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("long.db")));
    ASSERT_TRUE(db->open());
    std::atomic<bool> finished{false};
    bool result = true;
    std::thread worker([&] {
        // The result is a plain bool, so it is read only after the join. Counting to a billion
        // takes far longer than the test, so false means that the statement was cut short.
        result = db->executeUpdate(QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000) "
            "SELECT count(*) FROM c"));
        finished = true;
    });
    // The second condition ends the loop if the statement fails before it is ever seen running.
    while (!db->isExecutingStatement() && !finished)
        std::this_thread::yield();
    db->close();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(db->isOpen());
    EXPECT_EQ(db->executeQuery(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_EQ(db->lastErrorMessage(), QStringLiteral("The database is not open."));
}
