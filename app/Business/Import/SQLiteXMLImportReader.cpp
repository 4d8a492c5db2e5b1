#include "SQLiteXMLImportReader.h"

#include "SQLiteImportColumnNames.h"
#include "SQLiteImportErrors.h"
#include "XML2Library.h"

#include <QFile>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

const XML2Library& xml2()
{
    return XML2Library::shared();
}

using Attributes = QList<std::pair<QString, QString>>;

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

QString valueOf(xmlDoc* document, const xmlAttr* attribute)
{
    xmlChar* value = xml2().nodeListGetString(document, attribute->children, 1);
    QString result = value ? text(value) : QString(QLatin1String(""));
    (*xml2().free)(value);
    return result;
}

// What the parser last complained of, with the line and column it stopped at.
QString parserMessage(xmlParserCtxt* context)
{
    const xmlError* last = context ? xml2().contextGetLastError(context) : nullptr;
    if (!last || !last->message)
        return SQLiteImportErrors::atPosition(QStringLiteral("no root element"), 1, 1);
    return SQLiteImportErrors::atPosition(QString::fromUtf8(last->message).trimmed(), std::max(last->line, 1),
                                          std::max(last->int2, 1));
}

// The bytes handed to the parser piece by piece, as a file would be. Given the whole text
// at once, libxml2 stops with "Huge input lookup" after 10 MB, and in recover mode that
// would end the document there, silently dropping the rows after it.
struct ByteSource
{
    const QByteArray& bytes;
    qsizetype offset = 0;

    static int read(void* context, char* buffer, int length)
    {
        auto* source = static_cast<ByteSource*>(context);
        const qsizetype count = std::min<qsizetype>(length, source->bytes.size() - source->offset);
        std::memcpy(buffer, source->bytes.constData() + source->offset, size_t(count));
        source->offset += count;
        return int(count);
    }
};

// Errors that end the parse early: what recovery would keep of such a document is not the
// whole of it, so the import fails instead.
bool endedEarly(xmlParserCtxt* context)
{
    const xmlError* last = xml2().contextGetLastError(context);
    if (!last)
        return false;
    return last->code == XML_ERR_INTERNAL_ERROR || last->code == XML_ERR_NO_MEMORY
        || last->code == XML_ERR_ENTITY_LOOP;
}

struct ContextDeleter
{
    void operator()(xmlParserCtxt* context) const { xml2().freeParserContext(context); }
};
struct DocumentDeleter
{
    void operator()(xmlDoc* document) const { xml2().freeDocument(document); }
};

} // namespace

bool SQLiteXMLImportReader::readFile(const QString& path, const Progress& progress, SQLiteImportData* data,
                                     VTError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, SQLiteImportErrors::unreadableFile(path, file.errorString()));
        return false;
    }
    VTError parseError;
    if (readData(file.readAll(), progress, data, &parseError))
        return true;
    VTError::assign(error, SQLiteImportErrors::malformedFile(path, QStringLiteral("XML"), parseError));
    return false;
}

bool SQLiteXMLImportReader::readData(const QByteArray& bytes, const Progress& progress, SQLiteImportData* data,
                                     VTError* error)
{
    if (!xml2().loaded()) {
        VTError::assign(error, SQLiteImportErrors::importError(
                                   QStringLiteral("The XML library could not be loaded: %1").arg(xml2().errorText())));
        return false;
    }
    // The parser's global state is set up once, before any thread parses.
    static std::once_flag initialized;
    std::call_once(initialized, [] { xml2().initParser(); });

    if (bytes.size() > INT_MAX) {
        spdlog::error("No elements.");
        VTError::assign(error, SQLiteImportErrors::importError(QStringLiteral("The XML file is too large.")));
        return false;
    }
    const std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xml2().newParserContext());
    if (!context) {
        VTError::assign(error, SQLiteImportErrors::importError(QStringLiteral("The XML parser could not start.")));
        return false;
    }
    // Repair what can be repaired; never reach the network or load outside entities.
    const int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    ByteSource source{bytes};
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xml2().contextReadIO(context.get(), &ByteSource::read, nullptr, &source, nullptr, nullptr, options));
    xmlNode* root = document ? xml2().documentGetRootElement(document.get()) : nullptr;
    if (!root || endedEarly(context.get())) {
        spdlog::error("No elements.");
        VTError::assign(error, SQLiteImportErrors::importError(parserMessage(context.get())));
        return false;
    }

    // Direct children of the root; anything deeper, text and comments are ignored.
    QList<Attributes> children;
    for (xmlNode* child = root->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        Attributes attributes;
        for (const xmlAttr* attribute = child->properties; attribute; attribute = attribute->next)
            attributes.append({qualifiedName(attribute), valueOf(document.get(), attribute)});
        children.append(std::move(attributes));
    }

    const qsizetype n = children.size();
    const double total = 2.0 * double(n);
    SQLiteImportColumnNames names;
    for (qsizetype i = 0; i < n; ++i) {
        if (progress)
            progress(double(i) / total * 100.0);
        for (const auto& [name, value] : children.at(i))
            names.add(name);
    }
    QList<QVariantList> rows;
    rows.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (progress)
            progress(double(n + i) / total * 100.0);
        QVariantList row(names.size());
        for (const auto& [name, value] : children.at(i))
            row[names.positionOf(name)] = value;
        rows.append(std::move(row));
    }
    data->columnNames = names.names();
    data->rows = std::move(rows);
    data->mapColumnsToIndex = false;
    return true;
}
