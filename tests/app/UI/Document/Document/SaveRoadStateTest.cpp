#include "DocumentTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DocumentTestSupport;

namespace {

// The page size and the journal mode bytes (18 and 19) of the header of the file at `path`.
struct HeaderFacts
{
    int pageSize = 0;
    int writeVersion = 0;
    int readVersion = 0;
};

HeaderFacts headerOf(const QString& path)
{
    QFile file(path);
    HeaderFacts facts;
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return facts;
    const int stated = (int(uchar(header[16])) << 8) | int(uchar(header[17]));
    facts.pageSize = stated == 1 ? 65536 : stated;
    facts.writeVersion = header[18];
    facts.readVersion = header[19];
    return facts;
}

struct StepCase
{
    // Statements run in the document before the save, then the file's page size and its
    // journal mode (1 rollback journal, 2 write-ahead log) once saved.
    const char* statements;
    int pageSize;
    int mode;
};

struct SequenceCase
{
    const char* name;
    const char* fileMode;
    std::vector<StepCase> steps;
};

void PrintTo(const SequenceCase& value, std::ostream* os)
{
    *os << value.name;
}

class SaveRoadStateTest : public ::testing::TestWithParam<SequenceCase>
{
};

} // namespace

// Changes of the page size or the journal mode made in the document go through SQLite's
// backup when saved. The state kept afterwards is the file's as saved: every later save
// goes through with no word of another program, and the file keeps the journal mode the
// document gave it, whichever way it was switched.
TEST_P(SaveRoadStateTest, EverySaveAfterAChangeOfPageSizeOrJournalModeGoesThrough)
{
    const SequenceCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.db"));
    ASSERT_TRUE(makeDatabase(path, QString::fromLatin1(c.fileMode)));
    auto doc = openDocument(path);
    ASSERT_NE(doc->database(), nullptr);
    qint64 rows = 1;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const StepCase& step = c.steps[i];
        SCOPED_TRACE(std::to_string(i) + ": " + step.statements);
        for (const QString& statement : QString::fromLatin1(step.statements).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ASSERT_TRUE(doc->database()->executeUpdate(statement.trimmed())) << statement.toStdString();
        ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("INSERT INTO t VALUES (%1)").arg(++rows)));
        doc->updateChangeCount(VTDocument::ChangeDone);
        VTError error;
        ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
        EXPECT_FALSE(doc->isDocumentEdited());
        const HeaderFacts facts = headerOf(path);
        EXPECT_EQ(facts.pageSize, step.pageSize);
        EXPECT_EQ(facts.writeVersion, step.mode);
        EXPECT_EQ(facts.readVersion, step.mode);
        if (step.mode == 1)
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
        EXPECT_EQ(scalarAt(path, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), rows);
        EXPECT_EQ(scalarAt(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
    doc->close();
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SaveRoadStateTest,
    ::testing::Values(
        SequenceCase{"page_size_then_inserts",
                     "delete",
                     {{"PRAGMA page_size = 8192; VACUUM", 8192, 1}, {"", 8192, 1}, {"", 8192, 1}}},
        SequenceCase{"page_size_twice",
                     "delete",
                     {{"PRAGMA page_size = 8192; VACUUM", 8192, 1},
                      {"", 8192, 1},
                      {"PRAGMA page_size = 1024; VACUUM", 1024, 1},
                      {"", 1024, 1}}},
        SequenceCase{"log_on_then_off",
                     "delete",
                     {{"PRAGMA journal_mode = WAL", 4096, 2},
                      {"", 4096, 2},
                      {"PRAGMA journal_mode = DELETE", 4096, 1},
                      {"", 4096, 1}}},
        SequenceCase{"log_file_turned_to_rollback_journal",
                     "wal",
                     {{"PRAGMA journal_mode = DELETE", 4096, 1}, {"", 4096, 1}, {"", 4096, 1}}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });
