/*
 * Feeds libvorbisfile from a byte array through the read, seek and tell callbacks, which share one
 * position; the null close callback leaves the bytes with their owner.
 */
#include "encode/oggmemorysource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int OggMemorySource::open(OggVorbis_File *file)
{
    _position = 0;
    return ov_open_callbacks(this, file, nullptr, 0, ov_callbacks{read, seek, nullptr, tell});
}

size_t OggMemorySource::read(void *ptr, size_t size, size_t count, void *source)
{
    auto *s = static_cast<OggMemorySource *>(source);
    const size_t available = static_cast<size_t>(s->_bytes->size() - s->_position);
    // Only whole items are copied: with 10 bytes left, size 4 and count 5 give 2 items and move
    // the position by 8.
    const size_t items = size ? std::min(count, available / size) : 0;
    std::memcpy(ptr, s->_bytes->constData() + s->_position, items * size);
    s->_position += static_cast<qint64>(items * size);
    return items;
}

int OggMemorySource::seek(void *source, ogg_int64_t offset, int whence)
{
    auto *s = static_cast<OggMemorySource *>(source);
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->_position : s->_bytes->size();
    const qint64 target = base + offset;
    // The end itself is a valid target, since libvorbisfile seeks there to learn the length.
    if (target < 0 || target > s->_bytes->size())
        return -1;
    s->_position = target;
    return 0;
}

long OggMemorySource::tell(void *source)
{
    return static_cast<long>(static_cast<OggMemorySource *>(source)->_position);
}
