#pragma once

#include <QByteArray>
#include <QString>

// A path whose bytes are no valid UTF-8 cannot pass through a QString and come back the
// same: the program would look for another file. Such a path gets an alias where it
// enters the program (the command line): a link in the private working folder, named
// like the file (each byte that is no text shown as "?"), that points to the path's own
// bytes. Opening, watching and saving go through the link to the user's file; SQLite
// resolves the link itself, so its journal lies beside the user's file. The links go
// with the working folder.
class SQLiteFileNameAlias
{
public:
    SQLiteFileNameAlias() = delete;

    // Whether `path` is text that survives the round trip through a QString.
    [[nodiscard]] static bool isText(const QByteArray& path);
    // `path` itself when it is text; otherwise the alias made for it (empty when none could
    // be made). A relative path is taken from the current folder.
    [[nodiscard]] static QString pathFor(const QByteArray& path);
};
