#include "csvfile_log.h"

#include <spdlog/spdlog.h>

// Called from C: nothing may escape as an exception.
extern "C" void csvfile_log_error(const char* message)
{
    try {
        spdlog::error("CSVFILE: {}", message ? message : "");
    } catch (...) {
    }
}
