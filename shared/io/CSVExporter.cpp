#include "CSVExporter.h"

#include "VTExportFile.h"
#include "VTLogHelper.h"
#include "VTUndecodedText.h"

#include <QBuffer>
#include <QLocale>
#include <QSaveFile>

#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>

namespace {

using Cell = VTExportRows::Cell;

// Big enough that the file gets few large writes, small enough to stay in the cache.
constexpr qsizetype BufferSize = qsizetype(1) << 20;

// The characters that force a field into quotes beside the separator and the double
// quote: the platform's newline set, as the CSV writer has it.
constexpr bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Lines of an export as UTF-8, built in one large buffer that goes to the file in big
// writes. Each field is scanned once and encoded straight from the cell's own bytes or
// code units: no text is made for a value, and ASCII (nearly every field of a table)
// is copied as it is. The bytes are those the CSV writer gives with escaping on and
// CR LF line ends: a field holding the separator, a double quote, a line break or a NUL
// is quoted with its quotes doubled, and a lone surrogate becomes '?' as in QString::toUtf8.
class LineEncoder
{
public:
    LineEncoder(QIODevice& device, QChar separator, qsizetype bufferSize = BufferSize)
        : m_device(device)
        , m_separatorUnit(separator.unicode())
        , m_separator(QString(separator).toUtf8())
        , m_buffer(new char[size_t(bufferSize)])
        , m_capacity(bufferSize)
    {
        // A NUL is quoted too: the import takes zero characters in a row for a file that
        // is no text unless they stand inside quotes.
        for (char c : {'\n', '\v', '\f', '\r', '"', '\0'})
            m_asciiFlags[size_t(c)] = Quote;
        if (m_separatorUnit < 0x80)
            m_asciiFlags[m_separatorUnit] = Quote;
    }

    // Where the texts that are not UTF-8 are counted, and the column of the cell at hand.
    VTUndecodedTextCount* m_undecoded = nullptr;
    qsizetype m_column = 0;

    void appendSeparator() { appendRaw(m_separator.constData(), m_separator.size()); }
    void endLine() { appendRaw("\r\n", 2); }

    void appendText(QStringView text) { appendUnits(text.utf16(), text.size()); }

    // A cell by its default text: "<null>", decimal numbers, text, bytes in hex.
    void appendCell(const Cell& cell)
    {
        const qsizetype size = std::max<qsizetype>(0, cell.size);
        switch (cell.type) {
        case Cell::Null:
            appendUnits(VTExportRows::NullText.utf16(), VTExportRows::NullText.size());
            break;
        case Cell::Integer: {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, cell.integer).ptr;
            appendUnits(digits, end - digits);
            break;
        }
        case Cell::Real: {
            // The shortest text that reads back as the same double, as a variant gives it.
            const QByteArray text = QByteArray::number(cell.real, 'g', QLocale::FloatingPointShortest);
            appendUnits(text.constData(), text.size());
            break;
        }
        case Cell::Latin1Text:
            appendUnits(static_cast<const char*>(cell.data), size);
            break;
        case Cell::Utf16Text:
            appendUnits(static_cast<const char16_t*>(cell.data), size);
            break;
        case Cell::Binary:
            appendBytes(static_cast<const char*>(cell.data), size);
            break;
        case Cell::UndecodedText: {
            if (m_undecoded)
                m_undecoded->add(m_column);
            const QString text = VTUndecodedText(QByteArray(static_cast<const char*>(cell.data), size)).text();
            appendUnits(text.utf16(), text.size());
            break;
        }
        }
    }

    // A value by its default text, without making that text for the common kinds.
    void appendValue(const QVariant& value)
    {
        Cell cell;
        if (!value.isValid() || value.isNull()) {
            cell.type = Cell::Null;
        } else {
            switch (value.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int:
                cell.type = Cell::Integer;
                cell.integer = value.toLongLong();
                break;
            case QMetaType::Double:
                cell.type = Cell::Real;
                cell.real = value.toDouble();
                break;
            case QMetaType::QString: {
                const auto* text = static_cast<const QString*>(value.constData());
                appendText(*text);
                return;
            }
            case QMetaType::QByteArray: {
                const auto* bytes = static_cast<const QByteArray*>(value.constData());
                appendBytes(bytes->constData(), bytes->size());
                return;
            }
            default:
                if (m_undecoded && VTUndecodedText::isUndecodedText(value))
                    m_undecoded->add(m_column);
                appendText(VTExportRows::defaultText(value));
                return;
            }
        }
        appendCell(cell);
    }

    // Sends what is buffered to the device; NO once a write failed.
    bool flush()
    {
        if (m_used > 0 && !m_failed)
            m_failed = m_device.write(m_buffer.get(), m_used) != m_used;
        m_used = 0;
        return !m_failed;
    }

    [[nodiscard]] bool failed() const { return m_failed; }

private:
    enum Flag : quint8 { Quote = 1, Wide = 2 };

    // Room for `bytes` more at the returned place; done(end) takes what was written.
    char* reserve(qsizetype bytes)
    {
        if (m_used + bytes > m_capacity) {
            flush();
            if (bytes > m_capacity) {
                m_buffer.reset(new char[size_t(bytes)]);
                m_capacity = bytes;
            }
        }
        return m_buffer.get() + m_used;
    }
    void done(const char* end) { m_used = end - m_buffer.get(); }

    void appendRaw(const char* data, qsizetype size)
    {
        char* out = reserve(size);
        std::memcpy(out, data, size_t(size));
        done(out + size);
    }

