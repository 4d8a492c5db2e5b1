#include "SQLiteJSONImportReader.h"

#include "SQLiteImportColumnNames.h"
#include "SQLiteImportErrors.h"
#include "SQLiteImportRowStore.h"
#include "VTTextPosition.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <rapidjson/reader.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The text read from a device a chunk at a time, as the JSON reader takes it: a NUL
// byte is where the text ends for the reader, so the caller checks that the whole text
// was taken. A control character written as it is inside a string (a tab, a line
// break), which JSON asks to be escaped, is handed on escaped ("\u0009"), so that such
// files read as they always have; offsets stay those of the file.
class DeviceStream
{
public:
    using Ch = char;

    explicit DeviceStream(QIODevice& device)
        : m_device(device)
        , m_buffer(64 * 1024, Qt::Uninitialized)
    {
        fill();
    }

    [[nodiscard]] Ch Peek() const
    {
        if (m_escape.empty() && m_inString) {
            const auto c = static_cast<unsigned char>(rawPeek());
            if (c != 0 && c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                m_escape = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                m_escaped = 0;
            }
        }
        return m_escape.empty() ? rawPeek() : m_escape[m_escaped];
    }
    Ch Take()
    {
        const Ch c = Peek();
        if (!m_escape.empty()) {
            if (++m_escaped == m_escape.size()) {
                m_escape.clear();
                rawTake();
            }
            return c;
        }
        rawTake();
        if (m_inString) {
            if (m_backslash)
                m_backslash = false;
            else if (c == '\\')
                m_backslash = true;
            else if (c == '"')
                m_inString = false;
        } else if (c == '"') {
            m_inString = true;
        }
        return c;
    }
    [[nodiscard]] size_t Tell() const { return size_t(m_offset + m_position); }
    [[nodiscard]] bool atEnd() const { return m_position >= m_end; }
    [[nodiscard]] bool failed() const { return m_failed; }

    // Never written to.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    [[nodiscard]] Ch rawPeek() const { return m_position < m_end ? m_buffer[m_position] : '\0'; }
    void rawTake()
    {
        if (m_position < m_end && ++m_position == m_end)
            fill();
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
    mutable std::vector<char> m_escape;
    mutable size_t m_escaped = 0;
};

// The parser's texts for what can be wrong with a JSON text.
QString parseMessage(const char* text)
{
    return QCoreApplication::translate("QJsonParseError", text);
}

QString messageFor(rapidjson::ParseErrorCode code)
{
    using namespace rapidjson;
    switch (code) {
    case kParseErrorDocumentRootNotSingular:
        return parseMessage("garbage at the end of the document");
    case kParseErrorObjectMissName:
    case kParseErrorObjectMissCommaOrCurlyBracket:
        return parseMessage("unterminated object");
    case kParseErrorObjectMissColon:
        return parseMessage("missing name separator");
    case kParseErrorArrayMissCommaOrSquareBracket:
        return parseMessage("unterminated array");
    case kParseErrorStringUnicodeEscapeInvalidHex:
    case kParseErrorStringUnicodeSurrogateInvalid:
    case kParseErrorStringEscapeInvalid:
        return parseMessage("invalid escape sequence");
    case kParseErrorStringMissQuotationMark:
        return parseMessage("unterminated string");
    case kParseErrorStringInvalidEncoding:
        return parseMessage("invalid UTF8 string");
    case kParseErrorNumberTooBig:
    case kParseErrorNumberMissFraction:
    case kParseErrorNumberMissExponent:
        return parseMessage("illegal number");
    default:
        return parseMessage("illegal value");
    }
}

// A whole number that a 64-bit integer holds exactly stays an integer, so that it binds
// as INTEGER.
QVariant number(double value)
{
    if (std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return QVariant(qint64(value));
    return QVariant(value);
}

// The records of the text, read as events: each object record goes to the rows as soon
// as it ends. A record's keys join the names in the order the parsed object yields
// them (sorted; of keys written twice the later wins), and nested arrays and objects
// are built only while they are read, to become their indented JSON text.
class RecordHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordHandler>
{
public:
    explicit RecordHandler(SQLiteImportRowStore& rows)
        : m_rows(rows)
    {
    }

    bool Null() { return scalar(QVariant(), "Undefined"); }
    bool Bool(bool value) { return scalar(QVariant(value), "Bool"); }
    bool Int(int value) { return scalar(QVariant(qint64(value)), "Number"); }
    bool Uint(unsigned value) { return scalar(QVariant(qint64(value)), "Number"); }
    bool Int64(int64_t value) { return scalar(QVariant(qint64(value)), "Number"); }
    bool Uint64(uint64_t value)
    {
        return scalar(value <= uint64_t(std::numeric_limits<qint64>::max()) ? QVariant(qint64(value))
                                                                            : number(double(value)),
                      "Number");
    }
    bool Double(double value) { return scalar(number(value), "Number"); }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        const QByteArrayView utf8(text, qsizetype(length));
        if (m_skipping > 0)
            return true;
        if (!m_nested.empty()) {
            addNested(QJsonValue(QString::fromUtf8(utf8)));
            return true;
        }
        if (inRecord()) {
            m_cells.push_back({m_key, true, utf8.toByteArray(), QVariant()});
            return true;
        }
        skipped("String");
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_skipping > 0)
            return true;
        const QString key = QString::fromUtf8(text, qsizetype(length));
        if (!m_nested.empty())
            m_nested.back().key = key;
        else
            m_key = key;
        return true;
    }
    bool StartObject() { return start(true); }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool StartArray() { return start(false); }
    bool EndArray(rapidjson::SizeType) { return end(); }

