#pragma once

#include "VTError.h"

#include <QUrl>

// Remembers, across launches, the folders and files the user chose. Without a sandbox
// a bookmark is simply the path: access is always granted and never has to be started
// or stopped. Entries live in the standard user defaults under "SecurityBookmark-<path>".
class VTSecurityBookmarkHelper
{
public:
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.bookmark");
    enum ErrorCode { NotALocalFile = 1 };

    // Stores the bookmark of a local file URL; returns an unset error on success, the
    // failure otherwise (only local files can be bookmarked).
    static VTError SaveBookmark(const QUrl& url);
    // The remembered URL for the URL's path, or an empty URL when none was saved.
    static QUrl LoadBookmarkForPath(const QUrl& url);
    // As above for a path; the access that a sandbox would need is always there.
    static QUrl LoadSecureURL(const QString& path);

    [[nodiscard]] static QString keyForPath(const QString& path);
};
