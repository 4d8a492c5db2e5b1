#include "SQLiteJSONImportReader.h"

#include "SQLiteImportColumnNames.h"
#include "SQLiteImportErrors.h"
#include "SQLiteImportRowStore.h"
#include "VTImportLimits.h"
#include "VTTextPosition.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <nlohmann/json.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The text read from a device a chunk at a time, handed to the parser byte by byte. A
// control character written as it is inside a string (a tab, a line break), which JSON
// asks to be escaped, is handed on escaped ("\u0009"), so that such files read as they
// always have; offsets stay those of the file.
class DeviceSource
{
public:
    explicit DeviceSource(QIODevice& device)
        : m_device(device)
        , m_buffer(64 * 1024, Qt::Uninitialized)
    {
        fill();
    }

    // Whether every byte has been handed on (reads the next chunk when this one is done),
    // or a value went past its bound.
    bool atEnd()
    {
        if (m_tooLong)
            return true;
        if (m_escapeLength == 0 && m_position == m_end)
            fill();
        return m_escapeLength == 0 && m_position == m_end;
    }
    // The character under way; only when not at the end.
    char current()
    {
        if (m_escapeLength != 0)
            return m_escape[m_escaped];
        const auto c = static_cast<unsigned char>(m_buffer[m_position]);
        if (c < 0x20 && m_inString && !m_backslash) {
            static constexpr char hex[] = "0123456789abcdef";
            m_escape[4] = hex[c >> 4];
            m_escape[5] = hex[c & 0xF];
            m_escapeLength = 6;
            m_escaped = 0;
            m_escapes += 5;
            return m_escape[0];
        }
        return char(c);
    }
    void advance()
    {
        if (m_escapeLength != 0) {
            if (++m_escaped == m_escapeLength) {
                m_escapeLength = 0;
                ++m_position;
                ++m_tokenBytes; // a control character inside a string
            }
            return;
        }
        const char c = m_buffer[m_position++];
        if (m_inString) {
            if (m_backslash)
                m_backslash = false;
            else if (c == '\\')
                m_backslash = true;
            else if (c == '"')
                m_inString = false;
            if (m_inString)
                ++m_tokenBytes; // the string's own bytes, as written
        } else if (c == '"') {
            m_inString = true;
            m_tokenBytes = 0;
            m_tokenOffset = consumed() - 1;
            m_tooLong = m_tooLong || !tokenFits(true);
        } else if (isDelimiter(c)) {
            m_tokenBytes = 0;
        } else if (m_tokenBytes++ == 0) {
            m_tokenOffset = consumed() - 1; // a number or a literal begins
            m_tooLong = m_tooLong || !tokenFits(false);
        }
        // A string, number or literal is never handed on past the bound of one value:
        // the parser holds it whole. The text ends there for it, and the reading is refused.
        if (m_tokenBytes > m_mostValueBytes)
            m_tooLong = true;
    }

