#pragma once

#include "base/types.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class Track;

// Where a track's encoded stream lies: bytes [offset, offset + length) of a file.
struct AudioRegion
{
    QString file;
    U32 offset = 0;
    U32 length = 0;

    // The track's audio file, offset and "file_length" option (0 when absent or unreadable).
    static AudioRegion of(const Track *track);
};

// The peak overview of one track's recording, for drawing its waveform small: for each
// bucket of FRAMES_PER_BUCKET frames, the lowest and the highest sample of either channel,
// as 16-bit values (full scale ±32767).
//
// Threads: compute() runs on any thread but the audio callback's, with a decoder of its own
// (it never touches a Player's loaders); a finished envelope is immutable and may be shared.
class PeakEnvelope
{
public:
    static constexpr U32 FRAMES_PER_BUCKET = 256;

    struct Peak
    {
        std::int16_t min = 0;
        std::int16_t max = 0;
        bool operator==(const Peak &) const = default;
    };

    PeakEnvelope() = default;
    // peaks must hold one bucket per FRAMES_PER_BUCKET frames, the last one maybe partial.
    PeakEnvelope(std::uint64_t frames, std::vector<Peak> peaks);

    // Decoded frames of the stream.
    std::uint64_t frames() const { return _frames; }
    const std::vector<Peak> &peaks() const { return _peaks; }
    // Lowest and highest over the buckets that the recording's frames [from, to) touch;
    // {0, 0} where there is no audio.
    Peak range(std::int64_t from, std::int64_t to) const;

    // Reads the region through the file factory and decodes it. Throws a message naming the
    // file when it cannot be read or is no Ogg Vorbis stream; returns nothing when cancel
    // became true meanwhile (checked between decoded chunks). Stops at 2^32 − 1 frames, the
    // longest timeline.
    static std::optional<PeakEnvelope> compute(const AudioRegion &region,
                                               const std::atomic<bool> *cancel = nullptr);

    // The stored form, tagged with a key that names what it was made from.
    QByteArray toBytes(const QByteArray &key) const;
    // Nothing unless bytes are exactly a stored envelope of this key: every count is
    // checked against the bytes there are, and a checksum covers the whole.
    static std::optional<PeakEnvelope> fromBytes(const QByteArray &bytes, const QByteArray &key);

private:
    std::uint64_t _frames = 0;
    std::vector<Peak> _peaks;
};
