/*
 * Turns a raw path into a QString: text is decoded directly, anything else is reached through a
 * symbolic link made in a fresh folder, and an empty string reports failure.
 */
#include "SQLiteFileNameAlias.h"

#include "SQLiteWorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <spdlog/spdlog.h>

#include <climits>

#include <unistd.h>

bool SQLiteFileNameAlias::isText(const QByteArray& path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

QString SQLiteFileNameAlias::pathFor(const QByteArray& path)
{
    if (isText(path))
        return QFile::decodeName(path);
    QByteArray absolute = path;
    // A relative link target would be looked up from the link's own folder, so the path is made
    // absolute first.
    if (!absolute.startsWith('/')) {
        char folder[PATH_MAX];
        if (!::getcwd(folder, sizeof folder))
            return {};
        absolute = QByteArray(folder) + '/' + path;
    }
    const qsizetype slash = absolute.lastIndexOf('/');
    QString name = QString::fromUtf8(absolute.mid(slash + 1));
    name.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
    const QString base = SQLiteWorkingFolder::path();
    if (base.isEmpty())
        return {};
    // A folder of its own for each alias keeps names that become equal, such as bytes FF and FE
    // both shown as "?", from colliding.
    const QString folder = base + QStringLiteral("/names/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(folder))
        return {};
    const QString link = folder + QLatin1Char('/') + name;
    if (::symlink(absolute.constData(), QFile::encodeName(link).constData()) != 0) {
        spdlog::error("No alias could be made for a file name that is no text: {}", errno);
        return {};
    }
    spdlog::info("The file name that is no text is opened as {}", link.toStdString());
    return link;
}