    const SQLiteImportColumnNames& names() const { return m_names; }

private:
    struct Cell
    {
        QString key;
        bool isText = false;
        QByteArray text;
        QVariant value;
    };
    struct Nested
    {
        bool isObject = false;
        QJsonObject object;
        QJsonArray array;
        QString key;
    };

    [[nodiscard]] bool inRecord() const { return m_recordDepth > 0 && m_depth == m_recordDepth; }

    bool scalar(const QVariant& value, const char* kind)
    {
        if (m_skipping > 0)
            return true;
        if (!m_nested.empty()) {
            addNested(QJsonValue::fromVariant(value));
            return true;
        }
        if (inRecord()) {
            m_cells.push_back({m_key, false, QByteArray(), value});
            return true;
        }
        if (value.isValid())
            skipped(kind);
        return true;
    }

    void skipped(const char* kind) { spdlog::info("Object is not a dictonary. (is {}). Going to skip.", kind); }

    void addNested(const QJsonValue& value)
    {
        Nested& parent = m_nested.back();
        if (parent.isObject)
            parent.object.insert(parent.key, value);
        else
            parent.array.append(value);
    }

    bool start(bool isObject)
    {
        if (m_skipping > 0) {
            ++m_skipping;
            return true;
        }
        if (!m_nested.empty() || inRecord()) {
            m_nested.push_back({isObject, {}, {}, {}});
            return true;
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
        if (m_skipping > 0) {
            --m_skipping;
            return true;
        }
        if (!m_nested.empty()) {
            Nested done = std::move(m_nested.back());
            m_nested.pop_back();
            const QJsonValue value = done.isObject ? QJsonValue(done.object) : QJsonValue(done.array);
            if (!m_nested.empty()) {
                addNested(value);
            } else {
                const QByteArray text = done.isObject ? QJsonDocument(done.object).toJson(QJsonDocument::Indented)
                                                      : QJsonDocument(done.array).toJson(QJsonDocument::Indented);
                m_cells.push_back({m_key, true, text, QVariant()});
            }
            return true;
        }
        if (inRecord()) {
            endRecord();
            m_recordDepth = 0;
        }
        --m_depth;
        return true;
    }

    void endRecord()
    {
        std::stable_sort(m_cells.begin(), m_cells.end(),
                         [](const Cell& a, const Cell& b) { return a.key.compare(b.key) < 0; });
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (i + 1 < m_cells.size() && m_cells[i + 1].key == m_cells[i].key)
                continue; // the later of a key written twice
            const Cell& cell = m_cells[i];
            const qsizetype position = m_names.add(cell.key);
            if (cell.isText)
                m_rows.setText(position, cell.text);
            else
                m_rows.setValue(position, cell.value);
        }
        m_cells.clear();
        m_rows.endRow();
    }

