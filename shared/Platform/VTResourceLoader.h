#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QVariant>

// Reads the application's compiled-in resources (the files under resources/,
// addressed as ":/<path>").
class VTResourceLoader
{
public:
    // ":/<name>.<extension>", searched in the resource root and its first-level folders.
    [[nodiscard]] static QString path(const QString& name, const QString& extension);
    [[nodiscard]] static QByteArray data(const QString& name, const QString& extension, bool* ok = nullptr);
    // A property-list resource ("Defaults", "ColumnDataTypes", ...) kept as JSON:
    // the parsed object or array, or an invalid value when missing or malformed.
    [[nodiscard]] static QVariant propertyList(const QString& name);
    // An image resource by base name (SVG preferred over PNG); a null icon when missing.
    [[nodiscard]] static QIcon icon(const QString& name);
};
