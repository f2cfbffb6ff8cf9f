/*
 * Splits a mix into jobs of one track over a run of buffers, lets worker threads render them
 * ahead, and sums the finished runs in order on the calling thread. The public calls differ in how
 * they set up the output blocks; all go through run(), which publishes the jobs, waits for each
 * run, sums it, hands on full blocks and frees the run's slots for a later one. The workers loop
 * in work(), taking jobs by number. Both sides share the job counters and result slots under
 * _mutex, but render and sum outside it.
 */
#include "audio/offlinerenderer.h"

#include "audio/player.h"
#include "audio/vectorstate.h"
#include "base/refcountbuffer.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "model/song.h"

#include <algorithm>

// The threads start last, since work() reads the tables sized here. With 1,024-frame buffers a run
// is 32768 / 1024 = 32 buffers; a buffer longer than JOB_FRAMES still gives a run of one. A song
// without tracks gets no workers, and run() then falls back on the Player's own render.
OfflineRenderer::OfflineRenderer(Player *player, unsigned workers)
    : _player(player), _tracks(player->song()->tracks()->size()),
      _runBuffers(std::max<U32>(1, JOB_FRAMES / std::max<U32>(1, player->bufferSize())))
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    workers = std::min<unsigned>(workers, _tracks);
    _trackDone.assign(_tracks, 0);
    _results.resize(size_t(WINDOW) * _tracks);
    for (Result &r : _results)
        r.buffers.assign(_runBuffers, nullptr);
    _names.resize(_tracks);
    _crossfades.assign(workers, std::vector<float>(size_t(Player::CROSSFADE_FRAMES) * 2));
    for (unsigned w = 0; w < workers; ++w)
        _threads.emplace_back([this, w] { work(w); });
}

OfflineRenderer::~OfflineRenderer()
{
    {
        // Set under the mutex, so that a worker that has tested its wait condition but is not yet
        // asleep cannot miss the wake-up and leave join() waiting.
        std::lock_guard guard(_mutex);
        _quit = true;
    }
    _workReady.notify_all();
    for (std::thread &t : _threads)
        t.join();
}

U32 OfflineRenderer::render(std::int16_t *out, U32 buffers, float volume, bool *end)
{
    ZELK_ASSERT(out);
    ZELK_ASSERT(end);
    ZELK_ASSERT(buffers > 0);
    return run<std::int16_t>(buffers, out, nullptr, buffers, volume, nullptr, end);
}

U32 OfflineRenderer::renderBlocks(U32 blockBuffers, float volume, const Sink &sink)
{
    ZELK_ASSERT(sink);
    return renderOutputs<std::int16_t>(
        blockBuffers, volume, false,
        [&](std::int16_t *const *outputs, U32 buffers, bool end) { return sink(outputs[0], buffers, end); });
}

template <typename Sample>
U32 OfflineRenderer::renderOutputs(U32 blockBuffers, float volume, bool tracks,
                                   const OutputSink<Sample> &sink)
{
    ZELK_ASSERT(blockBuffers > 0);
    ZELK_ASSERT(sink);
    const size_t blockSamples = size_t(blockBuffers) * _player->bufferSize() * 2;
    std::vector<Sample> block(blockSamples);
    std::vector<std::vector<Sample>> trackBlocks(tracks ? _tracks : 0, std::vector<Sample>(blockSamples));
    std::vector<Sample *> outs;
    for (std::vector<Sample> &b : trackBlocks)
        outs.push_back(b.data());
    bool end = false;
    return run<Sample>(UINT32_MAX, block.data(), tracks ? outs.data() : nullptr, blockBuffers, volume, sink,
                       &end);
}

template U32 OfflineRenderer::renderOutputs(U32, float, bool, const OutputSink<std::int16_t> &);
template U32 OfflineRenderer::renderOutputs(U32, float, bool, const OutputSink<std::int32_t> &);

