#pragma once
// Holds the process's address space (RLIMIT_AS) to a little more than it takes now, so
// that allocations past it fail as they would on a machine short of memory: malloc
// answers nothing and operator new throws std::bad_alloc. The limit is lifted again when
// the holder goes. Under a sanitizer, whose shadow memory takes terabytes of address
// space, nothing is held (held() says so).

#include "ProcessMemory.h"

#include <sys/resource.h>

namespace TestSupport {

// Whether this build can run under an address-space limit at all.
constexpr bool addressSpaceCanBeLimited()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

class AddressSpaceLimit
{
public:
    // Room for `headroomMB` more than the process's address space now.
    explicit AddressSpaceLimit(qint64 headroomMB)
    {
        if (!addressSpaceCanBeLimited() || getrlimit(RLIMIT_AS, &m_previous) != 0)
            return;
        const qint64 sizeKB = memoryStatusKB("VmSize");
        if (sizeKB < 0)
            return;
        rlimit limit = m_previous;
        limit.rlim_cur = rlim_t((sizeKB + headroomMB * 1024) * 1024);
        if (m_previous.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_previous.rlim_max)
            return;
        m_held = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (m_held)
            setrlimit(RLIMIT_AS, &m_previous);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    [[nodiscard]] bool held() const { return m_held; }

private:
    rlimit m_previous{};
    bool m_held = false;
};

} // namespace TestSupport
