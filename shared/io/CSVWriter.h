#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QVariant>

#include <memory>

class QIODevice;

// Writes delimited text, field by field and line by line, to a stream in a chosen text
// encoding. One switch of its own, `allowEscape`, decides whether the delimiter, the
// double quote and a NUL force a field into quotes; line breaks always do.
//
// One writer belongs to one thread at a time.
class CSVWriter
{
public:
    // Text encodings, numbered as the platform's string encodings are.
    enum Encoding : quint64 {
        ASCIIStringEncoding = 1,
        UTF8StringEncoding = 4,
        ISOLatin1StringEncoding = 5,
        UnicodeStringEncoding = 10, // UTF-16 in the machine's byte order, with a byte-order mark
        UTF16BigEndianStringEncoding = 0x90000100,
        UTF16LittleEndianStringEncoding = 0x94000100,
        UTF32StringEncoding = 0x8c000100, // with a byte-order mark
        UTF32BigEndianStringEncoding = 0x98000100,
        UTF32LittleEndianStringEncoding = 0x9c000100,
    };

    // Owns the stream and opens it for writing when it is not open yet. An encoding
    // with a byte-order mark writes it at once, and only once.
    CSVWriter(std::unique_ptr<QIODevice> stream, quint64 encoding, QChar delimiter, bool allowEscape);
    // A new file (an existing one is truncated) in UTF-8, delimited by ',', quoting on.
    explicit CSVWriter(const QString& path);
    ~CSVWriter();

    CSVWriter(const CSVWriter&) = delete;
    CSVWriter& operator=(const CSVWriter&) = delete;

    // One field of the current line: an invalid value as empty text, any other by its
    // description (valueDescription).
    void writeField(const QVariant& value);
    // Ends the current line with a line feed.
    void finishLine();
    // Ends an unfinished line first; an empty list writes an empty line.
    void writeLineOfFields(const QVariantList& fields);
    // A line whose fields follow the values of the first line, looked up by their
    // description; a missing key writes an empty field. Throws an internal-inconsistency
    // VTException when no line has been finished yet.
    void writeLineWithDictionary(const QVariantMap& values);
    // Each line of `comment` as "#<line>\n". Comment lines do not count as lines.
    void writeComment(const QString& comment);
    // Closes and drops the stream; the destructor does the same.
    void closeStream();
    // Hands the stream back unclosed (a file that must be committed rather than closed);
    // the writer writes nothing more.
    [[nodiscard]] std::unique_ptr<QIODevice> releaseStream();

    // What finishLine writes: a line feed unless set otherwise (the exporters end lines
    // with CR LF).
    void setLineTerminator(const QString& terminator) { m_lineTerminator = terminator; }

    // Whether a write reached the stream short or failed.
    [[nodiscard]] bool hadWriteError() const { return m_writeError; }
    [[nodiscard]] const QByteArray& byteOrderMark() const { return m_bom; }
    [[nodiscard]] const QByteArray& delimiterBytes() const { return m_delimiter; }
    [[nodiscard]] quint64 linesWritten() const { return m_currentLine; }

    // The text a field holds for `value`: empty for an invalid or null value; integers
    // and reals in their shortest form; text as it is; bytes as "<0a1b2c3d 4e>"; dates
    // in ISO 8601 form.
    [[nodiscard]] static QString valueDescription(const QVariant& value);

private:
    [[nodiscard]] QByteArray encode(const QString& text) const;
    void writeData(const QByteArray& data);
    void writeString(const QString& text);
    void writeDelimiter();
    void finishLineIfNecessary();
    [[nodiscard]] bool forcesQuotes(const QString& text) const;

    std::unique_ptr<QIODevice> m_stream;
    quint64 m_streamEncoding;
    QByteArray m_delimiter;
    QByteArray m_bom;
    QChar m_delimiterChar;
    bool m_allowEscape;
    QVariantList m_firstLineKeys;
    quint64 m_currentField = 0;
    quint64 m_currentLine = 0;
    bool m_writeError = false;
    QString m_lineTerminator = QStringLiteral("\n");
};
