/*
 * Wraps a JSON value in a marked envelope object and serialises it compactly, and opens such
 * envelopes again. Reading parses the bytes, checks the marker and the root key, then copies the
 * root through a recursive walk that looks class names up in a process-wide table guarded by one
 * mutex. Writing leaves names as given.
 */
#include "VTKeyedArchiver.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

const QString ArchiverKey = QStringLiteral("$archiver");
const QString ArchiverName = QStringLiteral("VTKeyedArchiver");
const QString RootKey = QStringLiteral("root");

std::mutex& classMapMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, QString>& classMap()
{
    static QHash<QString, QString> map;
    return map;
}

QJsonValue mapClassNames(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray mapped;
        for (const QJsonValue& element : value.toArray())
            mapped.append(mapClassNames(element));
        return mapped;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A string under the class key is looked up once, not followed further: with A to B and B
        // to C registered, A reads as B. Only values change here, so the iterator stays valid.
        if (it.key() == VTKeyedArchiver::ClassKey && it.value().isString())
            it.value() = VTKeyedArchiver::classNameForClassName(it.value().toString());
        else
            it.value() = mapClassNames(it.value());
    }
    return object;
}

} // namespace

QByteArray VTKeyedArchiver::archivedDataWithRootObject(const QJsonValue& root)
{
    QJsonObject archive;
    archive.insert(ArchiverKey, ArchiverName);
    archive.insert(RootKey, root);
    return QJsonDocument(archive).toJson(QJsonDocument::Compact);
}

std::optional<QJsonValue> VTKeyedArchiver::unarchiveObjectWithData(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject archive = document.object();
    // The key is tested with contains() because an archive of no object holds a null root, which
    // must not read as a failure.
    if (archive.value(ArchiverKey).toString() != ArchiverName || !archive.contains(RootKey))
        return std::nullopt;
    return mapClassNames(archive.value(RootKey));
}

void VTKeyedArchiver::setClassNameForClassName(const QString& archivedName, const QString& className)
{
    std::lock_guard lock(classMapMutex());
    classMap().insert(archivedName, className);
}

QString VTKeyedArchiver::classNameForClassName(const QString& archivedName)
{
    std::lock_guard lock(classMapMutex());
    return classMap().value(archivedName, archivedName);
}
