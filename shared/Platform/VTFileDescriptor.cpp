/*
 * Closes a held descriptor once: a plain reset() leaves -1 behind, which later resets and the
 * destructor skip.
 */
#include "VTFileDescriptor.h"

#include <unistd.h>

void VTFileDescriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}
