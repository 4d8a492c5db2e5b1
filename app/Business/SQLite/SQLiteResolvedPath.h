#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The names SQLite itself gives a database file and its companions. SQLite follows
// symbolic links to the file they lead to and keeps its "-journal", "-wal" and "-shm"
// beside that file, not beside the link: whoever looks for those companions, compares
// the file's state or watches it must use the same names. A link's target need not be
// text (an alias made for a name that is no UTF-8 leads to such a name), so the names
// are kept in the file system's own bytes.
class SQLiteResolvedPath
{
public:
    SQLiteResolvedPath() = delete;

    // The file `path` leads to, links followed, as an absolute path in the file system's
    // bytes. A file that does not exist yet: its folder resolved, its own name as given.
    [[nodiscard]] static QByteArray of(const QString& path);
    // The same for a path already in the file system's bytes.
    [[nodiscard]] static QByteArray of(const QByteArray& path);

    // The last component of a resolved path.
    [[nodiscard]] static QByteArray fileName(const QByteArray& resolved);
    // The folder of a resolved path ("/" for a file at the root).
    [[nodiscard]] static QByteArray folder(const QByteArray& resolved);

    // The companions SQLite keeps beside a database in write-ahead-log mode.
    [[nodiscard]] static const QStringList& companionSuffixes();
};
