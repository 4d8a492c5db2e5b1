#include "VTCSVStreamReader.h"

#include "VTCSVStreamReaderDelegate.h"
#include "VTFormat.h"

#include <QIODevice>
#include <QStringDecoder>

namespace {

enum class State {
    DocumentStart, // nothing read yet
    LineBreaks,    // after a record: line breaks are skipped until the next one begins
    FieldStart,    // whitespace before a field
    Unquoted,
    Quoted,
    QuoteInQuoted, // a double quote inside a quoted field: the end, or the first of two
    AfterQuoted,   // whitespace after the closing quote
};

constexpr qint64 ChunkSize = 256 * 1024;

QString describe(QChar c)
{
    return vtFormat("'%@' (0x%X)", QString(c), uint(c.unicode()));
}

} // namespace

VTCSVStreamReader::VTCSVStreamReader(QIODevice* stream, QChar separator)
    : m_stream(stream)
    , m_separator(separator)
{
}

bool VTCSVStreamReader::parse()
{
    Q_ASSERT(m_delegate);
    m_bytesRead = 0;
    if (!isUsableSeparator(m_separator)) {
        m_delegate->parserDidFailWithError(
            VTError(ErrorDomain, UnexpectedDelimiter,
                    vtFormat("A double quote or a line break cannot separate fields (got %@).", describe(m_separator))));
        return false;
    }
    m_delegate->parserDidBeginDocument();

    const char16_t separator = m_separator.unicode();
    // Stateful: a character may span two chunks.
    QStringDecoder decoder(QStringDecoder::Utf8);
    State state = State::DocumentStart;
    QString field;
    qint64 record = 0;
    qint64 fieldIndex = 0;
    QByteArray bytes;
    bytes.resize(ChunkSize);

    auto emitField = [&] {
        m_delegate->parserDidReadField(field, fieldIndex++);
        field.resize(0);
    };
    auto beginRecord = [&] {
        fieldIndex = 0;
        m_delegate->parserDidBeginLine(++record);
    };
    auto endRecord = [&] {
        emitField();
        m_delegate->parserDidEndLine(record);
    };
    auto fail = [&](ErrorCode code, const QString& message) {
        m_delegate->parserDidFailWithError(VTError(ErrorDomain, code, message));
        return false;
    };

    for (;;) {
        if (m_cancelled)
            break;
        const qint64 got = m_stream->read(bytes.data(), ChunkSize);
        if (got < 0)
            return fail(ReadFailed, m_stream->errorString());
        if (got == 0)
            break;
        m_bytesRead += got;
        const QString text = decoder.decode(QByteArrayView(bytes.constData(), got));
        const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* const end = p + text.size();
        while (p < end) {
            const char16_t c = *p;
            switch (state) {
            case State::DocumentStart:
                beginRecord();
                state = State::FieldStart;
                continue; // the same character starts the first field
            case State::LineBreaks:
                if (isLineBreak(QChar(c))) {
                    ++p;
                    continue;
                }
                beginRecord();
                state = State::FieldStart;
                continue;
            case State::FieldStart:
                if (c == separator) {
                    emitField();
                } else if (isLineBreak(QChar(c))) {
                    endRecord();
                    state = State::LineBreaks;
                } else if (c == u'"') {
                    state = State::Quoted;
                } else if (c == u' ' || c == u'\t') {
                    field += QChar(c);
                } else {
                    state = State::Unquoted;
                    continue;
                }
                ++p;
                continue;
            case State::Unquoted: {
                const char16_t* run = p;
                while (p < end && *p != separator && !isLineBreak(QChar(*p)))
                    ++p;
                field.append(reinterpret_cast<const QChar*>(run), p - run);
                if (p == end)
                    continue;
                if (*p == separator) {
                    emitField();
                    state = State::FieldStart;
                } else {
                    endRecord();
                    state = State::LineBreaks;
                }
                ++p;
                continue;
            }
            case State::Quoted: {
                const char16_t* run = p;
                while (p < end && *p != u'"')
                    ++p;
                field.append(reinterpret_cast<const QChar*>(run), p - run);
                if (p == end)
                    continue;
                state = State::QuoteInQuoted;
                ++p;
                continue;
            }
            case State::QuoteInQuoted:
                if (c == u'"') {
                    field += QLatin1Char('"');
                    state = State::Quoted;
                    ++p;
                    continue;
                }
                state = State::AfterQuoted;
                continue;
            case State::AfterQuoted:
                if (c == separator) {
                    emitField();
                    state = State::FieldStart;
                } else if (isLineBreak(QChar(c))) {
                    endRecord();
                    state = State::LineBreaks;
                } else if (c == u' ' || c == u'\t') {
                    field += QChar(c);
                } else {
                    return fail(UnexpectedDelimiter, vtFormat("Unexpected delimiter. Expected %@, but got %@",
                                                              describe(m_separator), describe(QChar(c))));
                }
                ++p;
                continue;
            }
        }
    }

    switch (state) {
    case State::DocumentStart:
    case State::LineBreaks:
        break;
    case State::Quoted:
        return fail(UnterminatedQuote, QStringLiteral("Unexpected end of file inside a quoted field."));
    default:
        endRecord();
        break;
    }
    m_delegate->parserDidEndDocument();
    return true;
}
