#include "VTMemory.h"

// Any C library header says which library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void VTMemory::returnFreePages()
{
#if defined(__GLIBC__)
    // Every arena, free pages inside the heap included, not only its top.
    malloc_trim(0);
#endif
}
