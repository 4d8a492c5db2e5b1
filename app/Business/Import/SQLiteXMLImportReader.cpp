#include "SQLiteXMLImportReader.h"

#include "SQLiteImportColumnNames.h"
#include "SQLiteImportErrors.h"
#include "SQLiteImportRowStore.h"
#include "VTFormat.h"
#include "XML2Library.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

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
constexpr qint64 EntityTextAllowance = 16 * 1024 * 1024;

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
            reading->consumed += count;
            return int(count);
        } catch (...) {
            reading->broken = true;
            return -1;
        }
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
            reading->fail(context, QStringLiteral("There is not enough memory to read the file"));
        } catch (...) {
            reading->fail(context, QStringLiteral("The file could not be read to its end"));
        }
    }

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
        guarded(context, [&] { reading->record(*error); });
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
        case XML_ERR_INTERNAL_ERROR:
        case XML_ERR_NO_MEMORY:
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
        if (entityText <= EntityTextAllowance + consumed)
            return true;
        if (fatal.isEmpty())
            fatal = vtFormat("Entities expand to more text than the file can hold: the entity “%@” referenced at line "
                             "%lld takes them past %lld MB",
                             text(name), std::max<qint64>(line, 1), EntityTextAllowance / (1024 * 1024));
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
    bool countEntities(xmlDoc* document, const xmlNode* value, qint64 line)
    {
        for (const xmlNode* node = value; node; node = node->next) {
            if (node->type != XML_ENTITY_REF_NODE)
                continue;
            const xmlEntity* entity = xml2().getDocumentEntity(document, node->name);
            const qint64 length = entity ? expandedLength(document, entity) : contentLength(node->content);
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
    // parser's interned name, so that a name met before costs no text).
    qsizetype positionOf(const xmlChar* name, const xmlChar* prefix)
    {
        if (prefix)
            return names.add(text(prefix) + QLatin1Char(':') + text(name));
        const auto known = positions.constFind(name);
        if (known != positions.cend())
            return *known;
        const qsizetype position = names.add(text(name));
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
        if (!fatal.isEmpty())
            return false;
        const qint64 line = parser->input ? parser->input->line : 0;
        for (int i = 0; i < count; ++i) {
            const xmlChar* const* attribute = attributes + 5 * i;
            const qsizetype position = positionOf(attribute[0], attribute[1]);
            const auto* value = reinterpret_cast<const char*>(attribute[3]);
            const auto* end = reinterpret_cast<const char*>(attribute[4]);
            if (!value || !end) {
                rows->setText(position, QByteArrayView(""));
                continue;
            }
            if (*end != 0) {
                rows->setText(position, QByteArrayView(value, end - value));
                continue;
            }
            const std::unique_ptr<xmlNode, NodeListDeleter> nodes(
                xml2().stringLengthGetNodeList(parser->myDoc, attribute[3], int(end - value)));
            if (!countEntities(parser->myDoc, nodes.get(), line))
                return false;
            xmlChar* decoded = xml2().nodeListGetString(parser->myDoc, nodes.get(), 1);
            const auto freed = qScopeGuard([decoded] { (*xml2().free)(decoded); });
            rows->setText(position, decoded ? QByteArrayView(reinterpret_cast<const char*>(decoded)) : QByteArrayView(""));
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

    // Repair what can be repaired; never reach the network or load outside entities.
    // Values and files of any size are read whole (the parser's 10 MB limits are off, and
    // with them its own checks of entity expansion): entity expansion of every kind is
    // bounded by the reading's count instead (Reading::counted), and nothing the document
    // type repeats is kept but its declarations.
    const int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xml2().contextReadIO(context.get(), &Reading::read, nullptr, &reading, nullptr, nullptr, options));
    xmlNode* root = document ? xml2().documentGetRootElement(document.get()) : nullptr;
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
    auto rows = std::make_shared<SQLiteImportRowStore>();
    QStringList names;
    QString notice;
    VTError parseError;
    bool malformed = false;
    if (!readDocument(file, file.size(), QFileInfo(path).fileName(), progress, rows.get(), &names, &notice,
                      &parseError, &malformed)) {
        VTError::assign(error, malformed ? SQLiteImportErrors::malformedFile(path, QStringLiteral("XML"), parseError)
                                         : parseError);
        return false;
    }
    data->setStoredRows(std::move(names), std::move(rows));
    data->notice = notice;
    return true;
}

bool SQLiteXMLImportReader::readData(const QByteArray& bytes, const Progress& progress, SQLiteImportData* data,
                                     VTError* error)
{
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
}
