#pragma once

#include "base/types.h"

#include <atomic>
#include <mutex>

class RefCountBufferFactory;

// A reference-counted block of bytes with a fixed capacity, taken from a pool with getBuffer
// and given back by the last unref. ref and unref may be called from any thread; the bytes
// and the used size belong to whoever currently fills or reads the block.
//
// Threads: the count is an atomic, so ref and unref never wait; only the last unref of a
// pooled block takes the pool's lock, for the two pointer writes that put it back.
class RefCountBuffer
{
public:
    RefCountBuffer(RefCountBufferFactory *factory, U32 capacity);
    // Also destroys the rest of the free list that follows this block.
    virtual ~RefCountBuffer();
    RefCountBuffer(const RefCountBuffer &) = delete;
    RefCountBuffer &operator=(const RefCountBuffer &) = delete;

    void ref();
    // At zero holders the block goes back to its pool (or is freed if it is too large to pool);
    // the caller must not touch it afterwards.
    void unref();

    // Bytes in use; never more than the capacity, never reallocates.
    void setSize(U32 size);
    U32 size() const { return _size; }
    U32 capacity() const { return _capacity; }
    unsigned char *data() { return _data; }
    const unsigned char *data() const { return _data; }

private:
    friend class RefCountBufferFactory;

    unsigned char *_data;
    U32 _size = 0;
    U32 _capacity;
    // The last unref's acquire-release decrement makes every holder's writes visible to
    // whoever takes the block from the pool next.
    std::atomic<U32> _refcount{0};
    RefCountBufferFactory *_factory;
    // Changed only under the pool's lock.
    RefCountBuffer *_next = nullptr;
};

// The pool: free lists by size class of 256 bytes, up to 65,536 bytes. Larger requests are
// served by blocks that are freed on their last unref. Used from the audio callback thread and
// the GUI thread alike.
//
// Threads: one lock guards the free lists and the counters; it is held for a few pointer
// writes only (never across an allocation, a free or a log line), so the audio callback's
// wait on it is bounded by that.
class RefCountBufferFactory
{
public:
    static constexpr U32 GRANULARITY = 256;
    static constexpr U32 CLASS_COUNT = 257;

    constexpr RefCountBufferFactory() = default;
    virtual ~RefCountBufferFactory();
    RefCountBufferFactory(const RefCountBufferFactory &) = delete;
    RefCountBufferFactory &operator=(const RefCountBufferFactory &) = delete;

    // A block with one holder, size 0 and a capacity of at least n bytes.
    RefCountBuffer *getBuffer(U32 n);

    // The size class of a byte count: ceil(n / 256), without wrapping for counts near 2^32.
    static U32 sizeClass(U32 n);

    // Pooled blocks handed out and not yet returned.
    U32 current() const;
    // Pooled blocks ever made.
    U32 total() const;
    // "Current = %lu, Total = %lu" at DEBUG on "zelk.refcountbuffer".
    void logStats() const;

private:
    friend class RefCountBuffer;
    // Called by the block's last unref. Returns false if the block is not pooled and must be
    // destroyed by the caller.
    bool giveBack(RefCountBuffer *buffer);

    mutable std::mutex _lock;
    RefCountBuffer *_freeLists[CLASS_COUNT] = {};
    U32 _total = 0;
    U32 _current = 0;
};

extern RefCountBufferFactory theBufferPool;
