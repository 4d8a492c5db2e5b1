#include "SQLiteUnsavedChanges.h"

#include "SQLiteConnection.h"
#include "SQLiteFileSaver.h"
#include "VTFormat.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <spdlog/spdlog.h>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The names of the files not told of yet, one a line.
const QString UntoldListName = QStringLiteral(".untold");
// How long the statements of the document are waited for before they are interrupted.
constexpr int StatementWaitMs = 3000;

bool fail(VTError* error, const QString& reason)
{
    VTError::assign(error, VTError(SQLiteFileSaver::ErrorDomain, 29,
                                   vtFormat("The unsaved changes could not be kept: %@", reason)));
    return false;
}

bool flush(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

// A name in the folder for the changes of `documentName`, not taken yet.
QString freshName(const QDir& folder, const QString& documentName)
{
    QString base = documentName;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base = vtFormat("%@ (unsaved changes %@)", base,
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")));
    QString name = base + QStringLiteral(".sqlite");
    for (int number = 2; folder.exists(name); ++number)
        name = vtFormat("%@ %ld.sqlite", base, long(number));
    return name;
}

// Claims the connection for the copy: its statements are waited for a while, then
// interrupted (the program is ending).
bool claim(SQLiteConnection& database)
{
    QElapsedTimer waited;
    waited.start();
    while (!database.tryClaimExecution()) {
        if (!database.isOpen() || waited.elapsed() > 2 * StatementWaitMs)
            return false;
        if (waited.elapsed() > StatementWaitMs)
            database.interrupt();
        QThread::msleep(20);
    }
    return true;
}

} // namespace

QString SQLiteUnsavedChanges::folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return {};
    const QString path = QDir(base).filePath(QStringLiteral("Unsaved Changes"));
    if (!QDir().mkpath(path))
        return {};
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString SQLiteUnsavedChanges::keep(SQLiteConnection& database, const QString& documentName, VTError* error)
{
    const QString path = folder();
    if (path.isEmpty()) {
        fail(error, QStringLiteral("the program's data folder cannot be made"));
        return {};
    }
    const QDir dir(path);
    const QString name = freshName(dir, documentName);
    const QString target = dir.filePath(name);
    // Written under a name of its own, then renamed: a crash never leaves half a file
    // under the name the user is told of.
    const QString partial = dir.filePath(QStringLiteral(".partial-") + name);
    const int made = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (made < 0) {
        fail(error, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    ::close(made);
    const auto discard = [&](const QString& reason) {
        QFile::remove(partial);
        fail(error, reason);
        return QString();
    };
    if (!claim(database))
        return discard(QStringLiteral("the database stayed busy"));
    bool copied = false;
    VTError copyError;
    {
        SQLiteConnection kept(partial);
        bool declined = false;
        copied = kept.open() && database.backupInto(kept, {}, &declined, &copyError);
        kept.close();
    }
    database.setIsExecutingStatement(false);
    if (!copied)
        return discard(copyError.localizedDescription());
    if (!flush(partial, O_RDONLY) || !QFile::rename(partial, target))
        return discard(QStringLiteral("the file could not be written"));
    flush(path, O_RDONLY | O_DIRECTORY);
    QFile list(dir.filePath(UntoldListName));
    if (list.open(QIODevice::Append | QIODevice::WriteOnly)) {
        list.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        list.write(name.toUtf8() + '\n');
        list.close();
        flush(list.fileName(), O_RDONLY);
    }
    spdlog::warn("The unsaved changes of {} are kept in {}", documentName.toStdString(), target.toStdString());
    return target;
}

QStringList SQLiteUnsavedChanges::takeUntold()
{
    const QString path = folder();
    if (path.isEmpty())
        return {};
    const QDir dir(path);
    QFile list(dir.filePath(UntoldListName));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> names = list.readAll().split('\n');
    list.close();
    QFile::remove(list.fileName());
    QStringList untold;
    for (const QByteArray& name : names) {
        const QString file = QString::fromUtf8(name.trimmed());
        // Only plain names of this folder count: the list is never a way to point elsewhere.
        if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.startsWith(QLatin1Char('.')))
            continue;
        const QFileInfo info(dir.filePath(file));
        if (info.isFile() && !info.isSymLink() && !untold.contains(info.filePath()))
            untold << info.filePath();
    }
    return untold;
}
