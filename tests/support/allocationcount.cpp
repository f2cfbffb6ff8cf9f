/*
 * Replaces the C allocation functions with wrappers that raise the calling thread's counters while
 * its countAllocations is set, then hand the request to glibc's own allocator.
 */
#include "support/allocationcount.h"

#include <cstddef>

thread_local bool countAllocations = false;
thread_local long allocationCount = 0;
thread_local long freeCount = 0;

#if ZELK_COUNT_ALLOCATIONS
// The C library's own allocator, behind the public names defined here.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);

void *malloc(size_t size)
{
    if (countAllocations)
        ++allocationCount;
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    if (countAllocations)
        ++allocationCount;
    return __libc_calloc(count, size);
}

void *realloc(void *p, size_t size)
{
    if (countAllocations) {
        // Moving or resizing a block counts as one allocation and one free; with a null p, realloc
        // acts as malloc and adds no free.
        ++allocationCount;
        if (p)
            ++freeCount;
    }
    return __libc_realloc(p, size);
}

void free(void *p)
{
    if (p && countAllocations)
        ++freeCount;
    __libc_free(p);
}
}
#endif
