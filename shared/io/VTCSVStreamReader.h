#pragma once

#include "VTError.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>

#include <atomic>

class QIODevice;
class VTCSVStreamReaderDelegate;

// Reads delimited UTF-8 text from a stream, a chunk at a time, and reports records and
// fields to its delegate as they complete; only the field being read is held.
//
// The rules:
// - A record is a run of fields split by the separator and ended by a run of line breaks
//   (LF and CR only: VT, FF, U+0085, U+2028 and U+2029 are data) or by the end of the text. A run of line
//   breaks ends one record, so blank lines give no record; a line break at the very
//   start of the text gives one record of one empty field. An empty text gives none.
// - Nothing is trimmed: spaces and tabs (other than the separator) before a field belong
//   to it.
// - A field whose first character after such whitespace is a double quote is quoted:
//   separators and line breaks inside are data, two double quotes stand for one, and the
//   enclosing quotes are dropped; whitespace after the closing quote is kept. After it
//   only the separator, a line break or the end may follow, else the reading fails with
//   code 1, "Unexpected delimiter. Expected ',' (0x2C), but got 'x' (0x78)". A text that
//   ends inside quotes fails with code 2.
// - Elsewhere a double quote, '#', '=' and '\' are ordinary characters.
// Fields reach the delegate as UTF-8 bytes (parserDidReadUTF8Field); where they are
// decoded to text, bytes that are not UTF-8 are read as U+FFFD.
class VTCSVStreamReader
{
public:
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.csv");
    // ValueTooLong: a field holds more bytes than an import takes in one value
    // (VTImportLimits); the error's offset is where the field begins.
    enum ErrorCode { UnexpectedDelimiter = 1, UnterminatedQuote = 2, ReadFailed = 3, ValueTooLong = 4 };

    // The separator must not be a double quote or a line break (parse() refuses them).
    VTCSVStreamReader(QIODevice* stream, QChar separator);

    void setDelegate(VTCSVStreamReaderDelegate* delegate) { m_delegate = delegate; }

    // Reads to the end (or the first error) and answers whether the whole text was read.
    bool parse();
    // Stops the reading at the next chunk (any thread); what was read ends as a document.
    void cancelParsing() { m_cancelled = true; }

    // Bytes taken from the stream so far.
    [[nodiscard]] qint64 totalBytesRead() const { return m_bytesRead; }
    // After a failed parse, where in the text the fault lies, in bytes from the start:
    // the unexpected character, or the opening quote of the field left open; -1 when the
    // stream itself failed.
    [[nodiscard]] qint64 errorOffset() const { return m_errorOffset; }
    // Where the record under way (or the last one) begins in the text, in bytes from the
    // start; for the delegate, from its parserDidBeginLine on.
    [[nodiscard]] qint64 recordOffset() const { return m_recordOffset; }

    [[nodiscard]] static bool isLineBreak(QChar c)
    {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r');
    }
    // How many bytes at the end of `bytes` begin a UTF-8 character that they do not finish
    // (0 to 3): what a chunked reader holds back for the next chunk.
    [[nodiscard]] static qsizetype incompleteUTF8Tail(QByteArrayView bytes);
    // Whether `c` can separate fields at all.
    [[nodiscard]] static bool isUsableSeparator(QChar c) { return c != QLatin1Char('"') && !isLineBreak(c) && !c.isNull(); }

private:
    QIODevice* m_stream;
    QChar m_separator;
    VTCSVStreamReaderDelegate* m_delegate = nullptr;
    qint64 m_bytesRead = 0;
    qint64 m_errorOffset = -1;
    qint64 m_recordOffset = 0;
    std::atomic<bool> m_cancelled{false};
};
