#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// Keyed archives as JSON: one root value, in which every archived object is a JSON
// object that names its class under "$class" beside its keyed values. An archive of no
// object has a null root.
//
// Unarchiving maps the archived class names through one process-wide table, so that
// archives written under a class's older name still read as the class of today.
// Callable from any thread.
class VTKeyedArchiver
{
public:
    static inline const QString ClassKey = QStringLiteral("$class");

    // The bytes of an archive of `root`.
    [[nodiscard]] static QByteArray archivedDataWithRootObject(const QJsonValue& root);
    // The root of the archive in `data`, its class names mapped; nothing when the bytes
    // are no archive. A null value is an archive of no object.
    [[nodiscard]] static std::optional<QJsonValue> unarchiveObjectWithData(const QByteArray& data);

    // From now on, objects archived as `archivedName` unarchive as `className`.
    static void setClassNameForClassName(const QString& archivedName, const QString& className);
    // The class an object archived as `archivedName` unarchives as.
    [[nodiscard]] static QString classNameForClassName(const QString& archivedName);
};