    // The bytes of the file handed on so far.
    [[nodiscard]] qint64 consumed() const { return m_offset + m_position; }
    // The characters handed on beyond the file's own bytes (the escapes' extra ones).
    [[nodiscard]] qint64 escapes() const { return m_escapes; }
    [[nodiscard]] bool failed() const { return m_failed; }
    // Whether a value went past the bound of one value, and where it begins in the file.
    [[nodiscard]] bool tooLong() const { return m_tooLong; }
    [[nodiscard]] qint64 tokenOffset() const { return m_tokenOffset; }

private:
    static bool isDelimiter(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}' || c == '[' || c == ']'
            || c == ',' || c == ':' || c == '"';
    }

    // Whether the string (after its opening quote) or the number or literal (after its
    // first byte) that begins here ends within the bound of one value. The parser keeps a
    // token it reads whole, twice, in buffers that double as they grow: a token past the
    // bound is refused before any of it is handed on, looking ahead in the file (read
    // again from here) when it goes on past the chunk. A device that cannot go back is
    // left to the count of the bytes handed on.
    bool tokenFits(bool string)
    {
        qint64 length = string ? 0 : 1;
        bool backslash = false;
        // Answers whether the token ends within `bytes`, counting its bytes into `length`.
        const auto ends = [&](const char* bytes, qint64 size) {
            for (qint64 i = 0; i < size; ++i) {
                const char c = bytes[i];
                if (string) {
                    if (backslash)
                        backslash = false;
                    else if (c == '\\')
                        backslash = true;
                    else if (c == '"')
                        return true;
                } else if (isDelimiter(c)) {
                    return true;
                }
                if (++length > m_mostValueBytes)
                    return true;
            }
            return false;
        };
        if (ends(m_buffer.constData() + m_position, m_end - m_position) || m_device.isSequential())
            return length <= m_mostValueBytes;
        const qint64 back = m_device.pos();
        QByteArray ahead(m_buffer.size(), Qt::Uninitialized);
        for (;;) {
            const qint64 count = m_device.read(ahead.data(), ahead.size());
            if (count <= 0 || ends(ahead.constData(), count))
                break;
        }
        // Where the reading goes on; a device that fails here fails there too.
        m_device.seek(back);
        return length <= m_mostValueBytes;
    }

    void fill()
    {
        m_offset += m_end;
        m_position = 0;
        m_end = m_device.read(m_buffer.data(), m_buffer.size());
        if (m_end < 0) {
            m_failed = true;
            m_end = 0;
        }
    }

    QIODevice& m_device;
    QByteArray m_buffer;
    qint64 m_offset = 0;
    qint64 m_position = 0;
    qint64 m_end = 0;
    bool m_failed = false;
    bool m_inString = false;
    bool m_backslash = false;
    // The escape handed on for a control character, and how much of it is taken.
    char m_escape[6] = {'\\', 'u', '0', '0', '0', '0'};
    int m_escapeLength = 0;
    int m_escaped = 0;
    qint64 m_escapes = 0;
    // The bytes of the string, number or literal under way, and where it began.
    const qint64 m_mostValueBytes = VTImportLimits::limit(VTImportLimits::Dimension::ValueBytes);
    qint64 m_tokenBytes = 0;
    qint64 m_tokenOffset = 0;
    bool m_tooLong = false;
};

// The parser's way into a DeviceSource: an input iterator whose end is the source's.
class SourceIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    SourceIterator() = default;
    explicit SourceIterator(DeviceSource* source)
        : m_source(source)
    {
    }

    char operator*() const { return m_source->current(); }
    SourceIterator& operator++()
    {
        m_source->advance();
        return *this;
    }
    SourceIterator operator++(int)
    {
        SourceIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const SourceIterator& other) const { return atEnd() == other.atEnd(); }

private:
    [[nodiscard]] bool atEnd() const { return !m_source || m_source->atEnd(); }

    DeviceSource* m_source = nullptr;
};

// The parser's texts for what can be wrong with a JSON text.
QString parseMessage(const char* text)
{
    return QCoreApplication::translate("QJsonParseError", text);
}

// What the parser's error says, in the words of the reader's other messages. The
// parser's messages read "... syntax error while parsing <what> - <reason>".
QString messageFor(const nlohmann::json::exception& error, bool documentEnded)
{
    if (error.id == 406)
        return QStringLiteral("number out of range");
    if (documentEnded)
        return parseMessage("garbage at the end of the document");
    const std::string_view text = error.what();
    const size_t whileAt = text.find("while parsing ");
    const size_t dashAt = text.find(" - ", whileAt == std::string_view::npos ? 0 : whileAt);
    const std::string_view context = whileAt == std::string_view::npos || dashAt == std::string_view::npos
        ? std::string_view()
        : text.substr(whileAt + 14, dashAt - whileAt - 14);
    const std::string_view reason = dashAt == std::string_view::npos ? text : text.substr(dashAt + 3);
    const auto says = [&reason](std::string_view start) { return reason.substr(0, start.size()) == start; };
    if (says("invalid string: missing closing quote"))
        return parseMessage("unterminated string");
    if (says("invalid string: ill-formed UTF-8"))
        return parseMessage("invalid UTF8 string");
    if (says("invalid string"))
        return parseMessage("invalid escape sequence");
    if (says("invalid number"))
        return parseMessage("illegal number");
    if (says("unexpected")) {
        if (context == "object key" || context == "object")
            return parseMessage("unterminated object");
        if (context == "object separator")
            return parseMessage("missing name separator");
        if (context == "array")
            return parseMessage("unterminated array");
    }
    return parseMessage("illegal value");
}

