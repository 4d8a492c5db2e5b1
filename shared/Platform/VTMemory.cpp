#include "VTMemory.h"

// Any C library header says which library this is.
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

char* VTMemory::mapLargeBlock(size_t length, bool populate)
{
#if defined(MADV_HUGEPAGE)
    // Mapped one huge page longer, then trimmed to an aligned start.
    const size_t huge = HugePageSize;
    void* mapped = mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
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

void VTMemory::unmapLargeBlock(char* block, size_t length)
{
    if (block)
        munmap(block, length);
}

size_t VTMemory::pageRounded(size_t size)
{
    static const auto page = size_t(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

void VTMemory::returnFreePages()
{
#if defined(__GLIBC__)
    // Every arena, free pages inside the heap included, not only its top.
    malloc_trim(0);
#endif
}

void VTMemory::returnFreedRoomPromptly()
{
#if defined(__GLIBC__)
    // glibc's own starting value; setting it also stops the allocator from moving it.
    constexpr int TrimThreshold = 128 * 1024;
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, TrimThreshold); });
#endif
}
