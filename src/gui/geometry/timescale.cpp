/*
 * Converts between timeline frames and pixels, volume-line fractions and slider values. The
 * factories differ just in the origin and span they pass to the constructor, which fixes the scale
 * that x(), firstFrameAt() and dragged() share. Results are clamped while still double or 64-bit,
 * before they are narrowed.
 */
#include "gui/geometry/timescale.h"

#include <algorithm>
#include <cmath>
#include <limits>

TimeScale::TimeScale(int origin, int span, std::uint64_t length)
    : _origin(origin), _span(std::max(span, 0)), _length(length),
      _scale(length == 0 ? 0.0 : double(_span) / double(length))
{}

TimeScale TimeScale::positionLine(int gridWidth, std::uint64_t length)
{
    // The origin is 5 − 8 / 2 = 1, so at frame 0 the middle of the line sits at INDENT.
    return TimeScale(INDENT - LINE_WIDTH / 2, gridWidth - 2 * INDENT, length);
}

TimeScale TimeScale::selection(int gridWidth, std::uint64_t length)
{
    // The extra 1 keeps the end inside the right margin: at width 110 the span is 99, and x runs
    // from 5 to 104.
    return TimeScale(INDENT, gridWidth - 2 * INDENT - 1, length);
}

TimeScale TimeScale::lane(int laneWidth, std::uint64_t length)
{
    return TimeScale(INDENT, laneWidth - 2 * INDENT - 1, length);
}

TimeScale TimeScale::locator(int width, int leftIndent, int rightIndent, std::uint64_t length)
{
    return TimeScale(leftIndent, width - leftIndent - rightIndent, length);
}

int TimeScale::x(std::uint64_t frame) const
{
    const double offset = std::clamp(std::trunc(double(frame) * _scale), 0.0, double(_span));
    return _origin + int(offset);
}

std::uint64_t TimeScale::firstFrameAt(int x) const
{
    // A zero span gives a zero scale too, and the division below would fail.
    if (_scale == 0.0)
        return x <= _origin ? 0 : _length;
    // Rounding up inverts the truncation in x(): at scale 0.4, offset 3 gives ceil(7.5) = 8, and
    // frame 7 still falls on offset 2.
    const double frame = std::ceil(double(x - _origin) / _scale);
    return std::uint64_t(std::clamp(frame, 0.0, double(_length)));
}

U32 TimeScale::dragged(U32 position, int dx) const
{
    if (_length == 0)
        return 0;
    const double last = double(std::min<std::uint64_t>(_length - 1, std::numeric_limits<U32>::max()));
    if (_scale == 0.0)
        return U32(std::min(double(position), last));
    const double target = std::trunc(double(dx) / _scale) + double(position);
    return U32(std::clamp(target, 0.0, last));
}

double fractionOf(std::uint64_t frame, std::uint64_t length)
{
    return length == 0 ? 0.0 : double(frame) / double(length);
}

U32 frameOfFraction(double fraction, std::uint64_t length)
{
    // A NaN would pass through the clamp, and converting it to an integer is undefined.
    if (!std::isfinite(fraction))
        return 0;
    const double limit = double(std::min<std::uint64_t>(length, std::numeric_limits<U32>::max()));
    return U32(std::clamp(std::trunc(double(length) * fraction), 0.0, limit));
}

double snapStep(double bpm, std::uint64_t length)
{
    if (!std::isfinite(bpm) || bpm <= 0 || length == 0)
        return 0.0;
    // At 120 bpm a beat is 22050 frames, so a length of 220500 gives 0.1.
    return 2646000.0 / bpm / double(length);
}

SliderScale::SliderScale(std::uint64_t length) : _length(length)
{
    const std::uint64_t last =
        length == 0 ? 0 : std::min<std::uint64_t>(length - 1, std::numeric_limits<U32>::max());
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<int>::max());
    // Division rounded up, for the smallest step that fits last into an int: 2^32 − 1 gives step
    // 3, and up to 2^31 − 1 it stays 1.
    _step = U32(std::max<std::uint64_t>(1, (last + limit - 1) / limit));
    _maximum = int(last / _step);
}

int SliderScale::value(std::uint64_t frame) const
{
    return int(std::min<std::uint64_t>(frame / _step, std::uint64_t(_maximum)));
}

U32 SliderScale::frame(int value) const
{
    if (value <= 0 || _length == 0)
        return 0;
    const std::uint64_t last = std::min<std::uint64_t>(_length - 1, std::numeric_limits<U32>::max());
    return U32(std::min<std::uint64_t>(std::uint64_t(value) * _step, last));
}
