#pragma once
// For application tests only: the lines the application logs straight to its levelled
// logger while an object of this class lives.

#include <QString>
#include <QStringList>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

class LoggedLines
{
public:
    explicit LoggedLines(size_t capacity = 200)
        : m_previous(spdlog::default_logger())
        , m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(capacity))
    {
        auto logger = std::make_shared<spdlog::logger>("test-lines", m_sink);
        logger->set_pattern("%v");
        spdlog::set_default_logger(logger);
    }
    ~LoggedLines() { spdlog::set_default_logger(m_previous); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    [[nodiscard]] QStringList lines() const
    {
        QStringList lines;
        for (const std::string& line : m_sink->last_formatted())
            lines << QString::fromStdString(line).trimmed();
        return lines;
    }

private:
    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};
