#include "SQLiteWorkingFolder.h"

#include "VTFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FolderPrefix = QStringLiteral("tabulo-");

// The folder of this process and the descriptor that holds its lock until the process
// ends (the kernel lets the lock go however the process ends).
class OwnedFolder
{
public:
    OwnedFolder() : m_folder(QDir::tempPath() + QLatin1Char('/') + FolderPrefix + QStringLiteral("XXXXXX"))
    {
        // QTemporaryDir makes its folder with mode 0700.
        if (!m_folder.isValid())
            return;
        // The lock takes its name only once it is held: a process cleaning up never finds
        // the lock of a live folder free.
        const QByteArray staging = QFile::encodeName(m_folder.filePath(SQLiteWorkingFolder::OwnerLockName + QStringLiteral(".new")));
        const QByteArray lock = QFile::encodeName(m_folder.filePath(SQLiteWorkingFolder::OwnerLockName));
        m_lock = ::open(staging.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0 || ::rename(staging.constData(), lock.constData()) != 0)
            spdlog::error("The working folder {} could not be locked: {}", m_folder.path().toStdString(), errno);
    }

    ~OwnedFolder()
    {
        // Removed before the lock goes, so that no other process removes it at the same time.
        m_folder.remove();
        if (m_lock >= 0)
            ::close(m_lock);
    }

    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;

    [[nodiscard]] QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    int m_lock = -1;
};

} // namespace

QString SQLiteWorkingFolder::path()
{
    static OwnedFolder folder;
    return folder.path();
}

QString SQLiteWorkingFolder::newDatabasePath()
{
    return path() + QLatin1Char('/') + vtFormat("%@.sqlite", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

QString SQLiteWorkingFolder::newFilePath(const QString& extension)
{
    const QString folder = path();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.')
        + extension;
}

int SQLiteWorkingFolder::removeAbandonedFolders()
{
    return removeAbandonedFolders(QDir::tempPath());
}

int SQLiteWorkingFolder::removeAbandonedFolders(const QString& parent)
{
    QDir folder(parent);
    folder.setNameFilters({FolderPrefix + QLatin1Char('*')});
    folder.setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::CaseSensitive);
    int removed = 0;
    for (const QString& name : folder.entryList()) {
        const QString candidate = folder.filePath(name);
        struct stat info {};
        // Only real folders of this user: a link or a stranger's folder is never followed.
        if (::lstat(QFile::encodeName(candidate).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        const QByteArray lockPath = QFile::encodeName(candidate + QLatin1Char('/') + OwnerLockName);
        const int lock = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lock < 0)
            continue;
        // Held while removing, so that two programs starting together do not both remove it.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            spdlog::info("Removing the working folder {} of a program that has ended.", candidate.toStdString());
            if (QDir(candidate).removeRecursively())
                ++removed;
        }
        ::close(lock);
    }
    return removed;
}
