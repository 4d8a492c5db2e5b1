#include "SQLiteXMLImportReader.h"

#include "SQLiteImportColumnNames.h"
#include "SQLiteImportErrors.h"
#include "SQLiteImportRowStore.h"
#include "VTImportLimits.h"
#include "VTFormat.h"
#include "XML2Library.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace {

const XML2Library& xml2()
{
    return XML2Library::shared();
}

QString text(const xmlChar* characters)
{
    return characters ? QString::fromUtf8(reinterpret_cast<const char*>(characters)) : QString();
}

// A parser message with the line and column it was raised at.
QString describe(const xmlError& error)
{
    return SQLiteImportErrors::atPosition(QString::fromUtf8(error.message ? error.message : "").trimmed(),
                                          std::max(error.line, 1), std::max(error.int2, 1));
}

// What the parser last complained of, with the line and column it stopped at.
QString parserMessage(xmlParserCtxt* context)
{
    const xmlError* last = context ? xml2().contextGetLastError(context) : nullptr;
    if (!last || !last->message)
        return SQLiteImportErrors::atPosition(QStringLiteral("no root element"), 1, 1);
    return describe(*last);
}

// Entities may expand to this much text beyond the size of the file itself, for the
// whole file: every expansion of every kind counts, general and parameter entities alike,
// the parser's own as it checks an entity or reads one into the document type, and every
// reference in a value taken as a row's cell. More is taken for an attack (nested or
// repeated expansion) and ends the reading with an error naming the entity.
qint64 entityTextAllowance()
{
    return VTImportLimits::limit(VTImportLimits::Dimension::Expansion);
}

// Lengths of expanded text add up without overflowing: past this they are all too long.
constexpr qint64 LengthCap = qint64(1) << 62;

qint64 cappedSum(qint64 a, qint64 b)
{
    return std::min(LengthCap, a + b);
}

qint64 contentLength(const xmlChar* content)
{
    return content ? qint64(std::strlen(reinterpret_cast<const char*>(content))) : 0;
}

// The lines of the error messages that say where an element was left open.
QString openElementMessage(const xmlError& error)
{
    const QString name = text(reinterpret_cast<const xmlChar*>(error.str1));
    const qint64 opened = std::max(error.int1, 1);
    if (error.code == XML_ERR_TAG_NAME_MISMATCH)
        return SQLiteImportErrors::atPosition(
            vtFormat("the element “%@” opened at line %lld is not closed before the end tag “%@”", name, opened,
                     text(reinterpret_cast<const xmlChar*>(error.str2))),
            std::max(error.line, 1), std::max(error.int2, 1));
    return vtFormat("the element “%@” opened at line %lld is not closed before the end of the file", name, opened);
}

// The text on its way to the parser, looked at before the parser takes it: what the parser
// holds whole (a start tag with its attributes, an attribute value, a comment, a CDATA
// section, a processing instruction, a literal of the document type) is held to the
// bounds of an import, so a file that would make it hold more is refused before it has
// taken the memory. Only the markup is followed, not its meaning: text between tags the
// parser hands on in pieces. UTF-16 (by its byte-order mark or the zero byte of its first
// '<') is looked at unit by unit; text in an encoding of other units (UCS-4, EBCDIC) is
// left to the parser's own bounds.
class MarkupBounds
{
public:
    using Dimension = VTImportLimits::Dimension;

    // Looks at the next `size` bytes; NO once they pass a bound (refused() and line() say
    // which, and where the piece that passed it begins).
    bool scan(const char* data, qint64 size)
    {
        const auto* bytes = reinterpret_cast<const uchar*>(data);
        for (qint64 i = 0; i < size; ++i) {
            if (m_untilClosed && m_state == State::Text)
                return true;
            if (m_width == 0) {
                if (!detect(bytes[i]))
                    continue;
            }
            if (m_width < 0)
                return true;
            // Whole units only: a unit cut by the pieces waits for its other byte.
            if (m_width == 2) {
                if (!m_half) {
                    m_half = true;
                    m_first = bytes[i];
                    continue;
                }
                m_half = false;
                const char16_t unit = m_littleEndian ? char16_t(m_first | bytes[i] << 8) : char16_t(m_first << 8 | bytes[i]);
                if (!take(unit))
                    return false;
            } else if (!take(bytes[i])) {
                return false;
            }
        }
        return true;
    }

    [[nodiscard]] const std::optional<Dimension>& refused() const { return m_refused; }
    [[nodiscard]] qint64 line() const { return m_refusedLine; }

    // Whether a piece the parser holds whole is under way at the end of what was looked at.
    [[nodiscard]] bool inPiece() const { return m_width > 0 && m_state != State::Text; }
    // The units of the piece under way so far.
    [[nodiscard]] qint64 pieceLength() const { return m_length; }
    // A copy that looks at the piece under way and no further: scan() stops where it ends.
    [[nodiscard]] MarkupBounds aheadOfPiece() const
    {
        MarkupBounds ahead = *this;
        ahead.m_untilClosed = true;
        return ahead;
    }
    // Whether the piece a copy looked ahead at has ended.
    [[nodiscard]] bool pieceEnded() const { return m_state == State::Text; }

private:
    enum class State { Text, Open, Bang, BangDash, Tag, Quoted, Comment, CData, Instruction };

