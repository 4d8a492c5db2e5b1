/*
 * Checks how byte arrays get a mime type, a readable description, a file extension and, where
 * asked, a temporary file, through the static calls of Misc and MimeHelper. The small PNG, JPEG,
 * PDF and text samples built at the top feed the tests. The two tests on kept answers call the
 * same lookup repeatedly, because a mistake in what is remembered would show from the second call
 * on. One test swaps the MAGIC environment variable for a moment and has to put it back, since
 * that state belongs to the whole process.
 */
#include "MimeHelper.h"
#include "Misc.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An encoded size depends on the PNG writer, so a test that needs an exact size asks for padding:
// pngBytes(2048) gives 2048 bytes. A padded size at or below the encoded size changes nothing.
QByteArray pngBytes(qsizetype paddedSize = 0)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Bytes after the end chunk do not change what the file is.
    if (paddedSize > bytes.size())
        bytes.append(QByteArray(paddedSize - bytes.size(), '\0'));
    return bytes;
}

QByteArray jpegBytes()
{
    // A fixed head, 64 zero bytes and a fixed tail, with no decodable picture between them. Tests
    // that use it therefore depend on recognition by content, not on loading an image.
    QByteArray bytes = QByteArray::fromHex("ffd8ffe000104a46494600010101004800480000");
    bytes.append(QByteArray(64, '\0'));
    bytes.append(QByteArray::fromHex("ffd9"));
    return bytes;
}

const QByteArray PdfBytes("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
const QByteArray TextBytes("Plain words on a line.\nAnd another line of text.\n");

} // namespace

TEST(MiscTest, SizeTextsHoldAtTheirBoundaries)
{
    // The unit changes at 1023 of the smaller one, not at 1024. 1023 / 1024 = 0.999 is already
    // written as 1.00 kb, and 1047552 = 1023 * 1024 becomes 0.999 mb while one byte less is still
    // 1023.00 kb. The decimals grow with the unit: two for kb, three for mb, four for gb.
    const struct
    {
        quint64 size;
        const char* text;
    } cases[] = {{0, "0 bytes"},          {1022, "1022 bytes"},      {1023, "1.00 kb"},
                 {2048, "2.00 kb"},       {1047551, "1023.00 kb"},   {1047552, "0.999 mb"},
                 {5242880, "5.000 mb"},   {1073741824, "1.0000 gb"}};
    for (const auto& c : cases)
        EXPECT_EQ(Misc::stringFromFileSize(c.size), QString::fromUtf8(c.text)) << c.size;
}

TEST(MiscTest, DescribesBlobsByTypeAndSize)
{
    EXPECT_EQ(Misc::displayForData(pngBytes(2048)), QStringLiteral("image/png; 2.00 kb"));
    EXPECT_EQ(Misc::displayForData(PdfBytes), QStringLiteral("application/pdf; %1 bytes").arg(PdfBytes.size()));
    // Only the size is pinned for empty data; the type named before it is left open.
    EXPECT_TRUE(Misc::displayForData(QByteArray()).endsWith(QStringLiteral("; 0 bytes")));
    // A string is not a blob, even if its text could be turned into bytes, and gets an empty
    // description, as an invalid variant does.
    EXPECT_EQ(Misc::displayForData(QStringLiteral("text")), QString());
    EXPECT_EQ(Misc::displayForData(QVariant()), QString());
}

// A grid asks again at every paint: each blob keeps its own answer, also among blobs of
// one size, and bytes lent for one call only are not held on to.
TEST(MiscTest, BlobsAskedAgainKeepTheirOwnAnswers)
{
    QByteArray text = TextBytes;
    // Pads the 49 bytes of text with spaces to the 77 of the PDF, so that size alone cannot tell
    // the two apart.
    text.resize(PdfBytes.size(), ' ');
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(MimeHelper::mimeTypeForData(PdfBytes), QStringLiteral("application/pdf"));
        EXPECT_EQ(MimeHelper::mimeTypeForData(text), QStringLiteral("text/plain"));
        // Bytes not asked about before, lent for the one call and gone after it.
        const QByteArray lentBytes = PdfBytes + "% lent " + QByteArray::number(round) + "\n";
        {
            // fromRawData does not copy, so the array points into this vector, which is gone at
            // the end of the block. An answer kept under that pointer would later be compared with
            // freed memory.
            const std::vector<char> lent(lentBytes.cbegin(), lentBytes.cend());
            EXPECT_EQ(MimeHelper::mimeTypeForData(QByteArray::fromRawData(lent.data(), qsizetype(lent.size()))),
                      QStringLiteral("application/pdf"));
        }
        // Compared with what was kept for them.
        EXPECT_EQ(MimeHelper::mimeTypeForData(lentBytes), QStringLiteral("application/pdf"));
    }
}

