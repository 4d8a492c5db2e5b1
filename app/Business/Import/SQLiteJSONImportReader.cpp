#include "SQLiteJSONImportReader.h"

#include "SQLiteImportColumnNames.h"
#include "SQLiteImportErrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <spdlog/spdlog.h>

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

} // namespace

bool SQLiteJSONImportReader::readFile(const QString& path, SQLiteImportData* data, VTError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, SQLiteImportErrors::importError(file.errorString()));
        return false;
    }
    return readData(file.readAll(), data, error);
}

bool SQLiteJSONImportReader::readData(const QByteArray& bytes, SQLiteImportData* data, VTError* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        spdlog::info("Error: {}", parseError.errorString().toStdString());
        VTError::assign(error, SQLiteImportErrors::importError(parseError.errorString()));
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
