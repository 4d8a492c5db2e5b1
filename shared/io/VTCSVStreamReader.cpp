#include "VTCSVStreamReader.h"

#include "VTCSVStreamReaderDelegate.h"
#include "VTFormat.h"
#include "VTImportLimits.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// The length of the UTF-8 sequence a byte begins (1 for a continuation or invalid byte).
int sequenceLength(uchar lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The length of the line break at `p`, or 0. Only CR and LF end a record, as in RFC 4180 and
// the readers of other programs; VT, FF, U+0085, U+2028 and U+2029 are ordinary characters.
int lineBreakLength(const uchar* p)
{
    return *p == '\n' || *p == '\r' ? 1 : 0;
}

// The character whose UTF-8 sequence starts at `p`, for messages.
QChar characterAt(const uchar* p, const uchar* end)
{
    const qsizetype length = std::min<qsizetype>(sequenceLength(*p), end - p);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(p), length);
    return text.isEmpty() ? QChar(QChar::ReplacementCharacter) : text.front();
}

} // namespace

qsizetype VTCSVStreamReader::incompleteUTF8Tail(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, bytes.size()); ++back) {
        const uchar c = uchar(bytes.at(bytes.size() - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        return sequenceLength(c) > back ? back : 0;
    }
    return 0;
}

VTCSVStreamReader::VTCSVStreamReader(QIODevice* stream, QChar separator)
    : m_stream(stream)
    , m_separator(separator)
{
}

bool VTCSVStreamReader::parse()
{
    Q_ASSERT(m_delegate);
    m_bytesRead = 0;
    m_errorOffset = -1;
    m_recordOffset = 0;
    if (!isUsableSeparator(m_separator)) {
        m_delegate->parserDidFailWithError(
            VTError(ErrorDomain, UnexpectedDelimiter,
                    vtFormat("A double quote or a line break cannot separate fields (got %@).", describe(m_separator))));
        return false;
    }
    m_delegate->parserDidBeginDocument();

    // The text is scanned as UTF-8 bytes: a field reaches the delegate as the bytes it was
    // read as, and only a delegate that wants a string pays for one. A lone surrogate
    // cannot occur in UTF-8 text, so as a separator it never matches.
    const QByteArray separator = m_separator.isSurrogate() ? QByteArray() : QString(m_separator).toUtf8();
    const auto* const separatorBytes = reinterpret_cast<const uchar*>(separator.constData());
    const qsizetype separatorLength = separator.size();
    // Bytes at which an unquoted field may end: the separator's first byte and the first
    // byte of every line break.
    bool stops[256] = {};
    stops[uchar('\n')] = stops[uchar('\r')] = true;
    if (separatorLength > 0)
        stops[separatorBytes[0]] = true;
    auto isSeparatorAt = [&](const uchar* p, const uchar* end) {
        return separatorLength > 0 && end - p >= separatorLength && *p == separatorBytes[0]
            && (separatorLength == 1 || std::memcmp(p, separatorBytes, size_t(separatorLength)) == 0);
    };

    State state = State::DocumentStart;
    // The field being read when it cannot be handed on straight from the chunk (it spans
    // chunks, or quotes or whitespace had to be dropped or kept around it).
    std::vector<char> field;
    qint64 record = 0;
    qint64 fieldIndex = 0;
    // A chunk, after the bytes of a character that the previous chunk cut.
    QByteArray bytes(ChunkSize + 4, Qt::Uninitialized);
    qsizetype carried = 0;

    // Where the opening quote of the quoted field under way lies in the text, and where
    // the field under way began.
    qint64 quoteOffset = -1;
    qint64 fieldOffset = 0;
    auto fail = [&](ErrorCode code, const QString& message, qint64 offset) {
        m_errorOffset = offset;
        m_delegate->parserDidFailWithError(VTError(ErrorDomain, code, message));
        return false;
    };
    // Whether the field under way may take `more` bytes: a field is never held past the
    // bound of one value.
    const qint64 mostBytes = VTImportLimits::limit(VTImportLimits::Dimension::ValueBytes);
    auto fits = [&](qint64 more) { return qint64(field.size()) + more <= mostBytes; };
    // The field's buffer grows by doubling, but never past the bound of one value (which
    // fits has checked the new bytes against): the last step takes the bound exactly, where
    // a doubling would take up to twice it.
    auto append = [&](const char* bytes, size_t count) {
        const size_t needed = field.size() + count;
        if (needed > field.capacity())
            field.reserve(std::min(std::max(needed, 2 * field.capacity()), std::max(needed, size_t(mostBytes))));
        field.insert(field.end(), bytes, bytes + count);
    };
    auto push = [&](char c) { append(&c, 1); };
    auto tooLong = [&] {
        return fail(ValueTooLong,
                    vtFormat("A field holds more than %lld bytes", mostBytes), fieldOffset);
    };

    auto emitField = [&] {
        m_delegate->parserDidReadUTF8Field(QByteArrayView(field.data(), qsizetype(field.size())), fieldIndex++);
        field.clear();
    };
    // A field that lies whole in the chunk goes to the delegate without a copy.
    auto emitRun = [&](const uchar* run, const uchar* runEnd) {
        if (!fits(runEnd - run))
            return false;
        if (field.empty()) {
            m_delegate->parserDidReadUTF8Field(QByteArrayView(run, runEnd - run), fieldIndex++);
        } else {
            append(reinterpret_cast<const char*>(run), size_t(runEnd - run));
            emitField();
        }
        return true;
    };
    auto beginRecord = [&](qint64 offset) {
        fieldIndex = 0;
        m_recordOffset = offset;
        m_delegate->parserDidBeginLine(++record);
    };
    auto endRecord = [&] {
        emitField();
        m_delegate->parserDidEndLine(record);
    };
    for (bool atEnd = false; !atEnd;) {
        if (m_cancelled)
            break;
        const qint64 got = m_stream->read(bytes.data() + carried, ChunkSize);
        if (got < 0)
            return fail(ReadFailed, m_stream->errorString(), -1);
        atEnd = got == 0;
        m_bytesRead += got;
        const qsizetype filled = carried + qsizetype(got);
        // A character cut by the chunk waits for the rest of it; at the end of the text
        // whatever is left is read as it is.
        const qsizetype usable = atEnd ? filled : filled - incompleteUTF8Tail(QByteArrayView(bytes.constData(), filled));
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
        const uchar* const end = p + usable;
        // The offset in the text of the chunk's first byte.
        const qint64 chunkOffset = m_bytesRead - filled;
        const auto* const chunkStart = p;
        while (p < end) {
            const uchar c = *p;
            switch (state) {
            case State::DocumentStart:
                beginRecord(chunkOffset + (p - chunkStart));
                state = State::FieldStart;
                continue; // the same character starts the first field
            case State::LineBreaks:
                if (const int length = lineBreakLength(p)) {
                    p += length;
                    continue;
                }
                beginRecord(chunkOffset + (p - chunkStart));
                state = State::FieldStart;
                continue;
            case State::FieldStart:
                if (field.empty())
                    fieldOffset = chunkOffset + (p - chunkStart);
                if (isSeparatorAt(p, end)) {
                    emitField();
                    p += separatorLength;
                } else if (const int length = lineBreakLength(p)) {
                    endRecord();
                    state = State::LineBreaks;
                    p += length;
                } else if (c == '"') {
                    state = State::Quoted;
                    quoteOffset = chunkOffset + (p - chunkStart);
                    ++p;
                } else if (c == ' ' || c == '\t') {
                    if (!fits(1))
                        return tooLong();
                    push(char(c));
                    ++p;
                } else {
                    state = State::Unquoted;
                }
                continue;
            case State::Unquoted: {
                const uchar* run = p;
                int length = 0;
                bool separated = false;
                for (; p < end; ++p) {
                    if (!stops[*p])
                        continue;
                    if (isSeparatorAt(p, end)) {
                        separated = true;
                        break;
                    }
                    if ((length = lineBreakLength(p)) != 0)
                        break;
                }
                if (p == end) {
                    if (!fits(p - run))
                        return tooLong();
                    append(reinterpret_cast<const char*>(run), size_t(p - run));
                    continue;
                }
                if (!emitRun(run, p))
                    return tooLong();
                if (separated) {
                    state = State::FieldStart;
                    p += separatorLength;
                } else {
                    m_delegate->parserDidEndLine(record);
                    state = State::LineBreaks;
                    p += length;
                }
                continue;
            }
            case State::Quoted: {
                const uchar* quote = static_cast<const uchar*>(std::memchr(p, '"', size_t(end - p)));
                const uchar* stop = quote ? quote : end;
                if (!fits(stop - p))
                    return tooLong();
                append(reinterpret_cast<const char*>(p), size_t(stop - p));
                p = stop;
                if (p == end)
                    continue;
                state = State::QuoteInQuoted;
                ++p;
                continue;
            }
            case State::QuoteInQuoted:
                if (c == '"') {
                    if (!fits(1))
                        return tooLong();
                    push('"');
                    state = State::Quoted;
                    ++p;
                    continue;
                }
                state = State::AfterQuoted;
                continue;
            case State::AfterQuoted:
                if (isSeparatorAt(p, end)) {
                    emitField();
                    state = State::FieldStart;
                    p += separatorLength;
                } else if (const int length = lineBreakLength(p)) {
                    endRecord();
                    state = State::LineBreaks;
                    p += length;
                } else if (c == ' ' || c == '\t') {
                    if (!fits(1))
                        return tooLong();
                    push(char(c));
                    ++p;
                } else {
                    return fail(UnexpectedDelimiter,
                                vtFormat("Unexpected delimiter. Expected %@, but got %@", describe(m_separator),
                                         describe(characterAt(p, end))),
                                chunkOffset + (p - chunkStart));
                }
                continue;
            }
        }
        carried = filled - usable;
        if (carried > 0)
            std::memmove(bytes.data(), bytes.constData() + usable, size_t(carried));
    }

    switch (state) {
    case State::DocumentStart:
    case State::LineBreaks:
        break;
    case State::Quoted:
        return fail(UnterminatedQuote, QStringLiteral("Unexpected end of file inside a quoted field."), quoteOffset);
    default:
        endRecord();
        break;
    }
    m_delegate->parserDidEndDocument();
    return true;
}