    // The encoding's units from the first bytes: NO until it is known.
    bool detect(uchar byte)
    {
        m_start.append(char(byte));
        if (m_start.size() < 2)
            return false;
        const auto b0 = uchar(m_start[0]);
        const auto b1 = uchar(m_start[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) {
            m_width = 2;
            m_littleEndian = true;
        } else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) {
            m_width = 2;
            m_littleEndian = false;
        } else if (b0 == 0 || b1 == 0 || b0 == 0x4C) {
            m_width = -1; // UCS-4 or EBCDIC
        } else {
            m_width = 1;
        }
        // The first byte goes through now; the caller takes the second.
        const QByteArray start = std::exchange(m_start, QByteArray());
        if (m_width == 2) {
            m_half = true;
            m_first = uchar(start[0]);
        } else if (m_width == 1) {
            take(uchar(start[0]));
        }
        return true;
    }

    void newLine(char32_t c)
    {
        if (c == '\n') {
            if (!m_afterCR)
                ++m_line;
        } else if (c == '\r') {
            ++m_line;
        }
        m_afterCR = c == '\r';
    }

    bool refuse(Dimension dimension, qint64 line)
    {
        if (!m_refused) {
            m_refused = dimension;
            m_refusedLine = line;
        }
        return false;
    }

    // The end of a piece of markup: back to the text it stood in (the internal subset's
    // too, which m_inSubset tells).
    void endMarkup() { m_state = State::Text; }

    bool take(char32_t c)
    {
        newLine(c);
        switch (m_state) {
        case State::Text:
            if (c == ']' && m_inSubset) {
                // The end of the document type's internal subset: its declaration goes on.
                m_inSubset = false;
                m_state = State::Tag;
                m_length = m_doctypeLength;
                m_startLine = m_doctypeLine;
                m_startTag = false;
                return true;
            }
            if (c == '<') {
                m_state = State::Open;
                m_length = 1;
                m_startLine = m_line;
            }
            return true;
        case State::Open:
            ++m_length;
            if (c == '!') {
                m_state = State::Bang;
            } else if (c == '?') {
                m_state = State::Instruction;
                m_tail = 0;
            } else {
                m_state = State::Tag;
                m_startTag = c != '/';
                m_attributes = 0;
            }
            return fitsMarkup();
        case State::Bang:
            ++m_length;
            if (c == '-') {
                m_state = State::BangDash;
            } else if (c == '[') {
                m_state = State::CData;
                m_tail = 0;
            } else {
                m_state = State::Tag;
                m_startTag = false;
            }
            return fitsMarkup();
        case State::BangDash:
            ++m_length;
            m_state = c == '-' ? State::Comment : State::Tag;
            m_startTag = false;
            m_tail = 0;
            return fitsMarkup();
        case State::Tag:
            ++m_length;
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
                m_valueLength = 0;
                m_valueLine = m_line;
                if (m_startTag && ++m_attributes > VTImportLimits::limit(Dimension::RowCells))
                    return refuse(Dimension::RowCells, m_startLine);
            } else if (c == '>') {
                endMarkup();
            } else if (c == '[' && !m_startTag && !m_inSubset) {
                // A document type's internal subset: declarations, each looked at alone.
                m_inSubset = true;
                m_doctypeLength = m_length;
                m_doctypeLine = m_startLine;
                m_state = State::Text;
            }
            return fitsMarkup();
        case State::Quoted:
            ++m_length;
            if (c == m_quote) {
                m_state = State::Tag;
            } else if (++m_valueLength > VTImportLimits::limit(Dimension::ValueBytes)) {
                return refuse(Dimension::ValueBytes, m_valueLine);
            }
            return fitsMarkup();
        case State::Comment:
        case State::CData:
        case State::Instruction: {
            ++m_length;
            // The last characters, for the end of the piece: "-->", "]]>" or "?>".
            const bool ends = c == '>'
                && ((m_state == State::Comment && m_tail == 2 && m_previous == '-')
                    || (m_state == State::CData && m_tail == 2 && m_previous == ']')
                    || (m_state == State::Instruction && m_previous == '?'));
            const char32_t mark = m_state == State::Comment ? '-' : m_state == State::CData ? ']' : 0;
            m_tail = mark && c == mark ? std::min(m_tail + 1, 2) : 0;
            m_previous = c;
            if (ends) {
                endMarkup();
                return true;
            }
            if (VTImportLimits::exceeds(Dimension::ValueBytes, m_length))
                return refuse(Dimension::ValueBytes, m_startLine);
            return true;
        }
        }
        return true;
    }

    // A tag or declaration is held whole, its attributes with it.
    bool fitsMarkup()
    {
        if (VTImportLimits::exceeds(Dimension::LineBytes, m_length))
            return refuse(Dimension::LineBytes, m_startLine);
        return true;
    }

    // 0 until known, then 1 or 2 bytes a unit; -1: not looked at.
    int m_width = 0;
    bool m_littleEndian = false;
    QByteArray m_start;
    bool m_half = false;
    uchar m_first = 0;

    State m_state = State::Text;
    qint64 m_line = 1;
    bool m_afterCR = false;
    // The piece of markup under way: its length and the line it began on; for a start
    // tag, its attributes; for a quoted value, its length, line and quote.
    qint64 m_length = 0;
    qint64 m_startLine = 1;
    bool m_startTag = false;
    qint64 m_attributes = 0;
    char32_t m_quote = 0;
    qint64 m_valueLength = 0;
    qint64 m_valueLine = 1;
    int m_tail = 0;
    char32_t m_previous = 0;
    // The document type's declaration while its internal subset is read.
    bool m_inSubset = false;
    qint64 m_doctypeLength = 0;
    qint64 m_doctypeLine = 1;

    std::optional<Dimension> m_refused;
    qint64 m_refusedLine = 0;
    bool m_untilClosed = false;
};