// A whole number that a 64-bit integer holds exactly stays an integer, so that it binds
// as INTEGER; negative zero has no integer and stays real.
QVariant number(double value)
{
    if (std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0
        && !(value == 0 && std::signbit(value)))
        return QVariant(qint64(value));
    return QVariant(value);
}

// Whether a number's text is written without a fraction or an exponent: such a number
// reaches the parser's floating point only when 64 bits cannot hold it, and stays real
// at either end of the range alike.
bool isIntegerText(const std::string& text)
{
    return text.find_first_of(".eE") == std::string::npos;
}

// The JSON text of a number, as short as reads back to the same value.
template<typename Number>
void appendJSONNumber(QByteArray& text, Number value)
{
    char digits[32];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    text.append(digits, written.ptr - digits);
}

void appendJSONNumber(QByteArray& text, const QVariant& value)
{
    if (value.typeId() == QMetaType::LongLong) {
        appendJSONNumber(text, value.toLongLong());
        return;
    }
    const double real = value.toDouble();
    // Negative zero written as "-0" would read back as the integer 0.
    if (real == 0 && std::signbit(real))
        text.append("-0.0");
    else
        appendJSONNumber(text, real);
}

// A string as JSON writes it: quotes, backslashes and control characters escaped, the
// rest as its UTF-8 bytes.
void appendJSONString(QByteArray& text, std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    text.append('"');
    size_t plain = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        text.append(utf8.data() + plain, qsizetype(i - plain));
        plain = i + 1;
        switch (c) {
        case '"': text.append("\\\""); break;
        case '\\': text.append("\\\\"); break;
        case '\b': text.append("\\b"); break;
        case '\f': text.append("\\f"); break;
        case '\n': text.append("\\n"); break;
        case '\r': text.append("\\r"); break;
        case '\t': text.append("\\t"); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            text.append(escape, 6);
            break;
        }
        }
    }
    text.append(utf8.data() + plain, qsizetype(utf8.size() - plain));
    text.append('"');
}

// The records of the text, read as events: each object record goes to the rows as soon
// as it ends. A record's keys join the names sorted (of keys written twice the later
// wins). Nested arrays and objects are written out as their compact JSON text while
// they are read, member by member in the file's order, so no tree of them is built.
class RecordHandler
{
public:
    RecordHandler(SQLiteImportRowStore& rows, const DeviceSource& source)
        : m_rows(rows)
        , m_source(source)
    {
    }

