/*
 * Exercises the reading of delimited text at two levels: the streaming reader fed from memory, and
 * the import of a file, which works out encoding and separator, writes a temporary UTF-8 copy and
 * parses it. A helper runs one reader over a byte array and folds its callbacks into a single
 * result, while a fixture puts bytes into a folder of its own for code that takes paths. Many
 * tests are tables of input and expected rows, walked with a trace that names the failing case.
 * Some tests change state of the whole process, such as the temporary folder or a resource limit,
 * so the order of setting up, reading and restoring matters there.
 */
#include "CSVExporter.h"
#include "CSVImportFile.h"
#include "CSVReader.h"
#include "FileSizeLimit.h"
#include "LogRecorder.h"
#include "ProcessAddressSpace.h"
#include "VTCSVSeperatorDetector.h"
#include "VTCSVStreamReader.h"
#include "VTCSVStreamReaderDelegate.h"
#include "VTImportLimits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A failed parse leaves `rows` empty and `succeeded` false, because nothing but the success block
// fills them; `error` is set by the failure block alone.
struct Outcome
{
    QList<QStringList> rows;
    VTError error;
    bool succeeded = false;
};

Outcome parse(const QByteArray& bytes, QChar separator = QLatin1Char(','))
{
    // QBuffer takes a pointer to a mutable array and does not own it, so the copy has to outlive
    // both the buffer and the reader.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    VTCSVStreamReader reader(&buffer, separator);
    CSVReader collector;
    Outcome outcome;
    // Both blocks write into `outcome` by reference. That is sound because they run inside
    // reader.parse() below, while this frame is still alive.
    collector.setSuccessBlock([&](QList<QStringList> rows) {
        outcome.rows = std::move(rows);
        outcome.succeeded = true;
    });
    collector.setFailureBlock([&](const VTError& error) { outcome.error = error; });
    reader.setDelegate(&collector);
    // Checks that the return value agrees with the callbacks. The comparison binds
    // `outcome.succeeded` by reference, so it is read after parse() has run, whichever argument is
    // evaluated first. Every test that goes through this helper gets the check.
    EXPECT_EQ(reader.parse(), outcome.succeeded);
    return outcome;
}

class CSVReadingTest : public ::testing::Test
{
protected:
    // WriteOnly truncates, so the cases of a loop can reuse one name without seeing an earlier
    // case's bytes.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile destructor flushes and closes, so the bytes are on disk by the time the caller
        // gets the path.
        file.write(bytes);
        return path;
    }
    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
    // which is removed with its contents at the end.
    QTemporaryDir m_dir;
};

} // namespace

