#include "VTCoreTasks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void VTCoreTasks::run(size_t count, const std::function<void(size_t)>& task)
{
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::once_flag failed;
    const auto work = [&] {
        try {
            for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                task(i);
        } catch (...) {
            std::call_once(failed, [&] { failure = std::current_exception(); });
            next.store(count); // the other threads begin no further task
        }
    };
    const size_t cores = std::max(1U, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min(cores, count); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}
