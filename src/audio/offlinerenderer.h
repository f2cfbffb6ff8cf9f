#pragma once

#include "base/types.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Mix;
class Player;
class RefCountBuffer;

// Renders a Player's mix faster than real time for work that need not keep pace with a sound
// device (exporting above all). The tracks of a buffer are independent until they are summed,
// so a small pool of workers renders them at once, and the next buffers' tracks while the
// earlier ones are summed and handed on; the sums are made in track order, as the Player's own
// render makes them, so the samples are the same whatever the number of workers.
//
// A worker's job is one track over a run of buffers (JOB_FRAMES frames), not one buffer: a
// hand-over costs the workers and the coordinating thread a few wake-ups through the kernel,
// and per buffer those were most of what the pool added to the decoding (measured: 39,000
// futex calls for an 8 × 3 minute export with one buffer per job).
//
// Threads: made, used and destroyed by one thread (not the audio callback's); the workers run
// only inside render() and renderBlocks(), which hold the Player's lock throughout.
class OfflineRenderer
{
public:
    // Frames of one track that a worker renders in one go.
    static constexpr U32 JOB_FRAMES = 32768;

    // Takes the samples of a block (buffers × the Player's buffer size × 2; it may change
    // them), the number of buffers in it and whether the last one reaches the end of the mix;
    // false stops the render.
    using Sink = std::function<bool(std::int16_t *samples, U32 buffers, bool end)>;
    // As Sink, for renderOutputs: the samples of each output (outputs[i] holds buffers × the
    // Player's buffer size × 2). Sample is std::int16_t or std::int32_t (24 bits, up to
    // ±8,388,607).
    template <typename Sample>
    using OutputSink = std::function<bool(Sample *const *outputs, U32 buffers, bool end)>;

    // One worker per core when workers is 0; never more than the song has tracks. The Player
    // must have been initialised and must outlive this object.
    explicit OfflineRenderer(Player *player, unsigned workers = 0);
    ~OfflineRenderer();
    OfflineRenderer(const OfflineRenderer &) = delete;
    OfflineRenderer &operator=(const OfflineRenderer &) = delete;

    unsigned workers() const { return unsigned(_threads.size()); }

    // Renders up to buffers buffers from the Player's position into out (buffers × the
    // Player's buffer size × 2 samples) at the master volume, exactly as that many calls of
    // Player::render would, and stops after the buffer that reaches the end of the mix.
    // Returns the number of buffers rendered and tells through end whether the last one
    // reached the end. Throws the first failure in the order of the Player's own render.
    U32 render(std::int16_t *out, U32 buffers, float volume, bool *end);

    // As render, from the Player's position to the end of the mix, handing the samples to sink
    // in blocks of blockBuffers buffers (the last may hold fewer) while the workers go on with
    // the next ones. Returns the number of buffers rendered and handed on; what sink throws
    // is passed on.
    U32 renderBlocks(U32 blockBuffers, float volume, const Sink &sink);

    // As renderBlocks, in samples of 16 or 24 bits, with either one output, the mix, or (with
    // tracks) one output per track of the song in track order: each track's samples with its
    // parts and volume line applied, converted as the mix is but before the limiter (a sample
    // beyond full scale is clipped). Each track is rendered once, whatever the outputs.
    template <typename Sample>
    U32 renderOutputs(U32 blockBuffers, float volume, bool tracks, const OutputSink<Sample> &sink);

private:
    // One track's run of buffers rendered, up to the first that failed.
    struct Result
    {
        std::vector<RefCountBuffer *> buffers;
        U32 rendered = 0;
        std::exception_ptr error;
        bool done = false;
    };

    // Renders up to maxBuffers buffers into out, which holds blockBuffers buffers, and hands
    // each full block and the last to sink.
    // With tracks, outs holds one block per track and out the mix's, which is not handed on.
    template <typename Sample>
    U32 run(U32 maxBuffers, Sample *out, Sample *const *outs, U32 blockBuffers, float volume,
            const OutputSink<Sample> &sink, bool *end);
    void work(unsigned worker);
    // Under _mutex: whether the next job may start.
    bool nextJobReady() const;
    // Under _mutex: whether every job of run r that is to run has run.
    bool runDone(U32 r) const;
    Result &result(U32 r, U32 track) { return _results[size_t(r % WINDOW) * _tracks + track]; }
    const Result &result(U32 r, U32 track) const { return _results[size_t(r % WINDOW) * _tracks + track]; }
    // Gives back the buffers of one result and clears it.
    static void release(Result &r);
    // Lets no further job start, waits for the running ones and gives back every buffer.
    void stop(std::unique_lock<std::mutex> &guard);

    // Runs of buffers in flight: those being rendered ahead of the one being summed.
    static constexpr U32 WINDOW = 3;

    Player *const _player;
    const U32 _tracks;
    // Buffers per run (per job).
    const U32 _runBuffers;
    std::vector<std::thread> _threads;
    std::vector<std::vector<float>> _crossfades;

    std::mutex _mutex;
    std::condition_variable _workReady;
    std::condition_variable _jobDone;
    // The current render: the mix and its tracks' names, the timeline frame of its first
    // buffer, its number of buffers. Its jobs are (run, track) pairs numbered run × tracks +
    // track and taken in that order; none past _lastJob starts (lowered by a failure to the
    // failing run's last job, so that every track of that run is known).
    const Mix *_activeMix = nullptr;
    std::vector<QString> _names;
    U32 _start = 0;
    U32 _count = 0;
    size_t _jobs = 0;
    size_t _nextJob = 0;
    size_t _lastJob = 0;
    U32 _running = 0;
    // Runs summed so far, and runs finished per track (a track's runs are rendered one after
    // another: each goes on from where the previous one stopped).
    U32 _summed = 0;
    std::vector<U32> _trackDone;
    std::vector<Result> _results;
    bool _quit = false;
};
