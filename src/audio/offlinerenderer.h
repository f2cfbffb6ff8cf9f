#pragma once

#include "base/types.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class Mix;
class Player;
class RefCountBuffer;

// Renders a Player's mix faster than real time for work that need not keep pace with a sound
// device (exporting above all). The tracks of a buffer are independent until they are summed,
// so a small pool of workers renders them at once, and the next buffers' tracks while the
// earlier ones are summed; the sums are made in track order, as the Player's own render makes
// them, so the samples are the same whatever the number of workers.
//
// Threads: made, used and destroyed by one thread (not the audio callback's); the workers run
// only inside render(), which holds the Player's lock throughout.
class OfflineRenderer
{
public:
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

private:
    // A track's buffer rendered, or the reason it could not be.
    struct Result
    {
        RefCountBuffer *buffer = nullptr;
        std::exception_ptr error;
        bool done = false;
    };

    void work(unsigned worker);
    // Under _mutex: whether the next job may start.
    bool nextJobReady() const;
    // Under _mutex: whether every job of buffer b that is to run has run.
    bool bufferDone(U32 b) const;
    Result &result(U32 b, U32 track) { return _results[size_t(b % WINDOW) * _tracks + track]; }
    const Result &result(U32 b, U32 track) const { return _results[size_t(b % WINDOW) * _tracks + track]; }
    // Lets no further job start, waits for the running ones and gives back every buffer.
    void stop(std::unique_lock<std::mutex> &guard);

    // Buffers in flight: those being rendered ahead of the one being summed.
    static constexpr U32 WINDOW = 3;

    Player *const _player;
    const U32 _tracks;
    std::vector<std::thread> _threads;
    std::vector<std::vector<float>> _crossfades;

    std::mutex _mutex;
    std::condition_variable _workReady;
    std::condition_variable _jobDone;
    // The current run: the mix and its tracks' names, the timeline frame of its first buffer.
    // Its jobs are (buffer, track) pairs numbered buffer × tracks + track and taken in that
    // order; none past _lastJob starts (lowered by a failure).
    const Mix *_activeMix = nullptr;
    std::vector<QString> _names;
    U32 _start = 0;
    size_t _jobs = 0;
    size_t _nextJob = 0;
    size_t _lastJob = 0;
    U32 _running = 0;
    // Buffers summed so far, and buffers finished per track (a track's buffers are rendered
    // one after another: each goes on from where the previous one stopped).
    U32 _summed = 0;
    std::vector<U32> _trackDone;
    std::vector<Result> _results;
    bool _quit = false;
};
