#include "LaunchWarmUp.h"

#include "SQLTableManager.h"

#include <fontconfig/fontconfig.h>

LaunchWarmUp::LaunchWarmUp()
    : m_thread([] {
          FcInit();
          SQLTableManager::initialize();
      })
{
}

LaunchWarmUp::~LaunchWarmUp()
{
    wait();
}

void LaunchWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