    bool null() { return scalar(QVariant(), "null", "Undefined"); }
    bool boolean(bool value) { return scalar(QVariant(value), value ? "true" : "false", "Bool"); }
    bool number_integer(std::int64_t value) { return scalar(QVariant(qint64(value)), {}, "Number"); }
    bool number_unsigned(std::uint64_t value)
    {
        return scalar(value <= std::uint64_t(std::numeric_limits<qint64>::max()) ? QVariant(qint64(value))
                                                                                  : number(double(value)),
                      {}, "Number");
    }
    bool number_float(double value, const std::string& text)
    {
        return scalar(isIntegerText(text) ? QVariant(value) : number(value), {}, "Number");
    }
    bool string(std::string& text)
    {
        if (m_skipping > 0)
            return true;
        if (!m_nested.empty()) {
            separate();
            appendJSONString(m_nestedText, text);
            return nestedFits();
        }
        if (inRecord()) {
            if (!cellFits(qint64(text.size())))
                return false;
            // The parser's text is taken over, not copied: a string may be huge.
            m_cells.push_back({m_key, true, {}, std::move(text), QVariant()});
            return true;
        }
        skipped("String");
        return true;
    }
    bool binary(nlohmann::json::binary_t&) { return true; } // never in a JSON text
    bool key(std::string& text)
    {
        if (m_skipping > 0)
            return true;
        if (!m_nested.empty()) {
            Nested& open = m_nested.back();
            if (open.hasMembers)
                m_nestedText.append(',');
            open.hasMembers = true;
            appendJSONString(m_nestedText, text);
            m_nestedText.append(':');
            return nestedFits();
        } else {
            m_key = QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
        return true;
    }
    bool start_object(std::size_t) { return start(true); }
    bool end_object() { return end(); }
    bool start_array(std::size_t) { return start(false); }
    bool end_array() { return end(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::json::exception& error)
    {
        m_message = messageFor(error, m_documentEnded);
        // The parser counts the character it stopped at (or the end) as read, and the
        // escapes' extra characters as the file's. A number out of range is shown where
        // it begins.
        const qint64 back = error.id == 406 ? qint64(token.size()) : 1;
        m_errorOffset = m_textStart + qint64(position) - back - m_source.escapes();
        return false;
    }

    // Where the parser's count of characters begins in the file.
    void setTextStart(qint64 offset) { m_textStart = offset; }

    [[nodiscard]] const SQLiteImportColumnNames& names() const { return m_names; }
    // Set once the reading was stopped: why and where.
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] qint64 errorOffset() const { return m_errorOffset; }
    // The bound the file went past, when that stopped the reading.
    [[nodiscard]] const std::optional<VTImportLimits::Dimension>& refused() const { return m_refused; }

private:
    struct Cell
    {
        QString key;
        bool isText = false;
        // A text cell's bytes: a nested value's JSON text, or a string's.
        QByteArray nestedText;
        std::string string;
        QVariant value;

        [[nodiscard]] QByteArrayView text() const
        {
            return nestedText.isNull() ? QByteArrayView(string.data(), qsizetype(string.size())) : QByteArrayView(nestedText);
        }
    };
    // A container open inside a record's value.
    struct Nested
    {
        bool isObject = false;
        bool hasMembers = false;
    };

    [[nodiscard]] bool inRecord() const { return m_recordDepth > 0 && m_depth == m_recordDepth; }

    // Stops the reading at the place the parser has come to: the file passes `dimension`'s bound.
    bool refuse(VTImportLimits::Dimension dimension)
    {
        m_refused = dimension;
        m_errorOffset = std::max<qint64>(m_source.consumed() - 1, 0);
        return false;
    }
    // Whether the record under way may take one more cell of `bytes` bytes of text.
    bool cellFits(qint64 bytes)
    {
        using Dimension = VTImportLimits::Dimension;
        if (qint64(m_cells.size()) >= VTImportLimits::limit(Dimension::RowCells))
            return refuse(Dimension::RowCells);
        m_recordBytes += bytes;
        if (VTImportLimits::exceeds(Dimension::LineBytes, m_recordBytes))
            return refuse(Dimension::LineBytes);
        return true;
    }
    // Whether the text of the nested value under way is within the bound of one value.
    bool nestedFits()
    {
        if (VTImportLimits::exceeds(VTImportLimits::Dimension::ValueBytes, m_nestedText.size()))
            return refuse(VTImportLimits::Dimension::ValueBytes);
        return true;
    }

    // `json` is the value's text inside a nested value (a number's is made from `value`).
    bool scalar(const QVariant& value, const char* json, const char* kind)
    {
        if (m_skipping > 0)
            return true;
        if (!m_nested.empty()) {
            separate();
            if (json)
                m_nestedText.append(json);
            else
                appendJSONNumber(m_nestedText, value);
            return nestedFits();
        }
        if (inRecord()) {
            if (!cellFits(0))
                return false;
            m_cells.push_back({m_key, false, {}, {}, value});
            return true;
        }
        if (value.isValid())
            skipped(kind);
        return true;
    }

    void skipped(const char* kind) { spdlog::info("Object is not a dictonary. (is {}). Going to skip.", kind); }

    // Before a value inside a nested value: the comma between array elements (an object's
    // comma came before the member's key).
    void separate()
    {
        Nested& open = m_nested.back();
        if (open.isObject)
            return;
        if (open.hasMembers)
            m_nestedText.append(',');
        open.hasMembers = true;
    }

    bool start(bool isObject)
    {
        // The bracket that goes too deep is the last byte the parser took.
        if (VTImportLimits::exceeds(VTImportLimits::Dimension::Depth, ++m_open))
            return refuse(VTImportLimits::Dimension::Depth);
        if (m_skipping > 0) {
            ++m_skipping;
            return true;
        }
        if (!m_nested.empty() || inRecord()) {
            if (m_nested.empty())
                m_nestedText.clear();
            else
                separate();
            m_nestedText.append(isObject ? '{' : '[');
            m_nested.push_back({isObject, false});
            return nestedFits();
        }
        ++m_depth;
        if (m_depth == 1 && isObject) {
            // One object as the whole text is one record.
            m_recordDepth = 1;
        } else if (m_depth == 2) {
            if (isObject) {
                m_recordDepth = 2;
            } else {
                skipped("Array");
                m_skipping = 1;
                --m_depth;
            }
        }
        return true;
    }

    bool end()
    {
        if (--m_open == 0)
            m_documentEnded = true;
        if (m_skipping > 0) {
            --m_skipping;
            return true;
        }
        if (!m_nested.empty()) {
            m_nestedText.append(m_nested.back().isObject ? '}' : ']');
            m_nested.pop_back();
            if (!nestedFits())
                return false;
            if (m_nested.empty()) {
                if (!cellFits(m_nestedText.size()))
                    return false;
                m_cells.push_back({m_key, true, std::exchange(m_nestedText, QByteArray("")), {}, QVariant()});
            }
            return true;
        }
        if (inRecord()) {
            if (VTImportLimits::exceeds(VTImportLimits::Dimension::Rows, m_rows.rowCount() + 1))
                return refuse(VTImportLimits::Dimension::Rows);
            endRecord();
            m_recordDepth = 0;
        }
        --m_depth;
        return true;
    }

    void endRecord()
    {
        m_names.beginRecord();
        std::stable_sort(m_cells.begin(), m_cells.end(),
                         [](const Cell& a, const Cell& b) { return a.key.compare(b.key) < 0; });
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (i + 1 < m_cells.size() && m_cells[i + 1].key == m_cells[i].key)
                continue; // the later of a key written twice
            const Cell& cell = m_cells[i];
            const qsizetype position = m_names.add(cell.key);
            if (cell.isText)
                m_rows.setText(position, cell.text());
            else
                m_rows.setValue(position, cell.value);
        }
        m_cells.clear();
        m_recordBytes = 0;
        m_rows.endRow();
    }

