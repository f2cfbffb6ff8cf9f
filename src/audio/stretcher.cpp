#include "audio/stretcher.h"

#include "base/zelkassert.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace {

using RubberBand::RubberBandStretcher;

// Real-time mode on this thread alone: the audio callback must not wait for threads of the
// library's own. OPTIONS_ENGINE is chosen in the constructor (see there).
constexpr RubberBandStretcher::Options OPTIONS = RubberBandStretcher::OptionProcessRealTime |
                                                 RubberBandStretcher::OptionThreadingNever |
                                                 RubberBandStretcher::OptionChannelsTogether;

constexpr float SCALE = 32768.0f;

std::int16_t toSample(float value)
{
    return std::int16_t(std::lrint(std::clamp(value * SCALE, -32768.0f, 32767.0f)));
}

} // namespace

TempoPitch TempoPitch::clamped() const
{
    return {std::clamp(tempo, MIN_TEMPO, MAX_TEMPO), std::clamp(pitch, MIN_PITCH, MAX_PITCH)};
}

double TempoPitch::pitchScale() const
{
    return std::pow(2.0, pitch / 12.0);
}

Stretcher::Stretcher(U32 bufferSize, int sampleRate)
    : _bufferSize(bufferSize), _sampleRate(sampleRate), _left(bufferSize),
      _right(bufferSize), _channels{_left.data(), _right.data()}
{
    ZELK_ASSERT(bufferSize > 0 && sampleRate > 0);
    reset(TempoPitch(), 0);
}

Stretcher::~Stretcher() = default;

void Stretcher::reset(const TempoPitch &tempoPitch, U32 songStart)
{
    ZELK_ASSERT(tempoPitch.isValid());
    // The library's resampler glides to a new pitch and rebuilds its filter on the way, in
    // process() (measured: allocations and frees in the buffers after a change, even after its
    // own reset). Made anew at the pitch, it starts there.
    if (!_rubberBand || tempoPitch.pitch != _builtPitch) {
        // The faster engine: the finer one took 16 to 23 % of a core for the stereo mix
        // during playback, this one 6 to 8 % (bench/README.md).
        _rubberBand = std::make_unique<RubberBandStretcher>(size_t(_sampleRate), 2,
                                                            OPTIONS | RubberBandStretcher::OptionEngineFaster,
                                                            tempoPitch.timeRatio(), tempoPitch.pitchScale());
        _rubberBand->setMaxProcessSize(_bufferSize);
        _builtPitch = tempoPitch.pitch;
        // Its buffers grow to the largest block they have seen, in process(): a few whole
        // buffers of silence here, at the slowest tempo (the largest blocks), before a real
        // stream (measured: the callback then allocates and frees nothing).
        _rubberBand->setTimeRatio(TempoPitch{TempoPitch::MIN_TEMPO, 0}.timeRatio());
        std::fill(_left.begin(), _left.end(), 0.0f);
        std::fill(_right.begin(), _right.end(), 0.0f);
        for (int i = 0; i < 4; ++i) {
            _rubberBand->process(_channels, _bufferSize, false);
            while (_rubberBand->available() > 0)
                _rubberBand->retrieve(_channels,
                                      std::min(size_t(_rubberBand->available()), size_t(_bufferSize)));
        }
    }
    _rubberBand->reset();
    _rubberBand->setTimeRatio(tempoPitch.timeRatio());
    _tempoPitch = tempoPitch;
    _applied = tempoPitch;
    _inputEnded = false;
    _pushed = 0.0;
    _consumed = 0.0;
    _songStart = songStart;
    _firstMark = 0;
    _markCount = 0;
    _toDrop = U32(_rubberBand->getStartDelay());
    pushSilence(U32(_rubberBand->getPreferredStartPad()));
}

void Stretcher::setTempoPitch(const TempoPitch &tempoPitch)
{
    ZELK_ASSERT(tempoPitch.isValid());
    _tempoPitch = tempoPitch;
}

void Stretcher::applyTempoPitch()
{
    if (_applied.tempo != _tempoPitch.tempo)
        _rubberBand->setTimeRatio(_tempoPitch.timeRatio());
    if (_applied.pitch != _tempoPitch.pitch)
        _rubberBand->setPitchScale(_tempoPitch.pitchScale());
    _applied = _tempoPitch;
}