// The reading of one document: a child of the root element becomes a row as soon as its
// start tag is read, its attributes taken straight from the parser (the tree's own list
// of attributes would take time that grows with the square of their number), and the
// parser builds the element without them. As soon as the parser is back at the root the
// finished children are freed, so the document tree never holds more than one row.
//
// Every callback keeps its C++ exceptions to itself: one that fails (out of memory) stops
// the parse, which then ends in an error.
struct Reading
{
    // The document's own parser; entities' content is parsed by others, which build no rows.
    xmlParserCtxt* parser = nullptr;
    QIODevice* source = nullptr;
    qint64 size = 0;
    qint64 consumed = 0;
    const SQLiteXMLImportReader::Progress* progress = nullptr;
    double reported = 0;

    startElementNsSAX2Func startElement = nullptr;
    endElementNsSAX2Func endElement = nullptr;
    getEntitySAXFunc getEntity = nullptr;
    getParameterEntitySAXFunc getParameterEntity = nullptr;
    commentSAXFunc comment = nullptr;
    processingInstructionSAXFunc processingInstruction = nullptr;

    SQLiteImportColumnNames names;
    // Positions of attribute names without a namespace, by the parser's interned name.
    QHash<const xmlChar*, qsizetype> positions;
    SQLiteImportRowStore* rows = nullptr;

    // Every error of the parse, as the parser raised it.
    int errorCount = 0;
    QString firstError;
    // The line from which rows may be missing: where the first error was raised, or where
    // an element was opened that the first error found never closed (then the rows after
    // that line).
    qint64 firstErrorLine = 0;
    bool firstErrorLeftOpen = false;
    // The parse ended before the end of the text: extra content after the root element.
    QString stoppedAt;
    // An error that ends the parse without a whole document: the import fails.
    QString fatal;
    // A callback failed (its message may be lost with the memory it could not get).
    bool broken = false;
    // The first element found below a row, and the row's element: the file holds its data
    // in elements rather than attributes when no row has any.
    QString rowElement;
    QString nestedElement;
    // The bounds of the import: the markup's, looked at before the parser takes the text,
    // and the one the file passed, with the line.
    MarkupBounds bounds;
    // The end of what pieceFits() last looked ahead at, and the bound a piece there passed.
    qint64 pieceChecked = 0;
    std::optional<VTImportLimits::Dimension> aheadRefused;
    qint64 aheadLine = 0;
    std::optional<VTImportLimits::Dimension> refused;
    qint64 refusedLine = 0;
    // The bytes of the rows' values so far and the row under way's.
    qint64 rowBytes = 0;
    // Memory ran out: in a callback, in the parser, or where the library gave no result.
    bool outOfMemory = false;
    // The entity text expanded so far, and what each entity expands to in a value.
    qint64 entityText = 0;
    QHash<const xmlEntity*, qint64> expandedLengths;

    static int read(void* context, char* buffer, int length) noexcept
    {
        auto* reading = static_cast<Reading*>(context);
        try {
            const qint64 count = reading->source->read(buffer, length);
            if (count < 0)
                return -1;
            // Text that would make the parser hold more than an import takes never reaches it.
            if (!reading->bounds.scan(buffer, count)) {
                reading->refuse(*reading->bounds.refused(), reading->bounds.line());
                return -1;
            }
            if (!reading->pieceFits()) {
                reading->refuse(*reading->aheadRefused, reading->aheadLine);
                return -1;
            }
            reading->consumed += count;
            return int(count);
        } catch (const std::bad_alloc&) {
            reading->outOfMemory = true;
            reading->broken = true;
            return -1;
        } catch (...) {
            reading->broken = true;
            return -1;
        }
    }

