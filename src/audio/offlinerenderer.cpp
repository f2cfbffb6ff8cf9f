#include "audio/offlinerenderer.h"

#include "audio/player.h"
#include "audio/vectorstate.h"
#include "base/refcountbuffer.h"
#include "base/zelkassert.h"
#include "model/song.h"

#include <algorithm>

OfflineRenderer::OfflineRenderer(Player *player, unsigned workers)
    : _player(player), _tracks(player->song()->tracks()->size())
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    workers = std::min<unsigned>(workers, _tracks);
    _trackDone.assign(_tracks, 0);
    _results.resize(size_t(WINDOW) * _tracks);
    _names.resize(_tracks);
    _crossfades.assign(workers, std::vector<float>(size_t(Player::CROSSFADE_FRAMES) * 2));
    for (unsigned w = 0; w < workers; ++w)
        _threads.emplace_back([this, w] { work(w); });
}

OfflineRenderer::~OfflineRenderer()
{
    {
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
    std::lock_guard playerGuard(_player->_lock);
    const size_t samples = size_t(_player->_bufferSize) * 2;
    const Mix *m = _player->_song->activeMix();
    if (!m || _threads.empty()) {
        // Nothing to share out: the Player's own render.
        U32 n = 0;
        bool last = false;
        while (n < buffers && !last)
            last = _player->render(out + samples * n++, volume, nullptr, nullptr);
        *end = last;
        return n;
    }

    clearUpperVectorState();
    _player->prepare(m);
    const U32 size = _player->_bufferSize;
    const U32 position = _player->_position;
    const U32 length = _player->_length;
    // Up to the buffer that reaches the end; a render at or past the end still makes one.
    const std::uint64_t toEnd = position < length ? (std::uint64_t(length - position) + size - 1) / size : 1;
    const U32 count = U32(std::min<std::uint64_t>(buffers, toEnd));
    const ZelkMap<Track> *tracks = _player->_song->tracks();
    ZELK_ASSERT(tracks->size() == _tracks);

    std::unique_lock guard(_mutex);
    for (U32 i = 0; i < _tracks; ++i)
        _names[i] = tracks->at(i)->name();
    _activeMix = m;
    _start = position;
    _jobs = size_t(count) * _tracks;
    _nextJob = 0;
    _lastJob = _jobs - 1;
    _summed = 0;
    std::fill(_trackDone.begin(), _trackDone.end(), 0);
    _workReady.notify_all();

    bool last = false;
    for (U32 b = 0; b < count; ++b) {
        _jobDone.wait(guard, [&] { return bufferDone(b); });
        for (U32 i = 0; i < _tracks; ++i) {
            if (std::exception_ptr error = result(b, i).error) {
                stop(guard);
                std::rethrow_exception(error);
            }
        }
        // The buffer's results stay untouched by the workers until _summed passes it.
        guard.unlock();
        _player->clearMix();
        for (U32 i = 0; i < _tracks; ++i)
            _player->addToMix(result(b, i).buffer);
        last = _player->finishBuffer(out + samples * b, volume, nullptr, nullptr);
        guard.lock();
        for (U32 i = 0; i < _tracks; ++i) {
            result(b, i).buffer->unref();
            result(b, i) = Result{};
        }
        _summed = b + 1;
        _workReady.notify_all();
    }
    *end = last;
    return count;
}

bool OfflineRenderer::nextJobReady() const
{
    if (_nextJob >= _jobs || _nextJob > _lastJob)
        return false;
    const U32 b = U32(_nextJob / _tracks);
    const U32 track = U32(_nextJob % _tracks);
    return b < _summed + WINDOW && _trackDone[track] == b;
}

bool OfflineRenderer::bufferDone(U32 b) const
{
    for (U32 i = 0; i < _tracks; ++i) {
        if (size_t(b) * _tracks + i <= _lastJob && !result(b, i).done)
            return false;
    }
    return true;
}

void OfflineRenderer::stop(std::unique_lock<std::mutex> &guard)
{
    _jobs = _nextJob;
    _jobDone.wait(guard, [&] { return _running == 0; });
    for (Result &r : _results) {
        if (r.buffer)
            r.buffer->unref();
        r = Result{};
    }
}

void OfflineRenderer::work(unsigned worker)
{
    std::unique_lock guard(_mutex);
    for (;;) {
        _workReady.wait(guard, [&] { return _quit || nextJobReady(); });
        if (_quit)
            return;
        const size_t job = _nextJob++;
        const U32 b = U32(job / _tracks);
        const U32 track = U32(job % _tracks);
        const U32 t = _start + b * _player->_bufferSize;
        ++_running;
        guard.unlock();

        RefCountBuffer *buffer = nullptr;
        std::exception_ptr error;
        try {
            // Code that ran on this thread before may have left the vector registers dirty.
            clearUpperVectorState();
            buffer = _player->renderTrack(_activeMix, track, _names[track], t, _crossfades[worker].data());
        } catch (...) {
            error = std::current_exception();
        }

        guard.lock();
        --_running;
        Result &r = result(b, track);
        r.buffer = buffer;
        r.error = error;
        r.done = true;
        _trackDone[track] = b + 1;
        if (error)
            _lastJob = std::min(_lastJob, job);
        _jobDone.notify_all();
        _workReady.notify_all();
    }
}
