/*
 * Runs the two launch jobs on separate threads and joins both.
 */
#include "LaunchWarmUp.h"

#include "SQLTableManager.h"

#include <fontconfig/fontconfig.h>

LaunchWarmUp::LaunchWarmUp()
    : m_fontConfig([] { FcInit(); })
    , m_patterns([] { SQLTableManager::initialize(); })
{
}

LaunchWarmUp::~LaunchWarmUp()
{
    wait();
}

void LaunchWarmUp::wait()
{
    // A joined thread is no longer joinable, so the destructor can wait again after an explicit
    // wait().
    for (std::thread* thread : {&m_fontConfig, &m_patterns})
        if (thread->joinable())
            thread->join();
}
