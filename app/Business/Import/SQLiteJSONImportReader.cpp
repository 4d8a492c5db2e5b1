#include "SQLiteJSONImportReader.h"

#include "SQLiteImportColumnNames.h"
#include "SQLiteImportErrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace {

const char* kindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return "Bool";
    case QJsonValue::Double:
        return "Number";
    case QJsonValue::String:
        return "String";
    case QJsonValue::Array:
        return "Array";
    default:
        return "Undefined";
    }
}

// The line and column (in characters, both from 1) of a byte offset into UTF-8 text.
std::pair<qint64, qint64> lineAndColumn(const QByteArray& bytes, qint64 offset)
{
    offset = std::clamp<qint64>(offset, 0, bytes.size());
    qint64 line = 1;
    qint64 column = 1;
    for (qint64 i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            // Continuation bytes belong to the character before them.
            ++column;
        }
    }
    return {line, column};
}

} // namespace

bool SQLiteJSONImportReader::readFile(const QString& path, SQLiteImportData* data, VTError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, SQLiteImportErrors::unreadableFile(path, file.errorString()));
        return false;
    }
    VTError parseError;
    if (readData(file.readAll(), data, &parseError))
        return true;
    VTError::assign(error, SQLiteImportErrors::malformedFile(path, QStringLiteral("JSON"), parseError));
    return false;
}

bool SQLiteJSONImportReader::readData(const QByteArray& bytes, SQLiteImportData* data, VTError* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        const auto [line, column] = lineAndColumn(bytes, parseError.offset);
        const QString message = SQLiteImportErrors::atPosition(parseError.errorString(), line, column);
        spdlog::info("Error: {}", message.toStdString());
        VTError::assign(error, SQLiteImportErrors::importError(message));
        return false;
    }
    const QJsonArray records = document.isObject() ? QJsonArray{document.object()} : document.array();

    SQLiteImportColumnNames names;
    for (const QJsonValue& record : records) {
        if (record.isNull())
            continue;
        if (!record.isObject()) {
            spdlog::info("Object is not a dictonary. (is {}). Going to skip.", kindOf(record));
            continue;
        }
        const QJsonObject object = record.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            names.add(it.key());
    }

    QList<QVariantList> rows;
    rows.reserve(records.size());
    for (const QJsonValue& record : records) {
        if (!record.isObject())
            continue;
        const QJsonObject object = record.toObject();
        QVariantList row(names.size());
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonValue value = it.value();
            QVariant cell;
            if (value.isArray())
                cell = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented));
            else if (value.isObject())
                cell = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented));
            else if (value.isBool())
                cell = value.toBool();
            else if (value.isDouble()) {
                // Whole numbers stay integers so that they bind as INTEGER.
                const double number = value.toDouble();
                const qint64 whole = value.toInteger();
                cell = double(whole) == number ? QVariant(whole) : QVariant(number);
            } else if (value.isString())
                cell = value.toString();
            row[names.positionOf(it.key())] = cell;
        }
        rows.append(std::move(row));
    }
    data->columnNames = names.names();
    data->rows = std::move(rows);
    data->mapColumnsToIndex = false;
    return true;
}