void Stretcher::pushSilence(U32 frames)
{
    std::fill(_left.begin(), _left.end(), 0.0f);
    std::fill(_right.begin(), _right.end(), 0.0f);
    while (frames > 0) {
        const U32 n = std::min(frames, _bufferSize);
        _rubberBand->process(_channels, n, false);
        frames -= n;
    }
}

void Stretcher::process(U32 frames, bool last)
{
    applyTempoPitch();
    _rubberBand->process(_channels, frames, last);
}

void Stretcher::push(const std::int16_t *samples, U32 frames, U32 songStart, bool last)
{
    ZELK_ASSERT(frames <= _bufferSize && !_inputEnded);
    for (U32 i = 0; i < frames; ++i) {
        _left[i] = float(samples[2 * i]) / SCALE;
        _right[i] = float(samples[2 * i + 1]) / SCALE;
    }
    if (frames > 0) {
        if (_markCount == MARKS) {
            _firstMark = (_firstMark + 1) % MARKS;
            --_markCount;
        }
        _marks[(_firstMark + _markCount) % MARKS] = {_pushed, frames, songStart};
        ++_markCount;
        _pushed += frames;
    }
    _inputEnded = last;
    process(frames, last);
}

U32 Stretcher::ready()
{
    // What the library keeps after the last input comes out with empty final calls.
    int finalCalls = 0;
    for (;;) {
        const int available = _rubberBand->available();
        if (available == 0 && _inputEnded && finalCalls < 4) {
            ++finalCalls;
            process(0, true);
            continue;
        }
        if (available <= 0)
            return 0;
        if (_toDrop == 0)
            return U32(available);
        // The delay at the start is dropped here, so that what is ready is what take() gives.
        const U32 n = std::min({U32(available), _toDrop, _bufferSize});
        _rubberBand->retrieve(_channels, n);
        _toDrop -= n;
    }
}

U32 Stretcher::take(std::int16_t *out, U32 maxFrames)
{
    if (_inputEnded) {
        const double left = std::max(0.0, (_pushed - _consumed) * _applied.timeRatio());
        maxFrames = U32(std::min(double(maxFrames), std::ceil(left - 1e-6)));
    }
    U32 taken = 0;
    while (taken < maxFrames) {
        const U32 n = std::min({ready(), maxFrames - taken, _bufferSize});
        if (n == 0)
            break;
        const U32 got = U32(_rubberBand->retrieve(_channels, n));
        for (U32 i = 0; i < got; ++i) {
            out[2 * (taken + i)] = toSample(_left[i]);
            out[2 * (taken + i) + 1] = toSample(_right[i]);
        }
        taken += got;
        _consumed += got / _applied.timeRatio();
        if (got < n)
            break;
    }
    // Marks wholly heard are no longer needed; keep the last for the position.
    while (_markCount > 1) {
        const Mark &next = _marks[(_firstMark + 1) % MARKS];
        if (next.input > _consumed)
            break;
        _firstMark = (_firstMark + 1) % MARKS;
        --_markCount;
    }
    return taken;
}

bool Stretcher::finished()
{
    if (!_inputEnded)
        return false;
    return _consumed >= _pushed - 1e-6 || (ready() == 0 && _rubberBand->available() < 0);
}

Stretcher::Fill Stretcher::fill(std::int16_t *out, Source &source, U32 *frames)
{
    // Enough input first, so that a source that gives nothing leaves the stream as it was.
    while (!_inputEnded && ready() < _bufferSize) {
        U32 songStart = 0;
        bool last = false;
        std::int16_t *samples = out;
        const U32 frames = source.pull(samples, &songStart, &last);
        if (frames == 0 && !last)
            return Fill::Starved;
        push(samples, std::min(frames, _bufferSize), songStart, last);
    }
    *frames = take(out, _bufferSize);
    if (*frames == _bufferSize)
        return Fill::Full;
    std::fill(out + size_t(*frames) * 2, out + size_t(_bufferSize) * 2, std::int16_t(0));
    return Fill::Ended;
}

U32 Stretcher::songPosition() const
{
    if (_markCount == 0)
        return _songStart;
    // The latest mark that starts at or before the consumed input.
    U32 k = _markCount - 1;
    while (k > 0 && _marks[(_firstMark + k) % MARKS].input > _consumed)
        --k;
    const Mark &mark = _marks[(_firstMark + k) % MARKS];
    const double into = std::clamp(_consumed - mark.input, 0.0, double(mark.frames));
    return mark.songStart + U32(into);
}
