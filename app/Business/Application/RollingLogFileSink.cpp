#include "RollingLogFileSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString FilePrefix = QStringLiteral("tabulo-");
const QString NameFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");

QDateTime startOfFile(const QFileInfo& info)
{
    const QString stamp = info.completeBaseName().mid(FilePrefix.size());
    QDateTime started = QDateTime::fromString(stamp, NameFormat);
    return started.isValid() ? started : info.lastModified();
}

QFileInfoList logFiles(const QString& folder)
{
    return QDir(folder).entryInfoList({FilePrefix + QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

} // namespace

RollingLogFileSink::RollingLogFileSink(QString folder, qint64 rollSeconds, int maximumFiles, int keepDays)
    : m_folder(std::move(folder))
    , m_rollSeconds(rollSeconds)
    , m_maximumFiles(maximumFiles)
    , m_keepDays(keepDays)
{
}

void RollingLogFileSink::openIfNeeded()
{
    if (m_opened)
        return;
    m_opened = true;
    QDir().mkpath(m_folder);
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDateTime now = QDateTime::currentDateTime();
    // Old files go first: the newest one may be among them, and a file deleted after it was
    // opened would take every later line with it.
    if (m_keepDays > 0)
        deleteLogFilesOlderThan(m_folder, m_keepDays, now);
    const QFileInfoList existing = logFiles(m_folder);
    // Go on writing to the newest file while its period lasts.
    if (!existing.isEmpty()) {
        const QFileInfo newest = existing.last();
        const QDateTime started = startOfFile(newest);
        if (started.secsTo(now) < m_rollSeconds) {
            m_fileStarted = started;
            m_file.open(newest.absoluteFilePath().toStdString());
            QFile::setPermissions(newest.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
            return;
        }
    }
    openFile(now);
}

QString RollingLogFileSink::currentFilePath()
{
    std::lock_guard lock(mutex_);
    openIfNeeded();
    return QString::fromStdString(m_file.filename());
}

void RollingLogFileSink::openFile(const QDateTime& now)
{
    m_fileStarted = now;
    const QString path = m_folder + QLatin1Char('/') + FilePrefix + now.toString(NameFormat) + QStringLiteral(".log");
    m_file.open(path.toStdString());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    removeSurplusFiles();
}

void RollingLogFileSink::removeSurplusFiles()
{
    QFileInfoList files = logFiles(m_folder);
    while (files.size() > m_maximumFiles)
        QFile::remove(files.takeFirst().absoluteFilePath());
}

void RollingLogFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    openIfNeeded();
    const QDateTime now = QDateTime::currentDateTime();
    if (m_fileStarted.secsTo(now) >= m_rollSeconds)
        openFile(now);
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    m_file.write(formatted);
}

void RollingLogFileSink::flush_()
{
    if (m_opened)
        m_file.flush();
}

void RollingLogFileSink::deleteLogFilesOlderThan(const QString& folder, int days, const QDateTime& now)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().endsWith(QLatin1String(".log")))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid())
            continue;
        const qint64 wholeDays = modified.secsTo(now) / 86400;
        if (wholeDays >= days)
            QFile::remove(entry.absoluteFilePath());
    }
}
