/*
 * Reduces a stretch of Ogg Vorbis data to the lowest and highest sample of each fixed-size bucket
 * of frames, and stores the result as a block of bytes with a checksum. compute() copies the
 * region into memory, decodes it through the read, seek and tell callbacks and folds the channels
 * into one pair per bucket; range() then answers from the pairs without the audio. toBytes() and
 * fromBytes() carry an envelope to and from storage, and the reader accepts only bytes made for
 * the same key and bucket size.
 */
#include "audio/peakenvelope.h"

#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "model/songrecords.h"

#include <QCoreApplication>
#include <QtEndian>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The decoder reads the copied region from memory.
struct MemorySource
{
    // Borrowed, so the array must outlive the decoder.
    const QByteArray *bytes;
    qint64 position = 0;
};

// Follows fread: only whole items are copied and counted. With 10 bytes left, a request for 5
// items of 4 bytes copies 8 and returns 2; at the end it returns 0.
size_t readMemory(void *ptr, size_t size, size_t count, void *source)
{
    auto *s = static_cast<MemorySource *>(source);
    if (size == 0)
        return 0;
    const qint64 left = s->bytes->size() - s->position;
    const size_t items = std::min<size_t>(count, size_t(std::max<qint64>(left, 0)) / size);
    std::memcpy(ptr, s->bytes->constData() + s->position, items * size);
    s->position += qint64(items * size);
    return items;
}

int seekMemory(void *source, ogg_int64_t offset, int whence)
{
    auto *s = static_cast<MemorySource *>(source);
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->bytes->size();
    const qint64 target = base + offset;
    // A target equal to the size is allowed, as the decoder seeks to the end to learn the length.
    // A refused seek leaves the position as it was.
    if (target < 0 || target > s->bytes->size())
        return -1;
    s->position = target;
    return 0;
}

long tellMemory(void *source)
{
    return long(static_cast<MemorySource *>(source)->position);
}

// The scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, so -32768 never comes out. NaN
// needs its own test because clamp would pass it on to lrint, whose result for it is unspecified.
std::int16_t toSample(float value)
{
    if (!(value == value)) // NaN
        return 0;
    return std::int16_t(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

// FNV-1a over the stored bytes: catches a torn or altered cache file.
std::uint64_t checksum(const char *data, qsizetype size)
{
    std::uint64_t h = 14695981039346656037ull;
    for (qsizetype i = 0; i < size; ++i) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed, and the
        // sum would differ between platforms.
        h ^= std::uint8_t(data[i]);
        h *= 1099511628211ull;
    }
    return h;
}

constexpr char MAGIC[8] = {'Z', 'E', 'N', 'V', 'L', 'O', 'P', '1'};
// magic, frames per bucket, frames (64 bits), key length, bucket count; then the key, the
// peaks (min, max little-endian 16 bits each) and the checksum (64 bits).
constexpr qsizetype HEADER = 8 + 4 + 8 + 4 + 4;

} // namespace

AudioRegion AudioRegion::of(const Track *track)
{
    AudioRegion region;
    region.file = track->audioFile();
    region.offset = track->offset();
    // A negative length becomes 0 here; converted to unsigned it would turn into a huge one.
    region.length = U32(std::max(0, track->options()->getInt("file_length", 0)));
    return region;
}

PeakEnvelope::PeakEnvelope(std::uint64_t frames, std::vector<Peak> peaks)
    : _frames(frames), _peaks(std::move(peaks))
{
    ZELK_ASSERT(_peaks.size() == (frames + FRAMES_PER_BUCKET - 1) / FRAMES_PER_BUCKET);
}

