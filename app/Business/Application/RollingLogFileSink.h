#pragma once

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <QDateTime>
#include <QString>

#include <mutex>

// The rolling log file: one file per period (10 days by default) named after the moment
// it was started ("tabulo-2026-12-14_05-30-00.log"), at most `maximumFiles` kept, in a
// private folder (0700) with private files (0600).
class RollingLogFileSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    static constexpr qint64 DefaultRollSeconds = 864000;
    static constexpr int DefaultMaximumFiles = 7;

    explicit RollingLogFileSink(QString folder, qint64 rollSeconds = DefaultRollSeconds,
                                int maximumFiles = DefaultMaximumFiles);

    [[nodiscard]] const QString& folder() const { return m_folder; }
    [[nodiscard]] QString currentFilePath();

    // Deletes every ".log" entry of `folder` whose modification date lies `days` or more
    // whole days before `now`. Entries that cannot be read are left alone.
    static void deleteLogFilesOlderThan(const QString& folder, int days, const QDateTime& now);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    void openFile(const QDateTime& now);
    void removeSurplusFiles();

    QString m_folder;
    qint64 m_rollSeconds;
    int m_maximumFiles;
    QDateTime m_fileStarted;
    spdlog::details::file_helper m_file;
};
