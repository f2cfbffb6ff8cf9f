#pragma once

#include "base/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

// A listening speed and key: tempo in percent of the song's (pitch kept), pitch in semitones
// (tempo kept). 100 % and 0 semitones is the song as it is.
struct TempoPitch
{
    static constexpr int MIN_TEMPO = 50;
    static constexpr int MAX_TEMPO = 150;
    static constexpr int MIN_PITCH = -12;
    static constexpr int MAX_PITCH = 12;

    int tempo = 100;
    int pitch = 0;

    bool isPlain() const { return tempo == 100 && pitch == 0; }
    bool isValid() const
    {
        return tempo >= MIN_TEMPO && tempo <= MAX_TEMPO && pitch >= MIN_PITCH && pitch <= MAX_PITCH;
    }
    // Both moved into their ranges.
    TempoPitch clamped() const;
    // Output frames per song frame.
    double timeRatio() const { return 100.0 / tempo; }
    double pitchScale() const;
    bool operator==(const TempoPitch &) const = default;
};

// Changes the tempo and pitch of a stream of interleaved 16-bit stereo frames (a Player's
// renders) with librubberband in real-time mode, one stream from reset() to the end or the
// next reset(). The start is padded and the stretcher's delay dropped, so that output frame k
// is the sound of input frame k / timeRatio. Each input buffer is pushed with the song frame
// it starts at, so that songPosition() can tell which song frame the output has reached, loops
// and jumps in the input included.
//
// Real-time mode serves the export too (driven as fast as it goes): one pass that streams
// the mix, where offline mode would study the whole mix first (rendered twice, or held in
// memory), and the export is then what playback sounds like.
//
// Threads: one thread at a time. reset() and the constructor allocate; the other calls
// allocate and free nothing once the first buffers went through (measured; the library says
// the same of real-time mode with buffers no larger than the constructor's bufferSize), so
// they may run on the audio callback thread.
class Stretcher
{
public:
    // bufferSize: frames of every pushed buffer (at most), and of every fill().
    Stretcher(U32 bufferSize, int sampleRate);
    ~Stretcher();
    Stretcher(const Stretcher &) = delete;
    Stretcher &operator=(const Stretcher &) = delete;

    // Starts a new stream at song frame songStart with tempoPitch (valid). Allocates.
    void reset(const TempoPitch &tempoPitch, U32 songStart);
    // Takes effect with the next pushed buffer. Valid values only. A pitch change here costs
    // the library allocations in the next buffers (its resampler's filter): the audio
    // callback changes the tempo only, and a new pitch comes with a reset().
    void setTempoPitch(const TempoPitch &tempoPitch);
    const TempoPitch &tempoPitch() const { return _tempoPitch; }

    // Hands on frames (at most bufferSize; frames × 2 samples) that start at song frame
    // songStart; last: no more input in this stream.
    void push(const std::int16_t *samples, U32 frames, U32 songStart, bool last);
    // Output frames ready to be taken.
    U32 ready();
    // Moves up to maxFrames ready frames into out (× 2 samples); returns how many. After the
    // last push, no more than the input's length at the time ratio: what the library adds
    // after that is its window running out.
    U32 take(std::int16_t *out, U32 maxFrames);
    // After the last push: every output frame has been taken.
    bool finished();
    bool inputEnded() const { return _inputEnded; }

    // Where the input comes from when fill() needs it.
    class Source
    {
    public:
        virtual ~Source() = default;
        // Writes bufferSize frames at song frame *songStart (set here); returns how many of
        // them belong to the stream (0: none came, the caller decides why). *last: the end
        // of the stream.
        virtual U32 pull(std::int16_t *samples, U32 *songStart, bool *last) = 0;
    };
    enum class Fill {
        Full,    // out holds bufferSize output frames
        Starved, // the source gave nothing: out untouched, nothing taken
        Ended,   // the stream ended inside this buffer: *frames of output, silence after them
    };
    // Fills out (bufferSize × 2 samples) with output, pulling as many buffers from source as
    // that needs. Returns the frames of output in *frames.
    Fill fill(std::int16_t *out, Source &source, U32 *frames);

    // The song frame that the output taken so far has reached: the input frame that sounds in
    // the last taken output frame's place, mapped through the song frames its buffer was
    // pushed with. songStart after a reset.
    U32 songPosition() const;

private:
    // The song frame where the input frames [input, input + frames) start.
    struct Mark
    {
        double input = 0.0;
        U32 frames = 0;
        U32 songStart = 0;
    };
    // Pushes silence (the start's pad) of frames frames.
    void pushSilence(U32 frames);
    void process(U32 frames, bool last);
    void applyTempoPitch();

    const U32 _bufferSize;
    const int _sampleRate;
    std::unique_ptr<RubberBand::RubberBandStretcher> _rubberBand;
    // The pitch _rubberBand was made for.
    int _builtPitch = 0;
    TempoPitch _tempoPitch;
    TempoPitch _applied;
    std::vector<float> _left;
    std::vector<float> _right;
    float *_channels[2];
    // Output frames still to be dropped (the stretcher's delay).
    U32 _toDrop = 0;
    bool _inputEnded = false;
    // Input frames of the stream pushed and those whose sound has been taken (fractional:
    // output frames over the time ratio at which they came out).
    double _pushed = 0.0;
    double _consumed = 0.0;
    U32 _songStart = 0;
    // The marks of the buffers pushed and not yet all heard; a ring, oldest at _firstMark.
    static constexpr U32 MARKS = 64;
    Mark _marks[MARKS];
    U32 _firstMark = 0;
    U32 _markCount = 0;
};
