#pragma once

#include <QString>
#include <QStringList>

// Whether this application opens SQLite database files by default, and making it do so,
// through the freedesktop MIME defaults (xdg-mime). The application is known to the
// desktop by its desktop entry, named after the bundle identifier.
class ExtensionHandler
{
public:
    // The file-name extensions the application wants to handle, in this order.
    [[nodiscard]] static const QStringList& extensions();
    // "com.veltrano.tabulo.desktop".
    [[nodiscard]] static QString desktopFileName();
    // The MIME types that carry the extension: those the MIME database knows for it and
    // those the application's own MIME package declares for it.
    [[nodiscard]] static QStringList contentTypesForExtension(const QString& extension);

    // Whether xdg-mime can be run; without it the question cannot be asked or answered.
    [[nodiscard]] static bool isAvailable();
    // YES when every MIME type of every extension has this application as its default
    // (compared without case); a type without a default counts as not handled.
    [[nodiscard]] static bool isApplicationTheDefaultHandler();
    // Makes this application the default for every MIME type of every extension; each
    // type is set whatever became of the others, and failures are ignored.
    static void setDefault();

private:
    static QString defaultHandlerForContentType(const QString& type);
};
