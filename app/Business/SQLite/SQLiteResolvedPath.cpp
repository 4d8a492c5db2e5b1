/*
 * Turns a path into an absolute one with its links followed, and cuts such a path into folder and
 * name. The resolving falls back step by step: the whole path, then the folder alone, then the
 * absolute path unresolved.
 */
#include "SQLiteResolvedPath.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <unistd.h>

QByteArray SQLiteResolvedPath::of(const QString& path)
{
    return of(QFile::encodeName(path));
}

QByteArray SQLiteResolvedPath::of(const QByteArray& path)
{
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        char here[PATH_MAX];
        absolute = (::getcwd(here, sizeof here) ? QByteArray(here) : QByteArray()) + '/' + path;
    }
    if (char* real = ::realpath(absolute.constData(), nullptr)) {
        const QByteArray resolved(real);
        std::free(real);
        return resolved;
    }
    // For a missing "/data/new.db" the folder "/data" is resolved and "new.db" put back behind it.
    // A file at the root has its slash at 0, so "/" is resolved instead of an empty path.
    const qsizetype slash = absolute.lastIndexOf('/');
    if (char* parent = ::realpath(slash > 0 ? absolute.left(slash).constData() : "/", nullptr)) {
        QByteArray resolved(parent);
        std::free(parent);
        if (!resolved.endsWith('/'))
            resolved += '/';
        return resolved + absolute.mid(slash + 1);
    }
    return absolute;
}

QByteArray SQLiteResolvedPath::fileName(const QByteArray& resolved)
{
    return resolved.mid(resolved.lastIndexOf('/') + 1);
}

QByteArray SQLiteResolvedPath::folder(const QByteArray& resolved)
{
    // In "/a.db" the last slash is at 0; the minimum of 1 keeps the "/".
    return resolved.left(std::max<qsizetype>(1, resolved.lastIndexOf('/')));
}

const QStringList& SQLiteResolvedPath::companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}
