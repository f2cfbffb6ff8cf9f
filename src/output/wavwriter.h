#pragma once

#include "base/replacingfile.h"
#include "base/types.h"

#include <QString>

#include <cstdint>

// Writes 16-bit (or 24-bit) stereo PCM as a canonical 44-byte-header WAV file. The file is written beside
// its target and put in place by finish(), so a failed export never replaces an existing file
// with a part of one.
//
// Threads: any one thread at a time; the export runs it on the GUI thread.
class WavWriter
{
public:
    static constexpr U32 HEADER_BYTES = 44;
    static constexpr U32 BYTES_PER_FRAME = 4;
    // The most frames whose data size and RIFF size still fit the header's 32-bit fields.
    static constexpr U32 MAX_FRAMES = (0xFFFFFFFFu - (HEADER_BYTES - 8)) / BYTES_PER_FRAME;
    // The same for samples of bits bits (16 or 24).
    static constexpr U32 maxFrames(int bits)
    {
        return (0xFFFFFFFFu - (HEADER_BYTES - 8)) / U32(bits / 8 * 2);
    }

    // Starts the file with both sizes 0. Throws "Unable to open file for writing: " or "Failure
    // writing wave header: " with the system's reason.
    WavWriter(const QString &file, U32 sampleRate, int bits = 16);
    // Without finish() the target stays as it was.
    ~WavWriter() = default;
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // frames × 2 samples, left then right, in the machine's byte order; converted in place.
    // Throws "Failure writing wave data: " with the reason.
    void write(std::int16_t *samples, U32 frames);
    // For a file of 24 bits: samples up to ±8,388,607.
    void write(const std::int32_t *samples, U32 frames);
    // Rewrites the header with the sizes and puts the file in place; throws on failure.
    void finish();

    // The 44 header bytes of a file holding frames frames.
    static void header(unsigned char *h, U32 sampleRate, U32 frames, int bits = 16);
    // frames × 2 samples of 24 bits as the file holds them (3 bytes each, little-endian) into
    // bytes.
    static void pack24(const std::int32_t *samples, U32 frames, unsigned char *bytes);

private:
    void writeHeader(U32 riffSize, U32 dataSize, const char *failure);
    void writeData(const void *bytes, size_t size);

    QString _file;
    U32 _sampleRate;
    int _bits;
    ReplacingFile _out;
    // Bytes written since the system was last asked to start writing them to the disk.
    std::uint64_t _pending = 0;
};
