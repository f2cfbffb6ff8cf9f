#pragma once

#include <QByteArray>

#include <vorbis/vorbisfile.h>

// Encoded Ogg Vorbis bytes held in memory as a data source for libvorbisfile: how the producer
// tool, the benchmarks and the tests decode whole streams. The bytes must outlive the source,
// and the source every decoder opened on it.
class OggMemorySource
{
public:
    explicit OggMemorySource(const QByteArray &bytes) : _bytes(&bytes) {}

    // ov_open_callbacks on the bytes from their start; its result (negative on failure).
    int open(OggVorbis_File *file);

private:
    static size_t read(void *ptr, size_t size, size_t count, void *source);
    static int seek(void *source, ogg_int64_t offset, int whence);
    static long tell(void *source);

    const QByteArray *_bytes;
    qint64 _position = 0;
};
