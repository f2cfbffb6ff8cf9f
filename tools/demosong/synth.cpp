/*
 * Computes a song's sounds frame by frame and sums them into a stereo buffer. Each instrument
 * function loops over its frames, shapes a waveform with a level envelope and hands the result to
 * Stereo::add, which drops frames outside the buffer. The noise-based drums draw on one shared
 * generator, so the order in which they are called changes their exact samples. Panning and echo
 * rework what the buffer holds at that moment, so they belong after the notes; interleaved() then
 * returns the limited samples.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth {

namespace {

constexpr double TWO_PI = 2 * std::numbers::pi;

// Equal temperament around note 69 at 440 Hz: twelve steps double the pitch, so 81 gives 880 and
// 57 gives 220.
double frequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Deterministic noise: the same sequence on every machine and every run.
class Noise
{
public:
    // A zero state would stay zero through every shift and xor, so seed 0 becomes 1.
    explicit Noise(std::uint32_t seed) : _state(seed ? seed : 1) {}
    float next()
    {
        _state ^= _state << 13;
        _state ^= _state >> 17;
        _state ^= _state << 5;
        return static_cast<float>(_state) / 2147483648.0f - 1.0f;
    }

private:
    std::uint32_t _state;
};

// A per-frame multiplier that brings a level down by 60 dB in `seconds`.
double decayFactor(double seconds)
{
    // 60 dB is a factor of 0.001 in amplitude, spread evenly over the frames: for 0.1 seconds the
    // 4410th root, about 0.9984.
    return std::pow(0.001, 1.0 / (seconds * RATE));
}

// One-pole low-pass filter.
class LowPass
{
public:
    explicit LowPass(double cutoff) { setCutoff(cutoff); }
    // The share of the gap to the input that is closed in each frame: about 0.51 at 5000 Hz, 0.23
    // at 1800 Hz. The filter's state is kept, so changing the cutoff causes no jump.
    void setCutoff(double cutoff) { _a = 1.0 - std::exp(-TWO_PI * cutoff / RATE); }
    double process(double x) { return _y += _a * (x - _y); }

private:
    double _a = 0;
    double _y = 0;
};

Noise noiseSource(0x5eed1234);

} // namespace

Stereo::Stereo(long frames)
    : _left(static_cast<std::size_t>(frames)), _right(static_cast<std::size_t>(frames))
{}

// The instruments pass start + i unchecked and rely on this test, so a note may ring past the
// buffer's end.
void Stereo::add(long frame, float left, float right)
{
    if (frame < 0 || frame >= frames())
        return;
    _left[static_cast<std::size_t>(frame)] += left;
    _right[static_cast<std::size_t>(frame)] += right;
}

void Stereo::pan(float position)
{
    // Maps -1..1 to a quarter circle: the centre gives both sides a gain of 1, full left gives
    // 1.414 and 0. The squares of the two gains always sum to 2.
    const double angle = (position + 1.0) * std::numbers::pi / 4;
    const float left = static_cast<float>(std::cos(angle) * std::numbers::sqrt2);
    const float right = static_cast<float>(std::sin(angle) * std::numbers::sqrt2);
    for (std::size_t i = 0; i < _left.size(); ++i) {
        _left[i] *= left;
        _right[i] *= right;
    }
}

void Stereo::echo(long delay, float feedback)
{
    // Working forwards in place lets each repeat feed the next: feedback 0.5 gives 0.5, 0.25,
    // 0.125. The delay must be positive, since at 0 each sample would be added to itself.
    for (std::size_t i = static_cast<std::size_t>(delay); i < _left.size(); ++i) {
        const std::size_t from = i - static_cast<std::size_t>(delay);
        _left[i] += feedback * _left[from];
        _right[i] += feedback * _right[from];
    }
}

std::vector<float> Stereo::interleaved() const
{
    std::vector<float> out(_left.size() * 2);
    for (std::size_t i = 0; i < _left.size(); ++i) {
        // Keep the 16-bit stems clear of clipping.
        out[2 * i] = std::clamp(_left[i], -0.99f, 0.99f);
        out[2 * i + 1] = std::clamp(_right[i], -0.99f, 0.99f);
    }
    return out;
}

void kick(Stereo &out, long start, float velocity)
{
    const long length = RATE * 4 / 10;
    double phase = 0, amplitude = velocity;
    // Matches the 0.4 second length, so the level is down 60 dB where the loop cuts the sound off.
    const double decay = decayFactor(0.4);
    for (long i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / RATE;
        // The pitch falls from 160 Hz towards 50, about 55.5 after 0.1 seconds. Summing phase
        // steps keeps the wave continuous while the frequency moves.
        const double f = 50 + 110 * std::exp(-t * 30);
        phase += TWO_PI * f / RATE;
        const float v = static_cast<float>(std::sin(phase) * amplitude);
        out.add(start + i, v, v);
        amplitude *= decay;
    }
}

void snare(Stereo &out, long start, float velocity)
{
    const long length = RATE / 4;
    double noiseLevel = velocity * 0.6, toneLevel = velocity * 0.5, phase = 0;
    // Both levels are down 60 dB before the quarter second ends; the tone goes first and leaves
    // the noise as the tail.
    const double noiseDecay = decayFactor(0.18), toneDecay = decayFactor(0.1);
    LowPass colour(5000);
    for (long i = 0; i < length; ++i) {
        phase += TWO_PI * 185 / RATE;
        const double v = colour.process(noiseSource.next()) * noiseLevel + std::sin(phase) * toneLevel;
        out.add(start + i, static_cast<float>(v), static_cast<float>(v));
        noiseLevel *= noiseDecay;
        toneLevel *= toneDecay;
    }
}

namespace {

// A band of noise between the two filters' corners, dying away over `seconds`.
void noiseBurst(Stereo &out, long start, double seconds, double level, double high, double low)
{
    const long length = static_cast<long>(seconds * RATE);
    const double decay = decayFactor(seconds);
    LowPass body(high), lowBand(low);
    for (long i = 0; i < length; ++i) {
        const double n = body.process(noiseSource.next());
        // Subtracting the low-passed copy takes out what lies below the lower corner.
        const double v = (n - lowBand.process(n)) * level;
        out.add(start + i, static_cast<float>(v), static_cast<float>(v));
        level *= decay;
    }
}

} // namespace

void hat(Stereo &out, long start, float velocity, bool open)
{
    noiseBurst(out, start, open ? 0.25 : 0.05, velocity, 7000, 3000);
}

void crash(Stereo &out, long start, float velocity)
{
    noiseBurst(out, start, 1.5, velocity * 0.5, 8000, 2500);
}

void bassNote(Stereo &out, long start, long length, int note, float velocity)
{
    const double f = frequency(note);
    const long release = RATE / 30;
    double phase = 0;
    for (long i = 0; i < length + release; ++i) {
        const double t = static_cast<double>(i) / RATE;
        // Phase counts cycles, not radians; whole multiples of it stay continuous where it wraps
        // from 1 to 0.
        phase = std::fmod(phase + f / RATE, 1.0);
        // A few sine harmonics with a plucked brightness: round, and cheap to encode.
        const double bright = std::exp(-t * 10);
        const double wave = std::sin(TWO_PI * phase) + (0.25 + 0.35 * bright) * std::sin(2 * TWO_PI * phase) +
                            0.2 * bright * std::sin(3 * TWO_PI * phase);
        // The 5 ms rise starts from zero, which avoids a click. The linear release adds 1470
        // frames after `length`.
        double envelope = std::min(1.0, i / (0.005 * RATE));
        if (i >= length)
            envelope *= 1.0 - static_cast<double>(i - length) / release;
        const float v = static_cast<float>(wave * envelope * velocity * 0.6);
        out.add(start + i, v, v);
    }
}

void padChord(Stereo &out, long start, long length, const int notes[3], float velocity, double release)
{
    const long releaseFrames = static_cast<long>(release * RATE);
    // The rise takes at most 40 percent of the held time: a chord of 22050 frames gets 0.2
    // seconds, not 0.25.
    const double attack = std::min(0.25, 0.4 * length / RATE);
    const double releaseDecay = decayFactor(release);
    // Two voices per note, started apart so that their peaks do not line up at the first frame.
    double phases[6] = {0, 0.3, 0.6, 0.1, 0.4, 0.7};
    double increments[6];
    for (int v = 0; v < 6; ++v)
        increments[v] = frequency(notes[v / 2]) * (v % 2 ? 1.0035 : 0.9965) / RATE;
    double tailLevel = 1.0;
    for (long i = 0; i < length + releaseFrames; ++i) {
        double l = 0, r = 0;
        for (int v = 0; v < 6; ++v) {
            phases[v] = std::fmod(phases[v] + increments[v], 1.0);
            const double x = TWO_PI * phases[v];
            // A few harmonics of a soft saw.
            const double saw =
                std::sin(x) + 0.4 * std::sin(2 * x) + 0.2 * std::sin(3 * x) + 0.1 * std::sin(4 * x);
            // Each note's two voices lean to opposite sides; mostly shared, which keeps the
            // encoded stream small.
            (v % 2 ? r : l) += 0.6 * saw;
            (v % 2 ? l : r) += 0.4 * saw;
        }
        double envelope = std::min(1.0, i / (attack * RATE));
        if (i >= length) {
            tailLevel *= releaseDecay;
            envelope *= tailLevel;
        }
        const double gain = envelope * velocity / 3;
        out.add(start + i, static_cast<float>(l * gain * 0.8), static_cast<float>(r * gain * 0.8));
    }
}

void squareNote(Stereo &out, long start, long length, int note, float velocity)
{
    const double f = frequency(note);
    const long release = RATE / 10;
    const double releaseDecay = decayFactor(0.1);
    double phase = 0, tailLevel = 1.0;
    LowPass filter(1800), filter2(1800);
    for (long i = 0; i < length + release; ++i) {
        const double t = static_cast<double>(i) / RATE;
        // A slow vibrato that sets in after the note's start.
        const double vibrato = 1.0 + 0.004 * std::min(1.0, t * 3) * std::sin(TWO_PI * 5.5 * t);
        phase = std::fmod(phase + f * vibrato / RATE, 1.0);
        // High for 40 percent of the cycle, which brings in even harmonics that an evenly divided
        // square lacks.
        const double square = phase < 0.4 ? 1.0 : -1.0;
        double envelope = std::min(1.0, i / (0.01 * RATE));
        if (i >= length) {
            tailLevel *= releaseDecay;
            envelope *= tailLevel;
        }
        const float v =
            static_cast<float>(filter2.process(filter.process(square)) * envelope * velocity * 1.3);
        out.add(start + i, v, v);
    }
}

void bell(Stereo &out, long start, int note, float velocity)
{
    const double f = frequency(note);
    const long length = RATE * 3 / 2;
    const double decay = decayFactor(1.5), indexDecay = decayFactor(0.4);
    double carrier = 0, modulator = 0, level = velocity, index = 2.5;
    for (long i = 0; i < length; ++i) {
        modulator += TWO_PI * f * 3.5 / RATE;
        carrier += TWO_PI * f / RATE;
        // Phase modulation by a sine at 3.5 times the pitch. The index fades by 60 dB in 0.4
        // seconds, so the bright strike settles into a plain sine.
        const double v = std::sin(carrier + index * std::sin(modulator)) * level;
        out.add(start + i, static_cast<float>(v), static_cast<float>(v));
        level *= decay;
        index *= indexDecay;
    }
}

} // namespace synth
