#pragma once

#include <cstddef>

// Blocks of memory mapped on their own, for large pieces of work (a sort's arrays, a result's
// rows), rather than taken from the heap.
class VTLargeBlocks
{
public:
    VTLargeBlocks() = delete;

    // The size of the huge pages that large blocks are aligned to.
    static constexpr size_t HugePageSize = size_t(2) << 20;

    // A block of `length` bytes (a whole number of pages) mapped on its own: aligned to a
    // huge page and asked to use huge pages, so that filling it costs one page fault per
    // 2 MB rather than one per 4 KB, where faults are what filling costs most. With
    // `populate` its pages are also mapped in one call rather than by the first writes. Both
    // are only hints; where the system cannot, the pages come with the first writes as usual.
    // Null when there is no memory. unmap() gives it back (munmap() also in parts).
    [[nodiscard]] static char* map(size_t length, bool populate);
    // Gives back a block of map().
    static void unmap(char* block, size_t length);
    // `size` rounded up to whole pages.
    [[nodiscard]] static size_t pageRounded(size_t size);
};
