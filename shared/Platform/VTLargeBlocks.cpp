/*
 * Maps anonymous private memory directly from the system, bypassing the heap, and unmaps it by
 * address and length; no record of blocks is kept, so the caller has to pass back the length it
 * mapped.
 */
#include "VTLargeBlocks.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

char* VTLargeBlocks::map(size_t length, bool populate)
{
#if defined(MADV_HUGEPAGE)
    // Mapped one huge page longer, then trimmed to an aligned start.
    const size_t huge = HugePageSize;
    void* mapped = mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    // With a start of 0x201000 this gives 0x400000: 0x1ff000 bytes go from the front and 0x1000
    // from the back, together the extra huge page.
    const uintptr_t aligned = (start + huge - 1) & ~uintptr_t(huge - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (aligned + length < start + length + huge)
        munmap(reinterpret_cast<void*>(aligned + length), start + length + huge - (aligned + length));
    auto* data = reinterpret_cast<char*>(aligned);
    madvise(data, length, MADV_HUGEPAGE);
#else
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* data = static_cast<char*>(mapped);
#endif
#ifdef MADV_POPULATE_WRITE
    if (populate)
        madvise(data, length, MADV_POPULATE_WRITE);
#else
    (void)populate;
#endif
    return data;
}

void VTLargeBlocks::unmap(char* block, size_t length)
{
    if (block)
        munmap(block, length);
}

size_t VTLargeBlocks::pageRounded(size_t size)
{
    static const auto page = size_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 1 becomes 4096, 4096 stays and 0 stays 0.
    return (size + page - 1) / page * page;
}
