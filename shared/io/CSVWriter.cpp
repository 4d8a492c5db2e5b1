/*
 * Writes rows of values as delimited text to an owned device, in an encoding chosen at
 * construction. A value becomes text through valueDescription(), gains quotes if forcesQuotes()
 * asks for them, is encoded and goes out through writeData(), which records a failure in a flag
 * and lets writing go on. The field and line counters decide where delimiters and terminators go.
 * The first line's values are kept as keys, so that line must be finished before
 * writeLineWithDictionary() is called.
 */
#include "CSVWriter.h"

#include "VTAssert.h"
#include "VTException.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QStringConverter>
#include <QStringEncoder>

namespace {

struct EncodingInfo
{
    QStringConverter::Encoding encoding;
    bool writesMark;
};

EncodingInfo encodingInfo(quint64 encoding)
{
    switch (encoding) {
    case CSVWriter::ASCIIStringEncoding:
    case CSVWriter::ISOLatin1StringEncoding:
        return {QStringConverter::Latin1, false};
    case CSVWriter::UTF8StringEncoding:
        return {QStringConverter::Utf8, false};
    case CSVWriter::UnicodeStringEncoding:
        return {QStringConverter::Utf16, true};
    case CSVWriter::UTF16BigEndianStringEncoding:
        return {QStringConverter::Utf16BE, false};
    case CSVWriter::UTF16LittleEndianStringEncoding:
        return {QStringConverter::Utf16LE, false};
    case CSVWriter::UTF32StringEncoding:
        return {QStringConverter::Utf32, true};
    case CSVWriter::UTF32BigEndianStringEncoding:
        return {QStringConverter::Utf32BE, false};
    case CSVWriter::UTF32LittleEndianStringEncoding:
        return {QStringConverter::Utf32LE, false};
    default:
        VT_ASSERT(false, QStringLiteral("Unsupported text encoding %1.").arg(encoding));
    }
    return {QStringConverter::Utf8, false};
}

// As the platform encodes a whole text: with the mark first where the encoding has one.
QByteArray encodeWhole(const QString& text, const EncodingInfo& info)
{
    QStringEncoder encoder(info.encoding, info.writesMark ? QStringConverter::Flag::WriteBom
                                                          : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

CSVWriter::CSVWriter(std::unique_ptr<QIODevice> stream, quint64 encoding, QChar delimiter, bool allowEscape)
    : m_stream(std::move(stream))
    , m_streamEncoding(encoding)
    , m_delimiterChar(delimiter)
    , m_allowEscape(allowEscape)
{
    // A device that is already open is used as it is, so its content and position stay; otherwise
    // opening truncates it.
    if (m_stream && !m_stream->isOpen())
        m_stream->open(QIODevice::WriteOnly | QIODevice::Truncate);
    const EncodingInfo info = encodingInfo(encoding);
    // The mark is what the encoding of one letter has beyond half that of two.
    const QByteArray one = encodeWhole(QStringLiteral("a"), info);
    const QByteArray two = encodeWhole(QStringLiteral("aa"), info);
    // With a marked UTF-16, one letter takes 4 bytes and two take 6, so the mark is 2 * 4 - 6 = 2
    // bytes. In UTF-8 the sizes are 1 and 2, and no mark is written.
    if (two.size() != 2 * one.size()) {
        m_bom = one.left(2 * one.size() - two.size());
        writeData(m_bom);
    }
    // Encoded only after m_bom is set, since encode() needs it to strip the mark from the
    // delimiter.
    m_delimiter = encode(QString(delimiter));
}

CSVWriter::CSVWriter(const QString& path)
    : CSVWriter(std::make_unique<QFile>(path), UTF8StringEncoding, QLatin1Char(','), true)
{
}

CSVWriter::~CSVWriter()
{
    closeStream();
}

QByteArray CSVWriter::encode(const QString& text) const
{
    switch (m_streamEncoding) {
    case UTF8StringEncoding:
        return text.toUtf8();
    case ASCIIStringEncoding:
    case ISOLatin1StringEncoding:
        return text.toLatin1();
    default:
        break;
    }
    QByteArray bytes = encodeWhole(text, encodingInfo(m_streamEncoding));
    // Each call uses a new encoder that puts the mark first again; removing it here keeps it at
    // the start of the stream alone.
    if (!m_bom.isEmpty() && bytes.startsWith(m_bom))
        bytes.remove(0, m_bom.size());
    return bytes;
}

void CSVWriter::writeData(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    // A missing device or a short write both count as failure. Empty data returned above, so an
    // empty field raises no error.
    if (!m_stream || m_stream->write(data) != data.size())
        m_writeError = true;
}

void CSVWriter::writeString(const QString& text)
{
    writeData(encode(text));
}

void CSVWriter::writeDelimiter()
{
    writeData(m_delimiter);
}

bool CSVWriter::forcesQuotes(const QString& text) const
{
    for (const QChar c : text) {
        // A line break forces quotes even with m_allowEscape off; the characters checked below do
        // so only with it on.
        if (isLineBreak(c))
            return true;
        // A NUL too, as the CSV export quotes it: the import reads zero characters in a
        // row as no text unless they stand inside quotes.
        if (m_allowEscape && (c == m_delimiterChar || c == QLatin1Char('"') || c.isNull()))
            return true;
    }
    return false;
}

void CSVWriter::writeField(const QVariant& value)
{
    if (m_currentField != 0)
        writeDelimiter();
    // Comments do not advance m_currentLine, so a header written after them still supplies the
    // keys.
    if (m_currentLine == 0)
        m_firstLineKeys.append(value);
    QString text = valueDescription(value);
    if (forcesQuotes(text)) {
        // Inner quotes are doubled before the outer ones are added, or those would double too: a"b
        // becomes "a""b".
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    writeString(text);
    ++m_currentField;
}

void CSVWriter::finishLine()
{
    writeString(m_lineTerminator);
    m_currentField = 0;
    ++m_currentLine;
}

void CSVWriter::finishLineIfNecessary()
{
    // A line without fields gets no terminator here, so repeated calls add no blank lines.
    if (m_currentField != 0)
        finishLine();
}

void CSVWriter::writeLineOfFields(const QVariantList& fields)
{
    finishLineIfNecessary();
    for (const QVariant& field : fields)
        writeField(field);
    finishLine();
}

void CSVWriter::writeLineWithDictionary(const QVariantMap& values)
{
    if (m_currentLine == 0)
        throw VTException(VTException::InternalInconsistency,
                          QStringLiteral("Cannot write a dictionary unless a line of keys has already been given"));
    finishLineIfNecessary();
    // The first line fixes the order and number of columns. A key absent from the map gives an
    // empty field, and map entries without a column are left out: keys name and age with only age
    // = 5 give ",5" under a comma delimiter.
    for (const QVariant& key : std::as_const(m_firstLineKeys))
        writeField(values.value(valueDescription(key)));
    finishLine();
}

void CSVWriter::writeComment(const QString& comment)
{
    finishLineIfNecessary();
    QString piece;
    auto flush = [this, &piece] {
        writeString(QLatin1Char('#') + piece + QLatin1Char('\n'));
        piece.clear();
    };
    for (const QChar c : comment) {
        if (isLineBreak(c))
            flush();
        else
            piece += c;
    }
    // Writes the text after the last break; an empty comment still yields a line with a lone '#'.
    flush();
}

void CSVWriter::closeStream()
{
    if (!m_stream)
        return;
    m_stream->close();
    m_stream.reset();
}

std::unique_ptr<QIODevice> CSVWriter::releaseStream()
{
    // Leaves m_stream null, so the destructor will not close the device, and any later non-empty
    // write sets the error flag.
    return std::move(m_stream);
}

QString CSVWriter::valueDescription(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        QString text(QLatin1Char('<'));
        // Hex digits come in groups of four bytes: the bytes 01 02 03 04 05 give <01020304 05>.
        for (qsizetype i = 0; i < bytes.size(); i += 4) {
            if (i > 0)
                text += QLatin1Char(' ');
            text += QString::fromLatin1(bytes.mid(i, 4).toHex());
        }
        return text + QLatin1Char('>');
    }
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}
