#include "audio/exportstretcher.h"
#include "support/audiofixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;

std::vector<std::int16_t> sine(U32 frames, double hz, double amplitude)
{
    std::vector<std::int16_t> out(size_t(frames) * 2);
    for (U32 i = 0; i < frames; ++i) {
        const auto v = std::int16_t(std::lrint(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / RATE)));
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
    return out;
}

// Stretches input pushed in blocks of block frames, with segments of segmentSeconds.
std::vector<std::int16_t> stretch(const std::vector<std::int16_t> &input, const TempoPitch &tempoPitch,
                                  U32 block, double segmentSeconds, unsigned workers = 2)
{
    std::vector<std::int16_t> out;
    const U32 frames = U32(input.size() / 2);
    ExportStretcher s(
        tempoPitch, frames, RATE,
        [&](std::int16_t *samples, U32 n) { out.insert(out.end(), samples, samples + size_t(n) * 2); },
        workers, segmentSeconds);
    for (U32 at = 0; at < frames; at += block)
        s.push(input.data() + size_t(at) * 2, std::min(block, frames - at));
    s.finish();
    return out;
}

double rms(const std::vector<std::int16_t> &samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[2 * i]) * samples[2 * i];
    return std::sqrt(sum / double(to - from));
}

} // namespace

// Cut into one-second segments, stretched side by side and joined: the length is exactly
// the tempo's, and the tone keeps its pitch (and level) everywhere, across every join, which
// a join out of place would break with a jump of phase or a dip.
TEST(ExportStretcherTest, SegmentsJoinIntoTheStretchOfTheWhole)
{
    const U32 frames = 5 * RATE + 777;
    const std::vector<std::int16_t> tone = sine(frames, 440.0, 0.5);
    struct Case
    {
        TempoPitch tempoPitch;
        U32 block;
    };
    const Case cases[] = {
        {{80, 0}, 65536}, {{50, 0}, 4096}, {{150, 0}, 1000}, {{100, 3}, 65536}, {{73, -5}, 30000},
    };
    for (const Case &c : cases) {
        const std::vector<std::int16_t> out = stretch(tone, c.tempoPitch, c.block, 1.0);
        const size_t length = out.size() / 2;
        EXPECT_EQ(length, size_t(std::llround(frames * 100.0 / c.tempoPitch.tempo))) << c.tempoPitch.tempo;
        const double hz = 440.0 * std::pow(2.0, c.tempoPitch.pitch / 12.0);
        const double level = 0.5 * 32767.0 / std::sqrt(2.0);
        const std::string what =
            "tempo " + std::to_string(c.tempoPitch.tempo) + ", pitch " + std::to_string(c.tempoPitch.pitch);
        // Over the whole but its ends, where the stretcher meets silence: the tone's pitch,
        // which the stretcher itself lets waver by a percent or so over a tenth of a second.
        EXPECT_NEAR(audiofixtures::toneFrequency(out, 4410, length - 4410), hz, hz * 0.005) << what;
        for (size_t at = 4410; at + 8820 < length; at += 4410)
            EXPECT_NEAR(audiofixtures::toneFrequency(out, at, at + 4410), hz, hz * 0.02)
                << what << " at " << at;
        // The level in windows of 10 ms: two stretches joined out of phase cancel. (The
        // stretcher alone dips to about half on a pure tone now and then; joined without
        // matching the phase, to below 0.3.)
        for (size_t at = 4410; at + 4410 < length; at += 441) {
            const double r = rms(out, at, at + 441);
            EXPECT_GT(r, level * 0.4) << what << ": a dip at " << at;
            EXPECT_LT(r, level * 1.25) << what << ": a bump at " << at;
        }
    }
}

// The result does not depend on how the threads took the segments, nor on the blocks the
// stream came in.
TEST(ExportStretcherTest, SameOutputWithAnyWorkersAndBlocks)
{
    const std::vector<std::int16_t> tone = sine(3 * RATE, 330.0, 0.3);
    const std::vector<std::int16_t> one = stretch(tone, {80, 2}, 4096, 0.5, 1);
    EXPECT_EQ(stretch(tone, {80, 2}, 65536, 0.5, 2), one);
    EXPECT_EQ(stretch(tone, {80, 2}, 999, 0.5, 3), one);
}

// Short streams (shorter than a segment, or nothing) and a stream cut short still give the
// whole length, the missing part as silence.
TEST(ExportStretcherTest, ShortAndCutStreamsKeepTheLength)
{
    for (const U32 frames : {0u, 1u, 100u, 30000u}) {
        const std::vector<std::int16_t> tone = sine(frames, 440.0, 0.3);
        EXPECT_EQ(stretch(tone, {80, 0}, 4096, 10.0).size() / 2, size_t(std::llround(frames * 1.25)))
            << frames;
    }
    std::vector<std::int16_t> out;
    const std::vector<std::int16_t> tone = sine(RATE, 440.0, 0.3);
    ExportStretcher s(
        {80, 0}, 4 * RATE, RATE,
        [&](std::int16_t *samples, U32 n) { out.insert(out.end(), samples, samples + size_t(n) * 2); }, 2,
        0.5);
    s.push(tone.data(), RATE);
    s.finish();
    ASSERT_EQ(out.size(), size_t(5 * RATE) * 2);
    EXPECT_GT(rms(out, RATE / 4, RATE), 1000.0);
    EXPECT_EQ(rms(out, 2 * RATE, 5 * RATE), 0.0);
}

// A failing receiver stops the stream; the threads are ended with it.
TEST(ExportStretcherTest, ReceiverFailureIsPassedOn)
{
    const std::vector<std::int16_t> tone = sine(4 * RATE, 440.0, 0.3);
    ExportStretcher s(
        {80, 0}, 4 * RATE, RATE, [](std::int16_t *, U32) { throw std::runtime_error("disk full"); }, 2, 0.5);
    EXPECT_THROW(
        {
            for (U32 at = 0; at < 4 * RATE; at += 4096)
                s.push(tone.data() + size_t(at) * 2, std::min<U32>(4096, 4 * RATE - at));
            s.finish();
        },
        std::runtime_error);
}
