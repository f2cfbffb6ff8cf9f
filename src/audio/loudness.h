#pragma once

#include "base/types.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Integrated loudness (EBU R128 / ITU-R BS.1770, gated) and sample peak of a stereo stream of
// interleaved float frames (full scale ±1), through libebur128.
//
// Threads: one thread at a time.
class LoudnessMeter
{
public:
    explicit LoudnessMeter(U32 sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    void add(const float *samples, U32 frames);
    // LUFS; -infinity for silence or a stream shorter than one gating block (400 ms).
    double integrated() const;
    // The largest sample's magnitude (full scale 1).
    double samplePeak() const;

private:
    // libebur128's state (a type its header names only as a typedef).
    void *_state;
};

// Holds true peaks (the peaks between samples too, estimated by 8× oversampling) at or below
// a ceiling without clipping: a gain that comes down over a short look-ahead before a peak, so
// that it reaches the peak's need exactly there, and goes back up slowly after it. The output
// is the input delayed by delay() frames; flush() gives the last of it.
//
// Threads: one thread at a time.
class TruePeakLimiter
{
public:
    // ceiling: the highest true peak let through (full scale 1).
    TruePeakLimiter(float ceiling, U32 sampleRate);

    U32 delay() const { return _lookahead + TAPS / 2 - 1; }
    // Takes frames × 2 interleaved samples; appends to out what is ready (as many frames as
    // taken, less the delay at the start).
    void process(const float *samples, U32 frames, std::vector<float> &out);
    // Appends the last delay() frames.
    void flush(std::vector<float> &out);

private:
    // The oversampling filter's taps per phase (frames around a point between two samples)
    // and its points per frame; finer than the loudness standard's 4 × 12, which reads peaks
    // of content near the top of the band low by up to half a dB.
    static constexpr U32 TAPS = 16;
    static constexpr U32 PHASES = 8;

    void push(float left, float right, std::vector<float> &out);
    // The true peak over the interval that starts at frame k (its sample and the points
    // between it and the next); frames k - 7 to k + 8 must be in the ring.
    float intervalPeak(std::uint64_t k) const;
    float gainFor(float peak) const { return peak > _ceiling ? _ceiling / peak : 1.0f; }

    const float _ceiling;
    const U32 _lookahead;
    const float _release;
    // The interpolating filter: phase p at p/8 of the way to the next frame, taps for frames
    // -7 to +8.
    float _filter[PHASES][TAPS];
    // Below this no point between samples can exceed the ceiling.
    float _quiet;
    // The last frame at or above _quiet (+1; 0: none yet).
    std::uint64_t _loudEnd = 0;
    // Input frames, a ring of a power of two, twice the largest distance read back.
    std::vector<float> _left;
    std::vector<float> _right;
    U32 _mask;
    std::uint64_t _in = 0;
    // The gains needed per interval and the sliding minimum over the look-ahead: a ring of
    // (index, gain), gains rising from front to back.
    std::vector<std::pair<std::uint64_t, float>> _minimum;
    std::size_t _minFront = 0;
    std::size_t _minSize = 0;
    float _previousNeed = 1.0f;
    // The released gain and the running mean over the look-ahead that smooths it.
    float _held = 1.0f;
    std::vector<float> _recent;
    double _recentSum;
    U32 _recentAt = 0;
};
