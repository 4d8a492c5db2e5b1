// Imports of one large value with too little memory for them, in child processes whose
// address space is held short (as a machine short of memory would have it): each import
// either reads and writes the value whole, or ends with the message that memory ran out,
// with nothing written to the table and no copy of the file left behind. Never an abort,
// never a value stored shorter, never a failure reported as success. With room enough,
// the value is always written whole.

#include "ProcessAddressSpace.h"
#include "SQLTableManager.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteConnection.h"
#include "SQLiteImportInserter.h"
#include "SQLiteImportRowStore.h"
#include "SQLiteJSONImportReader.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteWorkingFolder.h"
#include "SQLiteXMLImportReader.h"
#include "VTImportLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

namespace {

enum class ValueReader { CSV, JSON, XML };

// Writes a file of one row (id 1) whose column v holds `size` bytes, by pieces.
void writeValueFile(const QString& path, ValueReader reader, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray head = reader == ValueReader::CSV ? "id,v\n1,\"" : reader == ValueReader::JSON ? "[{\"id\": 1, \"v\": \"" : "<rows><row id=\"1\" v=\"";
    const QByteArray tail = reader == ValueReader::CSV ? "\"\n" : reader == ValueReader::JSON ? "\"}]\n" : "\"/></rows>\n";
    file.write(head);
    const QByteArray piece(1 << 20, 'x');
    for (qint64 left = size; left > 0; left -= piece.size())
        file.write(piece.constData(), std::min<qint64>(left, piece.size()));
    file.write(tail);
}

// In a child process held to `headroomMB` more address space than it has: reads the file
// and writes its rows into the table t(id, v) of `database`. Answers what the child said:
// "written <length of v>" or "refused <message>", or why the child ended otherwise.
std::string importInChild(ValueReader reader, const QString& path, const QString& database, qint64 headroomMB)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string said;
        {
            // The table and its statement are read first: the import is what runs short.
            std::shared_ptr<SQLiteConnection> connection = SQLiteConnection::databaseWithPath(database);
            VTError error;
            bool ok = connection->open();
            std::shared_ptr<SQLiteTable> table;
            for (const auto& candidate : SQLTableManager::tablesForDatabase(connection.get(), nullptr, &error))
                table = candidate->name() == QLatin1String("t") ? candidate : table;
            const auto statement = table ? SQLiteImportInserter::statementFor(*table, {"id", "v"}) : std::nullopt;
            const TestSupport::AddressSpaceLimit limit(headroomMB);
            SQLiteImportData data;
            switch (reader) {
            case ValueReader::CSV:
                ok = SQLiteCSVImportReader::readFile(path, {0, QStringLiteral(","), true}, &data, &error);
                break;
            case ValueReader::JSON:
                ok = SQLiteJSONImportReader::readFile(path, &data, &error);
                break;
            case ValueReader::XML:
                ok = SQLiteXMLImportReader::readFile(path, {}, &data, &error);
                break;
            }
            if (ok) {
                const SQLiteImportRowSource* rows = data.csvRows ? static_cast<const SQLiteImportRowSource*>(data.csvRows.get())
                                                                  : data.storedRows.get();
                const qsizetype id = data.columnNames.indexOf(QStringLiteral("id"));
                const qsizetype v = data.columnNames.indexOf(QStringLiteral("v"));
                if (!statement || !rows || id != 0 || v != 1 || rows->rowCount() != 1) {
                    // Read as if fine, yet without the row the file holds.
                    said = "read " + std::to_string(rows ? rows->rowCount() : 0) + " rows of "
                        + std::to_string(data.columnNames.size()) + " columns: " + data.notice.toStdString();
                } else if (SQLiteImportInserter::insertRows(*connection, *statement, *rows, 2, {}, &error)) {
                    data = SQLiteImportData();
                    auto cursor = connection->executeQuery(QStringLiteral("SELECT length(CAST(v AS BLOB)) FROM t"));
                    said = cursor && cursor->next() ? "written " + cursor->value(0).toString().toStdString() : "no row";
                } else {
                    ok = false;
                }
                connection->close();
            }
            if (!ok)
                said = "refused " + error.localizedDescription().toStdString();
        }
        [[maybe_unused]] const ssize_t written = ::write(channel[1], said.data(), said.size());
        close(channel[1]);
        _exit(0);
    }
    close(channel[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " after saying \"" + said + "\"";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "ended with status " + std::to_string(WEXITSTATUS(status));
    return said;
}

qint64 tableRowCount(const QString& database)
{
    std::shared_ptr<SQLiteConnection> connection = SQLiteConnection::databaseWithPath(database);
    if (!connection->open())
        return -1;
    auto cursor = connection->executeQuery(QStringLiteral("SELECT count(*) FROM t"));
    const qint64 count = cursor && cursor->next() ? cursor->value(0).toLongLong() : -1;
    connection->close();
    return count;
}

} // namespace

