// A CSV import killed at any moment (while the file is copied and counted, while its rows
// are written, while the document is saved) leaves nothing of ours for good: the private
// copy of the CSV file goes with the working folder at the next start, and the user's
// table holds every row of an import or none. The child is this test program itself, run
// with TABULO_IMPORT_LOOP_FILE set: it imports the same CSV file into its document and
// saves it, in a loop, until it is killed.

#include "DocumentWindowFixture.h"
#include "KilledChild.h"
#include "SQLiteConnection.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteDocumentImporter.h"
#include "SQLiteFileSaver.h"
#include "SQLiteImportTableColumnMappingWindowController.h"
#include "SQLiteResultCursor.h"
#include "SQLiteWorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr qint64 RowsPerImport = 6000;

qint64 rowCount(SQLiteConnection& db)
{
    auto cursor = db.executeQuery(QStringLiteral("SELECT count(*) FROM t"));
    return cursor && cursor->next() ? cursor->value(0).toLongLong() : -1;
}

bool writeCSV(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = "a,b,c\n";
    for (qint64 i = 0; i < RowsPerImport; ++i)
        bytes += QByteArray::number(i) + ",\"name " + QByteArray::number(i) + ", quoted\"," + QByteArray(40, 'x') + '\n';
    return file.write(bytes) == bytes.size();
}

class ImportKillChild : public DocumentWindowFixture<>
{
protected:
    // The schema read again after the import, and the rows of its tables counted: the
    // connection is free for the save and for the next import.
    void waitForTheDocumentToSettle(int loadsBefore)
    {
        TestSupport::pumpUntil([&] { return loads > loadsBefore; });
        TestSupport::pumpUntil(
            [&] {
                for (const auto& table : doc->tables())
                    if (doc->isCountingRows(table.get()))
                        return false;
                return true;
            });
    }
};

} // namespace

TEST_F(ImportKillChild, ImportsAndSavesInALoop)
{
    const QString path = qEnvironmentVariable("TABULO_IMPORT_LOOP_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of ImportKillTest";
    const QString csv = qEnvironmentVariable("TABULO_IMPORT_LOOP_CSV");
    openInWindow(path);
    bool ended = false;
    bool imported = false;
    QObject::connect(doc->importer(), &SQLiteDocumentImporter::importEnded, [&](bool done) {
        ended = true;
        imported = done;
    });
    waitForTheDocumentToSettle(loads - 1);
    for (;;) {
        ended = false;
        const int loadsBefore = loads;
        doc->importer()->importCSVFile(csv, SQLiteCSVImportReader::Options{0, QStringLiteral(","), true});
        SQLiteImportTableColumnMappingWindowController* sheet = nullptr;
        ASSERT_TRUE(TestSupport::pumpUntil(
            [&] {
                sheet = doc->importer()->importTableColumnMappingWindowController();
                return sheet && sheet->isVisible();
            }));
        sheet->onOK();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return ended; }));
        ASSERT_TRUE(imported);
        waitForTheDocumentToSettle(loadsBefore);
        VTError error;
        ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
        std::printf("imported %lld\n", static_cast<long long>(rowCount(*doc->database()) / RowsPerImport));
        std::fflush(stdout);
    }
}

TEST(ImportKillTest, AKilledImportLeavesNothingOfOursAndAllRowsOrNone)
{
    QTemporaryDir dir;
    const QString beside = dir.filePath(QStringLiteral("files"));
    ASSERT_TRUE(QDir().mkpath(beside));
    const QString path = beside + QStringLiteral("/user.db");
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    ASSERT_TRUE(writeCSV(csv));
    {
        SQLiteConnection db(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT, c TEXT)")));
        db.close();
    }
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    QProcessEnvironment environment =
        KilledChild::environment(QStringLiteral("TABULO_IMPORT_LOOP_FILE"), path, dir.path());
    environment.insert(QStringLiteral("TABULO_IMPORT_LOOP_CSV"), csv);

    constexpr int Rounds = 4;
    QRandomGenerator random(20270322);
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        // A first import (the window is up then), maybe a second, and a kill somewhere in
        // the next one: reading, writing or saving.
        const int importsBeforeKill = int(random.bounded(1, 3));
        const double share = random.generateDouble();
        const KilledChild::Run run = KilledChild::runAndKill(
            QStringLiteral("ImportKillChild.ImportsAndSavesInALoop"), environment, "imported", importsBeforeKill,
            [share](qint64 stepMs) { return static_cast<unsigned long>(share * double(stepMs) * 1000.0); });
        ASSERT_TRUE(run.killedWhileRunning) << run.errors.toStdString();

        SQLiteConnection db(path);
        ASSERT_TRUE(db.open());
        const qint64 rows = rowCount(db);
        db.close();
        EXPECT_EQ(rows % RowsPerImport, 0) << rows << " rows: every row of an import or none";
        EXPECT_GE(rows / RowsPerImport, run.lastReported);
        EXPECT_LE(rows / RowsPerImport, run.lastReported + 1);
    }

    // The next start removes the folders of the killed programs, and with them the copies
    // of the CSV file; nothing else of ours is left in the temporary folder.
    EXPECT_EQ(SQLiteWorkingFolder::removeAbandonedFolders(tmp), Rounds);
    EXPECT_EQ(KilledChild::leftInTemporaryFolder(tmp), QStringList());
    // Beside the user's file, what a killed save left goes with the next opening.
    auto doc = std::make_unique<SQLiteDocument>();
    doc->setFilePath(path);
    doc->initializeDatabase();
    ASSERT_NE(doc->database(), nullptr);
    doc->close();
    EXPECT_EQ(QDir(beside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("user.db")});
}
