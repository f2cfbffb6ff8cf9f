#pragma once

#include "base/types.h"

#include <cstdint>
#include <vector>

// Converts stereo frames at 44,100 Hz to 48,000 Hz (for the Opus encoder, which has no
// 44,100): a polyphase windowed-sinc interpolator, 160 phases of 64 taps, flat to 20 kHz and
// over 90 dB down from 24 kHz, where images above 22,050 Hz would fall into the new band.
// Fixed to the one ratio, it costs a third of a general converter of like quality. Output
// frame n is the input at n × 147 / 160: no delay.
//
// Threads: one thread at a time.
class Resampler44To48
{
public:
    Resampler44To48();

    // Takes frames × 2 interleaved samples; appends the output frames that are ready.
    void process(const float *samples, U32 frames, std::vector<float> &out);
    // Appends the rest: round(all input frames × 160 / 147) frames of output in all.
    void flush(std::vector<float> &out);

private:
    static constexpr U32 UP = 160;
    static constexpr U32 DOWN = 147;
    static constexpr U32 TAPS = 64;

    void produce(std::uint64_t until, std::vector<float> &out);

    // _filter[p * TAPS + k]: the weight of input frame base - TAPS / 2 + 1 + k for the output
    // at base + p / UP.
    std::vector<float> _filter;
    // Input frames from _first on (per channel), the first TAPS / 2 - 1 of the stream silence.
    std::vector<float> _left;
    std::vector<float> _right;
    std::int64_t _first;
    std::uint64_t _inputFrames = 0;
    std::uint64_t _outputFrames = 0;
};
