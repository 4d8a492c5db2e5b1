// CSV files written by Python's csv module (scripts/csv-differential-generator.py), with
// fields holding every character a reader might take for a record end, quotes, separators,
// empty fields and a leading BOM, imported into a new table the way the import sheet does:
// the rows stored are the rows Python reads from the same file, or the import tells. A fixed
// set of seeds runs here; TABULO_CSV_DIFFERENTIAL_SEEDS=first,count runs others.

#include "EventPump.h"
#include "SQLTableManager.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteConnection.h"
#include "SQLiteImportInserter.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sums up the files of one seed. A judged file adds to one of the three at most; if a fatal
// assertion ends its check early, it adds to none, and the test fails through that assertion
// instead.
struct Outcome
{
    int equal = 0;
    int told = 0;
    QStringList differing; // the files whose rows differ untold, with the first difference
};

// Returns null when no table has exactly this name. The caller dereferences the result, so it has
// to create the table first.
std::shared_ptr<SQLiteTable> tableNamed(SQLiteConnection& connection, const QString& name)
{
    VTError error;
    for (const auto& candidate : SQLTableManager::tablesForDatabase(&connection, nullptr, &error)) {
        if (candidate->name() == name)
            return candidate;
    }
    return nullptr;
}

// Writes each cell as a JSON array of one string, so that line breaks, quotes and empty cells can
// be seen in a failure message: an empty cell shows as [""].
QString shown(const QStringList& row)
{
    QStringList cells;
    for (const QString& cell : row)
        cells << QString::fromLatin1(QJsonDocument(QJsonArray{cell}).toJson(QJsonDocument::Compact));
    return cells.join(QLatin1Char(' '));
}

// Imports one file into a new table of text columns and compares its rows with Python's.
void judge(const QString& csvPath, const QString& answerPath, SQLiteConnection& connection, int number, Outcome& outcome)
{
    QFile answerFile(answerPath);
    ASSERT_TRUE(answerFile.open(QIODevice::ReadOnly));
    const QJsonObject answer = QJsonDocument::fromJson(answerFile.readAll()).object();
    QList<QStringList> expected;
    for (const QJsonValue& row : answer.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        expected << cells;
    }
    // The first row is taken off as the header next, which needs a list that is not empty.
    ASSERT_FALSE(expected.isEmpty());
    const QStringList header = expected.takeFirst();
    const QString separator = answer.value(QStringLiteral("separator")).toString();

    SQLiteImportData data;
    VTError error;
    if (!SQLiteCSVImportReader::readFile(csvPath, {0, separator, true}, &data, &error)) {
        ++outcome.told;
        return;
    }
    // A notice counts as told even though the read succeeded, and the rows are then not compared:
    // the user has been warned that they may differ.
    if (!data.notice.isEmpty()) {
        ++outcome.told;
        return;
    }
    // All files of a seed share one database, so the number keeps their tables apart.
    const QString table = QStringLiteral("imported%1").arg(number);
    // The columns are called c0, c1 and so on, since the names in the file may not be usable in
    // SQL. The TEXT type keeps a field such as 007 from being stored as the number 7.
    QStringList definitions;
    for (int i = 0; i < header.size(); ++i)
        definitions << QStringLiteral("c%1 TEXT").arg(i);
    ASSERT_TRUE(connection.executeBatch(QStringLiteral("CREATE TABLE %1(%2);").arg(table, definitions.join(u',')), &error));
    // Pairs columns by position: the first name of the header feeds c0, the second c1.
    SQLiteImportInserter::ColumnMapping mapping;
    for (const QString& name : header)
        mapping << name;
    const auto statement = SQLiteImportInserter::statementFor(*tableNamed(connection, table), mapping);
    ASSERT_TRUE(statement);
    const auto differ = [&](const QString& what) { outcome.differing << QFileInfo(csvPath).fileName() + QStringLiteral(": ") + what; };
    // Checked before anything is inserted, because the mapping was built from Python's header and
    // would not fit other names.
    if (data.columnNames != header) {
        differ(QStringLiteral("header %1, Python reads %2").arg(shown(data.columnNames), shown(header)));
        return;
    }
    if (!SQLiteImportInserter::insertRows(connection, *statement, *data.csvRows, header.size(), {}, &error)) {
        ++outcome.told;
        return;
    }
    QList<QStringList> stored;
    // The table is new and filled once, so rowid order is the order of the rows in the file.
    auto cursor = connection.executeQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
    ASSERT_TRUE(cursor);
    while (cursor->next()) {
        QStringList row;
        // A NULL turned into a string would equal an empty field. The marker keeps a field that
        // was lost from passing as one that was empty.
        for (int i = 0; i < cursor->columnCount(); ++i)
            row << (cursor->value(i).isNull() ? QStringLiteral("<NULL>") : cursor->value(i).toString());
        stored << row;
    }
    // Runs to the longer of the two lists, so missing and surplus rows are both found. With 3 rows
    // stored and 4 expected, the fourth is compared as <no row> and reported. Only the first
    // difference is kept.
    for (qsizetype i = 0; i < std::max(stored.size(), expected.size()); ++i) {
        const QStringList got = i < stored.size() ? stored.at(i) : QStringList{QStringLiteral("<no row>")};
        const QStringList want = i < expected.size() ? expected.at(i) : QStringList{QStringLiteral("<no row>")};
        if (got != want) {
            differ(QStringLiteral("row %1 is %2, Python reads %3 (%4 rows stored, Python reads %5)")
                       .arg(i + 1)
                       .arg(shown(got), shown(want))
                       .arg(stored.size())
                       .arg(expected.size()));
            return;
        }
    }
    ++outcome.equal;
}