    // Whether the piece of markup under way at the end of the text handed on so far ends
    // within its bounds. The parser holds such a piece whole, in a buffer that doubles as
    // it grows, before it looks at it: a piece past a bound is refused once it has taken a
    // mebibyte, before any more of it is handed on, looking ahead in the file (read again
    // from here) to where it ends. Once known to end within them, the piece is not looked
    // at again. A device that cannot go back is left to the bounds of the text handed on.
    bool pieceFits()
    {
        const qint64 at = source->pos();
        if (!bounds.inPiece() || bounds.pieceLength() < 1024 * 1024 || at < pieceChecked || source->isSequential())
            return true;
        MarkupBounds ahead = bounds.aheadOfPiece();
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        qint64 end = at;
        bool fits = true;
        for (;;) {
            const qint64 count = source->read(bytes.data(), bytes.size());
            if (count <= 0)
                break;
            end += count;
            if (!ahead.scan(bytes.constData(), count)) {
                fits = false;
                break;
            }
            if (ahead.pieceEnded())
                break;
        }
        // Where the reading goes on; a device that fails here fails there too.
        source->seek(at);
        pieceChecked = end;
        if (!fits) {
            aheadRefused = ahead.refused();
            aheadLine = ahead.line();
        }
        return fits;
    }

    static Reading* of(void* context) { return static_cast<Reading*>(static_cast<xmlParserCtxt*>(context)->_private); }

    // Runs a callback's `work` for the parser `context`; an exception stops the parse with
    // the reading's error set.
    template<typename Work>
    static void guarded(void* context, Work work) noexcept
    {
        Reading* reading = of(context);
        try {
            work();
            return;
        } catch (const std::bad_alloc&) {
            reading->outOfMemory = true;
            reading->fail(context, QStringLiteral("There is not enough memory to read the file"));
        } catch (...) {
            reading->fail(context, QStringLiteral("The file could not be read to its end"));
        }
    }

    // Records that the file passed the bound of `dimension` at `line` (the first such stays).
    void refuse(VTImportLimits::Dimension dimension, qint64 line)
    {
        broken = true;
        if (!refused) {
            refused = dimension;
            refusedLine = line;
        }
    }

    // Stops the parse of `context`: the file passed the bound of `dimension`.
    void refuse(void* context, VTImportLimits::Dimension dimension)
    {
        auto* parser = static_cast<xmlParserCtxt*>(context);
        refuse(dimension, parser->input ? parser->input->line : 0);
        xml2().stopParser(parser);
        parser->wellFormed = 0;
    }

    // Text and CDATA are nowhere read: the parser's own pieces of them are dropped rather
    // than gathered into the tree, so a long text costs no memory.
    static void textFound(void*, const xmlChar*, int) noexcept {}

    // Stops the parse of `context` for `message` (a text that needs no memory of its own).
    void fail(void* context, const QString& message) noexcept
    {
        broken = true;
        if (fatal.isEmpty())
            fatal = message;
        auto* parser = static_cast<xmlParserCtxt*>(context);
        xml2().stopParser(parser);
        parser->wellFormed = 0;
    }

    static void error(void* context, xmlError* error) noexcept
    {
        Reading* reading = of(context);
        if (!reading || !error)
            return;
        // Known before any memory is taken to describe it.
        if (error->code == XML_ERR_NO_MEMORY)
            reading->outOfMemory = true;
        guarded(context, [&] { reading->record(*error); });
    }

    // An error the library raised on this thread without a parser at hand: memory that ran
    // out growing the buffer the text is read into, or building a node. Nothing else of
    // such errors is kept (the parse's own errors come through error()).
    static void threadError(void* context, xmlError* error) noexcept
    {
        if (error && error->code == XML_ERR_NO_MEMORY)
            static_cast<Reading*>(context)->outOfMemory = true;
    }

    // Counts an error of the parse and keeps what the messages need of it.
    void record(const xmlError& error)
    {
        ++errorCount;
        const bool leftOpen = error.code == XML_ERR_TAG_NAME_MISMATCH || error.code == XML_ERR_TAG_NOT_FINISHED;
        const QString described = leftOpen ? openElementMessage(error) : describe(error);
        if (firstError.isEmpty()) {
            firstError = described;
            firstErrorLeftOpen = leftOpen;
            firstErrorLine = std::max(leftOpen ? error.int1 : error.line, 1);
        }
        switch (error.code) {
        case XML_ERR_DOCUMENT_END:
            if (stoppedAt.isEmpty())
                stoppedAt = described;
            break;
        case XML_ERR_NO_MEMORY:
            outOfMemory = true;
            [[fallthrough]];
        case XML_ERR_INTERNAL_ERROR:
        case XML_ERR_ENTITY_LOOP:
            if (fatal.isEmpty())
                fatal = described;
            break;
        default:
            break;
        }
    }

    static xmlEntity* entity(void* context, const xmlChar* name) noexcept
    {
        return counted(context, name, of(context)->getEntity);
    }

    static xmlEntity* parameterEntity(void* context, const xmlChar* name) noexcept
    {
        return counted(context, name, of(context)->getParameterEntity);
    }

    // The entity `name` as `lookUp` finds it, its text counted against the allowance each
    // time it is asked for (that is, each time it is expanded); none once the file's
    // entities have gone past it.
    static xmlEntity* counted(void* context, const xmlChar* name, xmlEntity* (*lookUp)(void*, const xmlChar*)) noexcept
    {
        Reading* reading = of(context);
        if (!reading->fatal.isEmpty() || reading->broken)
            return nullptr;
        xmlEntity* found = lookUp(context, name);
        if (found && found->etype != XML_INTERNAL_PREDEFINED_ENTITY) {
            auto* parser = static_cast<xmlParserCtxt*>(context);
            bool within = false;
            guarded(context, [&] {
                within = reading->addEntityText(found->length, name, parser->input ? parser->input->line : 0);
            });
            if (!within) {
                xml2().stopParser(parser);
                parser->wellFormed = 0;
                return nullptr;
            }
        }
        return found;
    }

