#include "audio/exportstretcher.h"

#include "base/zelkassert.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames the stretcher takes and gives at a time.
constexpr U32 CHUNK = 4096;

// The smallest multiple of step at or above value.
U32 roundUp(U32 value, U32 step)
{
    return (value + step - 1) / step * step;
}

} // namespace

ExportStretcher::ExportStretcher(const TempoPitch &tempoPitch, U32 inputFrames, int sampleRate, Sink sink,
                                 unsigned workers, double segmentSeconds)
    : _tempoPitch(tempoPitch), _inputFrames(inputFrames), _sampleRate(sampleRate), _sink(std::move(sink)),
      _outputFrames(U32(std::min<long long>(std::llround(inputFrames * tempoPitch.timeRatio()), UINT32_MAX)))
{
    ZELK_ASSERT(tempoPitch.isValid() && sampleRate > 0 && _sink);
    const U32 step = U32(tempoPitch.tempo);
    // Whole output frames at every segment's start: song frames in multiples of the tempo.
    // At least half a second: the oldest segment in flight must end before the newest starts.
    _segmentFrames = roundUp(std::max<U32>(U32(segmentSeconds * sampleRate), U32(sampleRate / 2)), step);
    // A quarter second settles the stretcher well past its window; the tail keeps its end
    // out of the part used.
    _leadIn = roundUp(U32(sampleRate / 4), step);
    _tail = U32(sampleRate / 4);
    _crossfade = 1024;
    _fadeOut.assign(size_t(_crossfade) * 2, 0);
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned w = 0; w < workers; ++w)
        _threads.emplace_back([this] { work(); });
}

ExportStretcher::~ExportStretcher()
{
    _stopping.store(true);
    {
        std::lock_guard guard(_mutex);
        _quit = true;
    }
    _workReady.notify_all();
    for (std::thread &t : _threads)
        t.join();
}

void ExportStretcher::openSegment()
{
    std::unique_lock guard(_mutex);
    // Bounded memory: the render waits for the stretch, handing on what is done meanwhile.
    while (_segments.size() >= _threads.size() + 2)
        handOnOldest(guard);
    auto s = std::make_unique<Segment>();
    U32 next = _nextPlace + std::min(_segmentFrames, _inputFrames - _nextPlace);
    // No short segment at the end: the last one takes the rest.
    if (_inputFrames - next < _segmentFrames / 2)
        next = _inputFrames;
    const auto out = [&](U32 frame) { return std::uint64_t(frame) * 100 / U32(_tempoPitch.tempo); };
    s->from = _nextPlace > _leadIn ? _nextPlace - _leadIn : 0;
    s->to = next == _inputFrames ? _inputFrames : std::min(_inputFrames, next + _tail);
    s->outFrom = _nextPlace == 0 ? 0 : out(_nextPlace) - _crossfade;
    s->outTo = next == _inputFrames ? _outputFrames : out(next);
    s->input.assign(size_t(s->to - s->from) * 2, 0);
    _nextPlace = next;
    _segments.push_back(std::move(s));
}

void ExportStretcher::push(const std::int16_t *samples, U32 frames)
{
    frames = std::min(frames, _inputFrames - _pushed);
    U32 done = 0;
    while (done < frames) {
        U32 until = frames;
        {
            std::lock_guard guard(_mutex);
            if (_error)
                std::rethrow_exception(_error);
            if (_nextPlace < _inputFrames) {
                const U32 from = _nextPlace > _leadIn ? _nextPlace - _leadIn : 0;
                // The next segment opens where its input starts: the frames before go in
                // first, so that the oldest segment, which opening may wait for, has them.
                until = std::min(frames, done + (from - std::min(from, _pushed)));
            }
        }
        if (until == done) {
            openSegment();
            continue;
        }
        distribute(samples + size_t(done) * 2, until - done);
        done = until;
    }
    std::unique_lock guard(_mutex);
    // What is done goes on to the file now rather than at the end.
    while (!_segments.empty() && _segments.front()->done)
        handOnOldest(guard);
}

void ExportStretcher::distribute(const std::int16_t *samples, U32 frames)
{
    std::lock_guard guard(_mutex);
    const U32 start = _pushed;
    const U32 end = start + frames;
    bool readied = false;
    // The segments being filled are not yet ready: no worker touches their input.
    for (std::unique_ptr<Segment> &s : _segments) {
        if (s->ready || s->from >= end || s->to <= start)
            continue;
        const U32 a = std::max(s->from, start);
        const U32 b = std::min(s->to, end);
        std::copy(samples + size_t(a - start) * 2, samples + size_t(b - start) * 2,
                  s->input.begin() + std::ptrdiff_t(a - s->from) * 2);
        if (b == s->to) {
            s->ready = true;
            readied = true;
        }
    }
    _pushed = end;
    if (readied)
        _workReady.notify_all();
}

void ExportStretcher::finish()
{
    // A stream cut short: silence for the rest.
    std::vector<std::int16_t> silence(size_t(CHUNK) * 2, 0);
    while (_pushed < _inputFrames)
        push(silence.data(), std::min(CHUNK, _inputFrames - _pushed));
    std::unique_lock guard(_mutex);
    while (!_segments.empty())
        handOnOldest(guard);
    guard.unlock();
    while (_handed < _outputFrames) {
        const U32 n = U32(std::min<std::uint64_t>(CHUNK, _outputFrames - _handed));
        std::fill(silence.begin(), silence.end(), std::int16_t(0));
        _sink(silence.data(), n);
        _handed += n;
    }
}