template <typename Sample>
U32 OfflineRenderer::run(U32 maxBuffers, Sample *out, Sample *const *outs, U32 blockBuffers, float volume,
                         const OutputSink<Sample> &sink, bool *end)
{
    std::lock_guard playerGuard(_player->_lock);
    const size_t samples = size_t(_player->_bufferSize) * 2;
    // Hands the block on when it is full or the render ends; false to stop.
    U32 filled = 0;
    // filled is also the write position in the block, so a buffer must be stored before this is
    // called.
    auto handOn = [&](bool last, bool more) {
        ++filled;
        if (filled < blockBuffers && more)
            return true;
        const U32 n = filled;
        filled = 0;
        if (!sink)
            return true;
        const bool going = outs ? sink(outs, n, last) : sink(&out, n, last);
        // The sink may run code (the toolkit's event handling above all) that leaves the
        // vector registers dirty, which would halve the speed of the summing that follows.
        clearUpperVectorState();
        return going;
    };

    const Mix *m = _player->mixToRender();
    if (m) {
        clearUpperVectorState();
        _player->prepare(m);
    }
    // A loop moves the position back within a buffer: the workers' run of buffers from one
    // start frame does not know it, so a looping Player renders on its own.
    if (!m || _threads.empty() || _player->_loopLength > 0) {
        // Nothing to share out: the Player's own render.
        U32 n = 0;
        bool last = false;
        bool going = true;
        // Silence throughout: no mix, or no tracks.
        std::vector<std::int16_t> buffer(samples);
        while (n < maxBuffers && !last && going) {
            last = _player->render(buffer.data(), volume, nullptr, nullptr);
            // Going from 16 to 24 bits multiplies by 256: 32767 becomes 8388352.
            std::transform(buffer.begin(), buffer.end(), out + samples * filled,
                           [](std::int16_t v) { return Sample(v * (sizeof(Sample) == 2 ? 1 : 256)); });
            for (U32 i = 0; outs && i < _tracks; ++i)
                std::fill(outs[i] + samples * filled, outs[i] + samples * (filled + 1), Sample(0));
            ++n;
            going = handOn(last, !last && n < maxBuffers);
        }
        *end = last;
        return n;
    }

    const U32 size = _player->_bufferSize;
    const U32 position = _player->position();
    const U32 length = _player->_length;
    // Up to the buffer that reaches the end; a render at or past the end still makes one.
    const std::uint64_t toEnd = position < length ? (std::uint64_t(length - position) + size - 1) / size : 1;
    const U32 count = U32(std::min<std::uint64_t>(maxBuffers, toEnd));
    // Rounded up, so the last run may be short: 98 buffers in runs of 32 make (98 + 31) / 32 = 4
    // runs, the last with 2 buffers.
    const U32 runs = (count + _runBuffers - 1) / _runBuffers;
    const ZelkMap<Track> *tracks = _player->_song->tracks();
    ZELK_ASSERT(tracks->size() == _tracks);

    // The mix, names, start and count are set before a worker can take a job and stay unchanged
    // while one runs, which lets work() read them after unlocking.
    std::unique_lock guard(_mutex);
    for (U32 i = 0; i < _tracks; ++i)
        _names[i] = tracks->at(i)->name();
    _activeMix = m;
    _start = position;
    _count = count;
    _jobs = size_t(runs) * _tracks;
    _nextJob = 0;
    _lastJob = _jobs - 1;
    _summed = 0;
    std::fill(_trackDone.begin(), _trackDone.end(), 0);
    _workReady.notify_all();

    U32 n = 0;
    bool last = false;
    for (U32 r = 0; r < runs; ++r) {
        _jobDone.wait(guard, [&] { return runDone(r); });
        // The Player's own render would meet the earliest buffer's failure first, and in it
        // the first track's.
        const U32 inRun = std::min(_runBuffers, count - r * _runBuffers);
        U32 good = inRun;
        std::exception_ptr error;
        for (U32 i = 0; i < _tracks; ++i) {
            const Result &x = result(r, i);
            // Strictly less keeps the lowest track on a tie. If track 0 fails after 7 buffers and
            // track 2 after 5, good is 5 and track 2's error is thrown, once those 5 buffers are
            // summed.
            if (x.error && x.rendered < good) {
                good = x.rendered;
                error = x.error;
            }
        }
        // The run's results stay untouched by the workers until _summed passes it.
        guard.unlock();
        bool going = true;
        try {
            for (U32 k = 0; k < good && going; ++k) {
                _player->clearMix();
                for (U32 i = 0; i < _tracks; ++i)
                    _player->addToMix(result(r, i).buffers[k]);
                for (U32 i = 0; outs && i < _tracks; ++i)
                    _player->convertTrack(result(r, i).buffers[k], volume, outs[i] + samples * filled);
                // The tracks' outputs need the mix only for the position.
                if constexpr (sizeof(Sample) == 2)
                    last =
                        _player->finishBuffer(out + (outs ? 0 : samples * filled), volume, nullptr, nullptr);
                else
                    last = _player->finishBuffer(out + (outs ? 0 : samples * filled), volume);
                ++n;
                going = handOn(last, n < count);
            }
        } catch (...) {
            // When the sink throws, workers may still be busy with later runs; they must finish
            // and the buffers go back before the exception leaves.
            guard.lock();
            stop(guard);
            throw;
        }
        guard.lock();
        if (error) {
            stop(guard);
            std::rethrow_exception(error);
        }
        if (!going) {
            stop(guard);
            break;
        }
        // The slots are emptied before _summed moves, because run r + 3 uses the same ones: with
        // _summed at 1, run 3 may start in those of run 0.
        for (U32 i = 0; i < _tracks; ++i)
            release(result(r, i));
        _summed = r + 1;
        _workReady.notify_all();
    }
    *end = last;
    return n;
}

