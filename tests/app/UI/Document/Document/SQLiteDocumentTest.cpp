/*
 * Opens SQLite files through SQLiteDocument and checks the working copy, the user's own file and
 * the messages of a failed opening. The fixture makes the files in a temporary folder, and its
 * open() gathers failure messages while the document initializes. The tests then query the
 * document's connection, and where the user's file matters they look at it separately, through a
 * second connection or its bytes. The tests on SQLite 2 files also depend on an answer to the
 * upgrade question and, where the document closes by itself, on running the event loop until it
 * has.
 */
#include "ApplicationPreferences.h"
#include "DocumentTestSupport.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTDocumentController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

qint64 scalarNumber(SQLiteConnection& db, const QString& sql)
{
    auto cursor = db.executeQuery(sql);
    return cursor && cursor->next() ? cursor->value(0).toLongLong() : -1;
}

// googletest builds a new fixture for each test, so the folder and the list of failures start out
// empty every time.
class SQLiteDocumentTest : public ::testing::Test
{
protected:
    QString makeDatabase(const QString& name, const QString& journalMode = QStringLiteral("delete"))
    {
        const QString path = dir.filePath(name);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a failure the path is still returned and the test goes on.
        EXPECT_TRUE(SQLiteTestFiles::makeDatabase(path, journalMode));
        return path;
    }

    // A document for `path`, opened as the window would open it.
    std::unique_ptr<SQLiteDocument> open(const QString& path)
    {
        auto doc = std::make_unique<SQLiteDocument>();
        doc->setFilePath(path);
        // Connected before initializeDatabase(), since a failure can be reported during that call.
        // The handler writes to the fixture, so the document must not outlive it.
        QObject::connect(doc.get(), &SQLiteDocument::openingFailed, [this](const QString& m) { failures << m; });
        doc->initializeDatabase();
        return doc;
    }

    QTemporaryDir dir;
    QStringList failures;
};

} // namespace

TEST_F(SQLiteDocumentTest, OpensAPrivateCopyAndDeletesItOnClose)
{
    const QString source = makeDatabase(QStringLiteral("plain.db"));
    auto doc = open(source);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
    ASSERT_NE(doc->database(), nullptr);
    // Kept now, because the path is needed after close() to see that the file has gone.
    const QString copy = doc->tempDatabasePath();
    EXPECT_NE(copy, source);
    EXPECT_TRUE(copy.endsWith(QStringLiteral(".sqlite")));
    EXPECT_EQ(QFileInfo(copy).absolutePath(), SQLiteDocument::temporaryFolder());
    // The mask leaves only the bits under test: mode 0600 gives 0, while 0644 would leave the read
    // bits of group and others.
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    const QFile::Permissions folder = QFileInfo(SQLiteDocument::temporaryFolder()).permissions();
    EXPECT_EQ(folder & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(scalarNumber(*doc->database(), QStringLiteral("SELECT count(*) FROM t")), 1);

    // Writes go to the copy only, and never wait for the disk: a commit would otherwise
    // wait until the whole copy, just written, reached it.
    EXPECT_EQ(scalarNumber(*doc->database(), QStringLiteral("PRAGMA synchronous")), 0);
    doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)"));
    // A second connection on the source sees what is really in the user's file: still one row,
    // though the copy has just been given a second.
    auto original = SQLiteConnection::databaseWithPath(source);
    ASSERT_TRUE(original->open());
    EXPECT_EQ(scalarNumber(*original, QStringLiteral("SELECT count(*) FROM t")), 1);
    EXPECT_FALSE(QFile::exists(source + QStringLiteral("-wal")));

    // The CSV virtual table works on the new connection.
    const QString csv = dir.filePath(QStringLiteral("orders.csv"));
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::WriteOnly));
    csvFile.write("id,item\r\n1,pen\r\n2,ink\r\n");
    // Closing flushes the buffered text to disk; without it SQLite could read an empty or partial
    // file.
    csvFile.close();
    VTError error;
    ASSERT_TRUE(doc->database()->executeBatch(
        QStringLiteral("CREATE VIRTUAL TABLE temp.orders USING CSVFILE('%1')").arg(csv), &error))
        << error.domain().toStdString() << error.localizedDescription().toStdString();
    // The header line names the columns and is no row, so three lines of text count as 2.
    EXPECT_EQ(scalarNumber(*doc->database(), QStringLiteral("SELECT count(*) FROM temp.orders")), 2);

    doc->close();
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(SQLiteDocumentTest, WalDatabaseHeldByAnotherConnectionCopiesItsCompanions)
{
    const QString source = makeDatabase(QStringLiteral("wal.db"), QStringLiteral("wal"));
    // The writer has to stay open until the document has its copy: the last connection to close a
    // WAL database folds the log into the main file and deletes it, and there would be no
    // companion left to copy.
    auto writer = SQLiteConnection::databaseWithPath(source);
    ASSERT_TRUE(writer->open());
    VTError error;
    // Keep the rows in the log: no checkpoint while the writer holds the file.
    ASSERT_TRUE(writer->executeBatch(QStringLiteral("PRAGMA wal_autocheckpoint=0; INSERT INTO t VALUES (2), (3);"), &error));
    // Proves that the log holds something. Otherwise a copy of the main file alone could pass the
    // test.
    ASSERT_TRUE(QFileInfo(source + QStringLiteral("-wal")).size() > 0);

    auto doc = open(source);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
    EXPECT_TRUE(QFile::exists(doc->tempDatabasePath() + QStringLiteral("-wal")) ||
                scalarNumber(*doc->database(), QStringLiteral("SELECT count(*) FROM t")) == 3);
    // One row from makeDatabase and two from the log. A copy made without the log would lack the
    // last two.
    EXPECT_EQ(scalarNumber(*doc->database(), QStringLiteral("SELECT count(*) FROM t")), 3);
    doc->close();
}