// Frames from up to but not including to, widened to whole buckets. If a bucket held 256 frames,
// 300 to 600 would read buckets 1 and 2, that is frames 256 to 767. An empty range gives a default
// Peak.
PeakEnvelope::Peak PeakEnvelope::range(std::int64_t from, std::int64_t to) const
{
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, std::int64_t(_frames));
    if (to <= from)
        return {};
    const std::int64_t first = from / FRAMES_PER_BUCKET;
    const std::int64_t end =
        std::min<std::int64_t>((to + FRAMES_PER_BUCKET - 1) / FRAMES_PER_BUCKET, std::int64_t(_peaks.size()));
    // Starts with the extremes swapped, so that the first bucket replaces both.
    Peak result{std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::min()};
    for (std::int64_t i = first; i < end; ++i) {
        result.min = std::min(result.min, _peaks[size_t(i)].min);
        result.max = std::max(result.max, _peaks[size_t(i)].max);
    }
    return first < end ? result : Peak{};
}

// Gives no envelope only when cancelled; failures to read or decode are thrown.
std::optional<PeakEnvelope> PeakEnvelope::compute(const AudioRegion &region, const std::atomic<bool> *cancel)
{
    QByteArray data;
    {
        std::unique_ptr<VirtualFile> file(theFileFactory.openForReading(region.file));
        try {
            file->seek(qint32(region.offset));
            // The length comes from the song: the bytes must be there before we allocate.
            file->requireRemaining(region.length);
            data.resize(qsizetype(region.length));
            file->read(data.data(), region.length);
        } catch (const ZelkError &error) {
            throw ZelkError(
                QCoreApplication::translate("PeakEnvelope", "Unable to load ogg data from file: %1")
                    .arg(error.message()));
        }
    }

    MemorySource source{&data};
    OggVorbis_File decoder;
    // There is no close callback, since the bytes belong to data. data and source are declared
    // before closer, so they still exist when it clears the decoder.
    const ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    if (ov_open_callbacks(&source, &decoder, nullptr, 0, callbacks) < 0)
        throw ZelkError(
            QCoreApplication::translate("PeakEnvelope", "Input does not appear to be an Ogg bitstream: %1")
                .arg(region.file));
    struct Closer
    {
        OggVorbis_File *d;
        ~Closer() { ov_clear(d); }
    } closer{&decoder};

    PeakEnvelope envelope;
    // fromBytes() refuses more frames than this, so the two limits must agree.
    constexpr std::uint64_t MAX_FRAMES = std::numeric_limits<U32>::max();
    float low = 0, high = 0;
    U32 inBucket = 0;
    while (envelope._frames < MAX_FRAMES) {
        // Tested once per decoded chunk. Relaxed order is enough, as no other data is read on the
        // strength of the flag.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return std::nullopt;
        float **pcm = nullptr;
        int link = 0;
        long n = ov_read_float(&decoder, &pcm, 4096, &link);
        if (n == OV_HOLE)
            continue;
        if (n < 0)
            throw ZelkError(QCoreApplication::translate("PeakEnvelope", "Failure reading data from file: %1")
                                .arg(region.file));
        if (n == 0)
            break;
        n = long(std::min<std::uint64_t>(std::uint64_t(n), MAX_FRAMES - envelope._frames));
        // Asked for again with each chunk, because the links of a chained stream may differ in
        // channels.
        const vorbis_info *info = ov_info(&decoder, link);
        const int channels = info ? std::min(info->channels, 2) : 0;
        if (channels < 1)
            throw ZelkError(QCoreApplication::translate("PeakEnvelope", "Failure reading data from file: %1")
                                .arg(region.file));
        const float *left = pcm[0];
        // For mono this is the left channel again; of more than two channels, the first two count.
        const float *right = pcm[channels - 1];
        for (long i = 0; i < n;) {
            // Chunks and buckets do not line up, so low, high and inBucket carry over. With 200
            // frames of a 256-frame bucket filled and n = 1000, the steps end at 56, 312, 568, 824
            // and 1000, leaving 176 in the open bucket.
            const long end = std::min<long>(n, i + long(FRAMES_PER_BUCKET - inBucket));
            // Starting from 0 instead would give a bucket of only positive samples a false
            // minimum.
            if (inBucket == 0)
                low = high = left[i];
            // Branch-free within a bucket: the compiler may vectorise it.
            for (long k = i; k < end; ++k) {
                low = std::min(low, std::min(left[k], right[k]));
                high = std::max(high, std::max(left[k], right[k]));
            }
            inBucket += U32(end - i);
            i = end;
            if (inBucket == FRAMES_PER_BUCKET) {
                envelope._peaks.push_back({toSample(low), toSample(high)});
                inBucket = 0;
            }
        }
        envelope._frames += std::uint64_t(n);
    }
    // The last, partly filled bucket counts too; the constructor's size rule rounds up in the same
    // way.
    if (inBucket > 0)
        envelope._peaks.push_back({toSample(low), toSample(high)});
    return envelope;
}