void ExportStretcher::handOnOldest(std::unique_lock<std::mutex> &guard)
{
    _segmentDone.wait(guard, [this] { return _segments.front()->done; });
    if (_error)
        std::rethrow_exception(_error);
    // Done: the workers no longer touch it, and only this thread takes segments off.
    Segment *s = _segments.front().get();
    guard.unlock();
    const U32 frames = U32(s->outTo - s->outFrom);
    int lag = 0;
    if (s->outFrom < _handed) {
        // The join: the previous segment's last frames (held back) fade into this one's
        // first. The two stretches of the same sound differ in phase; this one is taken
        // from where it best matches (at most SLIP frames off), as a splice of the same
        // sound would be, so that a tone goes on without a jump.
        const U32 n = U32(std::min<std::uint64_t>(_handed - s->outFrom, frames));
        lag = bestLag(s->output.data(), n);
        std::int16_t *out = s->output.data() + std::ptrdiff_t(SLIP + lag) * 2;
        for (U32 j = 0; j < n; ++j) {
            const float w = 0.5f - 0.5f * std::cos(float(M_PI) * (float(j) + 0.5f) / float(n));
            for (U32 c = 0; c < 2; ++c) {
                const float v = float(_fadeOut[2 * j + c]) * (1.0f - w) + float(out[2 * j + c]) * w;
                out[2 * j + c] = std::int16_t(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
            }
        }
        _handed -= n;
    }
    std::int16_t *out = s->output.data() + std::ptrdiff_t(SLIP + lag) * 2;
    // The last frames wait for the next segment's start, unless this is the end.
    const bool last = s->outTo >= _outputFrames;
    const U32 keep = last ? 0 : std::min(_crossfade, frames);
    if (frames > keep)
        _sink(out, frames - keep);
    std::copy(out + size_t(frames - keep) * 2, out + size_t(frames) * 2, _fadeOut.begin());
    _handed += frames;
    guard.lock();
    _segments.pop_front();
}

int ExportStretcher::bestLag(const std::int16_t *output, U32 frames) const
{
    // Mono sums: the correlation of the held-back frames with the segment's from each lag on,
    // over its energy there. Ties keep the lag nearest to none.
    std::vector<float> held(frames);
    for (U32 j = 0; j < frames; ++j)
        held[j] = float(_fadeOut[2 * j]) + float(_fadeOut[2 * j + 1]);
    std::vector<float> next(size_t(frames) + 2 * SLIP);
    for (size_t j = 0; j < next.size(); ++j)
        next[j] = float(output[2 * j]) + float(output[2 * j + 1]);
    int best = 0;
    double bestScore = -1e300;
    for (int lag = 0; lag <= SLIP; lag = lag > 0 ? -lag : -lag + 1) {
        const float *b = next.data() + SLIP + lag;
        double dot = 0.0;
        double energy = 1e-9;
        for (U32 j = 0; j < frames; ++j) {
            dot += double(held[j]) * b[j];
            energy += double(b[j]) * b[j];
        }
        const double score = dot / std::sqrt(energy);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
        if (lag == -SLIP)
            break;
    }
    return best;
}

void ExportStretcher::work()
{
    Stretcher stretcher(CHUNK, _sampleRate);
    std::unique_lock guard(_mutex);
    for (;;) {
        Segment *next = nullptr;
        _workReady.wait(guard, [&] {
            if (_quit)
                return true;
            for (std::unique_ptr<Segment> &s : _segments) {
                if (s->ready && !s->taken) {
                    next = s.get();
                    return true;
                }
            }
            return false;
        });
        if (_quit)
            return;
        next->taken = true;
        guard.unlock();
        std::exception_ptr error;
        try {
            stretch(stretcher, *next);
        } catch (...) {
            error = std::current_exception();
        }
        guard.lock();
        if (error && !_error)
            _error = error;
        next->done = true;
        _segmentDone.notify_all();
    }
}

void ExportStretcher::stretch(Stretcher &stretcher, Segment &segment)
{
    stretcher.reset(_tempoPitch, segment.from);
    const std::uint64_t origin = std::uint64_t(segment.from) * 100 / U32(_tempoPitch.tempo);
    // Output frames of this stretch to skip (the settling) and to keep: the segment's own
    // and SLIP more on either side, for the join to choose from. Before the stream's start
    // (the first segment) they stay silence.
    const std::int64_t skip = std::int64_t(segment.outFrom) - SLIP - std::int64_t(origin);
    const std::int64_t wanted = std::int64_t(segment.outTo - segment.outFrom) + 2 * SLIP;
    segment.output.assign(size_t(wanted) * 2, 0);
    std::vector<std::int16_t> taken(size_t(CHUNK) * 2);
    std::int64_t produced = 0;
    const auto collect = [&] {
        while (U32 n = stretcher.take(taken.data(), CHUNK)) {
            // The part of [produced, produced + n) that is wanted.
            const std::int64_t a = std::max(produced, skip);
            const std::int64_t b = std::min(produced + n, skip + wanted);
            if (a < b)
                std::copy(taken.begin() + std::ptrdiff_t(a - produced) * 2,
                          taken.begin() + std::ptrdiff_t(b - produced) * 2,
                          segment.output.begin() + std::ptrdiff_t(a - skip) * 2);
            produced += n;
        }
    };
    const U32 frames = segment.to - segment.from;
    for (U32 at = 0; at < frames; at += CHUNK) {
        const U32 n = std::min(CHUNK, frames - at);
        stretcher.push(segment.input.data() + size_t(at) * 2, n, segment.from + at, at + n >= frames);
        collect();
        if (produced >= skip + wanted || _stopping.load())
            break;
    }
    collect();
    // The input is no longer needed.
    std::vector<std::int16_t>().swap(segment.input);
}
