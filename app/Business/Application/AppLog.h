#pragma once

#include <QString>

#include <spdlog/spdlog.h>

// One line of the program's log at info or error level.
namespace AppLog {

inline void logInfo(const QString& line)
{
    spdlog::info("{}", line.toStdString());
}

inline void logError(const QString& line)
{
    spdlog::error("{}", line.toStdString());
}

} // namespace AppLog