QByteArray PeakEnvelope::toBytes(const QByteArray &key) const
{
    QByteArray out;
    out.reserve(HEADER + key.size() + qsizetype(_peaks.size()) * 4 + 8);
    out.append(MAGIC, sizeof MAGIC);
    auto put32 = [&](std::uint32_t v) {
        const std::uint32_t le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&le), 4);
    };
    auto put64 = [&](std::uint64_t v) {
        const std::uint64_t le = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&le), 8);
    };
    put32(FRAMES_PER_BUCKET);
    put64(_frames);
    put32(std::uint32_t(key.size()));
    put32(std::uint32_t(_peaks.size()));
    out.append(key);
    for (const Peak &p : _peaks) {
        const std::int16_t pair[2] = {qToLittleEndian(p.min), qToLittleEndian(p.max)};
        out.append(reinterpret_cast<const char *>(pair), 4);
    }
    // The sum is taken before put64 appends it, so it covers everything ahead of itself.
    put64(checksum(out.constData(), out.size()));
    return out;
}

std::optional<PeakEnvelope> PeakEnvelope::fromBytes(const QByteArray &bytes, const QByteArray &key)
{
    if (bytes.size() < HEADER + 8 || std::memcmp(bytes.constData(), MAGIC, sizeof MAGIC) != 0)
        return std::nullopt;
    const char *p = bytes.constData() + sizeof MAGIC;
    const std::uint32_t bucket = qFromLittleEndian<std::uint32_t>(p);
    const std::uint64_t frames = qFromLittleEndian<std::uint64_t>(p + 4);
    const std::uint32_t keyLength = qFromLittleEndian<std::uint32_t>(p + 12);
    const std::uint32_t count = qFromLittleEndian<std::uint32_t>(p + 16);
    // Sizes from the file are compared with the bytes there are before anything is trusted.
    const std::uint64_t expected = std::uint64_t(HEADER) + keyLength + std::uint64_t(count) * 4 + 8;
    // The sum is made in 64 bits, where two 32-bit fields cannot overflow it. The exact match of
    // sizes keeps the key comparison and the peak loop below within the bytes, and bounds the
    // allocation.
    if (bucket != FRAMES_PER_BUCKET || expected != std::uint64_t(bytes.size()) ||
        keyLength != std::uint64_t(key.size()) || frames > std::numeric_limits<U32>::max() ||
        count != (frames + FRAMES_PER_BUCKET - 1) / FRAMES_PER_BUCKET)
        return std::nullopt;
    if (std::memcmp(bytes.constData() + HEADER, key.constData(), size_t(keyLength)) != 0)
        return std::nullopt;
    const qsizetype body = bytes.size() - 8;
    if (checksum(bytes.constData(), body) != qFromLittleEndian<std::uint64_t>(bytes.constData() + body))
        return std::nullopt;

    std::vector<Peak> peaks(count);
    const char *q = bytes.constData() + HEADER + keyLength;
    for (std::uint32_t i = 0; i < count; ++i, q += 4)
        peaks[i] = {qFromLittleEndian<std::int16_t>(q), qFromLittleEndian<std::int16_t>(q + 2)};
    // count was checked against frames above, so the constructor's assertion holds.
    return PeakEnvelope(frames, std::move(peaks));
}