    // Comments and processing instructions of the document type are not kept: nothing
    // reads them, and parameter entities could repeat them without end.
    static void commentFound(void* context, const xmlChar* value) noexcept
    {
        auto* parser = static_cast<xmlParserCtxt*>(context);
        if (parser->inSubset != 0)
            return;
        Reading* reading = of(context);
        guarded(context, [&] { reading->comment(context, value); });
    }

    static void instructionFound(void* context, const xmlChar* target, const xmlChar* data) noexcept
    {
        auto* parser = static_cast<xmlParserCtxt*>(context);
        if (parser->inSubset != 0)
            return;
        Reading* reading = of(context);
        guarded(context, [&] { reading->processingInstruction(context, target, data); });
    }

    // Counts `length` characters of the entity `name` (referenced at `line`) against the
    // allowance; NO, with the reading's error set, once the file's entities go past it.
    bool addEntityText(qint64 length, const xmlChar* name, qint64 line)
    {
        entityText = cappedSum(entityText, length);
        if (entityText <= entityTextAllowance() + consumed)
            return true;
        if (fatal.isEmpty())
            fatal = vtFormat("Entities expand to more text than the file can hold: the entity “%@” referenced at line "
                             "%lld takes them past %@ bytes beyond the file's own, the most an import takes",
                             text(name), std::max<qint64>(line, 1),
                             QLocale(QLocale::English).toString(entityTextAllowance()));
        return false;
    }