TEST(VTCSVStreamReader, RecordsAndFields)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QChar separator;
        QList<QStringList> rows;
    };
    // Each entry pins one rule. In `  a , "b"  ,c` the second field comes out as ` b  `: the
    // quotes go, the spaces on both sides stay. Blank lines vanish except at the very start, so
    // "\n\na\n" gives one row with an empty field for the first break, nothing for the second,
    // then the row `a`. The entry with a NUL passes its length, 6, since a plain C string would
    // end at the zero byte.
    const QList<Case> cases{
        {"plain", "a,b\nc,d\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"no final line break", "a,b\nc,d", ',', {{"a", "b"}, {"c", "d"}}},
        {"CR LF gives no empty rows", "a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"blank lines give no rows", "a\n\n\r\n\nb\n", ',', {{"a"}, {"b"}}},
        {"a line break first gives one empty field", "\n\na\n", ',', {{""}, {"a"}}},
        {"empty text", "", ',', {}},
        {"empty fields", ",,\n", ',', {{"", "", ""}}},
        {"quoted field over two lines", "\"one\ntwo\",x\n", ',', {{"one\ntwo", "x"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"a,b\"\n", ',', {{"say \"hi\"", "a,b"}}},
        {"whitespace kept around fields", "  a , \"b\"  ,c\n", ',', {{"  a ", " b  ", "c"}}},
        {"quotes inside an unquoted field are data", "a\"b,#c,=\"d\",\\e\n", ',', {{"a\"b", "#c", "=\"d\"", "\\e"}}},
        {"tab separator, spaces kept", "a\t b\n", '\t', {{"a", " b"}}},
        {"semicolon", "a;b,c\n", ';', {{"a", "b,c"}}},
        {"pipe", "a|b\n", '|', {{"a", "b"}}},
        // Only CR and LF end a record, as for RFC 4180, Python's csv module and the sqlite3 shell.
        {"VT, FF, U+0085, U+2028 and U+2029 are data", "a\x0b" "b\x0c" "c\xc2\x85" "d\xe2\x80\xa8" "e\xe2\x80\xa9" "f,g\n", ',',
         {{"a\x0b" "b\x0c" "c\xc2\x85" "d\xe2\x80\xa8" "e\xe2\x80\xa9" "f", "g"}}},
        {"a line separator inside an unquoted field", "a\nx\xe2\x80\xa8y\nz\n", ',', {{"a"}, {"x\xe2\x80\xa8y"}, {"z"}}},
        {"each such character alone in a record", "\x0b\n\x0c\n\xc2\x85\n", ',', {{"\x0b"}, {"\x0c"}, {"\xc2\x85"}}},
        {"NUL and invalid UTF-8 are data", QByteArray("a\0b,\xff\n", 6), ',', {{QString("a") + QChar(0) + "b", QString(QChar(0xFFFD))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = parse(c.text, c.separator);
        EXPECT_TRUE(outcome.succeeded) << outcome.error.localizedDescription().toStdString();
        EXPECT_EQ(outcome.rows, c.rows);
    }
}

TEST(VTCSVStreamReader, Errors)
{
    // After a closing quote the reader accepts a separator or the end of the record, and `x` is
    // neither. The message carries the expected and the found character with their code points.
    Outcome outcome = parse("\"abc\"x\n");
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.error.code(), 1);
    EXPECT_EQ(outcome.error.localizedDescription(), "Unexpected delimiter. Expected ',' (0x2C), but got 'x' (0x78)");
    EXPECT_TRUE(outcome.rows.isEmpty());

    // The space after the closing quote is passed over, so the error names `c` and not the space.
    outcome = parse("a;\"b\" c\n", ';');
    EXPECT_EQ(outcome.error.localizedDescription(), "Unexpected delimiter. Expected ';' (0x3B), but got 'c' (0x63)");

    outcome = parse("a,\"never closed\n");
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.error.code(), VTCSVStreamReader::UnterminatedQuote);

    // These three already have a meaning in the syntax, so as separators they would be ambiguous.
    // The text itself is well formed, which means the error can come from the separator alone.
    for (const QChar refused : {QChar('"'), QChar('\n'), QChar('\r')}) {
        outcome = parse("a,b\n", refused);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(outcome.error.isSet());
    }
}

TEST(VTCSVStreamReader, CallbacksInOrderAndByteCount)
{
    // Writes each callback down as a short string, so one list comparison covers order, numbering
    // and content. Lines count from 1 and field indexes from 0. It does not override the UTF-8
    // field callback, and the fields still arrive decoded through parserDidReadField.
    struct Recorder : VTCSVStreamReaderDelegate
    {
        QStringList calls;
        void parserDidBeginDocument() override { calls << "begin"; }
        void parserDidBeginLine(qint64 n) override { calls << QStringLiteral("line %1").arg(n); }
        void parserDidReadField(const QString& f, qint64 i) override { calls << QStringLiteral("%1:%2").arg(i).arg(f); }
        void parserDidEndLine(qint64 n) override { calls << QStringLiteral("end %1").arg(n); }
        void parserDidEndDocument() override { calls << "done"; }
        void parserDidFailWithError(const VTError&) override { calls << "failed"; }
    } recorder;
    QByteArray text("a,b\nc\n");
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    VTCSVStreamReader reader(&buffer, ',');
    reader.setDelegate(&recorder);
    ASSERT_TRUE(reader.parse());
    EXPECT_EQ(recorder.calls,
              (QStringList{"begin", "line 1", "0:a", "1:b", "end 1", "line 2", "0:c", "end 2", "done"}));
    // All six bytes count, including separators and line breaks, not just those that end up in
    // fields.
    EXPECT_EQ(reader.totalBytesRead(), text.size());
}

TEST(VTCSVStreamReader, FieldsAcrossChunkBoundaries)
{
    // A quoted field with a doubled quote and a multi-byte character at every offset of
    // the reader's chunk size.
    const QString value = QStringLiteral("é\"\"x,\ny");
    for (int pad = 0; pad < 8; ++pad) {
        // The first field is filler that moves the tail across the 256 KiB mark. With pad 1 the
        // mark falls three bytes into the tail, between the two bytes of `é`; with pad 3 it falls
        // between the comma and the opening quote; from pad 5 on it lies within the filler.
        QByteArray text(256 * 1024 - 4 + pad, 'p');
        text += ",\"" + value.toUtf8() + "\"\n";
        const Outcome outcome = parse(text);
        ASSERT_TRUE(outcome.succeeded);
        ASSERT_EQ(outcome.rows.size(), 1);
        // value(1) gives an empty string when the field is absent, so a lost field fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(outcome.rows.front().value(1), QStringLiteral("é\"x,\ny"));
    }
}

TEST(VTCSVStreamReader, MultiByteSeparatorsAndLineBreaksAcrossChunkBoundaries)
{
    // Every character that ends a field or a record, and a multi-byte separator, placed at
    // each offset around the reader's chunk size.
    struct Case
    {
        const char* name;
        QChar separator;
        QByteArray tail;
        QList<QStringList> rows;
    };
    // Some literals are split, as in "\xc2\xa7" "b", because a hex escape takes in every hex digit
    // that follows and `b` or `c` would become part of it. The ellipsis entry also shows that a
    // multi-byte separator inside quotes is data.
    const QList<Case> cases{
        {"section sign", QChar(0xA7), "a\xc2\xa7" "b\n", {{"a", "b"}}},
        {"ellipsis", QChar(0x2026), "a\xe2\x80\xa6\"b\xe2\x80\xa6\"\n", {{"a", "b\xe2\x80\xa6"}}},
        {"CR LF", QChar(','), "a,b\r\nc", {{"a", "b"}, {"c"}}},
        {"next line is data", QChar(','), "a,b\xc2\x85" "c", {{"a", "b\xc2\x85" "c"}}},
        {"line and paragraph separators are data", QChar(','), "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c",
         {{"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c"}}},
        {"non-ASCII that is not a break", QChar(','), "\xe2\x80\x99,\xc2\xa0\n", {{"\xe2\x80\x99", "\xc2\xa0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int pad = 0; pad < 6; ++pad) {
            // With pad 0 the mark lies two bytes into the tail and splits the section sign after
            // 0xC2. With pad 2 the line break is the last byte before the mark, and with pad 3 it
            // is the first byte after it.
            QByteArray text(256 * 1024 - 3 + pad, 'p');
            text += '\n' + c.tail;
            const Outcome outcome = parse(text, c.separator);
            ASSERT_TRUE(outcome.succeeded) << pad;
            // The filler makes a row of its own, hence one row more than the case lists and mid(1)
            // in the comparison.
            ASSERT_EQ(outcome.rows.size(), c.rows.size() + 1) << pad;
            EXPECT_EQ(outcome.rows.mid(1), c.rows) << pad;
        }
    }
}

TEST(VTCSVStreamReader, FieldsReachADelegateAsTheirUTF8Bytes)
{
    // Overrides both field callbacks to show that they are alternatives: once the UTF-8 one is
    // taken over, the string version is no longer called and `decoded` stays 0.
    struct Bytes : VTCSVStreamReaderDelegate
    {
        QList<QByteArray> fields;
        int decoded = 0;
        void parserDidBeginLine(qint64) override {}
        void parserDidReadField(const QString&, qint64) override { ++decoded; }
        // The view owns nothing, so the bytes are copied to outlast the callback.
        void parserDidReadUTF8Field(QByteArrayView utf8, qint64) override { fields << utf8.toByteArray(); }
        void parserDidEndLine(qint64) override {}
        void parserDidEndDocument() override {}
        void parserDidFailWithError(const VTError&) override {}
    } bytes;
    QByteArray text("\xc3\xa9t\xc3\xa9,\" a \"\"b\"\" \",,\xff\n");
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    VTCSVStreamReader reader(&buffer, ',');
    reader.setDelegate(&bytes);
    ASSERT_TRUE(reader.parse());
    // No string is made; an invalid byte is handed on as it was read.
    EXPECT_EQ(bytes.decoded, 0);
    EXPECT_EQ(bytes.fields, (QList<QByteArray>{"\xc3\xa9t\xc3\xa9", " a \"b\" ", "", "\xff"}));
    // Decoded, the invalid byte is U+FFFD.
    EXPECT_EQ(parse(text).rows, (QList<QStringList>{{"\xc3\xa9t\xc3\xa9", " a \"b\" ", "", QString(QChar::ReplacementCharacter)}}));
}

TEST(VTCSVStreamReader, RandomMutationsNeverCrashAndExportsRoundTrip)
{
    // A fixed seed gives the same inputs on every run, so a failing round number can be
    // reproduced. Adding or removing a draw anywhere in the loop changes all the inputs after it.
    QRandomGenerator random(20261214);
    // The explicit length keeps the zero byte and also counts the literal's terminator, so zero,
    // like the quote, is in the set twice and drawn twice as often as the others.
    const QByteArray alphabet("ab,;\t\"\"\r\n \xc3\xa9\xff\x00", 15);
    QTemporaryDir dir;
    for (int round = 0; round < 400; ++round) {
        // Random bytes: the reader ends in success or an error, never anything else.
        QByteArray text;
        const int size = random.bounded(200);
        for (int i = 0; i < size; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));
        // The outcome is dropped on purpose, since either result is acceptable for random bytes.
        // What is checked is the comparison inside parse(), that the return value and the
        // callbacks agree.
        for (const QChar separator : {QChar(','), QChar(';'), QChar('\t')})
            parse(text, separator);

        // Random values written by the exporter read back as written.
        QList<QVariantList> rows;
        const int columns = 1 + random.bounded(4);
        // The bound is drawn again on each pass. The first pass always goes in and the fifth never
        // does, so there are one to four rows, with fewer more likely.
        for (int r = 0; r < 1 + random.bounded(4); ++r) {
            QVariantList row;
            for (int c = 0; c < columns; ++c) {
                QString value;
                // Values are 0 to 7 characters long, so empty fields turn up as well. The index in
                // the next line stops at 11, which leaves out 0xFF and the zeros; a lone 0xC3 or
                // 0xA9 decodes to U+FFFD, a proper character that survives the round trip.
                for (int i = random.bounded(8); i > 0; --i)
                    value += QString::fromUtf8(alphabet.mid(random.bounded(alphabet.size() - 3), 1));
                row << value;
            }
            rows << row;
        }
        const QChar separator = QStringLiteral(",;\t|").at(random.bounded(4));
        const QString path = dir.filePath("r.csv");
        ASSERT_TRUE(CSVExporter::exportData(VTExportRows::fromList(rows), {}, path, separator, {}, nullptr));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Read with the same separator the exporter was given, so this round trip does not depend
        // on detection.
        const Outcome outcome = parse(file.readAll(), separator);
        ASSERT_TRUE(outcome.succeeded);
        QList<QStringList> expected;
        for (const QVariantList& row : rows) {
            QStringList texts;
            for (const QVariant& v : row)
                texts << v.toString();
            expected << texts;
        }
        // A row of one empty field is a blank line, which gives no record unless it is
        // the first line of the file.
        for (qsizetype r = expected.size() - 1; r >= 1; --r) {
            // Going from the back keeps the indexes still to be visited valid after a removal, and
            // stopping at 1 spares the first row. The rows "", "", "a" become "", "a". A null and
            // an empty QString compare equal, so this also matches empty values.
            if (expected.at(r) == QStringList{QString()})
                expected.removeAt(r);
        }
        EXPECT_EQ(outcome.rows, expected) << "round " << round;
    }
}

TEST_F(CSVReadingTest, SeparatorDetection)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QChar expected;
    };
    // The counts decide, not the order of appearance: `a;b;c` followed by `d,e` has two semicolons
    // to one comma. On a tie the comma goes before the semicolon and the semicolon before the bar,
    // and text without a candidate falls back to the comma.
    const QList<Case> cases{
        {"three commas, three semicolons", "a,b;c\nd,e;f\ng,h;i\n", ','},
        {"only tabs", "a\tb\nc\td\n", '\t'},
        {"semicolons win", "a;b;c\nd,e\n", ';'},
        {"none", "abc\n", ','},
        {"a blank first line", "\na;b\n", ';'},
        {"vertical bars win", "a|b|c\nd,e\n", '|'},
        {"a tie of semicolons and bars", "a;b|c\n", ';'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTCSVSeperatorDetector(write("d.csv", c.text)).detectSeperator(), c.expected) << c.name;

    // Past 1 MiB nothing more is looked at: commas come first, semicolons after the line
    // that crosses the limit.
    QByteArray big;
    // Each line is 1025 bytes with a single comma, so the loop adds 1027 lines and as many commas.
    // The 10000 semicolons behind them would win easily if they were counted, so a comma as the
    // answer proves that the scan stopped.
    const QByteArray line = QByteArray(1023, 'x') + ",\n";
    while (big.size() < 1048576 + 4096)
        big += line;
    big += QByteArray(10000, ';') + "\n";
    EXPECT_EQ(VTCSVSeperatorDetector(write("big.csv", big)).detectSeperator(), QChar(','));
}

TEST_F(CSVReadingTest, SeparatorTexts)
{
    // Needed for the `<auto>` entry, whose answer comes from this file's content; the other texts
    // are settled by the text alone.
    const QString copy = write("s.csv", "a;b\n");
    struct Case
    {
        QString text;
        QChar expected;
    };
    // Known names match in either case, a single character stands for itself, and an empty or
    // unknown longer text gives the comma.
    const QList<Case> cases{{"semicolon", ';'}, {"Semicolon", ';'}, {"|", '|'}, {"", ','}, {"tab", '\t'},
                            {"TAB", '\t'},      {"anything", ','},  {"x", 'x'}, {"<auto>", ';'}};
    for (const Case& c : cases)
        EXPECT_EQ(CSVImportFile::separatorForText(c.text, copy, nullptr), c.expected) << c.text.toStdString();
    VTError error;
    // A quote cannot serve as separator, so the answer is empty and the error says why, unlike an
    // unknown word, which quietly becomes a comma.
    EXPECT_FALSE(CSVImportFile::separatorForText("\"", copy, &error));
    EXPECT_EQ(error.code(), CSVImportFile::UnusableSeparator);
}

namespace {

// `text` in UTF-16 of either byte order, without a mark.
QByteArray utf16(const QString& text, bool littleEndian)
{
    // Without the WriteBom flag the encoder adds no mark, so a case that wants one puts it in
    // front itself.
    QStringEncoder encoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return encoder.encode(text);
}

} // namespace

TEST_F(CSVReadingTest, EncodingsAndTheAutomaticFallbacks)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int encoding;
        QList<QStringList> rows;
    };
    // Covers how the encoding is settled: by a byte-order mark, by where the zero bytes sit, or by
    // the caller's choice. In "\0a\0,\0b" the zeros come first in each pair, which fits
    // big-endian; utf16("a,b\n", true) has them second. The entry with zeros in its values must
    // stay UTF-8: neither its single zero nor its pair of zeros turns it into UTF-16 or gets it
    // refused.
    const QList<Case> cases{
        {"UTF-8, automatic", "n\xc3\xa9,x\n", CSVImportFile::Automatic, {{"né", "x"}}},
        {"UTF-8 mark, automatic", "\xef\xbb\xbfn,x\n", CSVImportFile::Automatic, {{"n", "x"}}},
        {"UTF-16 LE mark, automatic", QByteArray("\xff\xfe" "a\0,\0b\0\n\0", 10), CSVImportFile::Automatic,
         {{"a", "b"}}},
        {"UTF-16 chosen, no mark: big-endian", QByteArray("\0a\0,\0b", 6), CSVImportFile::UTF16, {{"a", "b"}}},
        {"UTF-16 LE, no mark, automatic: by its zero bytes", utf16("id,name\n1,café\n2,日本\n", true),
         CSVImportFile::Automatic, {{"id", "name"}, {"1", "café"}, {"2", "日本"}}},
        {"UTF-16 BE, no mark, automatic: by its zero bytes", utf16("id,name\n1,café\n", false),
         CSVImportFile::Automatic, {{"id", "name"}, {"1", "café"}}},
        {"UTF-16 chosen, no mark: little-endian by its zero bytes", utf16("a,b\n", true), CSVImportFile::UTF16,
         {{"a", "b"}}},
        {"UTF-16LE chosen", utf16("a,b\n", true), CSVImportFile::UTF16LE, {{"a", "b"}}},
        {"UTF-16BE chosen", utf16("a,b\n", false), CSVImportFile::UTF16BE, {{"a", "b"}}},
        {"UTF-16LE chosen, with its mark", "\xff\xfe" + utf16("a,b\n", true), CSVImportFile::UTF16LE, {{"a", "b"}}},
        {"a zero byte alone is a value's", QByteArray("a,\0b\n\0\0,c\n", 10), CSVImportFile::Automatic,
         {{"a", QString(QChar(0)) + "b"}, {QString(2, QChar(0)), "c"}}},
        {"ASCII chosen", "a,b\n", CSVImportFile::ASCII, {{"a", "b"}}},
        {"nothing chosen is automatic", "a,b\n", -1, {{"a", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTError error;
        const auto rows = CSVImportFile::readRows(write("e.csv", c.bytes), c.encoding, ",", {}, &error);
        ASSERT_TRUE(rows) << error.localizedDescription().toStdString();
        EXPECT_EQ(*rows, c.rows);
    }

    // Created after the table has run, so that the messages compared below come from this one
    // read.
    LogRecorder log;
    VTError error;
    EXPECT_FALSE(CSVImportFile::readRows(write("latin1.csv", "caf\xe9,x\n"), CSVImportFile::Automatic, ",", {}, &error));
    QStringList lines;
    // Keeps the messages about attempts and cuts each at its first " (", so details in parentheses
    // do not matter. What remains is the order of the attempts: detection, then UTF-8, then ASCII.
    for (const QString& m : log.messages()) {
        if (m.contains("encoding") || m.contains("failed") || m.contains("Failed"))
            lines << m.section(" (", 0, 0);
    }
    EXPECT_EQ(lines, (QStringList{"Auto Detect encoding. Letting OS check.", "OS Failed to get encoding.",
                                  "UTF-8 failed.", "Ascii failed."}));
    EXPECT_TRUE(log.messages().last().endsWith("Giving up."));
    EXPECT_EQ(error.code(), CSVImportFile::InapplicableEncoding);
    // The user is told of the encoding detected, not of the last one tried, and where the
    // first byte is that does not fit it.
    EXPECT_EQ(error.localizedDescription(),
              "The file \"latin1.csv\" looks like UTF-8 text, but the byte 0xE9 at line 1, column 4 does not fit UTF-8.");

    // A chosen encoding has no fallback; every refusal says where.
    struct Refusal
    {
        const char* name;
        QByteArray bytes;
        int encoding;
        QString message;
    };
    // Columns count characters, not bytes: in the surrogate case `é` takes two bytes but one
    // column, so 0xED stands at column 2. CR LF counts as one line break. In the UTF-16 case the
    // bytes 0x00 0xDC form the unit 0xDC00, a low surrogate with no high one before it.
    const QList<Refusal> refusals{
        {"Latin-1 as UTF-8", "a,b\r\ncaf\xe9\n", CSVImportFile::UTF8,
         "The file \"r.csv\" couldn't be opened using text encoding UTF-8: the byte 0xE9 at line 2, column 4 does not fit it."},
        {"UTF-8 as ASCII", "a\nb,\xc3\xa9\n", CSVImportFile::ASCII,
         "The file \"r.csv\" couldn't be opened using text encoding ASCII: the byte 0xC3 at line 2, column 3 does not fit it."},
        {"a character cut by the end", "caf\xc3", CSVImportFile::UTF8,
         "The file \"r.csv\" couldn't be opened using text encoding UTF-8: the byte 0xC3 at line 1, column 4 does not fit it."},
        {"an encoded surrogate", "\xc3\xa9\xed\xa0\x80", CSVImportFile::Automatic,
         "The file \"r.csv\" looks like UTF-8 text, but the byte 0xED at line 1, column 2 does not fit UTF-8."},
        {"a lone surrogate in UTF-16 with its mark", QByteArray("\xff\xfe" "a\0\n\0\xe9\0\x00\xdc,\0", 12),
         CSVImportFile::Automatic,
         "The file \"r.csv\" looks like UTF-16LE text, but the bytes 0x00 0xDC at line 2, column 2 do not fit UTF-16LE."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // `error` is shared by all cases, so each refusal has to overwrite what the previous one
        // left in it.
        EXPECT_FALSE(CSVImportFile::readRows(write("r.csv", r.bytes), r.encoding, ",", {}, &error));
        EXPECT_EQ(error.code(), CSVImportFile::InapplicableEncoding);
        EXPECT_EQ(error.localizedDescription(), r.message);
    }

    // Zero characters in a row are no text in any encoding, replacements or not: the file
    // is refused with where they begin. One alone is a value's.
    const QList<Refusal> notText{
        {"zeros, automatic", QByteArray(4096, '\0'), CSVImportFile::Automatic,
         "The file \"r.csv\" is not text: it holds zero bytes in a row at line 1, column 1 (byte 0)."},
        {"zero bytes in UTF-8", QByteArray("a,\0b\nc\xc3\xa9,\0\0\0d\n", 14), CSVImportFile::UTF8,
         "The file \"r.csv\" is not text: it holds zero bytes in a row at line 2, column 4 (byte 9)."},
        {"zero bytes in ASCII", QByteArray("a\0\0\0", 4), CSVImportFile::ASCII,
         "The file \"r.csv\" is not text: it holds zero bytes in a row at line 1, column 2 (byte 1)."},
        {"zero characters in UTF-16", utf16("a,b\nc", true) + QByteArray(6, '\0'), CSVImportFile::UTF16LE,
         "The file \"r.csv\" is not text: it holds zero characters in a row at line 2, column 2 (byte 10)."},
    };
    for (const Refusal& r : notText) {
        SCOPED_TRACE(r.name);
        // Replacing invalid bytes must not rescue such a file, so both modes have to give the same
        // error.
        for (const auto invalidBytes : {CSVImportFile::InvalidBytes::Refuse, CSVImportFile::InvalidBytes::Replace}) {
            const QString copy = m_dir.filePath("zero copy.txt");
            EXPECT_FALSE(CSVImportFile::writeUTF8Copy(write("r.csv", r.bytes), r.encoding, copy, &error, invalidBytes));
            EXPECT_EQ(error.code(), CSVImportFile::NotText);
            EXPECT_EQ(error.localizedDescription(), r.message);
            // A refused file must leave no partial copy behind at the path the caller named.
            EXPECT_FALSE(QFile::exists(copy));
        }
    }
}

// Asked for, the bytes that do not fit become U+FFFD, one for each broken sequence, in
// the encoding detected or chosen; the rest of the text is read as it is.
TEST_F(CSVReadingTest, BytesThatDoNotFitAreReplacedWhenAskedFor)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int encoding;
        QString text;
    };
    // In the first entry 0xFF and 0xFE are not at the start, so they are no mark and each becomes
    // one U+FFFD, while the cut sequence 0xE2 0x82 becomes a single one for its two bytes. Read as
    // ASCII, both bytes of `é` are invalid on their own and give two.
    const QList<Case> cases{
        {"automatic, UTF-8", "caf\xc3\xa9 \xff\xfe x \xe2\x82", CSVImportFile::Automatic, "café \uFFFD\uFFFD x \uFFFD"},
        {"automatic, UTF-16 with its mark", QByteArray("\xff\xfe" "a\0\x00\xdc" "b\0", 8), CSVImportFile::Automatic,
         "a\uFFFDb"},
        {"ASCII chosen", "caf\xc3\xa9", CSVImportFile::ASCII, "caf\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same for each case, so the copy must replace the one before it; leftover
        // bytes would show in the comparison of the whole content.
        const QString copy = m_dir.filePath("copy.txt");
        VTError error;
        ASSERT_TRUE(CSVImportFile::writeUTF8Copy(write("r.csv", c.bytes), c.encoding, copy, &error,
                                                 CSVImportFile::InvalidBytes::Replace))
            << error.localizedDescription().toStdString();
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), c.text);
    }
}

TEST_F(CSVReadingTest, TheCopyIsPrivateAndGoneAfterwards)
{
    // A temporary folder of the test's own, so that other programs' files do not count.
    QTemporaryDir privateTemp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Has to come before the read, because Qt looks up TMPDIR when it is asked for the temporary
    // path. The fixture's own folder already exists by now, so it does not show up in the private
    // one.
    qputenv("TMPDIR", privateTemp.path().toUtf8());
    QList<double> progress;
    qint64 copySize = -1;
    QList<qint64> sizeAtProgress;
    // The callback notes `copySize` as it stands at each report. Had the size been filled in after
    // parsing, the list would hold -1 instead of 8. The source has 11 bytes, three of them the
    // mark.
    const auto rows = CSVImportFile::readRows(
        write("p.csv", "\xef\xbb\xbf" "a,b\nc,d\n"), CSVImportFile::Automatic, "<Auto>",
        [&](double bytes) {
            progress << bytes;
            sizeAtProgress << copySize;
        },
        nullptr, &copySize);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 2);
    EXPECT_EQ(progress.size(), 2);
    EXPECT_EQ(copySize, 8) << "the copy's size, without the source's byte-order mark";
    EXPECT_EQ(sizeAtProgress, (QList<qint64>{8, 8})) << "known before the first report";
    // The copy was made under TMPDIR, so an empty folder shows that readRows removed it.
    EXPECT_EQ(QDir(privateTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
    // `privateTemp` is deleted at the end of this test, and later tests in the process must not be
    // pointed to a folder that is gone.
    qputenv("TMPDIR", oldTemp);
}

TEST_F(CSVReadingTest, AMissingFileFails)
{
    VTError error;
    EXPECT_FALSE(CSVImportFile::readRows(m_dir.filePath("missing.csv"), CSVImportFile::Automatic, ",", {}, &error));
    EXPECT_EQ(error.code(), CSVImportFile::UnreadableFile);
}

// Every separator the export offers comes back with "<Auto>": the file the export writes
// reads as the rows it was written from.
TEST_F(CSVReadingTest, AnExportedFileReadsBackWithAutoWhateverItsSeparator)
{
    // The values hold each separator once, plus a line break and quotes, so the exporter has to
    // quote them. Four rows of three fields put eight real separators into the file, against one
    // stray occurrence of each rival, which is what detection has to get right.
    const QList<QVariantList> rows{{"id", "name", "note"},
                                   {"1", "Ann, Bob", "a;b"},
                                   {"2", "tab\there", "line\nbreak"},
                                   {"3", "bar|in text", "\"quoted\""}};
    QList<QStringList> expected;
    for (const QVariantList& row : rows) {
        QStringList texts;
        for (const QVariant& v : row)
            texts << v.toString();
        expected << texts;
    }
    for (const QChar separator : {QChar(','), QChar('\t'), QChar(';'), QChar('|')}) {
        SCOPED_TRACE(QString(separator).toStdString());
        const QString path = m_dir.filePath("exported.csv");
        ASSERT_TRUE(CSVExporter::exportData(VTExportRows::fromList(rows), {}, path, separator, {}, nullptr));
        VTError error;
        const auto read = CSVImportFile::readRows(path, CSVImportFile::Automatic, "<Auto>", {}, &error);
        ASSERT_TRUE(read) << error.localizedDescription().toStdString();
        EXPECT_EQ(*read, expected);
    }
}

// A file the reader stops in is named, with the line and column of the fault as a person
// counts them: the field left open, or the character that may not follow a quote.
TEST_F(CSVReadingTest, AParseErrorNamesTheFileAndTheLine)
{
    QByteArray many = "id,name\n";
    for (int i = 1; i < 4999; ++i)
        many += QByteArray::number(i) + ",\"n " + QByteArray::number(i) + "\"\n";
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString message;
        int code;
    };
    const QList<Case> cases{
        {"a quote never closed", many + "4999,\"open\n5000,x\n",
         "\u201Cbad.csv\u201D is not valid CSV: Unexpected end of file inside a quoted field that begins at line 5000, "
         "column 6.",
         VTCSVStreamReader::UnterminatedQuote},
        {"text after a closing quote", many + "4999,\"a\"b\n",
         "\u201Cbad.csv\u201D is not valid CSV: Unexpected delimiter. Expected ',' (0x2C), but got 'b' (0x62) at line "
         "5000, column 9.",
         VTCSVStreamReader::UnexpectedDelimiter},
        {"CR LF lines, a quoted line break and characters of two bytes", "a,b\r\n\"x\ny\",\"\xc3\xa9\"\xc3\xa9\r\n",
         "\u201Cbad.csv\u201D is not valid CSV: Unexpected delimiter. Expected ',' (0x2C), but got '\u00E9' (0xE9) at "
         "line 3, column 7.",
         VTCSVStreamReader::UnexpectedDelimiter},
        {"old Mac line ends", "a\rb\r\"c\r", "\u201Cbad.csv\u201D is not valid CSV: Unexpected end of file inside a "
                                              "quoted field that begins at line 3, column 1.",
         VTCSVStreamReader::UnterminatedQuote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTError error;
        EXPECT_FALSE(CSVImportFile::readRows(write("bad.csv", c.bytes), CSVImportFile::Automatic, ",", {}, &error));
        EXPECT_EQ(error.localizedDescription(), c.message);
        // The message gains the file's name, but domain and code remain the stream reader's, so
        // callers can still tell the faults apart.
        EXPECT_EQ(error.domain(), VTCSVStreamReader::ErrorDomain);
        EXPECT_EQ(error.code(), c.code);
    }
}

// The copy cannot be written whole (here the process may write no file beyond 64 KiB):
// the error names the user's file, not the copy, with the system's reason.
TEST_F(CSVReadingTest, ACopyThatCannotBeWrittenNamesTheUsersFileAndTheSystemsReason)
{
    QByteArray bytes;
    while (bytes.size() < 1024 * 1024)
        bytes += "a value,another value,and a third\n";
    // Written before the limit is set, since the limit covers the whole process and this file of 1
    // MiB is far beyond it.
    const QString path = write("big export.csv", bytes);

    VTError error;
    // The lambda ends the life of the limit object as soon as the read returns, so the checks
    // below and later tests run without it.
    const auto rows = [&] {
        const FileSizeLimit limit(64 * 1024);
        EXPECT_TRUE(limit.isSet());
        return CSVImportFile::readRows(path, CSVImportFile::Automatic, "<Auto>", {}, &error);
    }();

    EXPECT_FALSE(rows);
    EXPECT_EQ(error.code(), CSVImportFile::CopyFailed);
    // EFBIG is the error a write gets when it passes the process's file size limit, so the text
    // expected here is the system's own for that cause.
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("The file \"big export.csv\" couldn't be copied to the temporary folder: %1")
                  .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
}

namespace {

// Reads the file at `path` in a child process held to `headroomMB` more address space
// than it has, with the bound of one value at `boundBytes`; answers the length of the one
// field of the file's second record, or -1 when the reading failed or ran out of memory.
qint64 fieldLengthInChild(const QString& path, qint64 boundBytes, qint64 headroomMB)
{
    int channel[2];
    // Negative answers tell the stages apart: -2 for no pipe, -1 for a failed read or lack of
    // memory in the child, -3 for a child that sent nothing, -4 for one that did not exit
    // normally. None of them can equal a real length.
    if (pipe(channel) != 0)
        return -2;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        qint64 length = -1;
        {
            struct Lengths : VTCSVStreamReaderDelegate
            {
                // Each field overwrites the one before, so the `v` of the first record leaves 1
                // and the long field then leaves its own size. A failure puts it back to -1.
                qint64 last = -1;
                void parserDidBeginLine(qint64) override {}
                void parserDidReadField(const QString&, qint64) override {}
                void parserDidReadUTF8Field(QByteArrayView utf8, qint64) override { last = utf8.size(); }
                void parserDidEndLine(qint64) override {}
                void parserDidEndDocument() override {}
                void parserDidFailWithError(const VTError&) override { last = -1; }
            } lengths;
            const VTImportLimits::Override bound(VTImportLimits::Dimension::ValueBytes, boundBytes);
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                VTCSVStreamReader reader(&file, QLatin1Char(','));
                reader.setDelegate(&lengths);
                // Set after the file is open and the reader exists, so the headroom is spent on
                // parsing and not on the setup.
                const TestSupport::AddressSpaceLimit limit(headroomMB);
                try {
                    if (reader.parse())
                        length = lengths.last;
                } catch (const std::bad_alloc&) {
                    // Running out of memory is an expected answer here; uncaught, it would end the
                    // child abnormally and come back as -4.
                    length = -1;
                }
            }
        }
        [[maybe_unused]] const ssize_t written = ::write(channel[1], &length, sizeof length);
        close(channel[1]);
        // Leaves without flushing stdio buffers or running exit handlers copied from the parent,
        // which could otherwise print the test output twice.
        _exit(0);
    }
    // The parent has to close its own write end, or the read below would wait forever if the child
    // died without sending anything.
    close(channel[1]);
    qint64 length = -3;
    [[maybe_unused]] const ssize_t got = ::read(channel[0], &length, sizeof length);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? length : -4;
}

} // namespace

// A field grows to the bound of one value and no further: a field at the bound is read
// in an address space of well under twice the bound (the last step of its buffer takes the
// bound exactly, where a doubling would take twice what it held). The smallest address
// space that reads it is printed, the figure for one value's peak memory.
TEST_F(CSVReadingTest, AFieldAtTheBoundTakesNoBufferPastIt)
{
    if (!TestSupport::addressSpaceCanBeLimited())
        GTEST_SKIP() << "a sanitizer's shadow memory needs an address space no limit leaves";
    constexpr qint64 MiB = 1024 * 1024;
    constexpr qint64 bound = 48 * MiB;
    QByteArray text("v\n\"");
    text += QByteArray(bound, 'x');
    text += "\"\n";
    const QString path = write(QStringLiteral("one-value.csv"), text);
    // Each child starts as a copy of this process, so the 48 MiB of text are released first and
    // not carried into every one.
    text.clear();
    text.squeeze();
    // Read whole with room enough.
    ASSERT_EQ(fieldLengthInChild(path, bound, 4 * bound / MiB), bound);
    // The smallest room, in MiB, that reads it whole.
    qint64 low = 0;
    // Binary search in which `high` is a room known to work and everything below `low` is taken to
    // fail. The ASSERT above vouches for the first `high`, 192 MiB; without it a reader that never
    // succeeds would end at 192 too. `middle` rounds down and stays below `high`, so each pass
    // narrows the range, and about eight children are enough.
    qint64 high = 4 * bound / MiB;
    while (low < high) {
        const qint64 middle = (low + high) / 2;
        if (fieldLengthInChild(path, bound, middle) == bound)
            high = middle;
        else
            low = middle + 1;
    }
    // `low` and `high` have met at the least room that worked. For 48 MiB the limit checked below
    // is 86.4 MiB, so 86 passes, while a buffer that doubled past the bound would need about 96.
    std::cout << "[ memory   ] CSV, one field of " << bound / MiB << " MiB at the bound: read whole with " << low
              << " MiB of address space to spare (" << double(low * MiB) / double(bound) << " times the value)"
              << std::endl;
    // What the buffer held before its last step, and the bound (about 1.7 times the bound;
    // a doubling past the bound took 2.0 times): under 1.8 times the bound.
    EXPECT_LE(low * MiB, bound * 9 / 5);
}