// Kept answers are told apart by all their bytes, and belong to the rule database they came
// from: a blob asked about again under another database gets that database's answer.
TEST(MiscTest, KeptAnswersHoldForTheirOwnBytesAndRuleDatabase)
{
    // The same first and last kilobyte, and one byte in between that makes the data binary.
    QByteArray text(6000, 'a');
    // Line breaks after each run of 80 letters keep the data looking like ordinary text.
    for (qsizetype i = 80; i < text.size(); i += 81)
        text[i] = '\n';
    QByteArray binary = text;
    // Offset 3000 lies outside the first 1024 bytes and the last 1024 (from 4976 on). A key made
    // of the size and both ends would give both arrays the same answer.
    binary[3000] = '\0';
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(MimeHelper::mimeDescriptionForData(text), QStringLiteral("text/plain; charset=us-ascii"));
        EXPECT_EQ(MimeHelper::mimeDescriptionForData(binary), QStringLiteral("application/octet-stream; charset=binary"));
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString rules = dir.filePath(QStringLiteral("tabulo-magic"));
    {
        // The block closes the file, and so flushes it, before the rules are read through their
        // path.
        QFile file(rules);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One rule in the magic file format: data with TABULOBLOB at offset 0 gets the mime type
        // of the second line.
        file.write("0\tstring\tTABULOBLOB\tTabulo test blob\n!:mime\tapplication/x-tabulo-blob\n");
    }
    const QByteArray blob("TABULOBLOB and more");
    const QString usual = MimeHelper::mimeDescriptionForData(blob);
    EXPECT_EQ(usual, QStringLiteral("text/plain; charset=us-ascii"));
    // qgetenv gives a null array for an unset variable, which tells the restore below to unset it
    // again instead of leaving it set but empty.
    const QByteArray previous = qgetenv("MAGIC");
    qputenv("MAGIC", rules.toLocal8Bit());
    const QString underRules = MimeHelper::mimeDescriptionForData(blob);
    if (previous.isNull())
        qunsetenv("MAGIC");
    else
        qputenv("MAGIC", previous);
    EXPECT_EQ(underRules, QStringLiteral("application/x-tabulo-blob; charset=us-ascii"));
    // A third lookup under the usual rules: the answer found under the other database must not
    // have replaced the first one.
    EXPECT_EQ(MimeHelper::mimeDescriptionForData(blob), usual);
}

TEST(MiscTest, MimeTypesAndExtensions)
{
    EXPECT_EQ(MimeHelper::mimeTypeForData(pngBytes()), QStringLiteral("image/png"));
    EXPECT_EQ(MimeHelper::mimeTypeForData(jpegBytes()), QStringLiteral("image/jpeg"));
    EXPECT_TRUE(MimeHelper::mimeDescriptionForData(pngBytes()).startsWith(QStringLiteral("image/png;")));
    EXPECT_EQ(Misc::extensionForData(pngBytes()), QStringLiteral("png"));
    EXPECT_EQ(Misc::extensionForData(PdfBytes), QStringLiteral("pdf"));
    EXPECT_EQ(Misc::extensionForData(QByteArray()), QStringLiteral("unknown"));

    EXPECT_EQ(MimeHelper::fileTypeForMime(QStringLiteral("image/jpeg")), 1);
    // Parameters after the semicolon do not take part in the choice.
    EXPECT_EQ(MimeHelper::fileTypeForMime(QStringLiteral("image/jpeg; charset=binary")), 1);
    EXPECT_EQ(MimeHelper::fileTypeForMime(QStringLiteral("image/png")), 0);
}

TEST(MiscTest, SavesOnlyJpegImages)
{
    const QByteArray jpeg = jpegBytes();
    const QUrl url = MimeHelper::saveData(jpeg, QStringLiteral("image/jpeg"));
    ASSERT_TRUE(url.isLocalFile());
    // The name ends in .png although the content is JPEG, and the bytes are written unchanged. The
    // preview test below expects the same extension for JPEG data.
    EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral(".png")));
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), jpeg);
    // Neither the group nor other users may read the saved file.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    file.remove();
    EXPECT_TRUE(MimeHelper::saveData(pngBytes(), QStringLiteral("image/png")).isEmpty());
}

TEST(MiscTest, PreviewFilesGetAnExtensionForTheirType)
{
    const struct
    {
        QByteArray data;
        const char* extension;
    } cases[] = {{PdfBytes, ".pdf"}, {jpegBytes(), ".png"}, {TextBytes, ".txt"}, {pngBytes(), ".png"}};
    for (const auto& c : cases) {
        const QString path = Misc::previewFileForData(c.data);
        EXPECT_TRUE(path.endsWith(QString::fromUtf8(c.extension))) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.data);
        file.remove();
    }
    EXPECT_EQ(QFileInfo(MimeHelper::temporaryFolder()).permissions() & (QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
}
