#pragma once

#include "audio/stretcher.h"
#include "base/types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Changes the tempo and pitch of a whole export on several threads: the stream is cut into
// segments, each stretched on its own by the next free thread while the render goes on, and
// the results are joined in order. Each segment starts a little before its place (the
// stretcher settles there, and that output is dropped) and ends a little after it (so its own
// end is not the stretcher's running out); neighbours cross-fade over a few milliseconds. The
// segments start at multiples of the tempo in frames, so that every one lands on a whole
// output frame: the output is exactly round(frames × 100 / tempo) frames long, with the tempo
// and pitch throughout. It is not the same, sample for sample, as one stretcher over the
// whole (as playback has): the joins differ in phase.
//
// Threads: push() and finish() on one thread (the exporting one), which also receives the
// output; the workers only stretch segments handed to them.
class ExportStretcher
{
public:
    // Receives the output in order: frames × 2 samples (it may change them).
    using Sink = std::function<void(std::int16_t *samples, U32 frames)>;

    // inputFrames: the whole stream's length; workers: 0 for one per core. segmentSeconds
    // is the length of a segment (tests use short ones).
    ExportStretcher(const TempoPitch &tempoPitch, U32 inputFrames, int sampleRate, Sink sink,
                    unsigned workers = 0, double segmentSeconds = 10.0);
    // Stops the workers; output not yet handed on is dropped.
    ~ExportStretcher();
    ExportStretcher(const ExportStretcher &) = delete;
    ExportStretcher &operator=(const ExportStretcher &) = delete;

    // The next frames of the stream (frames × 2 samples); waits while too many segments are
    // in flight, handing on those done meanwhile. Throws what a worker threw.
    void push(const std::int16_t *samples, U32 frames);
    // After the whole stream was pushed (shorter: silence for the rest): waits for the rest and
    // hands it on, exactly outputFrames() frames in all.
    void finish();
    U32 outputFrames() const { return _outputFrames; }

private:
    struct Segment
    {
        // Song frames of its input [from, to) and the output frames it gives [outFrom, outTo)
        // (outFrom less the cross-fade when a segment comes before it); output holds those
        // and SLIP frames more on either side.
        U32 from = 0;
        U32 to = 0;
        std::uint64_t outFrom = 0;
        std::uint64_t outTo = 0;
        std::vector<std::int16_t> input;
        std::vector<std::int16_t> output;
        bool ready = false;
        bool taken = false;
        bool done = false;
    };

    void work();
    void stretch(Stretcher &stretcher, Segment &segment);
    // Hands on the oldest segment's output (cross-faded into the next one's start); under no
    // lock, the segment done.
    void handOn();
    // Waits for the oldest segment and hands it on.
    void handOnOldest(std::unique_lock<std::mutex> &guard);
    void openSegment();
    // The shift (-SLIP to SLIP) at which a segment's output (from SLIP before its first frame)
    // best continues the frames held back for the join.
    int bestLag(const std::int16_t *output, U32 frames) const;
    // Copies the next frames of the stream into the segments that take them.
    void distribute(const std::int16_t *samples, U32 frames);

    const TempoPitch _tempoPitch;
    const U32 _inputFrames;
    const int _sampleRate;
    const Sink _sink;
    U32 _segmentFrames;
    // Input frames before a segment's place that settle its stretcher, and after its end.
    U32 _leadIn;
    U32 _tail;
    // Output frames over which two segments cross-fade.
    U32 _crossfade;
    // Output frames a segment may be shifted by at a join (10 ms: half the period of 50 Hz).
    static constexpr int SLIP = 441;
    const U32 _outputFrames;
    U32 _pushed = 0;
    // Output frames handed on or held in _fadeOut, the last segment's end that the next one
    // cross-fades from.
    std::uint64_t _handed = 0;
    std::vector<std::int16_t> _fadeOut;

    std::mutex _mutex;
    std::condition_variable _workReady;
    std::condition_variable _segmentDone;
    // Segments not yet handed on, oldest first.
    std::deque<std::unique_ptr<Segment>> _segments;
    U32 _nextPlace = 0;
    std::exception_ptr _error;
    bool _quit = false;
    // Set before _quit: a stretch under way stops early.
    std::atomic<bool> _stopping{false};
    std::vector<std::thread> _threads;
};
