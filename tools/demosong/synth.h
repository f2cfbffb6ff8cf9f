#pragma once

#include <cstdint>
#include <vector>

// The demo song's instruments: a handful of plain oscillators, noise and envelopes, written
// into stereo buffers. Every function adds to what the buffer holds; nothing outside the
// buffer is written. Times are frames at 44,100 Hz.
namespace synth {

constexpr int RATE = 44100;
// 120 beats a minute.
constexpr long BEAT = RATE / 2;

class Stereo
{
public:
    explicit Stereo(long frames);

    long frames() const { return static_cast<long>(_left.size()); }
    void add(long frame, float left, float right);
    // Places the (centred) buffer in the stereo field, -1 left to 1 right, keeping its power.
    void pan(float position);
    // An echo: each repeat comes `delay` frames later, `feedback` times as loud.
    void echo(long delay, float feedback);
    std::vector<float> interleaved() const;

private:
    std::vector<float> _left;
    std::vector<float> _right;
};

void kick(Stereo &out, long start, float velocity);
void snare(Stereo &out, long start, float velocity);
void hat(Stereo &out, long start, float velocity, bool open);
void crash(Stereo &out, long start, float velocity);
void bassNote(Stereo &out, long start, long length, int note, float velocity);
// Three notes of soft detuned saws; release in seconds after the held length.
void padChord(Stereo &out, long start, long length, const int notes[3], float velocity, double release);
void squareNote(Stereo &out, long start, long length, int note, float velocity);
void bell(Stereo &out, long start, int note, float velocity);

} // namespace synth