TEST_F(SQLiteDocumentTest, SameFileTwiceGivesTwoCopiesAndRereadingDropsTheOldOne)
{
    const QString source = makeDatabase(QStringLiteral("twice.db"));
    auto first = open(source);
    auto second = open(source);
    EXPECT_NE(first->tempDatabasePath(), second->tempDatabasePath());

    const QString before = first->tempDatabasePath();
    VTError error;
    // Opening again on a document that is already open replaces its copy, so the old path was
    // saved above for comparison.
    ASSERT_TRUE(first->openDatabase(&error));
    EXPECT_NE(first->tempDatabasePath(), before);
    // This setting belongs to a connection and not to the file, so the new connection needs it set
    // again.
    EXPECT_EQ(scalarNumber(*first->database(), QStringLiteral("PRAGMA synchronous")), 0);
    EXPECT_FALSE(QFile::exists(before));
    EXPECT_TRUE(QFile::exists(first->tempDatabasePath()));
    first->close();
    second->close();
}

TEST_F(SQLiteDocumentTest, ForeignKeysFollowThePreference)
{
    auto& prefs = ApplicationPreferences::sharedInstance();
    // The preferences are shared by the whole process, so the value found here is put back at the
    // end for the tests that follow.
    const bool saved = prefs.enforceForeignKeys();
    const QString source = makeDatabase(QStringLiteral("fk.db"));
    for (bool enforce : {false, true}) {
        prefs.setEnforceForeignKeys(enforce);
        // SQLite keeps foreign key enforcement per connection, so each value is tried on a newly
        // opened document.
        auto doc = open(source);
        EXPECT_EQ(scalarNumber(*doc->database(), QStringLiteral("PRAGMA foreign_keys")), enforce ? 1 : 0);
        doc->close();
    }
    prefs.setEnforceForeignKeys(saved);
}

TEST_F(SQLiteDocumentTest, UnreadableOrMissingFileFailsWithoutADatabase)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    f.open(QIODevice::WriteOnly);
    // The content matters: SQLite accepts an empty file as an empty database, but not 4096 bytes
    // that lack its header.
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QStringList paths{text, dir.filePath(QStringLiteral("missing.db"))};
    for (const QString& path : paths) {
        failures.clear();
        // Other documents may have copies in this shared folder, so the count is compared with the
        // one before and not with zero.
        const qsizetype filesBefore = QDir(SQLiteDocument::temporaryFolder()).entryList(QDir::Files).size();
        auto doc = open(path);
        EXPECT_EQ(failures.size(), 1) << path.toStdString();
        EXPECT_EQ(doc->database(), nullptr);
        EXPECT_EQ(QDir(SQLiteDocument::temporaryFolder()).entryList(QDir::Files).size(), filesBefore)
            << "no working copy is left behind";
    }
}