    SQLiteImportRowStore& m_rows;
    const DeviceSource& m_source;
    SQLiteImportColumnNames m_names;
    // Containers open, of every kind.
    int m_open = 0;
    bool m_documentEnded = false;
    // Containers open around the events, nested values not counted; 1 is the whole text.
    int m_depth = 0;
    // The depth of the record under way, 0 when none is.
    int m_recordDepth = 0;
    // Containers open inside an element that is skipped.
    int m_skipping = 0;
    QString m_key;
    std::vector<Cell> m_cells;
    // The nested value under way: its containers still open, and its text so far.
    std::vector<Nested> m_nested;
    QByteArray m_nestedText;
    qint64 m_textStart = 0;
    QString m_message;
    qint64 m_errorOffset = -1;
    std::optional<VTImportLimits::Dimension> m_refused;
    // The bytes of text of the record under way.
    qint64 m_recordBytes = 0;
};

// Reads the records of the text `device` reads into `rows` and `names`. NO with the
// parser's message and the line and column it stopped at (from `position`, which reads
// the same text again from its start), or with the whole refusal (`*refused` set) of a
// text that passes a bound of the import, naming the text as `who` does.
bool readRecords(QIODevice& device, const std::function<VTTextPosition(qint64)>& position, const QString& who,
                 SQLiteImportRowStore* rows, QStringList* names, VTError* error, bool* refused)
{
    *refused = false;
    const auto failAt = [&](const QString& reason, qint64 offset) {
        const VTTextPosition place = position(offset);
        const QString message = SQLiteImportErrors::atPosition(reason, place.line(), place.column());
        spdlog::info("Error: {}", message.toStdString());
        VTError::assign(error, SQLiteImportErrors::importError(message));
        return false;
    };
    const auto refuse = [&](VTImportLimits::Dimension dimension, qint64 offset) {
        *refused = true;
        const VTError refusal = VTImportLimits::refusal(dimension, who, VTImportLimits::atLine(position(offset).line()));
        spdlog::info("Error: {}", refusal.localizedDescription().toStdString());
        VTError::assign(error, refusal);
        return false;
    };

    DeviceSource source(device);
    // A byte-order mark is no part of the text.
    if (!source.atEnd() && source.current() == '\xEF') {
        for (const char mark : {'\xEF', '\xBB', '\xBF'}) {
            if (source.atEnd() || source.current() != mark)
                return failAt(parseMessage("illegal value"), 0);
            source.advance();
        }
    }
    while (!source.atEnd()
           && (source.current() == ' ' || source.current() == '\t' || source.current() == '\n'
               || source.current() == '\r'))
        source.advance();
    if (source.tooLong())
        return refuse(VTImportLimits::Dimension::ValueBytes, source.tokenOffset());
    // Only an object or an array is a document.
    if (source.atEnd() || (source.current() != '{' && source.current() != '['))
        return failAt(parseMessage("illegal value"), source.failed() ? 0 : source.consumed());

    RecordHandler handler(*rows, source);
    handler.setTextStart(source.consumed());
    // The parser keeps its open containers in a list of its own, never on the stack.
    const bool parsed = nlohmann::json::sax_parse(SourceIterator(&source), SourceIterator(), &handler);
    if (source.failed())
        return failAt(device.errorString(), source.consumed());
    if (handler.refused())
        return refuse(*handler.refused(), handler.errorOffset());
    if (source.tooLong())
        return refuse(VTImportLimits::Dimension::ValueBytes, source.tokenOffset());
    if (!parsed)
        return failAt(handler.message(), handler.errorOffset());
    rows->setColumnCount(handler.names().size());
    *names = handler.names().names();
    return true;
}

} // namespace

