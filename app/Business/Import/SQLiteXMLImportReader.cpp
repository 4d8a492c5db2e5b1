#include "SQLiteXMLImportReader.h"

#include "SQLiteImportErrors.h"

#include <QFile>
#include <QXmlStreamReader>

#include <spdlog/spdlog.h>

namespace {

using Attributes = QList<std::pair<QString, QString>>;

qsizetype columnPositionOf(const QStringList& names, const QString& key)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

bool SQLiteXMLImportReader::readFile(const QString& path, const Progress& progress, SQLiteImportData* data,
                                     VTError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, SQLiteImportErrors::importError(file.errorString()));
        return false;
    }
    return readData(file.readAll(), progress, data, error);
}

bool SQLiteXMLImportReader::readData(const QByteArray& bytes, const Progress& progress, SQLiteImportData* data,
                                     VTError* error)
{
    QXmlStreamReader reader(bytes);
    bool sawRoot = false;
    QList<Attributes> children;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        sawRoot = true;
        // Direct children of the root; anything deeper is skipped whole.
        while (reader.readNextStartElement()) {
            Attributes attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            children.append(std::move(attributes));
            reader.skipCurrentElement();
        }
        // The root has ended; the rest of the document is read for its well-formedness.
    }
    if (reader.hasError() || !sawRoot) {
        spdlog::error("No elements.");
        const QString message = reader.hasError() ? reader.errorString() : QStringLiteral("No root element.");
        VTError::assign(error, SQLiteImportErrors::importError(message));
        return false;
    }

    const qsizetype n = children.size();
    const double total = 2.0 * double(n);
    QStringList names;
    for (qsizetype i = 0; i < n; ++i) {
        if (progress)
            progress(double(i) / total * 100.0);
        for (const auto& [name, value] : children.at(i)) {
            if (columnPositionOf(names, name) < 0)
                names.append(name);
        }
    }
    QList<QVariantList> rows;
    rows.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (progress)
            progress(double(n + i) / total * 100.0);
        QVariantList row(names.size());
        for (const auto& [name, value] : children.at(i))
            row[columnPositionOf(names, name)] = value;
        rows.append(std::move(row));
    }
    data->columnNames = names;
    data->rows = rows;
    data->mapColumnsToIndex = false;
    return true;
}
