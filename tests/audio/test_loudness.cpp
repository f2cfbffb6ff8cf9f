#include "audio/loudness.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr U32 RATE = 44100;

std::vector<float> signal(U32 frames, const std::function<float(U32 frame, int channel)> &f)
{
    std::vector<float> out(size_t(frames) * 2);
    for (U32 i = 0; i < frames; ++i) {
        out[2 * i] = f(i, 0);
        out[2 * i + 1] = f(i, 1);
    }
    return out;
}

// Through the limiter in blocks of block frames, flushed: as many frames as went in.
std::vector<float> limit(const std::vector<float> &in, float ceiling, U32 block)
{
    TruePeakLimiter limiter(ceiling, RATE);
    std::vector<float> out;
    const U32 frames = U32(in.size() / 2);
    for (U32 at = 0; at < frames; at += block)
        limiter.process(in.data() + size_t(at) * 2, std::min(block, frames - at), out);
    limiter.flush(out);
    return out;
}

// The meter's own true peak (libebur128's oversampling, not the limiter's), full scale 1.
double truePeak(const std::vector<float> &samples)
{
    ebur128_state *state = ebur128_init(2, RATE, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, samples.data(), samples.size() / 2);
    double peak = 0.0;
    for (unsigned c = 0; c < 2; ++c) {
        double p = 0.0;
        ebur128_true_peak(state, c, &p);
        peak = std::max(peak, p);
    }
    ebur128_destroy(&state);
    return peak;
}

} // namespace

// Signals whose peaks are far above the ceiling, or only between the samples, come out with
// their true peaks at the ceiling, measured by another meter; the output is as long as the
// input and never clipped.
TEST(TruePeakLimiterTest, HoldsTruePeaksAtTheCeiling)
{
    const float ceiling = std::pow(10.0f, -1.3f / 20.0f);
    struct Case
    {
        const char *what;
        std::vector<float> in;
    };
    const Case cases[] = {
        {"a sine 4 times too loud",
         signal(RATE,
                [](U32 i, int) { return 3.6f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / RATE); })},
        // A quarter of the sample rate at 45°: the samples at 0.707 of the peak between them.
        {"peaks between the samples only", signal(RATE,
                                                  [](U32 i, int) {
                                                      return 0.99f * std::sin(float(M_PI) / 2.0f * float(i) +
                                                                              float(M_PI) / 4.0f);
                                                  })},
        {"single-sample clicks in silence",
         signal(RATE, [](U32 i, int c) { return i % 5000 == 17 ? (c ? -3.0f : 3.0f) : 0.0f; })},
        {"a click in the very first frame",
         signal(RATE / 10, [](U32 i, int) { return i == 0 ? 2.0f : 0.0f; })},
    };
    for (const Case &c : cases) {
        for (const U32 block : {1u, 4096u}) {
            const std::vector<float> out = limit(c.in, ceiling, block);
            ASSERT_EQ(out.size(), c.in.size()) << c.what;
            EXPECT_LE(truePeak(out), ceiling * 1.012) << c.what << ", blocks of " << block;
        }
    }
}

// Below the ceiling the limiter only delays: the samples come out unchanged.
TEST(TruePeakLimiterTest, LeavesQuieterSignalsAlone)
{
    const std::vector<float> in =
        signal(RATE / 2, [](U32 i, int c) { return 0.5f * std::sin(0.05f * float(i) + float(c)); });
    EXPECT_EQ(limit(in, 0.9f, 1000), in);
}

// The meter agrees with the standard's reference: a full-scale 1 kHz sine in one channel reads
// -3.01 LUFS, so a half-scale one in both reads -6.02.
TEST(LoudnessMeterTest, MeasuresIntegratedLoudnessAndPeak)
{
    LoudnessMeter meter(RATE);
    const std::vector<float> tone = signal(
        3 * RATE, [](U32 i, int) { return 0.5f * std::sin(2.0f * float(M_PI) * 1000.0f * float(i) / RATE); });
    meter.add(tone.data(), 3 * RATE);
    EXPECT_NEAR(meter.integrated(), -6.02, 0.1);
    EXPECT_NEAR(meter.samplePeak(), 0.5, 0.001);
    LoudnessMeter silent(RATE);
    const std::vector<float> zero(size_t(RATE) * 2, 0.0f);
    silent.add(zero.data(), RATE);
    EXPECT_FALSE(std::isfinite(silent.integrated()));
}
