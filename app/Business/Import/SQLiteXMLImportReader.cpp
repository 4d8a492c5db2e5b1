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

#include <spdlog/spdlog.h>

#include <algorithm>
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

// Entities may expand to this much text beyond the size of the file itself, counted
// at every reference: more is taken for an attack (nested or repeated expansion) and
// ends the reading with an error.
constexpr qint64 EntityTextAllowance = 16 * 1024 * 1024;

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
    // The parse ended before the end of the text: extra content after the root element.
    QString stoppedAt;
    // An error that ends the parse without a whole document: the import fails.
    QString fatal;
    qint64 entityText = 0;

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
        const QString described = describe(*error);
        if (reading->firstError.isEmpty())
            reading->firstError = described;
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
            reading->entityText += found->length;
            if (reading->entityText > EntityTextAllowance + reading->consumed) {
                reading->fatal = QStringLiteral("Entities expand to more text than the file can hold");
                auto* parser = static_cast<xmlParserCtxt*>(context);
                xml2().stopParser(parser);
                parser->wellFormed = 0;
                return nullptr;
            }
        }
        return found;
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
        if (root && parser->node == root)
            reading->takeRows(root);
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

    // Every finished child of the root becomes a row (elements only) and is freed.
    void takeRows(xmlNode* root)
    {
        for (xmlNode* child = root->children; child;) {
            xmlNode* next = child->next;
            if (child->type == XML_ELEMENT_NODE) {
                for (const xmlAttr* attribute = child->properties; attribute; attribute = attribute->next) {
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
    // Children the parser left open at the end (unclosed tags) are rows too.
    reading.takeRows(root);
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
            *notice = vtFormat("%@: %@%@. The markup was repaired where it could be and %lld rows were read; rows "
                               "from that line on may be missing or incomplete.",
                               where, reading.firstError, more, qint64(rows->rowCount()));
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
