#pragma once

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <QDateTime>
#include <QString>

#include <mutex>
#include <string>

// The rolling log file: one file per period (10 days by default) named after the moment
// it was started ("tabulo-2026-12-14_05-30-00.log"), at most `maximumFiles` kept, in a
// private folder (0700) with private files (0600). Nothing is read or written before the
// first message, or the first question for the file's path: with an asynchronous logger
// that happens on the logger's own thread, away from the launch. A file that cannot be
// opened is reported once, as a failure of the first line, and the lines are dropped.
class RollingLogFileSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    static constexpr qint64 DefaultRollSeconds = 864000;
    static constexpr int DefaultMaximumFiles = 7;

    // With `keepDays` above 0, the log files of the folder that were last written that many
    // whole days ago or more are deleted (deleteLogFilesOlderThan) before the file is chosen.
    explicit RollingLogFileSink(QString folder, qint64 rollSeconds = DefaultRollSeconds,
                                int maximumFiles = DefaultMaximumFiles, int keepDays = 0);

    [[nodiscard]] const QString& folder() const { return m_folder; }
    // Empty while no file could be opened.
    [[nodiscard]] QString currentFilePath();

    // Deletes every ".log" entry of `folder` whose modification date lies `days` or more
    // whole days before `now`. Entries that cannot be read are left alone.
    static void deleteLogFilesOlderThan(const QString& folder, int days, const QDateTime& now);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    // With the sink's mutex held.
    void openIfNeeded();
    void openFirstFile();
    void openFile(const QDateTime& now);
    void removeSurplusFiles();

    QString m_folder;
    qint64 m_rollSeconds;
    int m_maximumFiles;
    int m_keepDays;
    bool m_opened = false;
    bool m_writable = false;
    std::string m_openError;
    QDateTime m_fileStarted;
    spdlog::details::file_helper m_file;
};