TEST(ImportMemoryTest, AValueTooLargeForTheMemoryLeftIsWrittenWholeOrTheImportEndsWithAMessage)
{
    if (!TestSupport::addressSpaceCanBeLimited())
        GTEST_SKIP() << "a sanitizer's shadow memory needs an address space no limit leaves";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString workingFolder = QFileInfo(SQLiteWorkingFolder::newFilePath(QStringLiteral("csv"))).absolutePath();
    const auto copies = [&] { return QDir(workingFolder).entryList(QDir::Files | QDir::NoDotAndDotDot); };
    const QStringList copiesBefore = copies();

    struct Case
    {
        const char* name;
        ValueReader reader;
        QString file;
        qint64 valueMB;
    };
    // The JSON reader hands its text to the parser a byte at a time, slow in a build
    // without optimization: its value is smaller.
    const QList<Case> cases{
        {"CSV", ValueReader::CSV, "value.csv", 48},
        {"JSON", ValueReader::JSON, "value.json", 8},
        {"XML", ValueReader::XML, "value.xml", 48},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.file);
        const qint64 size = c.valueMB * 1024 * 1024;
        writeValueFile(path, c.reader, size);
        // Room for a part of the value, for the value about once and three times, and
        // enough.
        for (const qint64 headroom : {c.valueMB / 2, c.valueMB, 3 * c.valueMB, 16 * c.valueMB + 256}) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(headroom) + " MB to spare");
            const QString database = dir.filePath(QStringLiteral("db-%1-%2.sqlite").arg(c.name).arg(headroom));
            {
                std::shared_ptr<SQLiteConnection> connection = SQLiteConnection::databaseWithPath(database);
                ASSERT_TRUE(connection->open());
                VTError error;
                ASSERT_TRUE(connection->executeBatch(QStringLiteral("CREATE TABLE t(id INTEGER, v TEXT);"), &error));
                connection->close();
            }
            const std::string said = importInChild(c.reader, path, database, headroom);
            std::cout << "[ memory   ] " << c.name << ", " << c.valueMB << " MB value, " << headroom
                      << " MB to spare: " << said.substr(0, 120) << std::endl;
            const std::string written = "written " + std::to_string(size);
            const std::string refused = "refused " + VTImportLimits::who(path).toStdString()
                + " cannot be imported: there is not enough memory";
            if (headroom > 16 * c.valueMB) {
                EXPECT_EQ(said, written);
            } else {
                // The reading's own message, or the writing's (SQLite's "out of memory").
                EXPECT_TRUE(said == written || said.rfind(refused, 0) == 0
                            || (said.rfind("refused ", 0) == 0 && said.find("memory") != std::string::npos))
                    << said;
            }
            EXPECT_EQ(tableRowCount(database), said == written ? 1 : 0);
            // No copy of the file is left behind, whichever way the import ended.
            EXPECT_EQ(copies(), copiesBefore);
        }
        QFile::remove(path);
    }
}