    // The length of the text of the entity `entity` in a value, as the library expands it
    // (its text and CDATA, and the expansion of the entities it references), without
    // recursion: entities may reference entities as deep as the parser allows.
    qint64 expandedLength(xmlDoc* document, const xmlEntity* entity)
    {
        if (const auto known = expandedLengths.constFind(entity); known != expandedLengths.cend())
            return *known;
        struct Frame
        {
            const xmlEntity* entity;
            const xmlNode* node;
            qint64 length;
        };
        std::vector<Frame> frames{{entity, entity->children, 0}};
        QSet<const xmlEntity*> open{entity};
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (!frame.node) {
                const Frame done = frame;
                frames.pop_back();
                open.remove(done.entity);
                expandedLengths.insert(done.entity, done.length);
                if (!frames.empty()) {
                    frames.back().length = cappedSum(frames.back().length, done.length);
                    frames.back().node = frames.back().node->next;
                }
                continue;
            }
            const xmlNode* node = frame.node;
            if (node->type == XML_ENTITY_REF_NODE) {
                const xmlEntity* referenced = xml2().getDocumentEntity(document, node->name);
                if (!referenced) {
                    frame.length = cappedSum(frame.length, contentLength(node->content));
                } else if (const auto known = expandedLengths.constFind(referenced); known != expandedLengths.cend()) {
                    frame.length = cappedSum(frame.length, *known);
                } else if (!open.contains(referenced)) {
                    open.insert(referenced);
                    frames.push_back({referenced, referenced->children, 0});
                    continue;
                }
                // An entity that references itself has been refused by the parser.
            } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                frame.length = cappedSum(frame.length, contentLength(node->content));
            }
            frame.node = node->next;
        }
        return expandedLengths.value(entity);
    }

    // Counts the entity text of one value (an attribute's children) against the
    // allowance before it is expanded; NO once the file's entities go past it.
    bool countEntities(xmlDoc* document, const xmlNode* value, qint64 line, qint64* textLength)
    {
        *textLength = 0;
        for (const xmlNode* node = value; node; node = node->next) {
            if (node->type != XML_ENTITY_REF_NODE) {
                *textLength = cappedSum(*textLength, contentLength(node->content));
                continue;
            }
            const xmlEntity* entity = xml2().getDocumentEntity(document, node->name);
            const qint64 length = entity ? expandedLength(document, entity) : contentLength(node->content);
            *textLength = cappedSum(*textLength, length);
            if (!addEntityText(length, node->name, line))
                return false;
        }
        return true;
    }

    static void startElementNs(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                               int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                               const xmlChar** attributes) noexcept
    {
        Reading* reading = of(context);
        auto* parser = static_cast<xmlParserCtxt*>(context);
        xmlNode* parent = parser->node;
        xmlNode* root = parent && parser == reading->parser && parser->myDoc
            ? xml2().documentGetRootElement(parser->myDoc)
            : nullptr;
        // Elements nested deeper than an import takes stop the reading before the parser
        // has gone further down.
        if (parser == reading->parser && VTImportLimits::exceeds(VTImportLimits::Dimension::Depth, qint64(parser->nameNr) + 1)) {
            reading->refuse(context, VTImportLimits::Dimension::Depth);
            return;
        }
        guarded(context, [&] {
            if (!root || parent != root) {
                if (root && parent->parent == root && reading->nestedElement.isEmpty()) {
                    reading->rowElement = text(parent->name);
                    reading->nestedElement = text(localName);
                }
                reading->startElement(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                                      defaultedCount, attributes);
                return;
            }
            // Attributes given by the document type only are left out, as the tree leaves
            // them out.
            if (!reading->takeRow(std::max(attributeCount - defaultedCount, 0), attributes)) {
                xml2().stopParser(parser);
                parser->wellFormed = 0;
                return;
            }
            reading->startElement(context, localName, prefix, uri, namespaceCount, namespaces, 0, 0, nullptr);
        });
    }

    static void endElementNs(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) noexcept
    {
        Reading* reading = of(context);
        auto* parser = static_cast<xmlParserCtxt*>(context);
        guarded(context, [&] {
            reading->endElement(context, localName, prefix, uri);
            if (parser != reading->parser)
                return;
            xmlNode* root = parser->myDoc ? xml2().documentGetRootElement(parser->myDoc) : nullptr;
            if (root && parser->node == root)
                freeChildren(root);
        });
    }

    // The column of an attribute: `prefix:name` with a prefix, else `name` (by the
    // parser's interned name, so that a name met before costs no text, unless the row
    // has used its column already under another spelling).
    qsizetype positionOf(const xmlChar* name, const xmlChar* prefix)
    {
        if (prefix)
            return names.add(text(prefix) + QLatin1Char(':') + text(name));
        const auto known = positions.constFind(name);
        if (known != positions.cend() && names.claim(*known))
            return *known;
        const qsizetype position = names.add(text(name));
        if (known == positions.cend())
            positions.insert(name, position);
        return position;
    }

    // The attributes of a child of the root (the parser's list of `count` attributes, five
    // pointers each: name, prefix, namespace, value and its end) become a row. A value that
    // holds references has been copied by the parser and ends in a zero; it is decoded as
    // the tree would decode it, its entities counted first. NO when they take the file's
    // entity text past the allowance: the reading's error is set and no more rows are taken.
    bool takeRow(int count, const xmlChar** attributes)
    {
        using Dimension = VTImportLimits::Dimension;
        if (!fatal.isEmpty() || refused)
            return false;
        const qint64 line = parser->input ? parser->input->line : 0;
        if (VTImportLimits::exceeds(Dimension::RowCells, count)) {
            refuse(Dimension::RowCells, line);
            return false;
        }
        if (VTImportLimits::exceeds(Dimension::Rows, qint64(rows->rowCount()) + 1)) {
            refuse(Dimension::Rows, line);
            return false;
        }
        rowBytes = 0;
        names.beginRecord();
        // A value's text, held to the bounds of one value and of the row's text.
        const auto setText = [&](qsizetype position, QByteArrayView value) {
            rowBytes += value.size();
            if (VTImportLimits::exceeds(Dimension::ValueBytes, value.size())) {
                refuse(Dimension::ValueBytes, line);
                return false;
            }
            if (VTImportLimits::exceeds(Dimension::LineBytes, rowBytes)) {
                refuse(Dimension::LineBytes, line);
                return false;
            }
            rows->setText(position, value);
            return true;
        };
        for (int i = 0; i < count; ++i) {
            const xmlChar* const* attribute = attributes + 5 * i;
            const qsizetype position = positionOf(attribute[0], attribute[1]);
            const auto* value = reinterpret_cast<const char*>(attribute[3]);
            const auto* end = reinterpret_cast<const char*>(attribute[4]);
            if (!value || !end) {
                if (!setText(position, QByteArrayView("")))
                    return false;
                continue;
            }
            // A value without references is its text as it stands: the parser has read
            // its character references, and a value that held references still holds an
            // '&' for each.
            if (*end != 0 || !std::memchr(value, '&', size_t(end - value))) {
                if (!setText(position, QByteArrayView(value, end - value)))
                    return false;
                continue;
            }
            const std::unique_ptr<xmlNode, NodeListDeleter> nodes(
                xml2().stringLengthGetNodeList(parser->myDoc, attribute[3], int(end - value)));
            if (!nodes) {
                // A value that holds a reference has nodes: the library ran out of memory.
                outOfMemory = true;
                return false;
            }
            qint64 textLength = 0;
            if (!countEntities(parser->myDoc, nodes.get(), line, &textLength))
                return false;
            xmlChar* decoded = xml2().nodeListGetString(parser->myDoc, nodes.get(), 1);
            const auto freed = qScopeGuard([decoded] { (*xml2().free)(decoded); });
            if (!decoded && textLength > 0) {
                // Never a value shortened to nothing: the library could not make its text.
                outOfMemory = true;
                return false;
            }
            if (!setText(position, decoded ? QByteArrayView(reinterpret_cast<const char*>(decoded)) : QByteArrayView("")))
                return false;
        }
        rows->endRow();
        report();
        return true;
    }

    struct NodeListDeleter
    {
        void operator()(xmlNode* nodes) const { xml2().freeNodeList(nodes); }
    };

    // Frees the finished children of the root: their rows were taken as they started.
    static void freeChildren(xmlNode* root)
    {
        for (xmlNode* child = root->children; child;) {
            xmlNode* next = child->next;
            xml2().unlinkNode(child);
            xml2().freeNode(child);
            child = next;
        }
    }

    // Twice a row: where the previous row ended in the file, and where this one did.
    void report()
    {
        if (!progress || !*progress)
            return;
        const double now = size > 0 ? std::min(100.0, double(consumed) / double(size) * 100.0) : 100.0;
        (*progress)(reported);
        (*progress)(now);
        reported = now;
    }
};

