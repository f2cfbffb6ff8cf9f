#include "output/resampler.h"

#include <algorithm>
#include <cmath>

namespace {

// The zeroth-order modified Bessel function, for the Kaiser window.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

} // namespace

Resampler44To48::Resampler44To48() : _filter(size_t(UP) * TAPS), _first(-std::int64_t(TAPS / 2 - 1))
{
    // A sinc cut at 22,050 Hz under a Kaiser window (beta 9: about 90 dB), its transition
    // band over 20 to 24 kHz at 64 taps; each phase scaled to unity gain at 0 Hz.
    constexpr double BETA = 9.0;
    const double norm = besselI0(BETA);
    for (U32 p = 0; p < UP; ++p) {
        double sum = 0.0;
        for (U32 k = 0; k < TAPS; ++k) {
            const double t = double(p) / UP - (double(k) - (TAPS / 2 - 1));
            const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const double x = t / (TAPS / 2);
            const double window = std::abs(x) >= 1.0 ? 0.0 : besselI0(BETA * std::sqrt(1.0 - x * x)) / norm;
            _filter[size_t(p) * TAPS + k] = float(sinc * window);
            sum += sinc * window;
        }
        for (U32 k = 0; k < TAPS; ++k)
            _filter[size_t(p) * TAPS + k] = float(_filter[size_t(p) * TAPS + k] / sum);
    }
    // The silence before the stream, so that output 0 is input 0.
    _left.assign(TAPS / 2 - 1, 0.0f);
    _right.assign(TAPS / 2 - 1, 0.0f);
}

void Resampler44To48::produce(std::uint64_t until, std::vector<float> &out)
{
    // Output n needs input frames up to base(n) + TAPS / 2.
    const std::int64_t end = _first + std::int64_t(_left.size());
    for (; _outputFrames < until; ++_outputFrames) {
        const std::uint64_t position = _outputFrames * DOWN;
        const auto base = std::int64_t(position / UP);
        if (base + std::int64_t(TAPS / 2) >= end)
            break;
        const float *h = _filter.data() + size_t(position % UP) * TAPS;
        const size_t from = size_t(base - std::int64_t(TAPS / 2 - 1) - _first);
        const float *l = _left.data() + from;
        const float *r = _right.data() + from;
        // Partial sums in lanes, which the compiler keeps in vector registers (a single sum
        // would have to be added in order, one tap after another).
        constexpr U32 LANES = 8;
        float a[LANES] = {};
        float b[LANES] = {};
        for (U32 k = 0; k < TAPS; k += LANES) {
            for (U32 j = 0; j < LANES; ++j) {
                a[j] += h[k + j] * l[k + j];
                b[j] += h[k + j] * r[k + j];
            }
        }
        float left = 0.0f;
        float right = 0.0f;
        for (U32 j = 0; j < LANES; ++j) {
            left += a[j];
            right += b[j];
        }
        out.push_back(left);
        out.push_back(right);
    }
    // Frames no output needs any more.
    const std::uint64_t position = _outputFrames * DOWN;
    const std::int64_t keepFrom = std::int64_t(position / UP) - std::int64_t(TAPS / 2 - 1);
    if (keepFrom > _first) {
        const auto drop =
            std::ptrdiff_t(std::min<std::int64_t>(keepFrom - _first, std::int64_t(_left.size())));
        _left.erase(_left.begin(), _left.begin() + drop);
        _right.erase(_right.begin(), _right.begin() + drop);
        _first += drop;
    }
}

void Resampler44To48::process(const float *samples, U32 frames, std::vector<float> &out)
{
    for (U32 i = 0; i < frames; ++i) {
        _left.push_back(samples[2 * i]);
        _right.push_back(samples[2 * i + 1]);
    }
    _inputFrames += frames;
    produce(UINT64_MAX, out);
}

void Resampler44To48::flush(std::vector<float> &out)
{
    _left.insert(_left.end(), TAPS / 2 + 1, 0.0f);
    _right.insert(_right.end(), TAPS / 2 + 1, 0.0f);
    produce((_inputFrames * UP + DOWN / 2) / DOWN, out);
}
