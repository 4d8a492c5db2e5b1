/*
 * Exercises the CSV reader's C functions without a database. The reading tests write a file into a
 * temporary folder, pull one line at a time and compare status codes, byte offsets and fields,
 * which keep their quotes at this level. Field calls answer for the line read last, so a line is
 * checked before the next is read.
 */
#include "csvfile_reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Lets unique_ptr close the reader, so a failed ASSERT, which returns from the test at once, still
// releases it. unique_ptr does not call it for a null pointer.
struct ReaderCloser
{
    void operator()(csvfile_reader* r) const { csvfile_reader_close(r); }
};
using Reader = std::unique_ptr<csvfile_reader, ReaderCloser>;

class CSVFileReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    Reader open(const QByteArray& content, const char* separators = ";\"")
    {
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Flushes QFile's buffer; the reader opens the file by its path and would miss bytes still
        // held there.
        file.close();
        return Reader(csvfile_reader_open(QFile::encodeName(path).constData(), separators));
    }

    static std::string field(const Reader& r, int i)
    {
        const char* z = csvfile_reader_field(r.get(), i);
        return z ? std::string(z, csvfile_reader_field_length(r.get(), i)) : std::string("<none>");
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CSVFileReaderTest, SplitsLinesIntoRawFields)
{
    // The length is given because the content holds a NUL: 16 bytes of first line with its CR LF,
    // then 6 of second.
    Reader r = open(QByteArray("a;\"b;c\";\"d\"\"e\"\r\nx\0y;z\n", 22));
    ASSERT_TRUE(r);
    EXPECT_EQ(csvfile_reader_tell(r.get()), 0);
    ASSERT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_OK);
    ASSERT_EQ(csvfile_reader_field_count(r.get()), 3);
    EXPECT_EQ(field(r, 0), "a");
    EXPECT_EQ(field(r, 1), "\"b;c\"");
    EXPECT_EQ(field(r, 2), "\"d\"\"e\"");
    EXPECT_EQ(field(r, 3), "<none>");
    EXPECT_EQ(field(r, -1), "<none>");
    EXPECT_EQ(csvfile_reader_tell(r.get()), 16);

    ASSERT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_OK);
    EXPECT_EQ(field(r, 0), std::string("x\0y", 3));
    EXPECT_EQ(field(r, 1), "z");

    EXPECT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_END);
    EXPECT_TRUE(csvfile_reader_at_end(r.get()));
    EXPECT_EQ(csvfile_reader_field_count(r.get()), -1);
    EXPECT_EQ(field(r, 0), "<none>");
    EXPECT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_END);
    EXPECT_EQ(csvfile_reader_error(r.get()), CSVFILE_READER_ERR_NONE);
}

TEST_F(CSVFileReaderTest, SeeksRewindsAndWalksDuplicatesIndependently)
{
    Reader r = open("h\n1\n2\n3\n");
    ASSERT_TRUE(r);
    // Offset 4 is the start of "2": "h", "1" and their line feeds take bytes 0 to 3.
    csvfile_reader_seek(r.get(), 4);
    ASSERT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_OK);
    EXPECT_EQ(field(r, 0), "2");

    // The duplicate starts at the top of the file, not at r's position, and neither reader moves
    // the other.
    Reader other(csvfile_reader_duplicate(r.get()));
    ASSERT_TRUE(other);
    ASSERT_EQ(csvfile_reader_read_line(other.get()), CSVFILE_READER_OK);
    EXPECT_EQ(field(other, 0), "h");
    ASSERT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_OK);
    EXPECT_EQ(field(r, 0), "3");
    ASSERT_EQ(csvfile_reader_read_line(other.get()), CSVFILE_READER_OK);
    EXPECT_EQ(field(other, 0), "1");

    EXPECT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_END);
    csvfile_reader_rewind(r.get());
    EXPECT_FALSE(csvfile_reader_at_end(r.get()));
    ASSERT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_OK);
    EXPECT_EQ(field(r, 0), "h");
}

TEST_F(CSVFileReaderTest, ReadsLinesLongerThanItsBuffers)
{
    const QByteArray value(200000, 'v');
    Reader r = open("a;" + value + "\r\n" + value);
    ASSERT_TRUE(r);
    ASSERT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_OK);
    EXPECT_EQ(field(r, 1), value.toStdString());
    // 2 bytes for "a;", 200,000 for the value and 2 for CR LF.
    EXPECT_EQ(csvfile_reader_tell(r.get()), 200004);
    ASSERT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_OK);
    EXPECT_EQ(field(r, 0), value.toStdString());
    EXPECT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_END);
}

TEST_F(CSVFileReaderTest, FindsSeparatorsOutsideQuotesAcrossPieces)
{
    // Carries the quote state from one piece to the next. The first piece returns its length, 5,
    // for nothing found, as its semicolon is quoted; in the second the quote closes at 3, so the
    // semicolon at 4 counts and the line feed at 1 does not.
    int inQuotes = 0;
    EXPECT_EQ(csvfile_reader_find_separator("ab\"c;", 5, ';', '"', &inQuotes), 5u);
    EXPECT_EQ(inQuotes, 1);
    EXPECT_EQ(csvfile_reader_find_separator("d\ne\";f", 6, ';', '"', &inQuotes), 4u);
    EXPECT_EQ(inQuotes, 0);
    EXPECT_EQ(csvfile_reader_find_separator("xy\rz", 4, ';', '"', &inQuotes), 2u);
    EXPECT_EQ(csvfile_reader_find_separator("xy\nz", 4, ';', '"', &inQuotes), 2u);
}

TEST_F(CSVFileReaderTest, ReportsAFailedRead)
{
    // A regular file of the proc file system whose first bytes cannot be read.
    Reader r(csvfile_reader_open("/proc/self/mem", ";\""));
    if (!r)
        GTEST_SKIP() << "no /proc/self/mem";
    // A failed read has its own status, distinct from END, yet at_end also turns true.
    EXPECT_EQ(csvfile_reader_read_line(r.get()), CSVFILE_READER_ERROR);
    EXPECT_EQ(csvfile_reader_error(r.get()), CSVFILE_READER_ERR_IO);
    EXPECT_TRUE(csvfile_reader_at_end(r.get()));
}

TEST_F(CSVFileReaderTest, OpensOnlyRegularFiles)
{
    EXPECT_FALSE(Reader(csvfile_reader_open(QFile::encodeName(dir.path()).constData(), ";\"")));
    EXPECT_FALSE(Reader(csvfile_reader_open("/dev/null", ";\"")));
    EXPECT_FALSE(Reader(csvfile_reader_open(QFile::encodeName(dir.filePath(QStringLiteral("none"))).constData(), ";\"")));
}