// For its lifetime, errors the library raises on this thread without a parser go to
// Reading::threadError for `reading`; the thread's previous handler is put back after.
// Without it, memory that runs out while the parser's text buffer grows goes untold to the
// parse: the parser finds its text cut short, repairs the markup it takes for unfinished
// and drops the value, and the file would read as merely not well-formed.
class ThreadErrorHandler
{
public:
    explicit ThreadErrorHandler(Reading* reading)
        : m_previous(*xml2().structuredErrorHandler())
        , m_previousContext(*xml2().structuredErrorContext())
    {
        xml2().setStructuredErrorHandler(reading, &Reading::threadError);
    }
    ~ThreadErrorHandler() { xml2().setStructuredErrorHandler(m_previousContext, m_previous); }
    ThreadErrorHandler(const ThreadErrorHandler&) = delete;
    ThreadErrorHandler& operator=(const ThreadErrorHandler&) = delete;

private:
    xmlStructuredErrorFunc m_previous;
    void* m_previousContext;
};

struct ContextDeleter
{
    void operator()(xmlParserCtxt* context) const { xml2().freeParserContext(context); }
};
struct DocumentDeleter
{
    void operator()(xmlDoc* document) const { xml2().freeDocument(document); }
};

// Reads the document from `source` into `rows` and `names`. NO with the error when the
// text holds no root element or its parse broke off (`*malformed` set), or when it holds
// its data in elements instead of attributes (the error names `fileName`, when there is
// one, and says what the reader takes); a repaired parse says so in `notice`, naming
// `fileName` when there is one.
bool readDocument(QIODevice& source, qint64 size, const QString& fileName,
                  const SQLiteXMLImportReader::Progress& progress, SQLiteImportRowStore* rows, QStringList* names,
                  QString* notice, VTError* error, bool* malformed)
{
    *malformed = true;
    if (!xml2().loaded()) {
        VTError::assign(error, SQLiteImportErrors::importError(
                                   QStringLiteral("The XML library could not be loaded: %1").arg(xml2().errorText())));
        return false;
    }
    // The parser's global state is set up once, before any thread parses.
    static std::once_flag initialized;
    std::call_once(initialized, [] { xml2().initParser(); });

    const std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xml2().newParserContext());
    if (!context || !context->sax) {
        VTError::assign(error, SQLiteImportErrors::importError(QStringLiteral("The XML parser could not start.")));
        return false;
    }
    Reading reading;
    reading.parser = context.get();
    reading.source = &source;
    reading.size = size;
    reading.progress = &progress;
    reading.rows = rows;
    reading.startElement = context->sax->startElementNs;
    reading.endElement = context->sax->endElementNs;
    reading.getEntity = context->sax->getEntity ? context->sax->getEntity : xml2().getEntity;
    reading.getParameterEntity = context->sax->getParameterEntity ? context->sax->getParameterEntity
                                                                  : xml2().getParameterEntity;
    reading.comment = context->sax->comment;
    reading.processingInstruction = context->sax->processingInstruction;
    if (!reading.startElement || !reading.endElement || !reading.comment || !reading.processingInstruction) {
        VTError::assign(error, SQLiteImportErrors::importError(QStringLiteral("The XML parser could not start.")));
        return false;
    }
    context->_private = &reading;
    context->sax->startElementNs = &Reading::startElementNs;
    context->sax->endElementNs = &Reading::endElementNs;
    context->sax->getEntity = &Reading::entity;
    context->sax->getParameterEntity = &Reading::parameterEntity;
    context->sax->comment = &Reading::commentFound;
    context->sax->processingInstruction = &Reading::instructionFound;
    context->sax->serror = &Reading::error;
    context->sax->characters = &Reading::textFound;
    context->sax->cdataBlock = &Reading::textFound;
    context->sax->ignorableWhitespace = &Reading::textFound;

    // Repair what can be repaired; never reach the network or load outside entities.
    // Values and files of any size are read whole (the parser's 10 MB limits are off, and
    // with them its own checks of entity expansion): entity expansion of every kind is
    // bounded by the reading's count instead (Reading::counted), and nothing the document
    // type repeats is kept but its declarations.
    const int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
    std::unique_ptr<xmlDoc, DocumentDeleter> document;
    {
        const ThreadErrorHandler memoryErrors(&reading);
        document.reset(xml2().contextReadIO(context.get(), &Reading::read, nullptr, &reading, nullptr, nullptr, options));
    }
    xmlNode* root = document ? xml2().documentGetRootElement(document.get()) : nullptr;
    // A bound passed, or memory that ran out, ends the reading whatever else went wrong.
    if (reading.refused) {
        *malformed = false;
        spdlog::error("No elements.");
        VTError::assign(error, VTImportLimits::refusal(*reading.refused, VTImportLimits::who(fileName),
                                                       VTImportLimits::atLine(reading.refusedLine)));
        return false;
    }
    if (reading.outOfMemory || context->errNo == XML_ERR_NO_MEMORY) {
        *malformed = false;
        spdlog::error("No elements.");
        VTError::assign(error, VTImportLimits::outOfMemory(VTImportLimits::who(fileName)));
        return false;
    }
    if (!reading.fatal.isEmpty() || reading.broken) {
        spdlog::error("No elements.");
        VTError::assign(error, SQLiteImportErrors::importError(
                                   reading.fatal.isEmpty() ? QStringLiteral("The file could not be read to its end")
                                                           : reading.fatal));
        return false;
    }
    if (!root) {
        spdlog::error("No elements.");
        VTError::assign(error, SQLiteImportErrors::importError(parserMessage(context.get())));
        return false;
    }
    if (reading.names.size() == 0 && rows->rowCount() > 0 && !reading.nestedElement.isEmpty()) {
        *malformed = false;
        const QString what = fileName.isEmpty() ? QStringLiteral("The XML text") : vtFormat("“%@”", fileName);
        VTError::assign(error, SQLiteImportErrors::importError(vtFormat(
                                   "%@ has no columns to import: each element directly below the root element “%@” "
                                   "is a row, and its attributes are the columns; but the elements below “%@” (such "
                                   "as “%@”) have no attributes, and hold elements (such as “%@”) instead.",
                                   what, text(root->name), text(root->name), reading.rowElement,
                                   reading.nestedElement)));
        return false;
    }
    rows->setColumnCount(reading.names.size());
    *names = reading.names.names();

    if (reading.errorCount > 0) {
        const QString where = fileName.isEmpty() ? QStringLiteral("The XML text is not well-formed")
                                                 : vtFormat("“%@” is not well-formed XML", fileName);
        if (!reading.stoppedAt.isEmpty()) {
            *notice = vtFormat("%@: %@. Reading stopped there: %lld rows were read, and nothing after that place.",
                               where, reading.stoppedAt, qint64(rows->rowCount()));
        } else {
            const QString more = reading.errorCount > 1 ? vtFormat(" (%lld errors in all)", qint64(reading.errorCount))
                                                        : QString();
            const QString missing = reading.firstErrorLeftOpen
                ? vtFormat("rows after line %lld", reading.firstErrorLine)
                : vtFormat("rows from line %lld on", reading.firstErrorLine);
            *notice = vtFormat("%@: %@%@. The markup was repaired where it could be and %lld rows were read; %@ may be "
                               "missing or incomplete.",
                               where, reading.firstError, more, qint64(rows->rowCount()), missing);
        }
        spdlog::warn("{}", notice->toStdString());
    }
    return true;
}

} // namespace