TEST_F(SQLiteDocumentTest, SQLite2FileUpgradedAtTheUsersWordOpensAsSQLite3)
{
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("legacy.sqlite2"), dir);
    // Must exist before open(), as the upgrade question comes up during the opening.
    DocumentTestSupport::AlertAnswerer answerer;
    auto doc = open(path);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
    EXPECT_EQ(answerer.texts, QStringList{QStringLiteral("SQLite 2 Database")});
    ASSERT_NE(doc->database(), nullptr);
    EXPECT_EQ(scalarNumber(*doc->database(), QStringLiteral("SELECT count(*) FROM customers")), 2000);
    EXPECT_EQ(scalarNumber(*doc->database(), QStringLiteral("SELECT count(*) FROM \"order items\"")), 50);
    // Opens the user's file and not the document's copy. SQLite 3 can't read the version 2 format,
    // so a file left as it was would give -1 below.
    SQLiteConnection file(path);
    ASSERT_TRUE(file.open());
    EXPECT_EQ(scalarNumber(file, QStringLiteral("SELECT count(*) FROM sqlite_master")), 9) << "the file itself is SQLite 3 now";
    file.close();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));
}

TEST_F(SQLiteDocumentTest, SQLite2FileWhoseUpgradeFailsShowsWhyAndCloses)
{
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("legacy.sqlite2"), dir);
    QFile file(path);
    ASSERT_TRUE(file.resize(200 * 1024)) << "the schema stays readable, a table does not";
    // Copied after the cut to 204800 bytes, so the comparison at the end is with the damaged file
    // the document was given.
    QFile::copy(path, dir.filePath(QStringLiteral("before")));
    DocumentTestSupport::AlertAnswerer answerer;
    auto doc = open(path);
    // The failure closes the document from the main queue, after the opening returned.
    bool closed = false;
    QObject::connect(doc.get(), &VTDocument::closed, [&] { closed = true; });
    TestSupport::pumpUntil([&] { return closed; });
    // The wait can also end by running out of time, so the flag itself is checked.
    EXPECT_TRUE(closed);
    EXPECT_EQ(failures, QStringList{QStringLiteral("database disk image is malformed")});
    // value(0) gives an empty string when no alert was shown, where at(0) would be out of range.
    EXPECT_EQ(answerer.texts.value(0), QStringLiteral("SQLite 2 Database"));
    EXPECT_EQ(doc->database(), nullptr);
    QFile before(dir.filePath(QStringLiteral("before")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly) && before.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before.readAll()) << "the user's file is as it was";
}

TEST_F(SQLiteDocumentTest, SQLite2FileAsksToUpgradeAndCancelClosesQuietly)
{
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("legacy.sqlite2"), dir);
    QString shownText;
    // Set up before the opening, so that it fires from whichever event loop runs while the
    // question is shown. If no box is visible by then, nothing is pressed and shownText stays
    // empty.
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            shownText = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Cancel"))
                    b->click();
        }
    });
    auto doc = std::make_unique<SQLiteDocument>();
    doc->setFilePath(path);
    bool closed = false;
    // The fixture's open() is not used here because this signal has to be connected before
    // initializeDatabase(): a cancelled upgrade could close the document before that call returns.
    QObject::connect(doc.get(), &VTDocument::closed, [&] { closed = true; });
    QObject::connect(doc.get(), &SQLiteDocument::openingFailed, [this](const QString& m) { failures << m; });
    doc->initializeDatabase();
    TestSupport::pumpUntil([&] { return closed; });
    EXPECT_EQ(shownText, QStringLiteral("SQLite 2 Database"));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(failures.isEmpty()) << "a declined upgrade closes without an error";
    EXPECT_EQ(doc->database(), nullptr);
}
