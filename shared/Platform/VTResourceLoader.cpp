/*
 * Finds compiled-in resources by name and turns them into bytes, parsed JSON or an icon. Each
 * reader goes through path(), whose empty result means that nothing was found; propertyList()
 * builds on data() and its success flag.
 */
#include "VTResourceLoader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

QString VTResourceLoader::path(const QString& name, const QString& extension)
{
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const QString direct = QStringLiteral(":/") + fileName;
    if (QFile::exists(direct))
        return direct;
    const QDir root(QStringLiteral(":/"));
    // The root wins over the folders, and the first folder holding the name wins over later ones,
    // so duplicate names hide each other.
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = QStringLiteral(":/") + folder + QLatin1Char('/') + fileName;
        if (QFile::exists(candidate))
            return candidate;
    }
    return {};
}

QByteArray VTResourceLoader::data(const QString& name, const QString& extension, bool* ok)
{
    const QString p = path(name, extension);
    QFile file(p);
    const bool opened = !p.isEmpty() && file.open(QIODevice::ReadOnly);
    // The flag tells an empty resource from one that could not be opened, since both give empty
    // bytes.
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

QVariant VTResourceLoader::propertyList(const QString& name)
{
    bool ok = false;
    const QByteArray bytes = data(name, QStringLiteral("json"), &ok);
    if (!ok)
        return {};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {};
    return doc.toVariant();
}

QIcon VTResourceLoader::icon(const QString& name)
{
    for (const QString& ext : {QStringLiteral("svg"), QStringLiteral("png")}) {
        // QIcon is not null for a missing file name, so existence is checked through path() first.
        const QString p = path(name, ext);
        if (!p.isEmpty())
            return QIcon(p);
    }
    return {};
}