namespace {

// In a child process held to `headroomMB` more address space than it has, with the bound
// of one value at `boundBytes`: reads the file. Answers "read <rows>", "bound" when the
// reading was refused for the bound of one value, "memory" when memory ran out, or what
// else the child said.
std::string readInChild(ValueReader reader, const QString& path, qint64 boundBytes, qint64 headroomMB)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string said;
        {
            const VTImportLimits::Override bound(VTImportLimits::Dimension::ValueBytes, boundBytes);
            const QString boundWords = VTImportLimits::refusal(VTImportLimits::Dimension::ValueBytes,
                                                               VTImportLimits::who(path), VTImportLimits::atLine(1))
                                           .localizedDescription();
            SQLiteImportData data;
            VTError error;
            bool ok = false;
            {
                const TestSupport::AddressSpaceLimit limit(headroomMB);
                ok = reader == ValueReader::JSON ? SQLiteJSONImportReader::readFile(path, &data, &error)
                                                 : SQLiteXMLImportReader::readFile(path, {}, &data, &error);
            }
            if (ok)
                said = "read " + std::to_string(data.storedRows ? data.storedRows->rowCount() : -1);
            else if (error.localizedDescription() == boundWords)
                said = "bound";
            else if (error.localizedDescription().contains(QStringLiteral("not enough memory")))
                said = "memory";
            else
                said = error.localizedDescription().toStdString();
        }
        [[maybe_unused]] const ssize_t written = ::write(channel[1], said.data(), said.size());
        close(channel[1]);
        _exit(0);
    }
    close(channel[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "ended badly after saying \"" + said + "\"";
    return said;
}

// The least room, in MiB up to `most`, in which reading the file says `expected`.
qint64 leastRoom(ValueReader reader, const QString& path, qint64 boundBytes, qint64 most, const std::string& expected)
{
    qint64 low = 0;
    qint64 high = most;
    while (low < high) {
        const qint64 middle = (low + high) / 2;
        if (readInChild(reader, path, boundBytes, middle) == expected)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

} // namespace

// A value one byte past the bound of one value is refused before the reader has taken
// memory for it: the parser is never handed a string or attribute value that will not
// end within the bound. A value at the bound is read. The smallest address space that
// does either is printed, the figures for one value's peak memory (when the test runs
// alone: memory that earlier tests of the process freed is room the child reuses).
TEST(ImportMemoryTest, AValuePastTheBoundIsRefusedBeforeItsMemoryIsTaken)
{
    if (!TestSupport::addressSpaceCanBeLimited())
        GTEST_SKIP() << "a sanitizer's shadow memory needs an address space no limit leaves";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr qint64 MiB = 1024 * 1024;
    struct Case
    {
        const char* name;
        ValueReader reader;
        QString file;
        qint64 boundMiB;
    };
    // The JSON reader hands its text to the parser a byte at a time: its value is smaller.
    const QList<Case> cases{
        {"JSON", ValueReader::JSON, "value.json", 8},
        {"XML", ValueReader::XML, "value.xml", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 bound = c.boundMiB * MiB;
        const qint64 most = 8 * c.boundMiB + 64;
        const QString atBound = dir.filePath(QStringLiteral("at-") + c.file);
        const QString pastBound = dir.filePath(QStringLiteral("past-") + c.file);
        writeValueFile(atBound, c.reader, bound);
        writeValueFile(pastBound, c.reader, bound + 1);
        ASSERT_EQ(readInChild(c.reader, atBound, bound, most), "read 1");
        ASSERT_EQ(readInChild(c.reader, pastBound, bound, most), "bound");
        const qint64 read = leastRoom(c.reader, atBound, bound, most, "read 1");
        const qint64 refused = leastRoom(c.reader, pastBound, bound, most, "bound");
        std::cout << "[ memory   ] " << c.name << ", bound of one value " << c.boundMiB << " MiB: a value at the bound read with "
                  << read << " MiB of address space to spare (" << double(read) / double(c.boundMiB)
                  << " times the value), one a byte past it refused with " << refused << " MiB" << std::endl;
        // Refused with no more than a few buffers of the file's text, whatever the bound.
        EXPECT_LE(refused, 8);
        QFile::remove(atBound);
        QFile::remove(pastBound);
    }
}
