/*
 * Checks the peak envelope of an Ogg Vorbis recording: the lowest and highest 16-bit sample over
 * both channels in buckets of 256 frames. The tests encode a generated signal, place it inside a
 * temporary file with writeRegion and pass that region to PeakEnvelope::compute. Exact peaks are
 * compared with a separate decode of the same bytes, not with the generated signal, because the
 * codec is lossy. Ranges, failures, cancelling and the stored form are tested on envelopes made
 * the same way.
 */
#include "audio/peakenvelope.h"
#include "base/zelkerror.h"
#include "support/audiofixtures.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// A stream written behind some unrelated bytes, as in a song file.
AudioRegion writeRegion(const QTemporaryDir &dir, const QByteArray &stream, const QString &name = "song.bin")
{
    // The 123 bytes in front give the region a non-zero offset, and the trailing ones make its
    // length matter: reading from the file's start or on to its end would meet bytes that are not
    // the stream's.
    const QByteArray junk(123, 'j');
    songfixtures::writeFile(dir.filePath(name), junk + stream + QByteArray("trailing"));
    return {dir.filePath(name), U32(junk.size()), U32(stream.size())};
}

std::int16_t sample(float v)
{
    // Clamped first, since a lossy decode can overshoot full scale and the cast would then
    // overflow. The scale is symmetric: -1.0 gives -32767, not -32768.
    return std::int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// Half a second of silence, then a second of a sine at 0.5 (left) and 0.25 (right), then a
// partial bucket.
std::vector<float> silenceThenSine()
{
    // 22050 silent frames and 44200 of sine make 66250: 258 full buckets and a last one of 202
    // frames.
    std::vector<float> frames(22050 * 2, 0.0f);
    const std::vector<float> sine = audiofixtures::stereoSine(44100 + 100, 441.0, 0.5f);
    frames.insert(frames.end(), sine.begin(), sine.end());
    return frames;
}

TEST(PeakEnvelopeTest, BucketsHoldTheDecodedPeaksOfBothChannels)
{
    QTemporaryDir dir;
    const QByteArray stream = audiofixtures::encode(silenceThenSine());
    const std::optional<PeakEnvelope> envelope = PeakEnvelope::compute(writeRegion(dir, stream));
    ASSERT_TRUE(envelope);

    // The reference: libvorbisfile alone, peaks taken here.
    const std::vector<float> decoded = audiofixtures::decode(stream);
    const size_t frames = decoded.size() / 2;
    ASSERT_EQ(frames, envelope->frames());
    // Rounded up so that the partial bucket counts: (66250 + 255) / 256 = 259.
    ASSERT_EQ((frames + 255) / 256, envelope->peaks().size());
    for (size_t b = 0; b < envelope->peaks().size(); ++b) {
        // Both start outside the nominal range of -1 to 1, so the bucket's first samples replace
        // them.
        float low = 2, high = -2;
        for (size_t i = b * 256; i < std::min(frames, (b + 1) * 256); ++i) {
            low = std::min({low, decoded[2 * i], decoded[2 * i + 1]});
            high = std::max({high, decoded[2 * i], decoded[2 * i + 1]});
        }
        ASSERT_EQ(sample(low), envelope->peaks()[b].min) << "bucket " << b;
        ASSERT_EQ(sample(high), envelope->peaks()[b].max) << "bucket " << b;
    }

    // What the signal was: quiet first, then the left channel's 0.5 (the louder side).
    const PeakEnvelope::Peak silence = envelope->range(0, 20000);
    // The range ends 2050 frames before the sine, and the bound of 300, under 1% of full scale,
    // leaves room for coding noise. The cast is needed because -silence.min is already an int and
    // std::max wants both arguments of one type.
    EXPECT_LT(std::max(-silence.min, int(silence.max)), 300);
    const PeakEnvelope::Peak sine = envelope->range(30000, 60000);
    EXPECT_NEAR(16383, sine.max, 1200);
    EXPECT_NEAR(-16383, sine.min, 1200);
}

TEST(PeakEnvelopeTest, RangesOutsideTheAudioAreSilent)
{
    QTemporaryDir dir;
    const std::optional<PeakEnvelope> envelope = PeakEnvelope::compute(
        writeRegion(dir, audiofixtures::encode(audiofixtures::stereoSine(4410, 441.0))));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(PeakEnvelope::Peak(), envelope->range(-5000, -1)) << "before the recording";
    EXPECT_EQ(PeakEnvelope::Peak(), envelope->range(4410, 9000)) << "after it";
    // Frame 300 lies inside the audio, so it is the equal start and end alone that make this
    // silent.
    EXPECT_EQ(PeakEnvelope::Peak(), envelope->range(300, 300)) << "empty";
    // Only frame 0 is left after clipping, yet the answer is the peak of all of bucket 0: ranges
    // are resolved to whole buckets.
    EXPECT_EQ(envelope->peaks()[0], envelope->range(-100, 1)) << "clipped to the start";
    // The end is far beyond 32 bits, so narrowing it before clipping to the 4410 frames could give
    // a wrong range.
    EXPECT_NE(PeakEnvelope::Peak(), envelope->range(4000, 1'000'000'000'000)) << "clipped to the end";
}

TEST(PeakEnvelopeTest, MonoStreamCountsItsOneChannel)
{
    QTemporaryDir dir;
    const std::vector<float> mono = audiofixtures::noise(5000, 1, 7, 0.3f);
    const QByteArray stream = audiofixtures::encode(mono, 1);
    const std::optional<PeakEnvelope> envelope = PeakEnvelope::compute(writeRegion(dir, stream));
    ASSERT_TRUE(envelope);
    const std::vector<float> decoded = audiofixtures::decode(stream); // doubled to both sides
    // The decode holds two values per frame even for mono, hence the half. Reading the single
    // channel as interleaved pairs would halve the envelope's frame count.
    EXPECT_EQ(decoded.size() / 2, envelope->frames());
    float high = -2;
    for (size_t i = 0; i < 256; ++i)
        high = std::max(high, decoded[2 * i]);
    EXPECT_EQ(sample(high), envelope->peaks()[0].max);
}

TEST(PeakEnvelopeTest, UnreadableAudioThrowsNamingTheFile)
{
    QTemporaryDir dir;
    const QByteArray stream = audiofixtures::encode(audiofixtures::stereoSine(4410, 441.0));
    AudioRegion tooLong = writeRegion(dir, stream);
    // Only 8 trailing bytes follow the stream, so 1000 more reach past the end of the file.
    tooLong.length += 1000;
    try {
        PeakEnvelope::compute(tooLong);
        FAIL() << "a region past the file's end";
    } catch (const ZelkError &e) {
        EXPECT_TRUE(e.message().startsWith("Unable to load ogg data from file: ")) << e.what();
    }

    const AudioRegion garbage = writeRegion(dir, QByteArray(5000, 'x'), "garbage.bin");
    try {
        PeakEnvelope::compute(garbage);
        FAIL() << "not Ogg Vorbis";
    } catch (const ZelkError &e) {
        // The whole message is compared here, path included, whereas the check above fixes only
        // the beginning.
        EXPECT_EQ("Input does not appear to be an Ogg bitstream: " + garbage.file, e.message());
    }
    EXPECT_THROW(PeakEnvelope::compute({dir.filePath("missing.bin"), 0, 10}), ZelkError);
}

TEST(PeakEnvelopeTest, CancelStopsTheDecoding)
{
    QTemporaryDir dir;
    const AudioRegion region =
        writeRegion(dir, audiofixtures::encode(audiofixtures::stereoSine(44100, 441.0)));
    const std::atomic<bool> cancelled{true};
    // The flag is set before the call, and cancelling shows as an empty optional, not as an
    // exception.
    EXPECT_FALSE(PeakEnvelope::compute(region, &cancelled));
    const std::atomic<bool> running{false};
    EXPECT_TRUE(PeakEnvelope::compute(region, &running));
}

TEST(PeakEnvelopeTest, StoredFormReadsBackOnlyWhenWhole)
{
    QTemporaryDir dir;
    const std::optional<PeakEnvelope> envelope =
        PeakEnvelope::compute(writeRegion(dir, audiofixtures::encode(silenceThenSine())));
    ASSERT_TRUE(envelope);
    const QByteArray key = "song-1\n/some/file\n1234";
    const QByteArray bytes = envelope->toBytes(key);

    const std::optional<PeakEnvelope> back = PeakEnvelope::fromBytes(bytes, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(envelope->frames(), back->frames());
    EXPECT_EQ(envelope->peaks(), back->peaks());

    auto with = [&](qsizetype at, char value) {
        // The copy shares its data until the write below detaches it, so the original bytes stay
        // intact for the other rows.
        QByteArray b = bytes;
        b[at] = value;
        return b;
    };
    auto withCount = [&](std::uint32_t count) {
        QByteArray b = bytes;
        // The bucket count is stored little-endian at byte 24, so the row cut to 20 bytes ends
        // before it.
        qToLittleEndian(count, b.data() + 24);
        return b;
    };
    // Each row spoils one thing and leaves the rest valid. "Another key" keeps the key's length,
    // so comparing lengths is not enough; the altered peak keeps size and key, so only a check of
    // the contents can find it; and a count of 258 contradicts 66250 frames, which need 259.
    const struct
    {
        const char *what;
        QByteArray bytes;
        QByteArray key;
    } rows[] = {
        {"empty", QByteArray(), key},
        {"truncated", bytes.left(bytes.size() - 1), key},
        {"cut in the header", bytes.left(20), key},
        {"a byte too many", bytes + 'x', key},
        {"another key", bytes, "song-2\n/some/file\n1234"},
        {"a key of another length", bytes, key + "5"},
        {"a peak altered", with(bytes.size() - 20, char(bytes[bytes.size() - 20] ^ 0x40)), key},
        {"the magic altered", with(0, 'Y'), key},
        {"a huge bucket count", withCount(0xFFFFFFFFu), key},
        {"a bucket count that misses the frames", withCount(std::uint32_t(envelope->peaks().size() - 1)),
         key},
    };
    for (const auto &row : rows)
        EXPECT_FALSE(PeakEnvelope::fromBytes(row.bytes, row.key)) << row.what;
}

} // namespace
