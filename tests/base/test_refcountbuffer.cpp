/*
 * Checks the pool of reference-counted buffers: rounding requests to size classes, reusing
 * released blocks, counting, and sharing between threads. A buffer starts with one reference, and
 * the last unref puts it on its class's free list, or frees it when it is too large to pool. The
 * current counter follows pooled blocks in use, while total follows pooled blocks ever created.
 */
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "support/stderrcapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Each test uses a pool of its own so that the counters start at zero.
class RefCountBufferTest : public ::testing::Test
{
protected:
    RefCountBufferFactory pool;
};

// Sizes round up to whole units of 256 bytes, so 257 needs class 2 and gets 512. Each block goes
// back before the next request, and 1 shares a class with 256 as 65535 does with 65536, so seven
// requests create five blocks.
TEST_F(RefCountBufferTest, CapacityIsTheSizeClassTimes256)
{
    struct Row
    {
        U32 request;
        U32 capacity;
    } rows[] = {{0, 0}, {1, 256}, {256, 256}, {257, 512}, {1000, 1024}, {65535, 65536}, {65536, 65536}};
    for (const Row &row : rows) {
        RefCountBuffer *buffer = pool.getBuffer(row.request);
        EXPECT_EQ(row.capacity, buffer->capacity()) << "getBuffer(" << row.request << ")";
        EXPECT_EQ(0u, buffer->size()) << "getBuffer(" << row.request << ")";
        buffer->unref();
    }
    EXPECT_EQ(0u, pool.current());
    EXPECT_EQ(5u, pool.total()) << "one block per class: 0, 1, 2, 4 and 256";

    // Counts near 2^32 must not wrap into a small class.
    EXPECT_EQ(16777216u, RefCountBufferFactory::sizeClass(0xFFFFFFFFu));
    // Class 256 is the largest that is pooled; one byte more gives class 257, which is allocated
    // separately.
    EXPECT_EQ(256u, RefCountBufferFactory::sizeClass(65536));
    EXPECT_EQ(257u, RefCountBufferFactory::sizeClass(65537));
}

TEST_F(RefCountBufferTest, ReleasedBlocksAreHandedOutAgainLastInFirstOut)
{
    RefCountBuffer *first = pool.getBuffer(1000);
    first->setSize(3);
    std::memcpy(first->data(), "old", 3);
    first->unref();
    // Both 1000 and 1024 fall into class 4, so the block just released serves this request.
    RefCountBuffer *again = pool.getBuffer(1024);
    EXPECT_EQ(first, again);
    EXPECT_EQ(0u, again->size());
    EXPECT_EQ(0, std::memcmp(again->data(), "old", 3)) << "contents are not cleared on reuse";

    RefCountBuffer *a = again;
    RefCountBuffer *b = pool.getBuffer(800);
    a->unref();
    b->unref();
    // Released last, b comes out first. These two calls take new references, which the two unrefs
    // below return.
    EXPECT_EQ(b, pool.getBuffer(900));
    EXPECT_EQ(a, pool.getBuffer(1024));
    a->unref();
    b->unref();
}

TEST_F(RefCountBufferTest, CountersAndSharedHolders)
{
    RefCountBuffer *a = pool.getBuffer(10);
    RefCountBuffer *b = pool.getBuffer(10);
    EXPECT_EQ(2u, pool.current());
    EXPECT_EQ(2u, pool.total());
    a->ref();
    a->unref();
    EXPECT_EQ(2u, pool.current()) << "a block held twice returns on the second unref";
    a->unref();
    EXPECT_EQ(1u, pool.current());
    // Sizes 10 and 200 share class 1, and b is still held, so a is the only free block.
    RefCountBuffer *c = pool.getBuffer(200);
    EXPECT_EQ(a, c);
    EXPECT_EQ(2u, pool.current()) << "handouts from the free list count too";
    EXPECT_EQ(2u, pool.total()) << "reuse makes no new block";
    b->unref();
    c->unref();

    StderrCapture capture;
    // Set explicitly so that the debug line is not filtered out by a level set elsewhere.
    Logger::getLogger("zelk.refcountbuffer").setLevel(Logger::DEBUG);
    pool.logStats();
    EXPECT_EQ("[DEBUG] zelk.refcountbuffer: Current = 0, Total = 2\n", capture.text());
}

TEST_F(RefCountBufferTest, OversizedBlocksAreNotPooled)
{
    Logger::getLogger("zelk.refcountbuffer").setLevel(Logger::DEBUG);
    StderrCapture capture;
    RefCountBuffer *big = pool.getBuffer(65537);
    EXPECT_EQ("[WARN]  zelk.refcountbuffer: Warning: returning non-reusable buffer: 65537\n\n",
              capture.text());
    EXPECT_EQ(65537u, big->capacity());
    big->setSize(65537);
    // Touches the last byte of the capacity, so a sanitizer build notices an allocation that is
    // too short.
    big->data()[65536] = 1;
    EXPECT_EQ(0u, pool.current());
    EXPECT_EQ(0u, pool.total());
    big->ref();
    big->unref();
    big->unref(); // freed here; the sanitizer builds catch a leak or a double free
    EXPECT_EQ(0u, pool.current());
    EXPECT_EQ(0u, pool.total());
}

TEST_F(RefCountBufferTest, ThreadsShareThePoolAndBlocks)
{
    RefCountBuffer *shared = pool.getBuffer(4096);
    auto work = [&](U32 size) {
        for (int i = 0; i < 2000; ++i) {
            // The size cycles through three neighbouring classes: 4096 gives 16, 17 and 18, and
            // 300 gives 2, 3 and 4. Two threads use the same sizes and so compete for the same
            // free lists.
            RefCountBuffer *own = pool.getBuffer(size + static_cast<U32>(i % 3) * 256);
            own->setSize(size);
            std::memset(own->data(), i, size);
            // The main thread keeps its own reference until all threads have joined, so this count
            // cannot reach zero inside the loop.
            shared->ref();
            own->unref();
            shared->unref();
        }
    };
    std::vector<std::thread> threads;
    for (U32 size : {4096u, 4096u, 300u})
        threads.emplace_back(work, size);
    for (std::thread &thread : threads)
        thread.join();
    shared->unref();
    EXPECT_EQ(0u, pool.current());
    // The 1 is the shared block. A thread holds one block of its own at a time, so it never needs
    // a second one of the same class.
    EXPECT_LE(pool.total(), 1u + 3u * 3u) << "at most one block per thread and class";
}

TEST(RefCountBufferDeathTest, MisuseIsAProgrammingError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RefCountBufferFactory pool;
    // A request for 10 has a capacity of 256, which makes 257 the first size that is refused.
    EXPECT_DEATH(pool.getBuffer(10)->setSize(257),
                 "Assertion failed: size <= _capacity \\(src/refcountbuffer:");
    // After the first unref the block sits in the pool with a count of zero. Its memory still
    // exists, so the second unref can reach the assertion.
    EXPECT_DEATH(
        {
            RefCountBuffer *buffer = pool.getBuffer(10);
            buffer->unref();
            buffer->unref();
        },
        "Assertion failed: _refcount \\(src/refcountbuffer:");
    EXPECT_DEATH(RefCountBuffer(nullptr, 16), "Assertion failed: factory \\(src/refcountbuffer:");
}

} // namespace
