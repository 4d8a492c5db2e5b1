/*
 * Turns a blob into something a person can read: a label with type and size, a file name
 * extension, or a temporary file opened on the desktop. The content type comes from MimeHelper,
 * which looks at the bytes; the Qt MIME database is used just to choose the extension of a preview
 * file. previewData opens what previewFileForData wrote and does nothing when that gives a null
 * path.
 */
#include "Misc.h"

#include "MimeHelper.h"
#include "VTFormat.h"
#include "VTResourceLoader.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QUrl>
#include <QVariantMap>

namespace {

const QVariantMap& mimeExtensions()
{
    static const QVariantMap table = VTResourceLoader::propertyList(QStringLiteral("MimeExtensions")).toMap();
    return table;
}

// True for a type in the top-level group itself or one that inherits from it, such as an
// application type derived from text/plain. A name the MIME database does not know is invalid and
// matches no group.
bool conformsTo(const QMimeType& type, const QString& topLevel)
{
    if (!type.isValid())
        return false;
    const QString prefix = topLevel + QLatin1Char('/');
    if (type.name().startsWith(prefix))
        return true;
    for (const QString& ancestor : type.allAncestors()) {
        if (ancestor.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

QString Misc::stringFromFileSize(quint64 size)
{
    // A copy of a table writes one for every blob: the common case without the formatter.
    if (size <= 1022)
        return QString::number(size) + QLatin1String(" bytes");
    const double kilobytes = double(size) / 1024.0;
    if (kilobytes < 1023.0)
        return vtFormat("%1.2f kb", kilobytes);
    const double megabytes = kilobytes / 1024.0;
    if (megabytes < 1023.0)
        return vtFormat("%1.3f mb", megabytes);
    return vtFormat("%1.4f gb", megabytes / 1024.0);
}

QString Misc::displayForData(const QVariant& value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return QString();
    const QByteArray data = value.toByteArray();
    QString type = MimeHelper::mimeTypeForData(data);
    if (type.isEmpty())
        type = QStringLiteral("Binary Data");
    return type + QLatin1String("; ") + stringFromFileSize(quint64(data.size()));
}

QString Misc::previewFileForData(const QByteArray& data)
{
    const QString description = MimeHelper::mimeDescriptionForData(data);
    if (description.isNull())
        return {};
    const qsizetype semicolon = description.indexOf(QLatin1Char(';'));
    const QString mimeType = semicolon < 0 ? description : description.left(semicolon);
    const qsizetype slash = mimeType.indexOf(QLatin1Char('/'));
    // A description without a subtype gets its extension from the type tests below.
    QString extension = slash < 0 ? QString() : mimeType.mid(slash + 1);
    // A three-letter subtype serves as the extension, so image/png gives png. The subtype of
    // image/jpeg has four letters and goes through the group tests, which give png. A subtype in
    // none of the groups stays as it is.
    if (extension.size() != 3) {
        const QMimeType systemType = QMimeDatabase().mimeTypeForName(mimeType);
        if (conformsTo(systemType, QStringLiteral("image")))
            extension = QStringLiteral("png");
        else if (conformsTo(systemType, QStringLiteral("video")))
            extension = QStringLiteral("mov");
        else if (conformsTo(systemType, QStringLiteral("text")))
            extension = QStringLiteral("txt");
        else if (extension.isEmpty())
            extension = QStringLiteral("bin");
    }
    return MimeHelper::writeTemporaryFile(data, extension);
}

void Misc::previewData(const QByteArray& data)
{
    const QString path = previewFileForData(data);
    if (!path.isNull())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString Misc::extensionForData(const QByteArray& data)
{
    const QString extension = mimeExtensions().value(MimeHelper::mimeTypeForData(data)).toString();
    return extension.isEmpty() ? QStringLiteral("unknown") : extension;
}
