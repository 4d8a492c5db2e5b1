/*
 * Stores chosen paths in the user defaults and reads them back as file URLs. Saving and loading
 * meet only through the key, which is built from the path text without normalising it, so two
 * spellings of one path are two entries.
 */
#include "VTSecurityBookmarkHelper.h"

#include "VTLogHelper.h"
#include "VTUserDefaults.h"

#include <QDir>

// For "/data/a.db" the key is "SecurityBookmark-/data/a.db".
QString VTSecurityBookmarkHelper::keyForPath(const QString& path)
{
    return QStringLiteral("SecurityBookmark-") + path;
}

VTError VTSecurityBookmarkHelper::SaveBookmark(const QUrl& url)
{
    if (!url.isLocalFile()) {
        const VTError error(ErrorDomain, NotALocalFile,
                            QStringLiteral("Only files on this computer can be remembered."));
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Error creating bookmark for URL (%@): %@"),
                                                 url.toString(), error.localizedDescription());
        return error;
    }
    // The bookmark data is the path itself, as UTF-8.
    const QString path = url.toLocalFile();
    VTUserDefaults::standardUserDefaults().setObject(path.toUtf8(), keyForPath(path));
    return {};
}

QUrl VTSecurityBookmarkHelper::LoadBookmarkForPath(const QUrl& url)
{
    // A URL that is not a local file is looked up by its path part alone.
    const QString key = keyForPath(url.isLocalFile() ? url.toLocalFile() : url.path());
    VTUserDefaults& defaults = VTUserDefaults::standardUserDefaults();
    if (!defaults.hasStoredValue(key))
        return {};
    const QString path = QString::fromUtf8(defaults.dataForKey(key));
    // Stored data that is empty or a relative path, such as "data/a.db", counts as not saved.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    return QUrl::fromLocalFile(path);
}

QUrl VTSecurityBookmarkHelper::LoadSecureURL(const QString& path)
{
    return LoadBookmarkForPath(QUrl::fromLocalFile(path));
}