bool SQLiteJSONImportReader::readFile(const QString& path, SQLiteImportData* data, VTError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, SQLiteImportErrors::unreadableFile(path, file.errorString()));
        return false;
    }
    // Memory that runs out anywhere in the reading ends it with an error; what was read
    // goes with it.
    try {
        auto rows = std::make_shared<SQLiteImportRowStore>();
        QStringList names;
        VTError parseError;
        const auto position = [&path](qint64 offset) {
            QFile again(path);
            return again.open(QIODevice::ReadOnly) ? VTTextPosition::of(again, offset) : VTTextPosition();
        };
        bool refused = false;
        if (!readRecords(file, position, VTImportLimits::who(path), rows.get(), &names, &parseError, &refused)) {
            VTError::assign(error, refused ? parseError
                                           : SQLiteImportErrors::malformedFile(path, QStringLiteral("JSON"), parseError));
            return false;
        }
        data->setStoredRows(std::move(names), std::move(rows));
        return true;
    } catch (const std::bad_alloc&) {
        VTError::assign(error, VTImportLimits::outOfMemory(VTImportLimits::who(path)));
        return false;
    }
}

bool SQLiteJSONImportReader::readData(const QByteArray& bytes, SQLiteImportData* data, VTError* error)
{
    try {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        SQLiteImportRowStore rows;
        QStringList names;
        bool refused = false;
        if (!readRecords(buffer, [&bytes](qint64 offset) { return VTTextPosition::of(bytes, offset); },
                         VTImportLimits::who({}), &rows, &names, error, &refused))
            return false;
        data->columnNames = names;
        data->rows = rows.rows();
        data->mapColumnsToIndex = false;
        return true;
    } catch (const std::bad_alloc&) {
        VTError::assign(error, VTImportLimits::outOfMemory(VTImportLimits::who({})));
        return false;
    }
}
