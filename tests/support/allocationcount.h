#pragma once

// Counts the heap allocations and frees made by a thread that asks for it: every malloc,
// calloc, realloc and free of the process, so operator new and delete, the toolkit and the
// libraries are counted too. Sanitizer builds keep their own allocator (which checks the whole
// program), so the count is only taken without them. Link the test program with the
// zelkallocationcount object library.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELK_COUNT_ALLOCATIONS 0
#else
#define ZELK_COUNT_ALLOCATIONS 1
#endif

// Set on the thread to be watched; the counts are that thread's own.
extern thread_local bool countAllocations;
extern thread_local long allocationCount;
extern thread_local long freeCount;
