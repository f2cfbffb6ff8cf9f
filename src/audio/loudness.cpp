#include "audio/loudness.h"

#include "base/zelkassert.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

LoudnessMeter::LoudnessMeter(U32 sampleRate)
    : _state(ebur128_init(2, sampleRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK))
{
    if (!_state)
        throw std::bad_alloc();
}

namespace {

ebur128_state *state(void *s)
{
    return static_cast<ebur128_state *>(s);
}

} // namespace

LoudnessMeter::~LoudnessMeter()
{
    auto *s = state(_state);
    ebur128_destroy(&s);
}

void LoudnessMeter::add(const float *samples, U32 frames)
{
    if (frames > 0)
        ebur128_add_frames_float(state(_state), samples, frames);
}

double LoudnessMeter::integrated() const
{
    double lufs = -HUGE_VAL;
    if (ebur128_loudness_global(state(_state), &lufs) != EBUR128_SUCCESS)
        return -HUGE_VAL;
    return lufs;
}

double LoudnessMeter::samplePeak() const
{
    double peak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double p = 0.0;
        if (ebur128_sample_peak(state(_state), channel, &p) == EBUR128_SUCCESS)
            peak = std::max(peak, p);
    }
    return peak;
}

namespace {

U32 powerOfTwoAtLeast(U32 n)
{
    U32 p = 1;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace

TruePeakLimiter::TruePeakLimiter(float ceiling, U32 sampleRate)
    : _ceiling(ceiling),
      // 3 ms: short enough not to be heard as a dip before a beat, long enough that the gain
      // does not come down as a click.
      _lookahead(std::max<U32>(1, sampleRate * 3 / 1000)),
      // 80 ms back up to 1 (to 1/e of the way).
      _release(float(std::exp(-1.0 / (0.08 * sampleRate)))), _recent(_lookahead, 1.0f),
      _recentSum(double(_lookahead))
{
    ZELK_ASSERT(ceiling > 0.0f);
    // A windowed sinc for the points 1/8 to 7/8 of the way to the next sample, over the 16
    // frames around them, each phase scaled to unity gain at 0 Hz. Phase 0 is the sample
    // itself.
    float bound = 1.0f;
    for (U32 p = 0; p < PHASES; ++p) {
        double sum = 0.0;
        for (U32 j = 0; j < TAPS; ++j) {
            const double t = double(p) / PHASES - (double(j) - (TAPS / 2 - 1));
            const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const double window = 0.5 * (1.0 + std::cos(M_PI * t / (TAPS / 2)));
            _filter[p][j] = float(sinc * window);
            sum += sinc * window;
        }
        float absolute = 0.0f;
        for (U32 j = 0; j < TAPS; ++j) {
            _filter[p][j] = float(_filter[p][j] / sum);
            absolute += std::fabs(_filter[p][j]);
        }
        bound = std::max(bound, absolute);
    }
    _quiet = _ceiling / bound;
    const U32 ring = powerOfTwoAtLeast(2 * (_lookahead + TAPS));
    _left.assign(ring, 0.0f);
    _right.assign(ring, 0.0f);
    _mask = ring - 1;
    _minimum.assign(_lookahead + 2, {0, 1.0f});
}

float TruePeakLimiter::intervalPeak(std::uint64_t k) const
{
    float peak = std::max(std::fabs(_left[k & _mask]), std::fabs(_right[k & _mask]));
    // Frames before the stream's start are silence (the ring starts zeroed).
    const std::uint64_t first = k - (TAPS / 2 - 1);
    for (U32 p = 1; p < PHASES; ++p) {
        float l = 0.0f;
        float r = 0.0f;
        for (U32 j = 0; j < TAPS; ++j) {
            const U32 at = U32(first + j) & _mask;
            l += _filter[p][j] * _left[at];
            r += _filter[p][j] * _right[at];
        }
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    return peak;
}

void TruePeakLimiter::push(float left, float right, std::vector<float> &out)
{
    const std::uint64_t i = _in++;
    _left[i & _mask] = left;
    _right[i & _mask] = right;
    if (std::fabs(left) >= _quiet || std::fabs(right) >= _quiet)
        _loudEnd = i + 1;
    // The interval starting at k has all its frames now.
    if (i < TAPS / 2)
        return;
    const std::uint64_t k = i - TAPS / 2;
    // Only where a frame near it is loud can a point there exceed the ceiling.
    const float need = _loudEnd + TAPS > i + 1 ? gainFor(intervalPeak(k)) : 1.0f;
    // A point between frames k - 1 and k is heard through both of their gains.
    const float both = std::min(need, _previousNeed);
    _previousNeed = need;

    // The sliding minimum over the look-ahead: gains rising from front to back.
    const size_t capacity = _minimum.size();
    while (_minSize > 0 && _minimum[(_minFront + _minSize - 1) % capacity].second >= both)
        --_minSize;
    _minimum[(_minFront + _minSize) % capacity] = {k, both};
    ++_minSize;
    // The frame the gain is for; before the stream's start the gains still settle, so that
    // a peak in the first frames is met too.
    const std::int64_t n = std::int64_t(k) + 1 - std::int64_t(_lookahead);
    while (n > 0 && _minimum[_minFront].first < std::uint64_t(n)) {
        _minFront = (_minFront + 1) % capacity;
        --_minSize;
    }
    const float lowest = _minimum[_minFront].second;
    // Down at once, back up slowly; the mean over the look-ahead then reaches every
    // interval's need by the time that interval is played.
    _held = std::min(lowest, 1.0f - (1.0f - _held) * _release);
    _recentSum += double(_held) - double(_recent[_recentAt]);
    _recent[_recentAt] = _held;
    _recentAt = _recentAt + 1 == _lookahead ? 0 : _recentAt + 1;
    if (n < 0)
        return;
    const float gain = std::min(1.0f, float(_recentSum / _lookahead));
    out.push_back(_left[n & _mask] * gain);
    out.push_back(_right[n & _mask] * gain);
}

void TruePeakLimiter::process(const float *samples, U32 frames, std::vector<float> &out)
{
    for (U32 f = 0; f < frames; ++f)
        push(samples[2 * f], samples[2 * f + 1], out);
}

void TruePeakLimiter::flush(std::vector<float> &out)
{
    for (U32 f = 0; f < delay(); ++f)
        push(0.0f, 0.0f, out);
}
