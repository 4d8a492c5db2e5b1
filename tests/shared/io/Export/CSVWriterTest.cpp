/*
 * Checks the exact bytes that a CSVWriter puts into a QBuffer or a file: quoting, line ends,
 * comments, encodings and failures. Many tests pass a lambda to written() or utf8(), which build a
 * writer, run the lambda on it and return the bytes once the writer is gone. The tests of the
 * exception, of the file constructor and of write errors build their own writer instead.
 */
#include "CSVWriter.h"
#include "VTException.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `write` on a writer over a buffer and answers the bytes written.
QByteArray written(quint64 encoding, QChar delimiter, bool allowEscape, const std::function<void(CSVWriter&)>& write)
{
    QByteArray bytes;
    {
        // The buffer writes into `bytes`, which therefore has to outlive the writer. The inner
        // block destroys the writer first, so the result is read only after it has finished.
        CSVWriter writer(std::make_unique<QBuffer>(&bytes), encoding, delimiter, allowEscape);
        write(writer);
    }
    return bytes;
}

QByteArray utf8(QChar delimiter, bool allowEscape, const std::function<void(CSVWriter&)>& write)
{
    return written(CSVWriter::UTF8StringEncoding, delimiter, allowEscape, write);
}

} // namespace

TEST(CSVWriter, FieldsAreQuotedByTheSwitch)
{
    struct Case
    {
        const char* name;
        QChar delimiter;
        bool allowEscape;
        QVariantList fields;
        QByteArray expected;
    };
    // With the switch on, a field that holds the delimiter or a quote is wrapped and its quotes
    // are doubled. With it off, a line break still forces the wrapping, and a field wrapped for
    // that reason has its inner quotes doubled too. An invalid QVariant gives an empty field, and
    // five bytes print as a group of four and a rest.
    const QList<Case> cases{
        {"plain fields", ',', true, {"a", 1, 2.5, QVariant()}, "a,1,2.5,\n"},
        {"escape on, comma", ',', true, {"a,b", "c"}, "\"a,b\",c\n"},
        {"escape on, tab delimiter, a tab", '\t', true, {"a\tb", "c,d"}, "\"a\tb\"\tc,d\n"},
        {"escape on, a quote is doubled", ',', true, {"say \"hi\""}, "\"say \"\"hi\"\"\"\n"},
        {"escape off, comma and quote stay bare", ',', false, {"a,b", "say \"hi\""}, "a,b,say \"hi\"\n"},
        {"escape off, a line feed forces quotes", ',', false, {"a\nb\"c"}, "\"a\nb\"\"c\"\n"},
        {"line separators force quotes", ',', false, {QString(QChar(0x2028)), QStringLiteral("x\ry")},
         "\"\xE2\x80\xA8\",\"x\ry\"\n"},
        {"an empty line", ',', true, {}, "\n"},
        {"bytes by their description", ',', true, {QByteArray("\x01\x02\x03\x04\x05", 5)}, "<01020304 05>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(c.delimiter, c.allowEscape, [&](CSVWriter& w) { w.writeLineOfFields(c.fields); }), c.expected);
    }
}

TEST(CSVWriter, LinesFieldsDictionariesAndComments)
{
    const QByteArray bytes = utf8(',', true, [](CSVWriter& w) {
        w.writeField("k1");
        w.writeField("k2");
        w.writeField("k3");
        // A line of fields after a partly written line ends that line first.
        w.writeLineOfFields({"a", "b", "c"});
        // The first line supplies the keys in order, so k2, which the dictionary lacks, leaves an
        // empty field between x and z.
        w.writeLineWithDictionary({{"k1", "x"}, {"k3", "z"}});
        w.writeField("open");
        // The comment ends the open line first, then each of its two lines gets its own # sign.
        w.writeComment(QStringLiteral("first\nsecond"));
        w.writeLineOfFields({"end"});
        // The five are the key line, a,b,c, then x,,z, then open and end.
        EXPECT_EQ(w.linesWritten(), 5u) << "comment lines do not count";
    });
    EXPECT_EQ(bytes, QByteArray("k1,k2,k3\na,b,c\nx,,z\nopen\n#first\n#second\nend\n"));
}

TEST(CSVWriter, ADictionaryBeforeAnyLineIsAProgrammingError)
{
    QByteArray bytes;
    CSVWriter writer(std::make_unique<QBuffer>(&bytes), CSVWriter::UTF8StringEncoding, ',', true);
    try {
        writer.writeLineWithDictionary({{"a", 1}});
        FAIL() << "no exception";
    } catch (const VTException& exception) {
        EXPECT_EQ(exception.name(), VTException::InternalInconsistency);
        EXPECT_EQ(exception.reason(), QStringLiteral("Cannot write a dictionary unless a line of keys has already been given"));
    }
    // The writer is still alive here, unlike in written(), so the stream is closed by hand before
    // the bytes are checked.
    writer.closeStream();
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(CSVWriter, AByteOrderMarkIsWrittenOnceAndNeverRepeated)
{
    EXPECT_EQ(utf8(',', true, [](CSVWriter& w) { EXPECT_TRUE(w.byteOrderMark().isEmpty()); EXPECT_EQ(w.delimiterBytes(), ","); }),
              QByteArray());
    const QByteArray utf16 = written(CSVWriter::UnicodeStringEncoding, ',', true, [](CSVWriter& w) {
        EXPECT_EQ(w.byteOrderMark().size(), 2);
        EXPECT_EQ(w.delimiterBytes().size(), 2);
        w.writeLineOfFields({"a", "b"});
        w.writeLineOfFields({"c"});
    });
    // Encoding the whole text in one go gives a single mark at the front, so a mark repeated
    // before a later field or line would break the equality.
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    const QByteArray expected = encoder.encode(QStringLiteral("a,b\nc\n"));
    EXPECT_EQ(utf16, expected);
    const QByteArray bigEndian = written(CSVWriter::UTF16BigEndianStringEncoding, ';', true,
                                         [](CSVWriter& w) { w.writeLineOfFields({"a", "b"}); });
    // An encoding that names its byte order gets no mark, so four characters make eight bytes. The
    // length is given because the literal starts with a NUL.
    EXPECT_EQ(bigEndian, QByteArray("\0a\0;\0b\0\n", 8));
}

TEST(CSVWriter, TheFileConstructorWritesANewCommaSeparatedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // These 29 bytes outnumber the 8 written below, so a file that was not truncated would
        // show a tail of old text.
        old.write("old contents that are longer\n");
    }
    {
        CSVWriter writer(path);
        writer.writeLineOfFields({"a,b", "c"});
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\"a,b\",c\n"));
}

TEST(CSVWriter, AFailedWriteIsNoticed)
{
    auto closed = std::make_unique<QBuffer>();
    // A buffer opened only for reading refuses the write, and the failure shows in the flag rather
    // than as an exception.
    closed->open(QIODevice::ReadOnly);
    CSVWriter writer(std::move(closed), CSVWriter::UTF8StringEncoding, ',', true);
    writer.writeLineOfFields({"a"});
    EXPECT_TRUE(writer.hadWriteError());
}