bool SQLiteXMLImportReader::readFile(const QString& path, const Progress& progress, SQLiteImportData* data,
                                     VTError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, SQLiteImportErrors::unreadableFile(path, file.errorString()));
        return false;
    }
    // Memory that runs out outside the parser's callbacks ends the reading too; what was
    // read goes with it.
    try {
        auto rows = std::make_shared<SQLiteImportRowStore>();
        QStringList names;
        QString notice;
        VTError parseError;
        bool malformed = false;
        if (!readDocument(file, file.size(), QFileInfo(path).fileName(), progress, rows.get(), &names, &notice,
                          &parseError, &malformed)) {
            // A reason whose text could not be made as memory ran out is told as that, now
            // that the parser's memory is free again: never a refusal without its reason.
            if (parseError.localizedDescription().isEmpty())
                VTError::assign(error, VTImportLimits::outOfMemory(VTImportLimits::who(path)));
            else
                VTError::assign(error, malformed ? SQLiteImportErrors::malformedFile(path, QStringLiteral("XML"), parseError)
                                                 : parseError);
            return false;
        }
        data->setStoredRows(std::move(names), std::move(rows));
        data->notice = notice;
        return true;
    } catch (const std::bad_alloc&) {
        VTError::assign(error, VTImportLimits::outOfMemory(VTImportLimits::who(path)));
        return false;
    }
}

bool SQLiteXMLImportReader::readData(const QByteArray& bytes, const Progress& progress, SQLiteImportData* data,
                                     VTError* error)
{
    try {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        SQLiteImportRowStore rows;
        QStringList names;
        QString notice;
        bool malformed = false;
        if (!readDocument(buffer, bytes.size(), QString(), progress, &rows, &names, &notice, error, &malformed))
            return false;
        data->columnNames = names;
        data->rows = rows.rows();
        data->mapColumnsToIndex = false;
        data->notice = notice;
        return true;
    } catch (const std::bad_alloc&) {
        VTError::assign(error, VTImportLimits::outOfMemory(VTImportLimits::who({})));
        return false;
    }
}
