/*
 * Lends out reference-counted byte blocks and recycles them through one free list per size class.
 * getBuffer takes a block from its list or allocates one, then adds the first reference; the last
 * unref offers the block to giveBack and deletes it if refused. Free blocks are chained through
 * their own _next, so returning one needs no allocation.
 */
#include "base/refcountbuffer.h"

#include "base/logger.h"
#include "base/zelkassert.h"

// Initialised at compile time, so code running in other files' static initialisation can already
// use the pool.
constinit RefCountBufferFactory theBufferPool;

namespace {

// Looked up on first use: a block may be asked for during static initialisation.
Logger &logger()
{
    static Logger &log = Logger::getLogger("zelk.refcountbuffer");
    return log;
}

} // namespace

RefCountBuffer::RefCountBuffer(RefCountBufferFactory *factory, U32 capacity)
    : _data(new unsigned char[capacity]), _capacity(capacity), _factory(factory)
{
    ZELK_ASSERT(factory);
}

RefCountBuffer::~RefCountBuffer()
{
    delete[] _data;
    // Walks the rest of the free list instead of recursing, so a long list cannot exhaust the stack.
    RefCountBuffer *next = _next;
    while (next) {
        // The link is cut before the delete; otherwise that block's destructor would free the rest
        // of the list, which this loop still walks.
        RefCountBuffer *after = next->_next;
        next->_next = nullptr;
        delete next;
        next = after;
    }
}

void RefCountBuffer::ref()
{
    // A new holder is given the block by an existing one, which orders what it wrote.
    _refcount.fetch_add(1, std::memory_order_relaxed);
}

void RefCountBuffer::unref()
{
    ZELK_ASSERT(_refcount);
    // fetch_sub returns the count before the decrement, so 1 means that this was the last holder.
    if (_refcount.fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    if (!_factory->giveBack(this))
        delete this;
}

void RefCountBuffer::setSize(U32 size)
{
    ZELK_ASSERT(size <= _capacity);
    _size = size;
}

RefCountBufferFactory::~RefCountBufferFactory()
{
    // Deleting the head frees its whole list; null heads are harmless to delete.
    for (RefCountBuffer *head : _freeLists)
        delete head;
}

// 0 gives 0, 1 and 256 give 1, 257 gives 2 and 65,536 gives 256, the last pooled class. The sum is
// made in 64 bits so that it cannot wrap.
U32 RefCountBufferFactory::sizeClass(U32 n)
{
    return static_cast<U32>((static_cast<std::uint64_t>(n) + GRANULARITY - 1) / GRANULARITY);
}

RefCountBuffer *RefCountBufferFactory::getBuffer(U32 n)
{
    const U32 c = sizeClass(n);
    RefCountBuffer *buffer = nullptr;
    if (c < CLASS_COUNT) {
        {
            std::lock_guard<std::mutex> lock(_lock);
            // Counted before the allocation, which happens outside the lock; if that throws, the
            // handler below takes both counts back.
            ++_current;
            buffer = _freeLists[c];
            if (buffer) {
                _freeLists[c] = buffer->_next;
                buffer->_next = nullptr;
                buffer->_size = 0;
            } else {
                ++_total;
            }
        }
        if (!buffer) {
            try {
                // The capacity is the full class size, so giveBack finds the same class from it:
                // 300 bytes give class 2, capacity 512 and class 2 again.
                buffer = new RefCountBuffer(this, c * GRANULARITY);
            } catch (...) {
                std::lock_guard<std::mutex> lock(_lock);
                --_current;
                --_total;
                throw;
            }
        }
    } else {
        // Blocks of this size enter neither counter, and giveBack likewise refuses them before it
        // touches _current.
        logger().warn("Warning: returning non-reusable buffer: %lu\n", static_cast<unsigned long>(n));
        buffer = new RefCountBuffer(this, n);
    }
    buffer->ref();
    return buffer;
}

bool RefCountBufferFactory::giveBack(RefCountBuffer *buffer)
{
    const U32 c = sizeClass(buffer->_capacity);
    if (c >= CLASS_COUNT)
        return false;
    std::lock_guard<std::mutex> lock(_lock);
    --_current;
    buffer->_next = _freeLists[c];
    _freeLists[c] = buffer;
    return true;
}

U32 RefCountBufferFactory::current() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _current;
}

U32 RefCountBufferFactory::total() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _total;
}

void RefCountBufferFactory::logStats() const
{
    U32 current;
    U32 total;
    {
        std::lock_guard<std::mutex> lock(_lock);
        current = _current;
        total = _total;
    }
    logger().debug("Current = %lu, Total = %lu", static_cast<unsigned long>(current),
                   static_cast<unsigned long>(total));
}