    // Bytes as "<0a1b2c3d 4e>": lower-case hex, a space after every four bytes.
    void appendBytes(const char* data, qsizetype size)
    {
        static constexpr char hex[] = "0123456789abcdef";
        m_scratch.resize(2 + 2 * size + (size > 0 ? (size - 1) / 4 : 0));
        char* out = m_scratch.data();
        *out++ = '<';
        for (qsizetype i = 0; i < size; ++i) {
            if (i > 0 && i % 4 == 0)
                *out++ = ' ';
            const auto byte = static_cast<unsigned char>(data[i]);
            *out++ = hex[byte >> 4];
            *out++ = hex[byte & 0xF];
        }
        *out++ = '>';
        appendUnits(m_scratch.constData(), m_scratch.size());
    }

    // A field of Latin-1 bytes (char) or UTF-16 code units (char16_t).
    template <typename Unit>
    void appendUnits(const Unit* text, qsizetype size)
    {
        using Code = std::make_unsigned_t<Unit>;
        unsigned flags = 0;
        for (qsizetype i = 0; i < size; ++i) {
            const Code unit = Code(text[i]);
            if (unit < 0x80)
                flags |= m_asciiFlags[unit];
            else
                flags |= Wide | (isLineBreak(unit) || unit == m_separatorUnit ? Quote : 0);
        }
        if (flags == 0) {
            if (size > 0) {
                char* out = reserve(size);
                if constexpr (sizeof(Unit) == 1) {
                    std::memcpy(out, text, size_t(size));
                } else {
                    for (qsizetype i = 0; i < size; ++i)
                        out[i] = char(text[i]);
                }
                done(out + size);
            }
            return;
        }
        const bool quote = flags & Quote;
        // At most three bytes a code unit (a pair takes four for two), a doubled quote two.
        char* out = reserve(3 * size + 2);
        if (quote)
            *out++ = '"';
        for (qsizetype i = 0; i < size; ++i) {
            const char32_t unit = Code(text[i]);
            if (unit < 0x80) {
                if (quote && unit == '"')
                    *out++ = '"';
                *out++ = char(unit);
            } else if (unit < 0x800) {
                *out++ = char(0xC0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3F));
            } else if (QChar::isSurrogate(unit)) {
                if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(Code(text[i + 1]))) {
                    const char32_t code = QChar::surrogateToUcs4(char16_t(unit), char16_t(text[++i]));
                    *out++ = char(0xF0 | (code >> 18));
                    *out++ = char(0x80 | ((code >> 12) & 0x3F));
                    *out++ = char(0x80 | ((code >> 6) & 0x3F));
                    *out++ = char(0x80 | (code & 0x3F));
                } else {
                    *out++ = '?';
                }
            } else {
                *out++ = char(0xE0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            }
        }
        if (quote)
            *out++ = '"';
        done(out);
    }

    QIODevice& m_device;
    char16_t m_separatorUnit;
    QByteArray m_separator;
    std::array<quint8, 0x80> m_asciiFlags{};
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_capacity;
    qsizetype m_used = 0;
    bool m_failed = false;
    QByteArray m_scratch;
};

} // namespace

bool CSVExporter::exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                             QChar separator, const VTExportProgress& progress, VTError* error,
                             VTUndecodedTextCount* undecoded)
{
    VTLogHelper::sharedInstance().logMessage("CSVExporter is going to export %ld rows.", rows.count());
    std::unique_ptr<QSaveFile> file = VTExportFile::open(path, error);
    if (!file)
        return false;
    LineEncoder encoder(*file, separator);
    encoder.m_undecoded = undecoded;
    if (!headers.isEmpty()) {
        for (qsizetype i = 0; i < headers.size(); ++i) {
            if (i > 0)
                encoder.appendSeparator();
            encoder.appendText(headers.at(i));
        }
        encoder.endLine();
    }

    VTError readError;
    qint64 index = 0;
    const double count = double(rows.count());
    auto rowDone = [&] {
        encoder.endLine();
        if (progress && count > 0)
            progress(double(index) / count * 100.0);
        ++index;
    };
    if (rows.hasCells()) {
        std::vector<Cell> row;
        while (!encoder.failed() && rows.nextCells(row, &readError)) {
            for (size_t i = 0; i < row.size(); ++i) {
                if (i > 0)
                    encoder.appendSeparator();
                encoder.m_column = qsizetype(i);
                encoder.appendCell(row[i]);
            }
            rowDone();
        }
    } else {
        QVariantList row;
        while (!encoder.failed() && rows.next(row, &readError)) {
            for (qsizetype i = 0; i < row.size(); ++i) {
                if (i > 0)
                    encoder.appendSeparator();
                encoder.m_column = i;
                encoder.appendValue(row.at(i));
            }
            rowDone();
        }
    }
    if (readError.isSet())
        return VTExportFile::fail(*file, readError, error);
    if (!encoder.flush())
        return VTExportFile::fail(*file, VTExportFile::writeError(*file), error);
    return VTExportFile::commit(*file, error);
}

bool CSVExporter::exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                             const VTExportProgress& progress, VTError* error)
{
    return exportData(rows, headers, path, QLatin1Char(','), progress, error);
}

QString CSVExporter::prepareField(const QString& field, QChar separator)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    LineEncoder encoder(buffer, separator, 3 * field.size() + 2);
    encoder.appendText(field);
    encoder.flush();
    return QString::fromUtf8(bytes);
}
