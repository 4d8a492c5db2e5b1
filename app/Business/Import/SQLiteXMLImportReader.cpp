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
#include <QSet>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

const XML2Library& xml2()
{
    return XML2Library::shared();
}

QString text(const xmlChar* characters)
{
    return characters ? QString::fromUtf8(reinterpret_cast<const char*>(characters)) : QString();
}

QString qualifiedName(const xmlAttr* attribute)
{
    const QString name = text(attribute->name);
    if (attribute->ns && attribute->ns->prefix)
        return text(attribute->ns->prefix) + QLatin1Char(':') + name;
    return name;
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
// whole file: every expansion counts, the parser's own as it checks an entity and every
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

// The reading of one document: the parser builds each child of the root element as
// usual, and as soon as the parser is back at the root the finished children become
// rows and are freed, so the document tree never holds more than one row.
struct Reading
{
    QIODevice* source = nullptr;
    qint64 size = 0;
    qint64 consumed = 0;
    const SQLiteXMLImportReader::Progress* progress = nullptr;
    double reported = 0;

    startElementNsSAX2Func startElement = nullptr;
    endElementNsSAX2Func endElement = nullptr;
    getEntitySAXFunc getEntity = nullptr;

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
    // The entity text expanded so far, and what each entity expands to in a value.
    qint64 entityText = 0;
    QHash<const xmlEntity*, qint64> expandedLengths;

    static int read(void* context, char* buffer, int length)
    {
        auto* reading = static_cast<Reading*>(context);
        const qint64 count = reading->source->read(buffer, length);
        if (count < 0)
            return -1;
        reading->consumed += count;
        return int(count);
    }

    static Reading* of(void* context) { return static_cast<Reading*>(static_cast<xmlParserCtxt*>(context)->_private); }

    static void error(void* context, xmlError* error)
    {
        Reading* reading = of(context);
        if (!reading || !error)
            return;
        ++reading->errorCount;
        const bool leftOpen = error->code == XML_ERR_TAG_NAME_MISMATCH || error->code == XML_ERR_TAG_NOT_FINISHED;
        const QString described = leftOpen ? openElementMessage(*error) : describe(*error);
        if (reading->firstError.isEmpty()) {
            reading->firstError = described;
            reading->firstErrorLeftOpen = leftOpen;
            reading->firstErrorLine = std::max(leftOpen ? error->int1 : error->line, 1);
        }
        switch (error->code) {
        case XML_ERR_DOCUMENT_END:
            if (reading->stoppedAt.isEmpty())
                reading->stoppedAt = described;
            break;
        case XML_ERR_INTERNAL_ERROR:
        case XML_ERR_NO_MEMORY:
        case XML_ERR_ENTITY_LOOP:
            if (reading->fatal.isEmpty())
                reading->fatal = described;
            break;
        default:
            break;
        }
    }

    static xmlEntity* entity(void* context, const xmlChar* name)
    {
        Reading* reading = of(context);
        if (!reading->fatal.isEmpty())
            return nullptr;
        xmlEntity* found = reading->getEntity(context, name);
        if (found && found->etype != XML_INTERNAL_PREDEFINED_ENTITY) {
            auto* parser = static_cast<xmlParserCtxt*>(context);
            if (!reading->addEntityText(found->length, name, parser->input ? parser->input->line : 0)) {
                xml2().stopParser(parser);
                parser->wellFormed = 0;
                return nullptr;
            }
        }
        return found;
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
                               const xmlChar** attributes)
    {
        of(context)->startElement(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                                  defaultedCount, attributes);
    }

    static void endElementNs(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        Reading* reading = of(context);
        reading->endElement(context, localName, prefix, uri);
        auto* parser = static_cast<xmlParserCtxt*>(context);
        xmlNode* root = parser->myDoc ? xml2().documentGetRootElement(parser->myDoc) : nullptr;
        if (root && parser->node == root && !reading->takeRows(root, parser->input ? parser->input->line : 0)) {
            xml2().stopParser(parser);
            parser->wellFormed = 0;
        }
    }

    qsizetype positionOf(const xmlAttr* attribute)
    {
        if (attribute->ns)
            return names.add(qualifiedName(attribute));
        const auto known = positions.constFind(attribute->name);
        if (known != positions.cend())
            return *known;
        const qsizetype position = names.add(text(attribute->name));
        positions.insert(attribute->name, position);
        return position;
    }

    // Every finished child of the root becomes a row (elements only) and is freed. NO
    // when the entities of a value (at `line`, where the parser is) take the file's entity
    // text past the allowance: the reading's error is set and no more rows are taken.
    bool takeRows(xmlNode* root, qint64 line)
    {
        if (!fatal.isEmpty())
            return false;
        for (xmlNode* child = root->children; child;) {
            xmlNode* next = child->next;
            if (child->type == XML_ELEMENT_NODE) {
                for (const xmlAttr* attribute = child->properties; attribute; attribute = attribute->next) {
                    if (!countEntities(child->doc, attribute->children, line))
                        return false;
                    const qsizetype position = positionOf(attribute);
                    xmlChar* value = xml2().nodeListGetString(child->doc, attribute->children, 1);
                    rows->setText(position, value ? QByteArrayView(reinterpret_cast<const char*>(value)) : QByteArrayView(""));
                    (*xml2().free)(value);
                }
                rows->endRow();
                report();
            }
            xml2().unlinkNode(child);
            xml2().freeNode(child);
            child = next;
        }
        return true;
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
// text holds no root element or its parse broke off; a repaired parse says so in
// `notice`, naming `fileName` when there is one.
bool readDocument(QIODevice& source, qint64 size, const QString& fileName,
                  const SQLiteXMLImportReader::Progress& progress, SQLiteImportRowStore* rows, QStringList* names,
                  QString* notice, VTError* error)
{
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
    reading.source = &source;
    reading.size = size;
    reading.progress = &progress;
    reading.rows = rows;
    reading.startElement = context->sax->startElementNs;
    reading.endElement = context->sax->endElementNs;
    reading.getEntity = context->sax->getEntity ? context->sax->getEntity : xml2().getEntity;
    if (!reading.startElement || !reading.endElement) {
        VTError::assign(error, SQLiteImportErrors::importError(QStringLiteral("The XML parser could not start.")));
        return false;
    }
    context->_private = &reading;
    context->sax->startElementNs = &Reading::startElementNs;
    context->sax->endElementNs = &Reading::endElementNs;
    context->sax->getEntity = &Reading::entity;
    context->sax->serror = &Reading::error;

    // Repair what can be repaired; never reach the network or load outside entities.
    // Values and files of any size are read whole (the parser's 10 MB limits are off),
    // while entity expansion stays bounded (Reading::entity).
    const int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xml2().contextReadIO(context.get(), &Reading::read, nullptr, &reading, nullptr, nullptr, options));
    xmlNode* root = document ? xml2().documentGetRootElement(document.get()) : nullptr;
    // Children the parser left open at the end (unclosed tags) are rows too.
    if (root && reading.fatal.isEmpty())
        reading.takeRows(root, context->input ? context->input->line : 0);
    if (!reading.fatal.isEmpty()) {
        spdlog::error("No elements.");
        VTError::assign(error, SQLiteImportErrors::importError(reading.fatal));
        return false;
    }
    if (!root) {
        spdlog::error("No elements.");
        VTError::assign(error, SQLiteImportErrors::importError(parserMessage(context.get())));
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
    if (!readDocument(file, file.size(), QFileInfo(path).fileName(), progress, rows.get(), &names, &notice,
                      &parseError)) {
        VTError::assign(error, SQLiteImportErrors::malformedFile(path, QStringLiteral("XML"), parseError));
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
    if (!readDocument(buffer, bytes.size(), QString(), progress, &rows, &names, &notice, error))
        return false;
    data->columnNames = names;
    data->rows = rows.rows();
    data->mapColumnsToIndex = false;
    data->notice = notice;
    return true;
}