    SQLiteImportRowStore& m_rows;
    SQLiteImportColumnNames m_names;
    // Containers open around the events, nested values not counted; 1 is the whole text.
    int m_depth = 0;
    // The depth of the record under way, 0 when none is.
    int m_recordDepth = 0;
    // Containers open inside an element that is skipped.
    int m_skipping = 0;
    QString m_key;
    std::vector<Cell> m_cells;
    std::vector<Nested> m_nested;
};

// Reads the records of the text `device` reads into `rows` and `names`. NO with the
// parser's message and the line and column it stopped at (from `position`, which reads
// the same text again from its start).
bool readRecords(QIODevice& device, const std::function<VTTextPosition(qint64)>& position,
                 SQLiteImportRowStore* rows, QStringList* names, VTError* error)
{
    const auto failAt = [&](const QString& reason, qint64 offset) {
        const VTTextPosition place = position(offset);
        const QString message = SQLiteImportErrors::atPosition(reason, place.line(), place.column());
        spdlog::info("Error: {}", message.toStdString());
        VTError::assign(error, SQLiteImportErrors::importError(message));
        return false;
    };

    DeviceStream stream(device);
    // A byte-order mark is no part of the text.
    if (stream.Peek() == '\xEF') {
        stream.Take();
        if (stream.Take() != '\xBB' || stream.Take() != '\xBF')
            return failAt(parseMessage("illegal value"), 0);
    }
    while (stream.Peek() == ' ' || stream.Peek() == '\t' || stream.Peek() == '\n' || stream.Peek() == '\r')
        stream.Take();
    // Only an object or an array is a document.
    if (stream.Peek() != '{' && stream.Peek() != '[')
        return failAt(parseMessage("illegal value"), qint64(stream.Tell()));

    RecordHandler handler(*rows);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>(stream, handler);
    if (stream.failed())
        return failAt(device.errorString(), qint64(stream.Tell()));
    if (result.IsError())
        return failAt(messageFor(result.Code()), qint64(result.Offset()));
    // The reader takes a NUL byte for the end of the text.
    if (!stream.atEnd())
        return failAt(parseMessage("garbage at the end of the document"), qint64(stream.Tell()));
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
    auto rows = std::make_shared<SQLiteImportRowStore>();
    QStringList names;
    VTError parseError;
    const auto position = [&path](qint64 offset) {
        QFile again(path);
        return again.open(QIODevice::ReadOnly) ? VTTextPosition::of(again, offset) : VTTextPosition();
    };
    if (!readRecords(file, position, rows.get(), &names, &parseError)) {
        VTError::assign(error, SQLiteImportErrors::malformedFile(path, QStringLiteral("JSON"), parseError));
        return false;
    }
    data->setStoredRows(std::move(names), std::move(rows));
    return true;
}

bool SQLiteJSONImportReader::readData(const QByteArray& bytes, SQLiteImportData* data, VTError* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    SQLiteImportRowStore rows;
    QStringList names;
    if (!readRecords(buffer, [&bytes](qint64 offset) { return VTTextPosition::of(bytes, offset); }, &rows, &names,
                     error))
        return false;
    data->columnNames = names;
    data->rows = rows.rows();
    data->mapColumnsToIndex = false;
    return true;
}
