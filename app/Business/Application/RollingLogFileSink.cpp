/*
 * Writes log lines to a dated file and starts a new one when the period is over. The first line or
 * path question opens the file: outdated files are deleted, then the newest remaining one is
 * continued or a new one begun. Later lines check the age of the file before they are written. The
 * file names carry the start time, which is how a period survives a restart of the program.
 */
#include "RollingLogFileSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

const QString FilePrefix = QStringLiteral("tabulo-");
// Largest unit first and zero-padded, so that sorting by name also sorts by time.
const QString NameFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");

QDateTime startOfFile(const QFileInfo& info)
{
    // "tabulo-2026-12-14_05-30-00.log" leaves "2026-12-14_05-30-00". A name that does not parse
    // falls back on the modification time.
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
    // Set before the attempt, so a failed opening is not repeated for each line.
    m_opened = true;
    try {
        openFirstFile();
    } catch (const spdlog::spdlog_ex& failure) {
        m_openError = failure.what();
    }
}

void RollingLogFileSink::openFirstFile()
{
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
        // The list is sorted by name, so the last entry is the latest start.
        const QFileInfo newest = existing.last();
        const QDateTime started = startOfFile(newest);
        // With the default of 864000 seconds, a file started 9 days ago (777600) is continued and
        // one started exactly 10 days ago is not.
        if (started.secsTo(now) < m_rollSeconds) {
            m_fileStarted = started;
            m_file.open(newest.absoluteFilePath().toStdString());
            m_writable = true;
            QFile::setPermissions(newest.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
            return;
        }
    }
    openFile(now);
}

QString RollingLogFileSink::currentFilePath()
{
    // sink_it_ runs with this mutex already held and it is not recursive, so code called from
    // there must not call this method.
    std::lock_guard lock(mutex_);
    openIfNeeded();
    return m_writable ? QString::fromStdString(m_file.filename()) : QString();
}

void RollingLogFileSink::openFile(const QDateTime& now)
{
    m_fileStarted = now;
    const QString path = m_folder + QLatin1Char('/') + FilePrefix + now.toString(NameFormat) + QStringLiteral(".log");
    // Opening throws on failure; the flag then stays false and later lines are dropped instead of
    // going to a file that is not open.
    m_writable = false;
    m_file.open(path.toStdString());
    m_writable = true;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Done after the new file exists, so that it counts towards the maximum.
    removeSurplusFiles();
}

void RollingLogFileSink::removeSurplusFiles()
{
    // Oldest names first: with 8 files and a maximum of 7, one is removed.
    QFileInfoList files = logFiles(m_folder);
    while (files.size() > m_maximumFiles)
        QFile::remove(files.takeFirst().absoluteFilePath());
}

void RollingLogFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    openIfNeeded();
    // The exchange empties the stored error, so only one line reports it.
    if (!m_openError.empty())
        throw spdlog::spdlog_ex(std::exchange(m_openError, {}));
    // No file to write to: the other sinks still have the line.
    if (!m_writable)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // Checked before writing, so the line that finds the period over is the first in the new file.
    if (m_fileStarted.secsTo(now) >= m_rollSeconds)
        openFile(now);
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    m_file.write(formatted);
}

void RollingLogFileSink::flush_()
{
    if (m_writable)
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
        // Integer division drops the part day: 172799 seconds count as 1 day, so with `days` at 2
        // the file is kept for one second more.
        const qint64 wholeDays = modified.secsTo(now) / 86400;
        if (wholeDays >= days)
            QFile::remove(entry.absoluteFilePath());
    }
}
