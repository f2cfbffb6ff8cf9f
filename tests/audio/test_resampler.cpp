#include "output/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> resample(const std::vector<float> &in, U32 block)
{
    Resampler44To48 r;
    std::vector<float> out;
    const U32 frames = U32(in.size() / 2);
    for (U32 at = 0; at < frames; at += block)
        r.process(in.data() + size_t(at) * 2, std::min(block, frames - at), out);
    r.flush(out);
    return out;
}

std::vector<float> tone(U32 frames, double hz, double rate, double amplitude)
{
    std::vector<float> out(size_t(frames) * 2);
    for (U32 i = 0; i < frames; ++i) {
        out[2 * i] = float(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
        out[2 * i + 1] = float(amplitude * std::cos(2.0 * M_PI * hz * i / rate));
    }
    return out;
}

} // namespace

// Tones across the band come out as the same tones at 48 kHz, in time (no delay), with the
// error of a converter of 90 dB; the length is the input's at the new rate, in any blocks.
TEST(ResamplerTest, TonesKeepTheirFrequencyLevelAndTime)
{
    for (const double hz : {50.0, 1000.0, 9000.0, 18000.0}) {
        for (const U32 block : {1u, 1000u, 65536u}) {
            const U32 frames = 44100;
            const std::vector<float> out = resample(tone(frames, hz, 44100.0, 0.5), block);
            ASSERT_EQ(out.size() / 2, size_t(48000)) << hz << " Hz, blocks of " << block;
            const std::vector<float> ideal = tone(48000, hz, 48000.0, 0.5);
            double error = 0.0;
            double signal = 0.0;
            // Away from the ends, where the input starts and stops abruptly.
            for (size_t i = 2000; i < 46000 * 2; ++i) {
                error += (out[i] - ideal[i]) * (out[i] - ideal[i]);
                signal += ideal[i] * ideal[i];
            }
            EXPECT_GT(10.0 * std::log10(signal / error), 70.0) << hz << " Hz, blocks of " << block;
        }
    }
}

// A tone at the top of the band (20 kHz) has its image at 24.1 kHz, which the new rate would
// fold to 23.9 kHz: it is held 60 dB down.
TEST(ResamplerTest, NoImagesInTheNewBand)
{
    const std::vector<float> out = resample(tone(44100, 20000.0, 44100.0, 0.5), 4096);
    // The tone removed by a least-squares fit at its frequency; what remains is images.
    double c = 0.0;
    double s = 0.0;
    const size_t from = 4000;
    const size_t to = 44000;
    for (size_t i = from; i < to; ++i) {
        c += out[2 * i] * std::cos(2.0 * M_PI * 20000.0 * double(i) / 48000.0);
        s += out[2 * i] * std::sin(2.0 * M_PI * 20000.0 * double(i) / 48000.0);
    }
    c *= 2.0 / double(to - from);
    s *= 2.0 / double(to - from);
    double rest = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double fit = c * std::cos(2.0 * M_PI * 20000.0 * double(i) / 48000.0) +
                           s * std::sin(2.0 * M_PI * 20000.0 * double(i) / 48000.0);
        rest += (out[2 * i] - fit) * (out[2 * i] - fit);
    }
    const double restLevel = std::sqrt(rest / double(to - from));
    EXPECT_LT(20.0 * std::log10(restLevel / 0.5), -60.0);
}
