#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Asks libmagic what a blob holds, and writes image blobs to temporary files.
class MimeHelper
{
public:
    MimeHelper() = delete;

    // 1 for a type that starts with "image/jpeg", else 0.
    [[nodiscard]] static qint32 fileTypeForMime(const QString& mimeType);
    // For a JPEG image: the URL of a new temporary .png file holding the data (the
    // URL is returned even when the write failed). Otherwise nothing is written and
    // the URL is empty.
    [[nodiscard]] static QUrl saveData(const QByteArray& data, const QString& mimeType);
    // Starts, off the caller's thread, what the first description would otherwise do on
    // its own: loading libmagic and a cookie of its rule database for the caller, then
    // making the rules below. For one about to describe blobs (a grid whose rows hold
    // some); returns at once, and does nothing after its first call.
    static void prepareDescriptions();
    // libmagic's MIME description ("image/png; charset=binary"), or a null string.
    [[nodiscard]] static QString mimeDescriptionForData(const QByteArray& data);
    // Whether the rules that spare most blobs libmagic's full pass are made for the
    // database libmagic loads now (the first description starts making them on a thread
    // of their own; descriptions are the same without them); with `wait`, starts making
    // them when no description has, and answers once they are.
    static bool descriptionRulesAreMade(bool wait);
    // The MIME type part of that description, or a null string.
    [[nodiscard]] static QString mimeTypeForData(const QByteArray& data);
    // The private folder that blob files are written to (created on first use, mode 0700).
    [[nodiscard]] static QString temporaryFolder();
    // Writes `data` atomically as "<new unique name>.<extension>" in temporaryFolder().
    static QString writeTemporaryFile(const QByteArray& data, const QString& extension, bool* ok = nullptr);
};
