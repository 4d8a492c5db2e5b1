/*
 * Runs FcInit() on a thread that is joined once.
 */
#include "FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

FontConfigWarmUp::FontConfigWarmUp()
    : m_thread([] { FcInit(); })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    // The destructor waits again; a second join() would throw.
    if (m_thread.joinable())
        m_thread.join();
}