// Looks only at the job next in number, which keeps the order strict. With 4 tracks, job 9 is
// track 1 of run 2: it needs _summed + 3 above 2 and exactly two finished runs of track 1.
bool OfflineRenderer::nextJobReady() const
{
    if (_nextJob >= _jobs || _nextJob > _lastJob)
        return false;
    const U32 r = U32(_nextJob / _tracks);
    const U32 track = U32(_nextJob % _tracks);
    return r < _summed + WINDOW && _trackDone[track] == r;
}

// Jobs past _lastJob count as finished: those not yet started never will, and waiting for them
// would hang.
bool OfflineRenderer::runDone(U32 r) const
{
    for (U32 i = 0; i < _tracks; ++i) {
        if (size_t(r) * _tracks + i <= _lastJob && !result(r, i).done)
            return false;
    }
    return true;
}

// The result owns a reference to each of its first rendered buffers. A failed buffer is not among
// them, since work() gives that back itself.
void OfflineRenderer::release(Result &r)
{
    for (U32 k = 0; k < r.rendered; ++k) {
        r.buffers[k]->unref();
        r.buffers[k] = nullptr;
    }
    r.rendered = 0;
    r.error = nullptr;
    r.done = false;
}

void OfflineRenderer::stop(std::unique_lock<std::mutex> &guard)
{
    _jobs = _nextJob;
    // The wait lets go of the mutex, without which the running workers could not report; their
    // results may be cleared only once none is left.
    _jobDone.wait(guard, [&] { return _running == 0; });
    for (Result &r : _results)
        release(r);
}

void OfflineRenderer::work(unsigned worker)
{
    std::unique_lock guard(_mutex);
    for (;;) {
        _workReady.wait(guard, [&] { return _quit || nextJobReady(); });
        if (_quit)
            return;
        // Claimed, and counted in _running, before the mutex is let go, so that no other worker
        // takes the job and stop() waits for it.
        const size_t job = _nextJob++;
        const U32 r = U32(job / _tracks);
        const U32 track = U32(job % _tracks);
        const U32 first = r * _runBuffers;
        const U32 n = std::min(_runBuffers, _count - first);
        const U32 size = _player->_bufferSize;
        Result &x = result(r, track);
        ++_running;
        guard.unlock();

        // Only this worker touches x until it is marked done.
        try {
            // Code that ran on this thread before may have left the vector registers dirty.
            clearUpperVectorState();
            // rendered counts stored buffers only, so after an exception it still tells run() how
            // far the track got.
            for (; x.rendered < n; ++x.rendered) {
                const U32 t = _start + (first + x.rendered) * size;
                bool failed = false;
                RefCountBuffer *b = _player->renderTrack(_activeMix, track, _names[track], t,
                                                         _crossfades[worker].data(), &failed);
                if (failed) {
                    b->unref();
                    throw ZelkError(_player->trackFailure(_names[track]));
                }
                x.buffers[x.rendered] = b;
            }
        } catch (...) {
            // An exception leaving the thread would end the process; run() rethrows this one on
            // the calling thread.
            x.error = std::current_exception();
        }

        guard.lock();
        --_running;
        x.done = true;
        // Opens the track's next run, unless the window is full or a failure has lowered _lastJob:
        // with 4 tracks, an error in run 2 brings it to at most 3 × 4 - 1 = 11.
        _trackDone[track] = r + 1;
        // Every track of the failing run still runs, so that the earliest failure is known.
        if (x.error)
            _lastJob = std::min(_lastJob, size_t(r + 1) * _tracks - 1);
        _jobDone.notify_all();
        _workReady.notify_all();
    }
}