// Lets the Python script write the files of one seed into a temporary directory and judges them
// one by one in a new database there. The checks are not fatal, because GoogleTest's fatal ones
// need a function that returns void.
Outcome runSeed(int seed, int files)
{
    Outcome outcome;
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(TABULO_SOURCE_DIR "/scripts/csv-differential-generator.py"), QString::number(seed),
                  QString::number(files), dir.path()});
    // Only a hang reaches this bound: the script writes a few kilobytes.
    EXPECT_TRUE(python.waitForFinished(TestSupport::HangBoundMs)) << "the generator did not finish";
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    SQLiteConnection connection(dir.filePath(QStringLiteral("import.sqlite")));
    EXPECT_TRUE(connection.open());
    for (int n = 0; n < files; ++n) {
        // The script is expected to leave a pair for each number, such as 9101-0.csv with the file
        // and 9101-0.json with the rows Python reads from it.
        const QString base = dir.filePath(QStringLiteral("%1-%2").arg(seed).arg(n));
        judge(base + QStringLiteral(".csv"), base + QStringLiteral(".json"), connection, n, outcome);
    }
    // Closed before the temporary directory is removed at the end of the function, since the
    // database file lies in it.
    connection.close();
    return outcome;
}

} // namespace

TEST(CSVDifferentialTest, EveryFilePythonWritesImportsAsPythonReadsItOrIsTold)
{
    int first = 9101;
    int count = 2;
    // The default is seeds 9101 and 9102 with 40 files each, 80 in all. A value of 100,5 runs
    // seeds 100 to 104 instead.
    const QByteArray extra = qgetenv("TABULO_CSV_DIFFERENTIAL_SEEDS");
    if (!extra.isEmpty()) {
        const QList<QByteArray> parts = extra.split(',');
        ASSERT_EQ(parts.size(), 2) << "TABULO_CSV_DIFFERENTIAL_SEEDS=first,count";
        first = parts.at(0).toInt();
        count = parts.at(1).toInt();
    }
    int equal = 0;
    int told = 0;
    for (int seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE(seed);
        const Outcome outcome = runSeed(seed, 40);
        // Only an untold difference fails the test; a file whose import reported a problem is
        // accepted.
        EXPECT_TRUE(outcome.differing.isEmpty()) << "seed " << seed << ":\n"
                                                 << outcome.differing.join(QLatin1Char('\n')).toStdString();
        equal += outcome.equal;
        told += outcome.told;
    }
    // Since told files do not fail, the totals show how many were really compared row by row.
    std::printf("%d files imported as Python reads them, %d told\n", equal, told);
}
